/*
 * Converts bytes to line-broken Base64 and back. Both directions rest on one alphabet, from which
 * the decoding table is built at compile time, so they cannot drift apart.
 */
#include "Corvanite.Base.Base64.h"

#include <array>

namespace corvanite {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  // Zero is the value of 'A', so characters outside the alphabet need a negative mark.
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(const uint8_t* AData, size_t ASize) {
  const size_t chars = (ASize + 2) / 3 * 4;
  std::string out;
  out.reserve(chars + (chars / kLineLength) * 2);
  size_t column = 0;
  auto put = [&](char C) {
    // The break is written only when another character follows, which keeps the last line free of
    // one.
    if (column == kLineLength) {
      out += "\r\n";
      column = 0;
    }
    out += C;
    ++column;
  };
  size_t i = 0;
  for (; i + 3 <= ASize; i += 3) {
    const uint32_t v = uint32_t{AData[i]} << 16 | uint32_t{AData[i + 1]} << 8 | AData[i + 2];
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  if (const size_t rest = ASize - i; rest > 0) {
    // Missing bytes count as zero bits: the single byte 0x4D gives the values 19 and 16, hence
    // "TQ==".
    const uint32_t v = uint32_t{AData[i]} << 16 | (rest == 2 ? uint32_t{AData[i + 1]} << 8 : 0);
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    put('=');
  }
  return out;
}

std::vector<uint8_t> Base64Decode(std::string_view AText) {
  std::vector<uint8_t> out;
  out.reserve(AText.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (const char c : AText) {
    if (c == '=') break;
    const int8_t v = kDecode[static_cast<uint8_t>(c)];
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // At most 12 bits are held here. After "TQ" acc is 1232, so 1232 >> 4 yields 0x4D and four
    // bits stay behind, dropped if the text ends.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

}  // namespace corvanite
