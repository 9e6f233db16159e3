#pragma once
// The glyph painter of the Qt controls: fonts resolved once per process
// through the core's font service (the file it matched, its metrics at an em
// size in whole pixels and a raw font of the same file and face at that size),
// and glyph runs of that file drawn through a QPainter, so that what is
// measured is what is drawn. User-interface thread only; the resolved fonts
// are dropped before the application object goes.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

#include "Corvanite.FontService.h"
#include "Corvanite.Qt.Export.h"

class QPainter;

namespace corvanite {

// A font as one text call asks for it.
struct TQtGlyphFont {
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
struct TQtGlyphBuffers {
  TGlyphRunPx Run;
  QList<quint32> Glyphs;
  QList<QPointF> Positions;
  QGlyphRun GlyphRun;
};

// The process's entry for a family at an em size; valid until the next call
// that resolves a font not yet seen (the cache may then be emptied).
CORVANITE_QT_API TQtGlyphFont* QtGlyphFont(std::u16string_view AFamily, int32_t AEmPx, bool ABold, bool AItalic);

// A Qt font of the entry's file at its em size, for Qt's text layouts.
CORVANITE_QT_API QFont QtLayoutFontOf(TQtGlyphFont& AFont);

// A font of the file the font service serves for a family, at an em size in
// pixels, for Qt's own text layouts (kerning off, as the service measures);
// false when no scalable file serves the family.
CORVANITE_QT_API bool QtLayoutFont(std::u16string_view AFamily, int32_t AEmPx, bool ABold, bool AItalic,
                                   QFont& AFont, TFontFileRef* AFile = nullptr);

// The font service's width of AText in the entry's font, in pixels (0 when invalid).
CORVANITE_QT_API int32_t QtGlyphTextWidth(const TQtGlyphFont& AFont, std::u16string_view AText);

// Draws the run shaped last into ABuffers.Run with its origin at (AX, ABaselineY);
// a file without the asked weight or slant is emboldened or slanted here.
CORVANITE_QT_API void QtDrawGlyphRun(QPainter& APainter, const TQtGlyphFont& AFont, TQtGlyphBuffers& ABuffers,
                                     float AX, float ABaselineY);

// Draws AText in bidirectional (right-to-left) order through Qt's text layout
// with a font of the entry's file, its right end at ARightX and its baseline at
// ABaselineY, in the painter's pen.
CORVANITE_QT_API void QtDrawRightToLeft(QPainter& APainter, TQtGlyphFont& AFont, std::u16string_view AText,
                                        float ARightX, float ABaselineY);

}  // namespace corvanite
