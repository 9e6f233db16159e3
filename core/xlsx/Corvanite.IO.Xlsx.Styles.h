#pragma once
// Reading the styles part of an XLSX package into the workbook's style
// sheet: number formats, fonts, fills, borders and cell formats (cellXfs).
// Cell style formats, named styles, differential formats, palettes and
// protection are not read. The writing side is TXlsxStylesWriter
// (Corvanite.IO.Xlsx.StylesWriter).

#include <cstdint>
#include <iosfwd>
#include <map>
#include <span>
#include <string>

#include "Corvanite.CellFormat.h"
#include "Corvanite.IO.Xml.h"

namespace corvanite {

class TCorvaniteStyleSheet;
class TCorvaniteTheme;

class TXlsxStylesReader {
 public:
  // Neither is owned; the theme is not consulted while reading.
  TXlsxStylesReader(TCorvaniteStyleSheet& AStyleSheet, TCorvaniteTheme* ATheme);

  // Replaces the fonts, fills, borders and cell formats of the style sheet
  // with those of the part and registers its custom number formats. Raises
  // the XML loader's error for malformed XML and corvanite::Exception for an
  // "rgb" colour that is not hexadecimal.
  void LoadFromStream(std::istream& AStream);
  void LoadFromBytes(std::span<const uint8_t> ABytes);

 private:
  void Load(const TXmlDocumentPtr& ADocument);
  void ParseNumFmts(TXmlNode ANode);
  void ParseFonts(TXmlNode ANode);
  void ParseFills(TXmlNode ANode);
  void ParseBorders(TXmlNode ANode);
  void ParseCellXfs(TXmlNode ANode);
  [[nodiscard]] static TBorderSide ParseBorderSide(TXmlNode ANode);
  [[nodiscard]] static TColorRef ParseColor(TXmlNode ANode);
  [[nodiscard]] std::u16string ResolveNumFmt(int32_t AId) const;

  TCorvaniteStyleSheet& FStyleSheet;
  TCorvaniteTheme* FTheme;
  std::map<int32_t, std::u16string> FNumFmts;
};

}  // namespace corvanite
