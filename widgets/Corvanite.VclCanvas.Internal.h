#pragma once
// What the source files of TVclGridCanvas share; not installed.

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <cmath>
#include <string>
#include <vector>

#include "Corvanite.Base.Math.h"
#include "Corvanite.FontService.h"
#include "Corvanite.VclCanvas.h"

namespace corvanite {

// A font as one text call asks for it, resolved once per process: the file
// the font service matched, its metrics at the em size and a raw font of the
// same file and face at that size.
struct TVclGridCanvas::TFontEntry {
  std::u16string Family;
  int32_t EmPx = 0;
  bool Bold = false;
  bool Italic = false;
  bool Valid = false;  // a scalable file was matched and loaded
  TFontFileRef File;
  QRawFont Raw;
  TFontMetricsPx Metrics;
  int32_t LineHeight = 12;
  QString LayoutFamily;  // the family Qt knows the file by, for right-to-left layouts
};

// Buffers reused from call to call, so drawing text allocates nothing once warm.
struct TVclGridCanvas::TState {
  TGlyphRunPx Run;
  QList<quint32> Glyphs;
  QList<QPointF> Positions;
  QGlyphRun GlyphRun;
  std::vector<std::u16string> Lines;
};

// A font of the file the font service serves for a family, at an em size in
// pixels, for Qt's own text layouts (kerning off, as the service measures);
// false when no scalable file serves the family.
bool VclLayoutFont(std::u16string_view AFamily, int32_t AEmPx, bool ABold, bool AItalic, QFont& AFont,
                   TFontFileRef* AFile = nullptr);

namespace vclcanvas {

// $00BBGGRR with an alpha byte.
[[nodiscard]] inline QColor ToQColor(uint32_t AColor, uint8_t AAlpha = 255) noexcept {
  return QColor(static_cast<int>(AColor & 0xFFu), static_cast<int>((AColor >> 8) & 0xFFu),
                static_cast<int>((AColor >> 16) & 0xFFu), AAlpha);
}

[[nodiscard]] inline QString ToQString(std::u16string_view AText) {
  return QString(reinterpret_cast<const QChar*>(AText.data()), static_cast<qsizetype>(AText.size()));
}

[[nodiscard]] inline std::u16string FromQString(const QString& AText) {
  return std::u16string(reinterpret_cast<const char16_t*>(AText.utf16()), static_cast<size_t>(AText.size()));
}

// A surface coordinate rounded as the whole-pixel rules round: halves to even.
// Held within +-2^24 pixels, far beyond any device, so that edges and their
// differences stay exact integers (NaN counts as 0).
[[nodiscard]] inline int32_t Px(float AValue) noexcept {
  constexpr float kLimit = 16777216.0f;
  return RoundToInt(AValue > kLimit ? kLimit : AValue < -kLimit ? -kLimit : AValue);
}

// The rectangle of whole pixels from (l, t) up to, not including, (r, b).
[[nodiscard]] inline QRect PixelRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) noexcept {
  return QRect(ALeft, ATop, ARight - ALeft, ABottom - ATop);
}

// Pen width of the whole-pixel paths: max(1, round(width)).
[[nodiscard]] inline int32_t PixelPenWidth(float AWidth) noexcept {
  const int32_t w = RoundToInt(AWidth);
  return w < 1 ? 1 : w;
}

}  // namespace vclcanvas

}  // namespace corvanite
