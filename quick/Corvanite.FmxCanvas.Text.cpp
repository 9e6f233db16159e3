// TFmxGridCanvas: fonts, measuring and the text operations.
#include <QColor>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Corvanite.Base.Math.h"
#include "Corvanite.FmxCanvas.h"
#include "Corvanite.Grid.TextLines.h"
#include "Corvanite.Qt.Glyphs.h"

namespace corvanite {

namespace {

// The suffixes start with a space, so only a separate last word counts: "Highlight" does not match
// " Light". The two-word forms have to stand before " Light", or "Semi Light" would be taken for
// Light and leave "Semi" in the family name.
struct TWeightSuffix {
  std::u16string_view Suffix;
  TFmxFontWeight Weight;
};

// Searched in this order: the first suffix the name ends with wins.
constexpr std::array<TWeightSuffix, 14> kWeightSuffixes{{
    {u" Extra Light", TFmxFontWeight::UltraLight},
    {u" Ultra Light", TFmxFontWeight::UltraLight},
    {u" UltraLight", TFmxFontWeight::UltraLight},
    {u" ExtraLight", TFmxFontWeight::UltraLight},
    {u" Semi Light", TFmxFontWeight::SemiLight},
    {u" Semilight", TFmxFontWeight::SemiLight},
    {u" SemiLight", TFmxFontWeight::SemiLight},
    {u" Semi Bold", TFmxFontWeight::Semibold},
    {u" Semibold", TFmxFontWeight::Semibold},
    {u" SemiBold", TFmxFontWeight::Semibold},
    {u" Light", TFmxFontWeight::Light},
    {u" Thin", TFmxFontWeight::Thin},
    {u" Medium", TFmxFontWeight::Medium},
    {u" Black", TFmxFontWeight::Black},
}};

// Folds A to Z only, which is enough because the suffixes are plain ASCII.
char16_t LowerAscii(char16_t AChar) { return AChar >= u'A' && AChar <= u'Z' ? AChar + 32 : AChar; }

bool EndsWithIgnoringCase(std::u16string_view AText, std::u16string_view ASuffix) {
  if (ASuffix.size() > AText.size()) return false;
  const std::u16string_view tail = AText.substr(AText.size() - ASuffix.size());
  for (size_t i = 0; i < tail.size(); ++i)
    if (LowerAscii(tail[i]) != LowerAscii(ASuffix[i])) return false;
  return true;
}

std::u16string_view Trimmed(std::u16string_view AText) {
  // Control characters such as tabs and line breaks count as blank too, not just the space.
  const auto blank = [](char16_t c) { return c <= u' '; };
  while (!AText.empty() && blank(AText.front())) AText.remove_prefix(1);
  while (!AText.empty() && blank(AText.back())) AText.remove_suffix(1);
  return AText;
}

// The glyph painter's buffers, reused by every surface (user-interface thread).
TQtGlyphBuffers& GlyphBuffers() {
  // One shared set without a lock: a glyph run has to be drawn before the next one is built, since
  // that overwrites it.
  static TQtGlyphBuffers buffers;
  return buffers;
}

}  // namespace

// Splits a font name into family and weight: "Segoe UI Semibold" becomes family "Segoe UI" with
// weight Semibold. A name without a known suffix stays whole and Regular.
void ApplyFmxCellFont(TFmxFont* AFont, std::u16string_view AName, float ASize, bool ABold, bool AItalic,
                      uint8_t AStyles) {
  if (AFont == nullptr) return;
  // Trimmed first, because a trailing blank would keep the suffixes from matching.
  const std::u16string_view name = Trimmed(AName);
  TFmxFontWeight weight = TFmxFontWeight::Regular;
  std::u16string_view family = name;
  if (name.empty()) {
    family = u"Calibri";
  } else {
    for (const TWeightSuffix& row : kWeightSuffixes) {
      if (!EndsWithIgnoringCase(name, row.Suffix)) continue;
      const std::u16string_view rest = Trimmed(name.substr(0, name.size() - row.Suffix.size()));
      family = rest.empty() ? name : rest;
      weight = row.Weight;
      break;
    }
  }
  // The bold flag overrides a weight found in the name: "Calibri Light" with ABold gives Calibri
  // in Bold.
  if (ABold) weight = TFmxFontWeight::Bold;
  AFont->Family.assign(family);
  AFont->Size = std::max(1.0f, ASize);
  AFont->Weight = weight;
  AFont->Italic = AItalic;
  // Bold and italic are already carried by Weight and Italic, so their bits are taken out of the
  // style set.
  AFont->Styles = static_cast<uint8_t>(AStyles & ~(fsBold | fsItalic));
}

// Sets the font state (FFont, FGlyphScale, FGlyphs) that the measuring and painting methods read,
// so it has to run before them whenever the font may have changed.
void TFmxGridCanvas::ApplyFont(std::u16string_view AName, float ASize, bool ABold, bool AItalic) {
  ApplyFmxCellFont(&FFont, AName, ExcelPtToFmxFontSize(ASize, FScale, FFontBoost), ABold, AItalic, 0);
  // The font service serves regular and bold files: semibold and heavier draw bold.
  const bool bold = FFont.Weight >= TFmxFontWeight::Semibold;
  FGlyphScale = PhysicalScale();
  // Glyphs are requested in whole physical pixels: a size of 14.6 at scale 1.5 is 21.9, so 22 is
  // asked for.
  FGlyphs = QtGlyphFont(FFont.Family, RoundToInt(static_cast<double>(FFont.Size) * FGlyphScale), bold, AItalic);
}

float TFmxGridCanvas::MeasureLineWidth(std::u16string_view AText) {
  // The glyph width is in physical pixels; dividing by the scale returns it to canvas units, so 33
  // pixels at scale 1.5 measure 22.
  return static_cast<float>(QtGlyphTextWidth(*FGlyphs, AText)) / FGlyphScale;
}

float TFmxGridCanvas::MeasureLineHeight() {
  const float height = FGlyphs->Valid ? static_cast<float>(FGlyphs->Metrics.Height) / FGlyphScale : 0;
  // Falls back to the font size, which ApplyFmxCellFont keeps at 1 or more, so loops that step by
  // the line height always advance.
  return height < 1 ? FFont.Size : height;
}

// Draws one line with its top left corner at (AX, AY), not its baseline; the font's ascent is
// added below. The font must already be applied, and clipping is left to the caller.
void TFmxGridCanvas::PaintTextLine(std::u16string_view AText, float AX, float AY, uint32_t AColor, uint8_t AAlpha,
                                   bool ARTL) {
  if (AText.empty() || !FGlyphs->Valid) return;
  TQtGlyphFont& font = *FGlyphs;
  const float s = FGlyphScale;
  FCanvas->save();
  FCanvas->translate(SnapDip(AX), SnapDip(AY));
  // Glyph positions are in physical pixels, so the painter is scaled by 1/s after moving to the
  // snapped origin; from here on coordinates are pixels from that origin.
  FCanvas->scale(1 / s, 1 / s);
  FCanvas->setRenderHint(QPainter::Antialiasing, true);
  FCanvas->setPen(QColor::fromRgba(ColorRefToAlpha(AColor, AAlpha)));
  if (ARTL) {
    // Bidirectional order, ending where the measured width ends.
    QtDrawRightToLeft(*FCanvas, font, AText, static_cast<float>(QtGlyphTextWidth(font, AText)),
                      static_cast<float>(font.Metrics.Ascent));
  } else if (TFontService::Shared().GlyphRunPx(font.File, font.EmPx, AText, GlyphBuffers().Run)) {
    QtDrawGlyphRun(*FCanvas, font, GlyphBuffers(), 0, static_cast<float>(font.Metrics.Ascent));
  }
  FCanvas->restore();
}

// Takes one of four routes: stacked characters for rotation 255, a single turned line for 1 to
// 180, one plain line, or a block of lines when wrapping is on or the text holds line breaks. In
// both alignments 1 is the middle and 2 the far edge.
void TFmxGridCanvas::DrawText(std::u16string_view AText, float ALeft, float ATop, float ARight, float ABottom,
                              uint32_t AColor, std::u16string_view AFontName, float AFontSize, bool ABold,
                              bool AItalic, int32_t AHAlign, int32_t AVAlign, bool AWrap, int32_t ARotation,
                              bool ARTL, uint8_t AAlpha) {
  if (FCanvas == nullptr || AText.empty() || AAlpha == 0) return;
  const float left = OX(ALeft), top = OY(ATop), right = OX(ARight), bottom = OY(ABottom);
  const float w = right - left, h = bottom - top;
  // Skipped only when both sides are tiny; a narrow but tall rectangle is still drawn.
  if (w <= 1 && h <= 1) return;
  ApplyFont(AFontName, AFontSize, ABold, AItalic);

  if (ARotation == 255) {
    // Stacked: upright characters one below the other.
    const float lh = MeasureLineHeight();
    const float column = lh * static_cast<float>(AText.size());
    float y = top;
    // Vertical alignment applies only when the column fits: three characters of height 15 in a
    // height of 100 start 27.5 below the top when centred. A taller column starts at the top, so
    // its first characters stay visible.
    if (column < h) {
      if (AVAlign == 1) y = top + (h - column) / 2;
      if (AVAlign == 2) y = bottom - column;
    }
    SaveClipped(left, top, right, bottom);
    for (size_t i = 0; i < AText.size() && y < bottom; ++i, y += lh) {
      const std::u16string_view character = AText.substr(i, 1);
      const float cw = MeasureLineWidth(character);
      // The lower bound of 0 keeps a character wider than the rectangle from starting left of it.
      const float x = AHAlign == 1 ? left + std::max(0.0f, (w - cw) / 2) : AHAlign == 2 ? right - cw : left;
      PaintTextLine(character, x, y, AColor, AAlpha, ARTL);
    }
    FCanvas->restore();
    return;
  }

  if (ARotation >= 1 && ARotation <= 180) {
    // One line turned about the centre of its bounding box, aligned in the rectangle; not clipped.
    const float tw = MeasureLineWidth(AText), lh = MeasureLineHeight();
    const TRotatedTextBox box = RotatedTextBox(tw, lh, ARotation);
    // Here the box is placed by its turned size, and any alignment other than 0 and 2 centres it,
    // unlike the other routes, where such values mean the near edge.
    const float bx = AHAlign == 0 ? left : AHAlign == 2 ? right - box.Width : left + std::max(0.0f, (w - box.Width) / 2);
    const float by = AVAlign == 0 ? top : AVAlign == 2 ? bottom - box.Height : top + std::max(0.0f, (h - box.Height) / 2);
    const float cx = bx + box.Width / 2, cy = by + box.Height / 2;
    FCanvas->save();
    // Moving to the centre, rotating and moving back turns the drawing about (cx, cy) instead of
    // the painter's origin. The line can then be placed as if level, centred on that same point.
    FCanvas->translate(cx, cy);
    FCanvas->rotate(RotationDegreesClockwise(ARotation));
    FCanvas->translate(-cx, -cy);
    PaintTextLine(AText, cx - tw / 2, cy - lh / 2, AColor, AAlpha, ARTL);
    FCanvas->restore();
    return;
  }

  // A line break sends the text to the block route even with wrapping off, since PaintTextLine
  // draws a single line.
  const bool breaks = AText.find_first_of(u"\r\n") != std::u16string_view::npos;
  if (!AWrap && !breaks) {
    const float tw = MeasureLineWidth(AText), lh = MeasureLineHeight();
    // Right-to-left text goes to the right edge unless it is centred. Text that is too wide starts
    // at the left when centred, but when right-aligned it runs out past the left edge and shows
    // its end.
    const float x = AHAlign == 1 ? left + std::max(0.0f, (w - tw) / 2)
                    : AHAlign == 2 || ARTL ? right - tw
                                           : left;
    const float y = AVAlign == 1 ? top + std::max(0.0f, (h - lh) / 2) : AVAlign == 2 ? bottom - lh : top;
    SaveClipped(left, top, right, bottom);
    PaintTextLine(AText, x, y, AColor, AAlpha, ARTL);
    FCanvas->restore();
    return;
  }

  // Lines: the paragraphs, broken to the width when wrapping; RTL does not move them.
  BreakTextLines(AText, AWrap, std::max(1.0f, w), [this](std::u16string_view APart) { return MeasureLineWidth(APart); },
                 FLines);
  const float lh = MeasureLineHeight();
  // Three lines of height 15 make a block of 45; in a height of 60 it starts 7.5 below the top
  // when centred and 15 below when bottom-aligned. A block that does not fit starts at the top.
  const float block = lh * static_cast<float>(FLines.size());
  float y = top;
  if (block < h) {
    if (AVAlign == 1) y = top + (h - block) / 2;
    if (AVAlign == 2) y = bottom - block;
  }
  SaveClipped(left, top, right, bottom);
  for (const std::u16string& line : FLines) {
    // A line that begins above the bottom edge is still painted and cut by the clip; later ones
    // are skipped.
    if (y >= bottom) break;
    const float lw = MeasureLineWidth(line);
    const float x = AHAlign == 1 ? left + std::max(0.0f, (w - lw) / 2) : AHAlign == 2 ? right - lw : left;
    PaintTextLine(line, x, y, AColor, AAlpha, ARTL);
    y += lh;
  }
  FCanvas->restore();
}

void TFmxGridCanvas::DrawTextOutlined(std::u16string_view AText, float ALeft, float ATop, float ARight,
                                      float ABottom, uint32_t AFillColor, uint32_t AOutlineColor,
                                      float AOutlineWidthPx, std::u16string_view AFontName, float AFontSize,
                                      bool ABold, bool AItalic, int32_t AHAlign, int32_t AVAlign,
                                      int32_t AFillPattern, uint32_t AFillBackColor) {
  if (AText.empty()) return;
  if (AOutlineWidthPx > 0) {
    // An outline thinner than 1 is drawn at 1; zero or less draws none.
    const double d = std::max(1.0f, AOutlineWidthPx);
    // Stamps the text 16 times around a circle, 22.5 degrees apart: with d = 2, step 2 shifts it
    // by about (1.41, 1.41). The whole rectangle moves, so alignment and clip move with each copy.
    for (int i = 0; i < 16; ++i) {
      const auto dx = static_cast<float>(std::cos(i * std::numbers::pi / 8) * d);
      const auto dy = static_cast<float>(std::sin(i * std::numbers::pi / 8) * d);
      DrawText(AText, ALeft + dx, ATop + dy, ARight + dx, ABottom + dy, AOutlineColor, AFontName, AFontSize, ABold,
               AItalic, AHAlign, AVAlign, false, 0, false, 255);
    }
  }
  // A pattern fill shows as its back colour.
  const uint32_t fill = AFillPattern > 0 && AFillBackColor != 0 ? AFillBackColor : AFillColor;
  // Drawn last so that the fill covers the middle of the outline copies and only their rim shows.
  DrawText(AText, ALeft, ATop, ARight, ABottom, fill, AFontName, AFontSize, ABold, AItalic, AHAlign, AVAlign, false, 0,
           false, 255);
}

void TFmxGridCanvas::DrawTextBaseline(std::u16string_view AText, float AX, float ABaselineY, uint32_t AColor,
                                      std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic,
                                      float AClipLeft, float AClipTop, float AClipRight, float AClipBottom,
                                      bool ARTL) {
  if (FCanvas == nullptr || AText.empty()) return;
  float ascent = 0, descent = 0;
  TextMetrics(AFontName, AFontSize, ABold, ascent, descent);
  // TextMetrics has just applied the upright font, so the requested one, italic included, has to
  // be applied again before painting.
  ApplyFont(AFontName, AFontSize, ABold, AItalic);
  SaveClipped(OX(AClipLeft), OY(AClipTop), OX(AClipRight), OY(AClipBottom));
  // PaintTextLine expects the top of the line, so the ascent is subtracted: with a line height of
  // 20 the top lies 16 above the baseline.
  PaintTextLine(AText, OX(AX), OY(ABaselineY) - ascent, AColor, 255, ARTL);
  FCanvas->restore();
}

float TFmxGridCanvas::TextWidth(std::u16string_view AText, std::u16string_view AFontName, float AFontSize,
                                bool ABold) {
  // Measuring replaces the canvas's current font, and always with the upright form.
  ApplyFont(AFontName, AFontSize, ABold, false);
  return MeasureLineWidth(AText);
}

void TFmxGridCanvas::TextMetrics(std::u16string_view AFontName, float AFontSize, bool ABold, float& AAscent,
                                 float& ADescent) {
  ApplyFont(AFontName, AFontSize, ABold, false);
  const float height = MeasureLineHeight();
  // Ascent and descent are a fixed 80/20 split of the line height, not the font's own figures, so
  // together they give back that height.
  AAscent = 0.8f * height;
  ADescent = 0.2f * height;
}

float TFmxGridCanvas::TextHeight(std::u16string_view AFontName, float AFontSize, bool ABold) {
  float ascent = 0, descent = 0;
  TextMetrics(AFontName, AFontSize, ABold, ascent, descent);
  return ascent + descent;
}

float TFmxGridCanvas::TextCapHeight(std::u16string_view AFontName, float AFontSize, bool ABold) {
  float ascent = 0, descent = 0;
  TextMetrics(AFontName, AFontSize, ABold, ascent, descent);
  // A line height of 20 gives 16 - 4 = 12, which is above the limit of 0.55 * 16 = 8.8 and is
  // returned as it is.
  const float cap = ascent - descent;
  return cap < 0.55f * ascent ? 0.72f * ascent : cap;
}

}  // namespace corvanite
