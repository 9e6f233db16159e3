// The glyph painter: fonts through the font service, glyph runs of the same file.
#include "Corvanite.Qt.Glyphs.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QTextLayout>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace corvanite {

namespace {

uint32_t ReadU32(const QByteArray& AData, qsizetype AAt) {
  if (AAt < 0 || AAt + 4 > AData.size()) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(AData.constData() + AAt);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t ReadU16(const QByteArray& AData, qsizetype AAt) {
  if (AAt < 0 || AAt + 2 > AData.size()) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(AData.constData() + AAt);
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
void WriteU32(QByteArray& AData, qsizetype AAt, uint32_t AValue) {
  AData[AAt] = static_cast<char>(AValue >> 24);
  AData[AAt + 1] = static_cast<char>(AValue >> 16);
  AData[AAt + 2] = static_cast<char>(AValue >> 8);
  AData[AAt + 3] = static_cast<char>(AValue);
}

// One face of a font collection as a font file of its own (a raw font loads
// the first face of a collection only). Empty when the data does not read.
QByteArray CollectionFace(const QByteArray& AData, int32_t AIndex) {
  if (AData.size() < 12 || ReadU32(AData, 0) != 0x74746366u /* 'ttcf' */) return {};
  if (AIndex < 0 || static_cast<uint32_t>(AIndex) >= ReadU32(AData, 8)) return {};
  const qsizetype header = ReadU32(AData, 12 + 4 * static_cast<qsizetype>(AIndex));
  const uint16_t tables = ReadU16(AData, header + 4);
  const qsizetype directory = 12 + 16 * static_cast<qsizetype>(tables);
  if (header + directory > AData.size()) return {};
  QByteArray face = AData.mid(header, directory);
  for (uint16_t i = 0; i < tables; ++i) {
    const qsizetype record = header + 12 + 16 * static_cast<qsizetype>(i);
    const qsizetype offset = ReadU32(AData, record + 8);
    const qsizetype length = ReadU32(AData, record + 12);
    if (offset + length > AData.size()) return {};
    WriteU32(face, 12 + 16 * static_cast<qsizetype>(i) + 8, static_cast<uint32_t>(face.size()));
    face.append(AData.constData() + offset, length);
    while (face.size() % 4 != 0) face.append('\0');
  }
  return face;
}

// The process's resolved fonts. Raw fonts belong to the user-interface
// thread and are dropped before the application object goes.
class TFontCache {
 public:
  using TEntry = TQtGlyphFont;

  static TFontCache& Shared() {
    static TFontCache* const cache = [] {
      auto* made = new TFontCache;  // reachable for the process's life; emptied with the application
      qAddPostRoutine([] { Shared().Clear(); });
      return made;
    }();
    return *cache;
  }

  TEntry* Find(std::u16string_view AFamily, int32_t AEmPx, bool ABold, bool AItalic) {
    if (FLast < FEntries.size() && Matches(*FEntries[FLast], AFamily, AEmPx, ABold, AItalic))
      return FEntries[FLast].get();
    for (size_t i = 0; i < FEntries.size(); ++i) {
      if (Matches(*FEntries[i], AFamily, AEmPx, ABold, AItalic)) {
        FLast = i;
        return FEntries[i].get();
      }
    }
    if (FEntries.size() >= kMaxEntries) Clear();
    FEntries.push_back(Make(AFamily, AEmPx, ABold, AItalic));
    FLast = FEntries.size() - 1;
    return FEntries.back().get();
  }

  QString LayoutFamily(const TFontFileRef& AFile) {
    const auto key = std::make_pair(AFile.FilePath, AFile.FaceIndex);
    if (const auto it = FLayoutFamilies.find(key); it != FLayoutFamilies.end()) return it->second;
    int id = -1;
    if (AFile.FaceIndex == 0) {
      id = QFontDatabase::addApplicationFont(QString::fromStdString(AFile.FilePath));
    } else {
      QFile file(QString::fromStdString(AFile.FilePath));
      if (file.open(QIODevice::ReadOnly)) id = QFontDatabase::addApplicationFontFromData(CollectionFace(file.readAll(), AFile.FaceIndex));
    }
    const QString family = id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    FLayoutFamilies.emplace(key, family);
    return family;
  }

  void Clear() {
    FEntries.clear();
    FFiles.clear();
    FLast = 0;
  }

 private:
  static constexpr size_t kMaxEntries = 256;

  static bool Matches(const TEntry& AEntry, std::u16string_view AFamily, int32_t AEmPx, bool ABold, bool AItalic) {
    return AEntry.EmPx == AEmPx && AEntry.Bold == ABold && AEntry.Italic == AItalic && AEntry.Family == AFamily;
  }

  // A raw font per file and face, cloned to each em size (the clones share the file's data).
  QRawFont FileFont(const TFontFileRef& AFile, int32_t AEmPx) {
    const auto key = std::make_pair(AFile.FilePath, AFile.FaceIndex);
    auto it = FFiles.find(key);
    if (it == FFiles.end()) {
      QRawFont raw;
      QFile file(QString::fromStdString(AFile.FilePath));
      if (file.open(QIODevice::ReadOnly)) {
        QByteArray data = file.readAll();
        if (AFile.FaceIndex != 0) data = CollectionFace(data, AFile.FaceIndex);
        if (!data.isEmpty()) raw.loadFromData(data, AEmPx, QFont::PreferDefaultHinting);
      }
      it = FFiles.emplace(key, raw).first;
    }
    QRawFont sized = it->second;
    if (sized.isValid() && sized.pixelSize() != AEmPx) sized.setPixelSize(AEmPx);
    return sized;
  }

  std::unique_ptr<TEntry> Make(std::u16string_view AFamily, int32_t AEmPx, bool ABold, bool AItalic) {
    auto entry = std::make_unique<TEntry>();
    entry->Family.assign(AFamily);
    entry->EmPx = AEmPx;
    entry->Bold = ABold;
    entry->Italic = AItalic;
    TFontService& fonts = TFontService::Shared();
    if (AEmPx > 0 && fonts.MatchFamily(AFamily, ABold, AItalic, entry->File) &&
        fonts.MetricsPx(entry->File, AEmPx, entry->Metrics)) {
      entry->Raw = FileFont(entry->File, AEmPx);
      entry->Valid = entry->Raw.isValid();
    }
    if (!entry->Valid) entry->Metrics = TFontMetricsPx{AEmPx, 0, AEmPx};
    // The line height: the height of the font, else its em, else 12.
    entry->LineHeight = entry->Metrics.Height >= 1 ? entry->Metrics.Height : AEmPx >= 1 ? AEmPx : 12;
    return entry;
  }

  std::vector<std::unique_ptr<TEntry>> FEntries;
  size_t FLast = 0;
  std::map<std::pair<std::string, int32_t>, QRawFont> FFiles;
  std::map<std::pair<std::string, int32_t>, QString> FLayoutFamilies;
};

}  // namespace

TQtGlyphFont* QtGlyphFont(std::u16string_view AFamily, int32_t AEmPx, bool ABold, bool AItalic) {
  return TFontCache::Shared().Find(AFamily, AEmPx, ABold, AItalic);
}

QFont QtLayoutFontOf(TQtGlyphFont& AEntry) {
  if (AEntry.LayoutFamily.isEmpty()) AEntry.LayoutFamily = TFontCache::Shared().LayoutFamily(AEntry.File);
  QFont font(AEntry.LayoutFamily);
  font.setStyleName(AEntry.Raw.styleName());
  font.setPixelSize(AEntry.EmPx);
  font.setKerning(false);
  return font;
}

bool QtLayoutFont(std::u16string_view AFamily, int32_t AEmPx, bool ABold, bool AItalic, QFont& AFont,
                   TFontFileRef* AFile) {
  TQtGlyphFont& entry = *TFontCache::Shared().Find(AFamily, AEmPx, ABold, AItalic);
  if (!entry.Valid) return false;
  AFont = QtLayoutFontOf(entry);
  if (entry.LayoutFamily.isEmpty()) return false;
  if (AFile != nullptr) *AFile = entry.File;
  return true;
}

int32_t QtGlyphTextWidth(const TQtGlyphFont& AFont, std::u16string_view AText) {
  int32_t width = 0;
  if (AFont.Valid && !AText.empty()) (void)TFontService::Shared().TextWidthPx(AFont.File, AFont.EmPx, AText, width);
  return width;
}

void QtDrawGlyphRun(QPainter& APainter, const TQtGlyphFont& AFont, TQtGlyphBuffers& ABuffers, float AX,
                    float ABaselineY) {
  TQtGlyphBuffers& state = ABuffers;
  const size_t count = state.Run.Glyphs.size();
  state.Glyphs.resize(static_cast<qsizetype>(count));
  state.Positions.resize(static_cast<qsizetype>(count));
  int32_t x = 0;
  for (size_t i = 0; i < count; ++i) {
    state.Glyphs[static_cast<qsizetype>(i)] = state.Run.Glyphs[i];
    state.Positions[static_cast<qsizetype>(i)] = QPointF(x, 0);
    x += state.Run.Advances[i];
  }
  state.GlyphRun.setRawFont(AFont.Raw);
  state.GlyphRun.setGlyphIndexes(state.Glyphs);
  state.GlyphRun.setPositions(state.Positions);
  // A file without the asked weight or slant is emboldened by a second pass
  // one pixel on, and slanted by a shear about the baseline.
  const int passes = AFont.File.SyntheticBold ? 2 : 1;
  if (AFont.File.SyntheticItalic) {
    APainter.save();
    APainter.translate(AX, ABaselineY);
    APainter.shear(-0.2, 0);
    for (int pass = 0; pass < passes; ++pass) APainter.drawGlyphRun(QPointF(pass, 0), state.GlyphRun);
    APainter.restore();
  } else {
    for (int pass = 0; pass < passes; ++pass) APainter.drawGlyphRun(QPointF(AX + pass, ABaselineY), state.GlyphRun);
  }
  // Release the run's share of the buffers, so the next call reuses them in place.
  state.GlyphRun.setGlyphIndexes(QList<quint32>());
  state.GlyphRun.setPositions(QList<QPointF>());
}

void QtDrawRightToLeft(QPainter& APainter, TQtGlyphFont& AFont, std::u16string_view AText, float ARightX,
                       float ABaselineY) {
  QTextLayout layout(QString(reinterpret_cast<const QChar*>(AText.data()), static_cast<qsizetype>(AText.size())),
                     QtLayoutFontOf(AFont));
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  option.setWrapMode(QTextOption::NoWrap);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) {
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
  }
  layout.endLayout();
  if (!line.isValid()) return;
  layout.draw(&APainter, QPointF(ARightX - line.naturalTextWidth(), ABaselineY - line.ascent()));
}

}  // namespace corvanite
