#pragma once
// Text helpers shared by every layer: the one UTF-8/UTF-16 codec, ASCII case
// handling and the trimming rule of the model.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvanite {

// The text without its "$" signs (a reference's absolute marks).
[[nodiscard]] std::u16string WithoutDollars(std::u16string_view AText);

// A C string as a view; a null pointer is the empty view.
[[nodiscard]] inline std::string_view CStringView(const char* AText) noexcept {
  return AText != nullptr ? std::string_view(AText) : std::string_view();
}

// UTF-8 to UTF-16. Invalid or truncated sequences, overlong forms, encoded
// surrogates and code points above U+10FFFF each become U+FFFD; never throws.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view AText);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD; never throws.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view AText);

// The same conversions appending to an existing text, for callers that
// convert piece by piece into one reused buffer.
void AppendUtf8AsUtf16(std::u16string& AOut, std::string_view AText);
void AppendUtf16AsUtf8(std::string& AOut, std::u16string_view AText);
// One code point (below 0x110000, not a surrogate) in UTF-8.
void AppendCodePointUtf8(std::string& AOut, char32_t ACode);
// The number of bytes at the end of AText that begin a sequence the text
// does not complete (0 to 3): a reader of a byte stream keeps them for the
// next piece, so that converting piece by piece gives what one conversion of
// the whole would.
[[nodiscard]] size_t Utf8IncompleteTail(std::string_view AText) noexcept;
// Appends UTF-16 code units read from bytes in the given byte order; unpaired
// surrogates and an odd last byte each become U+FFFD.
void AppendUtf16Bytes(std::u16string& AOut, std::span<const uint8_t> ABytes, bool ABigEndian);

// Shorthand for literals and test output.
[[nodiscard]] inline std::u16string U16(std::string_view AText) { return Utf8ToUtf16(AText); }
[[nodiscard]] inline std::string U8(std::u16string_view AText) { return Utf16ToUtf8(AText); }

[[nodiscard]] constexpr char16_t AsciiUpper(char16_t C) noexcept {
  return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - 32) : C;
}
[[nodiscard]] constexpr char16_t AsciiLower(char16_t C) noexcept {
  return (C >= u'A' && C <= u'Z') ? static_cast<char16_t>(C + 32) : C;
}
[[nodiscard]] constexpr bool IsAsciiLetter(char16_t C) noexcept {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}
[[nodiscard]] constexpr bool IsAsciiDigit(char16_t C) noexcept { return C >= u'0' && C <= u'9'; }
// The value of a hexadecimal digit; -1 for any other character.
[[nodiscard]] constexpr int HexDigit(char16_t C) noexcept {
  return C >= u'0' && C <= u'9' ? C - u'0' : C >= u'a' && C <= u'f' ? C - u'a' + 10 : C >= u'A' && C <= u'F' ? C - u'A' + 10 : -1;
}

[[nodiscard]] std::u16string AsciiUpperCase(std::u16string_view AText);
[[nodiscard]] std::u16string AsciiLowerCase(std::u16string_view AText);

// Equality ignoring the case of ASCII letters only.
[[nodiscard]] bool SameTextAscii(std::u16string_view A, std::u16string_view B) noexcept;
// Three-way comparison after mapping a..z to A..Z (no other folding).
[[nodiscard]] int CompareTextAscii(std::u16string_view A, std::u16string_view B) noexcept;
[[nodiscard]] bool StartsWithAscii(std::u16string_view AText, std::u16string_view APrefix) noexcept;

// Removes every character with a code up to 32 at both ends.
[[nodiscard]] std::u16string_view TrimView(std::u16string_view AText) noexcept;
[[nodiscard]] std::u16string Trim(std::u16string_view AText);

// Decimal text of an integer.
[[nodiscard]] std::u16string IntToText(int64_t AValue);

}  // namespace corvanite
