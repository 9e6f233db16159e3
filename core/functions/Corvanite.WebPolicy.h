#pragma once
// The process-wide rules for the web worksheet functions' fetches: on or off,
// the addresses a fetch may reach, the resolver that turns names into
// addresses, the host's notice of a fetch refused for a loaded workbook, and
// the settings of the built-in services. TCorvaniteHttp checks every hop of a
// fetch against them and connects only to the address it checked.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

class TWorkbook;

// An IPv4 (4 bytes) or IPv6 (16 bytes) address in network byte order.
struct TIpAddress {
  bool IsV6 = false;
  uint8_t Bytes[16] = {};

  // Dotted or colon text ("10.0.0.1", "fd00::1"); false for anything else.
  [[nodiscard]] static bool TryParse(std::string_view AText, TIpAddress& AAddress) noexcept;
  [[nodiscard]] std::string ToString() const;
  friend bool operator==(const TIpAddress& A, const TIpAddress& B) noexcept;
};

// Whether an address may be fetched from without an allowlist entry: false
// for unspecified, loopback, private, link-local, shared (CGNAT), multicast,
// broadcast and reserved addresses, IPv4 and IPv6 alike; IPv6 forms that
// carry an IPv4 address (mapped, compatible, NAT64, 6to4) are judged by it.
[[nodiscard]] bool IsPublicIpAddress(const TIpAddress& AAddress) noexcept;
[[nodiscard]] bool IsPublicIpAddress(std::string_view AText) noexcept;

// Turns a host name into addresses; false when it cannot.
using TWebResolver = std::function<bool(const std::string& AHost, std::vector<TIpAddress>& AAddresses)>;
// Told, once per loaded workbook, that a fetch was refused because the host
// has not allowed the workbook to fetch (TWorkbook::SetWebFetchAllowed).
using TWebFetchBlockedProc = std::function<void(TWorkbook& AWorkbook)>;

struct TWebPolicySettings {
  bool Enabled = true;
  // Host names (letter case ignored) and address texts that may be fetched
  // whatever their addresses are, e.g. "127.0.0.1" for a local test server.
  std::vector<std::string> Allowlist;
  // Empty: the system resolver.
  TWebResolver Resolver;
  TWebFetchBlockedProc OnFetchBlocked;
  // Above 0: the time-out of every fetch in milliseconds, in place of the
  // callers' own.
  int32_t TimeoutMs = 0;
  // The base of the finance chart service's URLs (scheme and host, no
  // trailing "/").
  std::u16string ChartServiceBaseUrl = u"https://query1.finance.yahoo.com";
  // The home-page address in the user agent.
  std::string HomePageUrl = "https://corvanite.example";
};

// A copy of the settings in force (callable from any thread).
[[nodiscard]] TWebPolicySettings WebPolicy();
void SetWebPolicy(TWebPolicySettings ASettings);

// Whether an address of a host may be reached under the settings.
[[nodiscard]] bool WebAddressAllowed(const TWebPolicySettings& ASettings, std::string_view AHost,
                                     const TIpAddress& AAddress);
// The addresses of a host: the address itself for an address text, else
// the settings' resolver or the system's.
[[nodiscard]] bool ResolveWebHost(const TWebPolicySettings& ASettings, const std::string& AHost,
                                  std::vector<TIpAddress>& AAddresses);
// The same within ATimeoutMs: a resolver that has not answered by then
// (a name server that never replies) gives false at the deadline.
[[nodiscard]] bool ResolveWebHost(const TWebPolicySettings& ASettings, const std::string& AHost,
                                  std::vector<TIpAddress>& AAddresses, int64_t ATimeoutMs);

// Sets a policy for its lifetime and restores the one before (tests).
class TWebPolicyScope {
 public:
  explicit TWebPolicyScope(TWebPolicySettings ASettings) : FSaved(WebPolicy()) { SetWebPolicy(std::move(ASettings)); }
  TWebPolicyScope(const TWebPolicyScope&) = delete;
  TWebPolicyScope& operator=(const TWebPolicyScope&) = delete;
  ~TWebPolicyScope() { SetWebPolicy(std::move(FSaved)); }

 private:
  TWebPolicySettings FSaved;
};

}  // namespace corvanite
