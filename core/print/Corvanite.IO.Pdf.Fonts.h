#pragma once
// The fonts of a PDF document. A face is one family, bold and italic of one
// document, served by a TrueType-outline font file that the font service
// chooses. Text is encoded from the service's glyph runs (so a character
// outside the Basic Multilingual Plane is one glyph) and measured as drawn:
// the glyphs' design advances at the exact size. At the end each face is
// embedded as a subset of the glyphs used, glyph ids kept, as a Type0 font
// with the Identity-H encoding over one CIDFontType2 descendant, with a W
// array and a ToUnicode map, named with a six-letter subset tag. A face from
// a collection file becomes a font file of its own.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Corvanite.FontService.h"

namespace corvanite {

class TPdfWriter;
class TPdfFontCache;
class TPdfFontFace;

// Glyphs of one face as four hex digits each, shown with that face's font,
// the first of them at X, Y (in ems of the text's size, right and up) from
// the line's origin; the rest follow by their widths. Offset: its glyph is
// moved off the pen (a mark the font places over or under its base), so
// the piece after it is placed anew.
struct TPdfTextPiece {
  TPdfFontFace* Face = nullptr;
  std::string Hex;
  double X = 0;
  double Y = 0;
  bool Offset = false;
};

// A subset of face AFaceIndex of a TrueType file holding glyph 0 and AGlyphs
// at their own ids, as a font file of its own (so a collection's face becomes
// a standalone font); empty when it cannot be made.
[[nodiscard]] std::vector<uint8_t> SubsetTrueTypeFace(std::span<const uint8_t> AFontData, int32_t AFaceIndex,
                                                      std::span<const uint32_t> AGlyphs);

class TPdfFontFace {
 public:
  // Loads the face and allocates its objects and resource name; raises
  // "Cannot load TrueType font data for "<family>"" when no TrueType file serves it.
  TPdfFontFace(TPdfWriter& AWriter, std::u16string_view AFontName, bool ABold, bool AItalic,
               TPdfFontCache* ACache = nullptr);
  // A fallback face of the font service's, served by its own file; raises as above.
  TPdfFontFace(TPdfWriter& AWriter, const TFontFileRef& AFile);
  TPdfFontFace(const TPdfFontFace&) = delete;
  TPdfFontFace& operator=(const TPdfFontFace&) = delete;
  ~TPdfFontFace();

  void EnsureObjects();
  // Writes the five objects, once. Glyphs encoded afterwards are not embedded.
  void FinalizeObjects();

  // The glyph ids of the text as four hex digits each, recording the glyphs
  // used; glyphs the face lacks are left out. False when the text cannot be shaped.
  [[nodiscard]] bool EncodeText(std::u16string_view AText, std::string& AHexGlyphs);
  // The same in pieces of one face each, in drawing order: the clusters this
  // face lacks come from the fallback faces of the document's font cache
  // (embedded as fonts of their own). APieces keeps its capacity; ACount is
  // the number of pieces filled. False when the text cannot be shaped.
  // A right-to-left paragraph (ARightToLeft) is shaped with that base direction.
  [[nodiscard]] bool EncodePieces(std::u16string_view AText, std::vector<TPdfTextPiece>& APieces, size_t& ACount,
                                  bool ARightToLeft = false);

  // Measurements in pixels at ADPI for a size in points.
  [[nodiscard]] double TextWidthPx(std::u16string_view AText, double AFontSizePt, int32_t ADPI);
  [[nodiscard]] double TextHeightPx(double AFontSizePt, int32_t ADPI) const;
  [[nodiscard]] double AscentPx(double AFontSizePt, int32_t ADPI) const;
  [[nodiscard]] double DescentPx(double AFontSizePt, int32_t ADPI) const;
  [[nodiscard]] double CapHeightPx(double AFontSizePt, int32_t ADPI) const;

  [[nodiscard]] const std::string& ResourceName() const noexcept { return FResourceName; }
  [[nodiscard]] const std::string& PostScriptName() const noexcept { return FPostScriptName; }
  [[nodiscard]] const TFontFileRef& File() const noexcept { return FFile; }
  [[nodiscard]] int32_t Type0Object() const noexcept { return FType0Obj; }

  // The size a text is drawn at: |size|, or 10 below 0.1 points.
  [[nodiscard]] static double DrawnSize(double AFontSizePt) noexcept;
  // The text without the invisible formatting characters that are never drawn.
  [[nodiscard]] static std::u16string_view WithoutInvisibles(std::u16string_view AText, std::u16string& AStorage);

 private:
  bool LoadFontData(bool AMatch);
  // Records a drawn glyph with its advance in this face's units and the text it stands for.
  void RecordGlyph(uint32_t AGlyph, int32_t AAdvance, std::u16string_view ACluster, bool AFirstOfCluster);
  [[nodiscard]] double Scale(double AFontSizePt, int32_t ADPI) const noexcept;

  TPdfWriter& FWriter;
  TPdfFontCache* FCache = nullptr;
  std::u16string FFontName;
  bool FBold = false;
  bool FItalic = false;
  std::string FResourceName;
  int32_t FType0Obj = 0;
  int32_t FCIDObj = 0;
  int32_t FDescObj = 0;
  int32_t FFileObj = 0;
  int32_t FToUnicodeObj = 0;
  TFontFileRef FFile;
  std::vector<uint8_t> FFontData;  // the whole file
  std::string FPostScriptName;
  int32_t FAscent = 1600;
  int32_t FDescent = -400;
  int32_t FUnitsPerEm = 2048;
  int32_t FCapHeight = 1400;
  // Every glyph drawn with its design advance (-1: not drawn), and the text
  // it stands for (the last text encoded wins; a glyph that shares its
  // cluster with an earlier one stands for nothing), indexed by glyph; and
  // the same as ordered maps when the objects are written.
  std::vector<int32_t> FAdvance;
  std::vector<std::u16string> FText;
  std::map<uint32_t, int32_t> FGlyphAdvances;
  std::map<uint32_t, std::u16string> FUsedGlyphs;
  std::vector<uint32_t> FStarts;
  TGlyphRunPx FRun;
  std::vector<TPdfTextPiece> FPieces;
  std::u16string FScratch;
  bool FFinalized = false;
};

class TPdfFontCache {
 public:
  explicit TPdfFontCache(TPdfWriter& AWriter);
  TPdfFontCache(const TPdfFontCache&) = delete;
  TPdfFontCache& operator=(const TPdfFontCache&) = delete;
  ~TPdfFontCache();

  // The face of a family and style, made on first request ("Calibri" for an
  // empty name); family names match without regard to case.
  [[nodiscard]] TPdfFontFace& GetFace(std::u16string_view AFontName, bool ABold, bool AItalic);
  // The face of a fallback face id of the font service, made on first
  // request; null when its file cannot be embedded.
  [[nodiscard]] TPdfFontFace* FallbackFace(uint16_t AFace);
  void FinalizeAll();
  [[nodiscard]] static std::u16string FaceKey(std::u16string_view AFontName, bool ABold, bool AItalic);

 private:
  TPdfWriter& FWriter;
  std::map<std::u16string, std::unique_ptr<TPdfFontFace>> FFaces;
  std::map<uint16_t, std::unique_ptr<TPdfFontFace>> FFallbacks;  // null: cannot be embedded
  // The last face asked for, since consecutive texts mostly share one.
  std::u16string FLastKey;
  TPdfFontFace* FLast = nullptr;
};

}  // namespace corvanite
