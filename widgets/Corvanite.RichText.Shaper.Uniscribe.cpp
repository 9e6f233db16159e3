#include "Corvanite.RichText.Shaper.Uniscribe.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.FontService.h"
#include "Corvanite.VclCanvas.Internal.h"

namespace corvanite {

using vclcanvas::ToQString;

namespace {

constexpr size_t kMaxCachedTexts = 2048;

// One line laid out without wrapping, its left end at x 0.
void LayOutLine(QTextLayout& ALayout, bool ABaseRTL, QTextLine& ALine) {
  QTextOption option;
  option.setTextDirection(ABaseRTL ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  ALayout.setTextOption(option);
  ALayout.beginLayout();
  ALine = ALayout.createLine();
  if (ALine.isValid()) {
    ALine.setLineWidth(1e7);
    ALine.setPosition(QPointF(0, 0));
  }
  ALayout.endLayout();
}

struct TShapeRequest {
  QFont Font;
  std::u16string Key;  // text, font file, em size, style and direction
};

// The process's shaped texts; user-interface thread only.
std::unordered_map<std::u16string, std::vector<TRichTextCluster>>& ShapeCache() {
  static std::unordered_map<std::u16string, std::vector<TRichTextCluster>> cache;
  return cache;
}

// The extent of the glyphs that draw [AFrom, AFrom + ALength) on the line.
// APrimary tells whether every glyph comes from the line's own font (not a
// fallback font for characters it lacks).
bool GlyphExtent(const QTextLine& ALine, const QString& AFamily, int32_t AFrom, int32_t ALength, float& ALeft,
                 float& ARight, bool& ARTL, bool& APrimary) {
  const QList<QGlyphRun> runs = ALine.glyphRuns(AFrom, ALength);
  bool any = false;
  APrimary = true;
  for (const QGlyphRun& run : runs) {
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (glyphs.isEmpty()) continue;
    const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
    for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
      const float left = static_cast<float>(positions[g].x());
      const float right = left + static_cast<float>(g < advances.size() ? advances[g].x() : 0);
      ALeft = any ? std::min(ALeft, left) : left;
      ARight = any ? std::max(ARight, right) : right;
      any = true;
    }
    ARTL = run.isRightToLeft();
    if (run.rawFont().familyName() != AFamily) APrimary = false;
  }
  return any;
}

}  // namespace

int32_t TUniscribeRichTextShaper::FontHeightPx(float ASizePt) const noexcept {
  const int32_t points = std::max<int32_t>(1, RoundToInt(ASizePt));
  return MulDiv(points, std::max(96, FDpi), 72);
}

bool TUniscribeRichTextShaper::Shape(std::u16string_view AText, const TRichTextShaperFont& AFont,
                                     std::vector<TRichTextCluster>& AClusters) {
  AClusters.clear();
  if (AText.empty()) return true;
  const std::u16string_view name = AFont.Name.empty() ? std::u16string_view(u"Calibri") : std::u16string_view(AFont.Name);
  const int32_t em = FontHeightPx(AFont.Size);
  QFont font;
  TFontFileRef file;
  if (!VclLayoutFont(name, em, AFont.Bold, AFont.Italic, font, &file)) return false;

  std::u16string key(AText);
  key.push_back(u'\0');
  key += U16(file.FilePath);
  key.push_back(static_cast<char16_t>(file.FaceIndex));
  key.push_back(static_cast<char16_t>(em));
  key.push_back(static_cast<char16_t>((AFont.Bold ? 1 : 0) | (AFont.Italic ? 2 : 0) | (AFont.BaseRTL ? 4 : 0)));
  auto& cache = ShapeCache();
  if (const auto it = cache.find(key); it != cache.end()) {
    AClusters = it->second;
    return true;
  }

  const QString text = ToQString(AText);
  const int32_t n = static_cast<int32_t>(AText.size());
  QTextLayout layout(text, font);
  QTextLine line;
  LayOutLine(layout, AFont.BaseRTL, line);
  if (!line.isValid()) return false;
  const QString family = QRawFont::fromFont(font).familyName();

  QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, text);
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  const auto softBreakBefore = [&](int32_t APos) {
    if (APos <= 0 || APos >= n) return false;
    lineBreaks.setPosition(APos);
    return lineBreaks.isAtBoundary();
  };
  const auto wordStopAt = [&](int32_t APos) {
    if (APos < 0 || APos >= n) return false;
    words.setPosition(APos);
    return words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem);
  };

  // Clusters in logical order: the characters between cursor positions, with
  // the characters of one ligature glyph joined.
  std::vector<TRichTextCluster> clusters;
  std::vector<bool> primaries;  // the cluster's glyphs are all of the font's own file
  bool lastRTL = AFont.BaseRTL;
  for (int32_t start = 0; start < n;) {
    int32_t end = layout.nextCursorPosition(start, QTextLayout::SkipCharacters);
    if (end <= start || end > n) end = n;
    float left = 0;
    float right = 0;
    bool rtl = lastRTL;
    bool primary = false;
    if (!GlyphExtent(line, family, start, end - start, left, right, rtl, primary))
      left = right = clusters.empty() ? 0 : clusters.back().VisualXEnd;
    if (!clusters.empty() && right > left && clusters.back().VisualX == left && clusters.back().VisualXEnd == right) {
      clusters.back().CharEnd = end;
      primaries.back() = primaries.back() && primary;
    } else {
      TRichTextCluster cluster;
      cluster.CharStart = start;
      cluster.CharEnd = end;
      cluster.VisualX = left;
      cluster.VisualXEnd = right;
      cluster.RTL = rtl;
      const bool runStart = clusters.empty() || clusters.back().RTL != rtl;
      cluster.IsWordStart = runStart || wordStopAt(start) || AText[static_cast<size_t>(start) - 1] <= 32;
      clusters.push_back(cluster);
      primaries.push_back(primary);
    }
    lastRTL = rtl;
    start = end;
  }
  // Glyphs of the font's own file advance as the font service measures them
  // (whole pixels), so shaped widths agree with what the surfaces measure and draw.
  for (size_t i = 0; i < clusters.size(); ++i) {
    TRichTextCluster& cluster = clusters[i];
    int32_t measured = 0;
    if (primaries[i] && cluster.VisualXEnd > cluster.VisualX &&
        TFontService::Shared().TextWidthPx(
            file, em, AText.substr(static_cast<size_t>(cluster.CharStart), static_cast<size_t>(cluster.CharEnd - cluster.CharStart)),
            measured))
      cluster.Width = static_cast<float>(measured);
    else
      cluster.Width = std::max(0.0f, cluster.VisualXEnd - cluster.VisualX);
  }
  for (TRichTextCluster& cluster : clusters) {
    cluster.LineBreakOpportunity = softBreakBefore(cluster.CharStart) || wordStopAt(cluster.CharStart) ||
                                   (cluster.CharEnd < n && AText[static_cast<size_t>(cluster.CharEnd)] == u' ');
  }

  // Visual order, left to right, with consecutive x from 0.
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const TRichTextCluster& A, const TRichTextCluster& B) { return A.VisualX < B.VisualX; });
  float x = 0;
  for (TRichTextCluster& cluster : clusters) {
    cluster.VisualX = x;
    cluster.VisualXEnd = x + cluster.Width;
    x += cluster.Width;
  }
  if (cache.size() >= kMaxCachedTexts) cache.clear();
  cache.emplace(std::move(key), clusters);
  AClusters = std::move(clusters);
  return true;
}

bool TUniscribeRichTextShaper::Draw(QPainter* APainter, int32_t AX, int32_t AY, std::u16string_view AText,
                                    const TRichTextShaperFont& AFont) {
  if (APainter == nullptr || AText.empty()) return AText.empty();
  const std::u16string_view name = AFont.Name.empty() ? std::u16string_view(u"Calibri") : std::u16string_view(AFont.Name);
  QFont font;
  std::vector<TRichTextCluster> clusters;
  if (!VclLayoutFont(name, FontHeightPx(AFont.Size), AFont.Bold, AFont.Italic, font) || !Shape(AText, AFont, clusters))
    return false;
  QTextLayout layout(ToQString(AText), font);
  QTextLine line;
  LayOutLine(layout, AFont.BaseRTL, line);
  if (!line.isValid()) return false;
  // Each cluster's glyphs where the shaped clusters put them, so the text
  // lines up with the carets and selections placed by those clusters.
  const QString family = QRawFont::fromFont(font).familyName();
  for (const TRichTextCluster& cluster : clusters) {
    float left = 0;
    float right = 0;
    bool rtl = false;
    bool primary = false;
    if (!GlyphExtent(line, family, cluster.CharStart, cluster.CharEnd - cluster.CharStart, left, right, rtl, primary))
      continue;
    const QPointF origin(static_cast<qreal>(AX) + static_cast<qreal>(cluster.VisualX - left), AY);
    for (const QGlyphRun& run : line.glyphRuns(cluster.CharStart, cluster.CharEnd - cluster.CharStart))
      APainter->drawGlyphRun(origin, run);
  }
  return true;
}

void TUniscribeRichTextShaper::ClearCache() { ShapeCache().clear(); }

}  // namespace corvanite
