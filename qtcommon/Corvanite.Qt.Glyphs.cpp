// The glyph painter: fonts through the font service, glyph runs of the same file.
#include "Corvanite.Qt.Glyphs.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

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

const QRawFont* QtGlyphFaceFont(TQtGlyphFont& AFont, uint16_t AFace, bool* ASyntheticBold, bool* ASyntheticItalic) {
  if (AFace == 0) {
    if (ASyntheticBold != nullptr) *ASyntheticBold = AFont.File.SyntheticBold;
    if (ASyntheticItalic != nullptr) *ASyntheticItalic = AFont.File.SyntheticItalic;
    return AFont.Valid ? &AFont.Raw : nullptr;
  }
  if (AFont.Fallbacks.size() < AFace) AFont.Fallbacks.resize(AFace);
  TQtGlyphFont::TFallback& fallback = AFont.Fallbacks[AFace - 1];
  if (!fallback.Tried) {
    fallback.Tried = true;
    TFontFileRef file;
    if (TFontService::Shared().FallbackFont(AFace, file)) {
      fallback.Raw = TFontCache::Shared().FileFont(file, AFont.EmPx);
      fallback.SyntheticBold = file.SyntheticBold;
      fallback.SyntheticItalic = file.SyntheticItalic;
    }
  }
  if (ASyntheticBold != nullptr) *ASyntheticBold = fallback.SyntheticBold;
  if (ASyntheticItalic != nullptr) *ASyntheticItalic = fallback.SyntheticItalic;
  return fallback.Raw.isValid() ? &fallback.Raw : nullptr;
}

void QtDrawGlyphRun(QPainter& APainter, TQtGlyphFont& AFont, TQtGlyphBuffers& ABuffers, float AX, float ABaselineY) {
  TQtGlyphBuffers& state = ABuffers;
  const TGlyphRunPx& run = state.Run;
  const size_t count = run.Glyphs.size();
  int32_t x = 0;
  for (size_t start = 0; start < count;) {
    // One stretch of glyphs of one face.
    const uint16_t face = run.FaceOf(start);
    size_t end = start;
    state.Glyphs.resize(0);
    state.Positions.resize(0);
    for (; end < count && run.FaceOf(end) == face; ++end) {
      state.Glyphs.append(run.Glyphs[end]);
      // Marks sit where the font places them over or under their base.
      state.Positions.append(QPointF(x + run.OffsetXOf(end), -run.OffsetYOf(end)));
      x += run.Advances[end];
    }
    start = end;
    bool bold = false, italic = false;
    const QRawFont* raw = QtGlyphFaceFont(AFont, face, &bold, &italic);
    if (raw == nullptr) continue;
    state.GlyphRun.setRawFont(*raw);
    state.GlyphRun.setGlyphIndexes(state.Glyphs);
    state.GlyphRun.setPositions(state.Positions);
    // A file without the asked weight or slant is emboldened by a second pass
    // one pixel on, and slanted by a shear about the baseline.
    const int passes = bold ? 2 : 1;
    if (italic) {
      APainter.save();
      APainter.translate(AX, ABaselineY);
      APainter.shear(-0.2, 0);
      for (int pass = 0; pass < passes; ++pass) APainter.drawGlyphRun(QPointF(pass, 0), state.GlyphRun);
      APainter.restore();
    } else {
      for (int pass = 0; pass < passes; ++pass) APainter.drawGlyphRun(QPointF(AX + pass, ABaselineY), state.GlyphRun);
    }
    // Release the run's share of the buffers, so the next stretch reuses them in place.
    state.GlyphRun.setGlyphIndexes(QList<quint32>());
    state.GlyphRun.setPositions(QList<QPointF>());
  }
}

QPainterPath QtGlyphRunPath(TQtGlyphFont& AFont, const TGlyphRunPx& ARun) {
  QPainterPath path;
  int32_t x = 0;
  for (size_t i = 0; i < ARun.Glyphs.size(); ++i) {
    if (const QRawFont* raw = QtGlyphFaceFont(AFont, ARun.FaceOf(i)); raw != nullptr)
      path.addPath(raw->pathForGlyph(ARun.Glyphs[i]).translated(x + ARun.OffsetXOf(i), -ARun.OffsetYOf(i)));
    x += ARun.Advances[i];
  }
  return path;
}

void QtDrawRightToLeft(QPainter& APainter, TQtGlyphFont& AFont, std::u16string_view AText, float ARightX,
                       float ABaselineY) {
  // User-interface thread only; kept for the process's life, past the application object.
  static auto* const buffers = new TQtGlyphBuffers;
  if (!AFont.Valid || !TFontService::Shared().GlyphRunPx(AFont.File, AFont.EmPx, AText, buffers->Run, true)) return;
  QtDrawGlyphRun(APainter, AFont, *buffers, ARightX - static_cast<float>(buffers->Run.Width), ABaselineY);
}

}  // namespace corvanite
