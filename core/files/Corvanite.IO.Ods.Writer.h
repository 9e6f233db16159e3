#pragma once
// Saves a workbook as an OpenDocument spreadsheet (ODF 1.2): "mimetype"
// (first, stored), the manifest, meta.xml, styles.xml and content.xml with
// every sheet (hidden ones marked), cells with values, formulas and cached
// results, automatic cell styles and data styles, merged ranges, column
// widths, hidden columns and rows, row heights, and the visible pictures,
// charts and shapes inside the cells that hold them.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace corvanite {

class TSheetDrawing;
class TWorkbook;

// One extra entry of the package (pictures, chart objects).
struct TOdsZipPart {
  std::string Name;
  std::vector<uint8_t> Bytes;
  std::string MediaType;
};

// What the sheets add to the package while content.xml is built.
class TOdsWriteBag {
 public:
  void AddPart(std::string AName, std::vector<uint8_t> ABytes, std::string AMediaType) {
    FParts.push_back(TOdsZipPart{std::move(AName), std::move(ABytes), std::move(AMediaType)});
  }
  [[nodiscard]] const std::vector<TOdsZipPart>& Parts() const noexcept { return FParts; }
  [[nodiscard]] const std::string& GraphicStyles() const noexcept { return FGraphicStyles; }
  // A new graphic style ("gr1", "gr2", ...) with the drawing's fill and line
  // (none for a null drawing); its name.
  std::string RegisterGraphicStyle(const TSheetDrawing* ADrawing);
  // "Pictures/image1.png", ...: the extension follows the media type, which
  // is the content type or "image/png" when that is blank.
  std::string NextPicturePath(const std::string& AContentType, std::string& AMediaType);
  // "Object 1", "Object 2", ...
  std::string NextChartFolder();

 private:
  std::vector<TOdsZipPart> FParts;
  std::string FGraphicStyles;
  int32_t FPicIndex = 0;
  int32_t FChartIndex = 0;
  int32_t FStyleIndex = 0;
};

class TOdsWriter {
 public:
  TOdsWriter() = delete;
  // Writes the package from the stream's position and clears the modified
  // flag; an exception leaves the flag set.
  static void SaveToStream(TWorkbook& AWorkbook, std::ostream& AStream);
  static void SaveToFile(TWorkbook& AWorkbook, const std::u16string& AFileName);
  // The text of content.xml.
  [[nodiscard]] static std::string BuildContent(TWorkbook& AWorkbook, TOdsWriteBag& ABag);
  // The package bytes, the modified flag untouched.
  [[nodiscard]] static std::vector<uint8_t> BuildPackage(TWorkbook& AWorkbook);
};

}  // namespace corvanite
