#pragma once
// The Qt control's complex-script shaper: one line of text shaped with Qt's
// text layout (bidirectional itemisation, HarfBuzz shaping) in the font
// service's file for the font, delivered as the clusters the rich-text
// layout breaks lines at and places carets on, left to right on screen with
// consecutive x from 0; break and word-start marks come from Qt's boundary
// finder. It also draws a line the same way. Shaped texts are kept per (text,
// font file, size, style, direction), so the editor and the formula bar
// shape a keystroke's text once.

#include <cstdint>
#include <string_view>
#include <vector>

#include "Corvanite.RichText.Layout.h"

class QPainter;

namespace corvanite {

class TUniscribeRichTextShaper final : public IRichTextShaper {
 public:
  TUniscribeRichTextShaper() = default;

  // Resolutions of 0 and below are ignored; below 96 counts as 96 for sizes.
  void SetDpi(int32_t ADpi) noexcept {
    if (ADpi > 0) FDpi = ADpi;
  }
  [[nodiscard]] int32_t Dpi() const noexcept { return FDpi; }
  // The font's pixel height: the size in whole points (halves to even, at
  // least 1) at the resolution, never below 96.
  [[nodiscard]] int32_t FontHeightPx(float ASizePt) const noexcept;

  bool Shape(std::u16string_view AText, const TRichTextShaperFont& AFont,
             std::vector<TRichTextCluster>& AClusters) override;
  // Draws the line with its left edge at AX and its top at AY in the
  // painter's pen; true for an empty text (nothing drawn), false when the
  // font cannot be had or there is no painter.
  bool Draw(QPainter* APainter, int32_t AX, int32_t AY, std::u16string_view AText, const TRichTextShaperFont& AFont);

  // Forgets every shaped text of the process.
  static void ClearCache();

 private:
  int32_t FDpi = 96;
};

}  // namespace corvanite
