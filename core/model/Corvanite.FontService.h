#pragma once
// The one text-measurement service of the system. Family names are matched to
// font files through fontconfig, faces are loaded with FreeType and advances
// come from HarfBuzz. Measurement reproduces the desktop text metrics the
// sheets were designed with: the em height is the whole-point size at the
// resolution, every glyph advances a whole number of pixels (the design
// advance scaled to the em and truncated), kerning is not applied, and ascent
// and descent come from the font's OS/2 "win" metrics. So "Calibri" 11 pt at
// 96 dpi (served by the metric-compatible Carlito) has 7-pixel digits.
//
// The service is process-wide and thread-safe; matches and loaded faces are
// cached until ClearCache.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

// A font file chosen for a family request.
struct TFontFileRef {
  std::string FilePath;  // as the file system names it (UTF-8)
  int32_t FaceIndex = 0;
  std::u16string FamilyName;  // the family that serves the request
  // The request asked for bold (italic) and the file is not: surfaces that
  // draw with this file embolden (slant) it themselves.
  bool SyntheticBold = false;
  bool SyntheticItalic = false;
  // The weight and slant asked for, which fallback faces are chosen in.
  bool Bold = false;
  bool Italic = false;
  // Chosen among TrueType outlines only; its fallback faces are too.
  bool TrueTypeOnly = false;

  [[nodiscard]] bool IsValid() const noexcept { return !FilePath.empty(); }
};

// Vertical metrics in whole pixels; Height is Ascent + Descent.
struct TFontMetricsPx {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height = 0;
};

// The glyphs that draw a text, in visual order, with the whole-pixel advance
// of each; Width is their sum, the text's measured width. A cluster the font
// lacks is drawn from a fallback face (Faces). Surfaces draw these glyphs from
// the same files, so what is measured is what is drawn. The vectors keep their
// capacity between queries.
struct TGlyphRunPx {
  std::vector<uint32_t> Glyphs;
  std::vector<int32_t> Advances;
  // The UTF-16 index of the first code unit of each glyph's cluster (the
  // characters it stands for).
  std::vector<uint32_t> Clusters;
  // Empty when every glyph is the run's own font's; else the face of each
  // glyph: 0 the run's own font, k > 0 the fallback face k (FallbackFont).
  std::vector<uint16_t> Faces;
  // Empty when no glyph is moved from its pen position; else each glyph's
  // shift in whole pixels, right and up (combining marks placed over or
  // under their base, as the font positions them).
  std::vector<int32_t> OffsetsX;
  std::vector<int32_t> OffsetsY;
  int32_t Width = 0;

  [[nodiscard]] uint16_t FaceOf(size_t AGlyph) const noexcept { return Faces.empty() ? 0 : Faces[AGlyph]; }
  [[nodiscard]] int32_t OffsetXOf(size_t AGlyph) const noexcept { return OffsetsX.empty() ? 0 : OffsetsX[AGlyph]; }
  [[nodiscard]] int32_t OffsetYOf(size_t AGlyph) const noexcept { return OffsetsY.empty() ? 0 : OffsetsY[AGlyph]; }
};

class TFontService {
 public:
  [[nodiscard]] static TFontService& Shared();

  TFontService(const TFontService&) = delete;
  TFontService& operator=(const TFontService&) = delete;
  ~TFontService();

  // The em height in pixels of a point size at a resolution: the size rounded
  // to whole points (ties to even, at least 1), times ADPI / 72 rounded.
  // 0 when ADPI is below 1 or the result does not fit.
  [[nodiscard]] static int32_t EmHeightPx(double ASizePt, int32_t ADPI) noexcept;

  // The file that serves a family (fontconfig's substitutes included, as the
  // desktop font mapper substitutes unknown names). False when no font file
  // can be found at all.
  [[nodiscard]] bool MatchFamily(std::u16string_view AFamily, bool ABold, bool AItalic, TFontFileRef& AFont);
  // The same among faces with TrueType outlines only (a file that a PDF can
  // embed as a TrueType font): a family served by a CFF face gives way to
  // the closest TrueType substitute.
  [[nodiscard]] bool MatchTrueTypeFamily(std::u16string_view AFamily, bool ABold, bool AItalic, TFontFileRef& AFont);
  // The units per em of a file's face; 0 when it cannot be loaded.
  [[nodiscard]] int32_t UnitsPerEm(const TFontFileRef& AFont);

  // Measurements at an em height in pixels. False when the file cannot be
  // loaded as a scalable face (the outputs are then 0).
  [[nodiscard]] bool TextWidthPx(const TFontFileRef& AFont, int32_t AEmPx, std::u16string_view AText,
                                 int32_t& AWidth);
  [[nodiscard]] bool MetricsPx(const TFontFileRef& AFont, int32_t AEmPx, TFontMetricsPx& AMetrics);
  // The shaped glyphs of a text (no kerning, as TextWidthPx measures it), in
  // visual order: the text is one bidirectional paragraph whose base
  // direction is right to left when ARightToLeft, split into runs of one
  // direction and script. Clusters the font lacks come from the first
  // installed face in fontconfig's order (for the family, weight, slant and
  // the script's language) that has them, in the same weight and slant; a
  // cluster no face has keeps the font's own missing glyph. Text the font
  // covers is shaped as before and carries no Faces. False, with an empty
  // run, when the file cannot be loaded.
  [[nodiscard]] bool GlyphRunPx(const TFontFileRef& AFont, int32_t AEmPx, std::u16string_view AText,
                                TGlyphRunPx& ARun, bool ARightToLeft = false);
  // The file of fallback face AFace of a run (ids stay valid for the
  // process's life). False for 0 or an unknown id.
  [[nodiscard]] bool FallbackFont(uint16_t AFace, TFontFileRef& AFont);
  // The widest of the digits 0 to 9.
  [[nodiscard]] bool MaxDigitWidthPx(const TFontFileRef& AFont, int32_t AEmPx, int32_t& AWidth);

  // The same for a family at a point size and resolution.
  [[nodiscard]] bool TextWidthPx(std::u16string_view AFamily, double ASizePt, int32_t ADPI, bool ABold, bool AItalic,
                                 std::u16string_view AText, int32_t& AWidth);
  [[nodiscard]] bool MetricsPx(std::u16string_view AFamily, double ASizePt, int32_t ADPI, bool ABold, bool AItalic,
                               TFontMetricsPx& AMetrics);
  [[nodiscard]] bool MaxDigitWidthPx(std::u16string_view AFamily, double ASizePt, int32_t ADPI, bool ABold,
                                     bool AItalic, int32_t& AWidth);

  // Forgets every match and frees every loaded face.
  void ClearCache();

 private:
  TFontService();
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace corvanite
