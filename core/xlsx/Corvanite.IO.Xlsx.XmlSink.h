#pragma once
// The UTF-8 text builder of the XLSX writers: markup, escaped texts and
// numbers appended to a buffer that either collects a whole small part or is
// handed to an open ZIP entry in 64 KiB pieces, so that a large part never
// exists as one string.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanite {

// The package's XML declaration and the namespaces every writer uses.
inline constexpr char kXmlDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr char kPkgRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";

class TZipWriter;

// Escapes UTF-16 text into UTF-8 XML: "&", "<", ">" and the double quote as
// entities; characters XML 1.0 cannot carry (controls other than tab, line
// feed and carriage return, U+FFFE, U+FFFF, unpaired surrogates) as
// "_xHHHH_"; an underscore that would start such an escape as "_x005F_"; a
// carriage return as "&#13;" (parsers would turn it into a line feed). In an
// attribute, tab and line feed become "&#9;" and "&#10;" too.
void AppendXmlEscaped(std::string& AOut, std::u16string_view AText, bool AAttribute);
// Shortest text that reads back as the same double, "." as decimal point,
// exponent as "E" with a sign only when negative; -0 is "0", non-finite
// values give "0".
void AppendXmlFloat(std::string& AOut, double AValue);
void AppendXmlInt(std::string& AOut, int64_t AValue);

class TXlsxXmlSink {
 public:
  // Collects into Buffer().
  TXlsxXmlSink() { FBuffer.reserve(1024); }
  // Streams into the entry that AZip has open.
  explicit TXlsxXmlSink(TZipWriter& AZip);
  TXlsxXmlSink(const TXlsxXmlSink&) = delete;
  TXlsxXmlSink& operator=(const TXlsxXmlSink&) = delete;

  TXlsxXmlSink& Raw(std::string_view AText) {
    FBuffer.append(AText);
    return *this;
  }
  TXlsxXmlSink& Raw(char AChar) {
    FBuffer.push_back(AChar);
    return *this;
  }
  TXlsxXmlSink& Text(std::u16string_view AText) {
    AppendXmlEscaped(FBuffer, AText, false);
    return *this;
  }
  TXlsxXmlSink& Int(int64_t AValue) {
    AppendXmlInt(FBuffer, AValue);
    return *this;
  }
  TXlsxXmlSink& Float(double AValue) {
    AppendXmlFloat(FBuffer, AValue);
    return *this;
  }
  // ` name="value"` with the value escaped for an attribute.
  TXlsxXmlSink& Attr(std::string_view AName, std::u16string_view AValue);
  TXlsxXmlSink& AttrRaw(std::string_view AName, std::string_view AValue);
  TXlsxXmlSink& AttrInt(std::string_view AName, int64_t AValue);
  TXlsxXmlSink& AttrFloat(std::string_view AName, double AValue);
  // `<name>escaped text</name>`.
  TXlsxXmlSink& Element(std::string_view AName, std::u16string_view AText);

  // Hands the buffer to the ZIP entry once it holds 64 KiB (streaming sinks only).
  void MaybeFlush() {
    if (FZip != nullptr && FBuffer.size() >= kFlushSize) Flush();
  }
  void Flush();

  [[nodiscard]] std::string& Buffer() noexcept { return FBuffer; }
  [[nodiscard]] std::string Take() { return std::move(FBuffer); }

 private:
  static constexpr size_t kFlushSize = 1 << 16;
  TZipWriter* FZip = nullptr;
  std::string FBuffer;
};

}  // namespace corvanite
