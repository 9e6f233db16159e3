#pragma once
// A minimal ZIP writer for tests and benchmarks: stored entries, or entries
// compressed by a caller-given raw-deflate routine. Declared sizes can be
// falsified to build hostile packages.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite::testing {

struct TZipBuilderEntry {
  std::string Name;
  std::string Data;
  std::optional<uint32_t> DeclaredSize;  // uncompressed size written in the headers
};

// Returns the raw deflate stream of the data, or nullopt to store it.
using TZipDeflateFunc = std::function<std::optional<std::string>(std::string_view)>;

inline uint32_t ZipCrc32(std::string_view AData) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : AData) crc = table[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

inline std::string BuildZip(const std::vector<TZipBuilderEntry>& AEntries, const TZipDeflateFunc& ADeflate = {}) {
  std::string out;
  std::string central;
  const auto put16 = [](std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto put32 = [&](std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  };
  for (const TZipBuilderEntry& entry : AEntries) {
    std::optional<std::string> packed = ADeflate ? ADeflate(entry.Data) : std::nullopt;
    const uint16_t method = packed ? 8 : 0;
    const std::string& body = packed ? *packed : entry.Data;
    const uint32_t crc = ZipCrc32(entry.Data);
    const uint32_t size = entry.DeclaredSize.value_or(static_cast<uint32_t>(entry.Data.size()));
    const uint32_t offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, static_cast<uint32_t>(body.size()));
    put32(out, size);
    put16(out, static_cast<uint32_t>(entry.Name.size()));
    put16(out, 0);
    out += entry.Name;
    out += body;
    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, static_cast<uint32_t>(body.size()));
    put32(central, size);
    put16(central, static_cast<uint32_t>(entry.Name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += entry.Name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(AEntries.size()));
  put16(out, static_cast<uint32_t>(AEntries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

inline std::vector<uint8_t> ToBytes(std::string_view AText) { return std::vector<uint8_t>(AText.begin(), AText.end()); }

}  // namespace corvanite::testing
