#pragma once
// Base64 in the RFC 2045 form: the standard alphabet with "=" padding, lines
// of at most 76 characters separated by CR LF on output.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

// Empty data gives the empty text; no line break follows the last line.
[[nodiscard]] std::string Base64Encode(const uint8_t* AData, size_t ASize);
[[nodiscard]] inline std::string Base64Encode(const std::vector<uint8_t>& AData) {
  return Base64Encode(AData.data(), AData.size());
}

// Characters outside the alphabet (line breaks, blanks) are ignored, and
// decoding stops at the first "="; an incomplete last group keeps the whole
// bytes it holds.
[[nodiscard]] std::vector<uint8_t> Base64Decode(std::string_view AText);

}  // namespace corvanite
