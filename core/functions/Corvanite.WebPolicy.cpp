#include "Corvanite.WebPolicy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace corvanite {

namespace {

struct TWebPolicyState {
  std::mutex Lock;
  TWebPolicySettings Settings;
};

TWebPolicyState& PolicyState() {
  static TWebPolicyState state;
  return state;
}

bool InV4Block(const uint8_t* AAddr, uint32_t ABase, int APrefix) noexcept {
  const uint32_t value = (uint32_t{AAddr[0]} << 24) | (uint32_t{AAddr[1]} << 16) | (uint32_t{AAddr[2]} << 8) | AAddr[3];
  const uint32_t mask = APrefix == 0 ? 0 : ~uint32_t{0} << (32 - APrefix);
  return (value & mask) == (ABase & mask);
}

bool IsPublicV4(const uint8_t* AAddr) noexcept {
  struct TBlock {
    uint32_t Base;
    int Prefix;
  };
  static constexpr TBlock kRefused[] = {
      {0x00000000, 8},   // "this network", the unspecified address
      {0x0A000000, 8},   // private
      {0x64400000, 10},  // shared address space (CGNAT)
      {0x7F000000, 8},   // loopback
      {0xA9FE0000, 16},  // link-local
      {0xAC100000, 12},  // private
      {0xC0000000, 24},  // protocol assignments
      {0xC0A80000, 16},  // private
      {0xC6120000, 15},  // benchmarking
      {0xE0000000, 4},   // multicast
      {0xF0000000, 4},   // reserved, broadcast
  };
  for (const TBlock& block : kRefused)
    if (InV4Block(AAddr, block.Base, block.Prefix)) return false;
  return true;
}

bool AllZero(const uint8_t* ABytes, size_t ACount) noexcept {
  for (size_t i = 0; i < ACount; ++i)
    if (ABytes[i] != 0) return false;
  return true;
}

bool IsPublicV6(const uint8_t* A) noexcept {
  // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible; :: and ::1 included)
  if (AllZero(A, 10) && ((A[10] == 0xFF && A[11] == 0xFF) || (A[10] == 0 && A[11] == 0))) return IsPublicV4(A + 12);
  // 64:ff9b::a.b.c.d (NAT64)
  static constexpr uint8_t kNat64[12] = {0x00, 0x64, 0xFF, 0x9B};
  if (std::memcmp(A, kNat64, 12) == 0) return IsPublicV4(A + 12);
  // 2002:a.b.c.d::/48 (6to4)
  if (A[0] == 0x20 && A[1] == 0x02) return IsPublicV4(A + 2);
  if ((A[0] & 0xFE) == 0xFC) return false;                   // unique local fc00::/7
  if (A[0] == 0xFE && (A[1] & 0xC0) == 0x80) return false;   // link-local fe80::/10
  if (A[0] == 0xFE && (A[1] & 0xC0) == 0xC0) return false;   // site-local fec0::/10
  if (A[0] == 0xFF) return false;                            // multicast
  if (A[0] == 0x01 && AllZero(A + 1, 7)) return false;       // discard-only 100::/64
  if (A[0] == 0x20 && A[1] == 0x01 && A[2] == 0x0D && A[3] == 0xB8) return false;  // documentation
  return true;
}

bool SameHostName(std::string_view A, std::string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char a = A[i];
    char b = B[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

bool SystemResolve(const std::string& AHost, std::vector<TIpAddress>& AAddresses) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(AHost.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    TIpAddress address;
    if (at->ai_family == AF_INET) {
      std::memcpy(address.Bytes, &reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr, 4);
    } else if (at->ai_family == AF_INET6) {
      address.IsV6 = true;
      std::memcpy(address.Bytes, &reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    AAddresses.push_back(address);
  }
  freeaddrinfo(found);
  return !AAddresses.empty();
}

}  // namespace

bool TIpAddress::TryParse(std::string_view AText, TIpAddress& AAddress) noexcept {
  AAddress = TIpAddress{};
  if (AText.empty() || AText.size() > 45) return false;
  char text[46] = {};
  std::memcpy(text, AText.data(), AText.size());
  if (inet_pton(AF_INET, text, AAddress.Bytes) == 1) return true;
  if (inet_pton(AF_INET6, text, AAddress.Bytes) == 1) {
    AAddress.IsV6 = true;
    return true;
  }
  AAddress = TIpAddress{};
  return false;
}

std::string TIpAddress::ToString() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(IsV6 ? AF_INET6 : AF_INET, Bytes, text, sizeof text) == nullptr) return {};
  return text;
}

bool operator==(const TIpAddress& A, const TIpAddress& B) noexcept {
  return A.IsV6 == B.IsV6 && std::memcmp(A.Bytes, B.Bytes, A.IsV6 ? 16 : 4) == 0;
}

bool IsPublicIpAddress(const TIpAddress& AAddress) noexcept {
  return AAddress.IsV6 ? IsPublicV6(AAddress.Bytes) : IsPublicV4(AAddress.Bytes);
}

bool IsPublicIpAddress(std::string_view AText) noexcept {
  TIpAddress address;
  return TIpAddress::TryParse(AText, address) && IsPublicIpAddress(address);
}

TWebPolicySettings WebPolicy() {
  TWebPolicyState& state = PolicyState();
  const std::lock_guard lock(state.Lock);
  return state.Settings;
}

void SetWebPolicy(TWebPolicySettings ASettings) {
  TWebPolicyState& state = PolicyState();
  const std::lock_guard lock(state.Lock);
  state.Settings = std::move(ASettings);
}

bool WebAddressAllowed(const TWebPolicySettings& ASettings, std::string_view AHost, const TIpAddress& AAddress) {
  if (IsPublicIpAddress(AAddress)) return true;
  for (const std::string& entry : ASettings.Allowlist) {
    if (SameHostName(entry, AHost)) return true;
    TIpAddress listed;
    if (TIpAddress::TryParse(entry, listed) && listed == AAddress) return true;
  }
  return false;
}

bool ResolveWebHost(const TWebPolicySettings& ASettings, const std::string& AHost,
                    std::vector<TIpAddress>& AAddresses) {
  AAddresses.clear();
  TIpAddress literal;
  if (TIpAddress::TryParse(AHost, literal)) {
    AAddresses.push_back(literal);
    return true;
  }
  if (ASettings.Resolver) return ASettings.Resolver(AHost, AAddresses) && !AAddresses.empty();
  return SystemResolve(AHost, AAddresses);
}

bool ResolveWebHost(const TWebPolicySettings& ASettings, const std::string& AHost, std::vector<TIpAddress>& AAddresses,
                    int64_t ATimeoutMs) {
  AAddresses.clear();
  TIpAddress literal;
  if (TIpAddress::TryParse(AHost, literal)) {
    AAddresses.push_back(literal);
    return true;
  }
  if (ATimeoutMs <= 0) return false;
  // The resolver runs on a thread of its own; one that has not answered by
  // the deadline is left to finish there, its answer dropped.
  struct TPending {
    std::mutex Lock;
    std::condition_variable Answered;
    bool Done = false;
    bool Found = false;
    std::vector<TIpAddress> Addresses;
  };
  const auto pending = std::make_shared<TPending>();
  try {
    std::thread([pending, resolver = ASettings.Resolver, host = AHost] {
      std::vector<TIpAddress> addresses;
      bool found = false;
      try {
        found = resolver ? resolver(host, addresses) : SystemResolve(host, addresses);
      } catch (...) {
        found = false;
      }
      const std::lock_guard<std::mutex> guard(pending->Lock);
      pending->Found = found && !addresses.empty();
      pending->Addresses = std::move(addresses);
      pending->Done = true;
      pending->Answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  std::unique_lock<std::mutex> lock(pending->Lock);
  if (!pending->Answered.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [&] { return pending->Done; }))
    return false;
  if (!pending->Found) return false;
  AAddresses = std::move(pending->Addresses);
  return true;
}

}  // namespace corvanite
