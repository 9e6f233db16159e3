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
#include "Corvanite.Qt.Glyphs.h"
#include "Corvanite.VclCanvas.h"

namespace corvanite {

// Reused buffers: the glyph painter's and the broken lines.
struct TVclGridCanvas::TState : TQtGlyphBuffers {
  std::vector<std::u16string> Lines;
};

// The glyph painter's layout font (see QtLayoutFont).
inline bool VclLayoutFont(std::u16string_view AFamily, int32_t AEmPx, bool ABold, bool AItalic, QFont& AFont,
                          TFontFileRef* AFile = nullptr) {
  return QtLayoutFont(AFamily, AEmPx, ABold, AItalic, AFont, AFile);
}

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
