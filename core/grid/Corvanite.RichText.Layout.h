/*
 * Declares the layout object with the records it produces and the callbacks and shaper it depends
 * on. Setters only store their value, so callers configure first, call Rebuild, and then read
 * lines, positions and clusters or ask the caret queries. A change to the document or to a setting
 * shows in the geometry only after another Rebuild, while the scroll offsets live independently of
 * it.
 */
#pragma once
// Geometry of a rich-text document: one caret position per text position,
// the lines with their metrics and, for right-to-left text given to a
// shaper, the shaped clusters; with the caret, hit-testing and movement
// queries on a built layout. Coordinates are in the unit the measuring
// callbacks answer in; font sizes are in points.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.RichText.Document.h"

namespace corvanite {

using TTextMeasureProc =
    std::function<float(std::u16string_view AText, std::u16string_view AFontName, float ASize, bool ABold, bool AItalic)>;
using TTextLineHeightProc = std::function<float(std::u16string_view AFontName, float ASize, bool ABold, bool AItalic)>;
using TTextAscentProc = TTextLineHeightProc;

// Describes the font of a whole Shape call. The layout fills an empty name or a size of zero or
// less before passing it on, and BaseRTL carries the layout's own direction setting.
struct TRichTextShaperFont {
  std::u16string Name;
  float Size = 0;
  bool Bold = false;
  bool Italic = false;
  bool BaseRTL = false;
};

struct TRichTextCluster {
  // CharStart is included and CharEnd is not. The layout shifts both from the shaped segment to
  // the whole text.
  int32_t CharStart = 0;
  int32_t CharEnd = 0;
  // As the shaper's answer this serves only to order the clusters of a line; the layout then
  // overwrites both edges from Width.
  float VisualX = 0;
  float VisualXEnd = 0;
  float Width = 0;
  bool RTL = false;
  // Allows a line to end after this cluster, not before it.
  bool LineBreakOpportunity = false;
  bool IsWordStart = false;
  // Line and Top are written by the layout, so a shaper need not fill them.
  int32_t Line = 0;
  float Top = 0;
};

// The caret before the unit of the same index, with one more entry for the end of the text. Inside
// a surrogate pair on the unshaped route, Index names the start of the pair instead of the slot.
struct TRichTextGlyphPos {
  int32_t Index = 0;
  float X = 0;
  float Y = 0;
  int32_t Line = 0;
};

// A half-open range that leaves out the line break: "ab", CR LF, "cd" gives 0 to 2 and 4 to 6. At
// a soft wrap, EndIndex equals the next StartIndex.
struct TRichTextLineInfo {
  int32_t StartIndex = 0;
  int32_t EndIndex = 0;
  float Width = 0;
  float Top = 0;
  float Height = 0;
  // Distance from Top down to the baseline, at most Height.
  float Ascent = 0;
};

// Shapes one line-break-free text into clusters (CharStart/CharEnd from 0
// within the text, one unbroken line in visual order); false when shaping failed.
class IRichTextShaper {
 public:
  virtual ~IRichTextShaper() = default;
  // AClusters arrives empty. A false answer for one segment drops the shaped result of the whole
  // text, and the layout is rebuilt without the shaper.
  virtual bool Shape(std::u16string_view AText, const TRichTextShaperFont& AFont,
                     std::vector<TRichTextCluster>& AClusters) = 0;
};

class TRichTextLayout {
 public:
  // Keeps a bare pointer, so the document must outlive the layout.
  explicit TRichTextLayout(const TRichTextDocument* ADoc) noexcept : FDoc(ADoc) {}

  void SetMeasure(TTextMeasureProc AMeasure) { FMeasure = std::move(AMeasure); }
  // Optional, as is the ascent callback: without them, height and ascent are estimated from the
  // font size.
  void SetLineHeightMeasure(TTextLineHeightProc AMeasure) { FLineHeightMeasure = std::move(AMeasure); }
  void SetAscentMeasure(TTextAscentProc AMeasure) { FAscentMeasure = std::move(AMeasure); }
  // A null shaper sends all text down the unshaped route.
  void SetShaper(std::shared_ptr<IRichTextShaper> AShaper) { FShaper = std::move(AShaper); }
  // A width of zero or less leaves lines practically unlimited even with AWrap set.
  void SetWrap(bool AWrap, float AWrapWidth) noexcept {
    FWrap = AWrap;
    FWrapWidth = AWrapWidth;
  }
  // Sends even left-to-right text to the shaper when there is one; without one, the finished lines
  // are mirrored.
  void SetRTL(bool ARTL) noexcept { FRTL = ARTL; }
  void SetUniformFont(bool AEnabled) noexcept { FUniformFont = AEnabled; }

  // Raises "TRichTextLayout: measure callback not set" without a measure callback.
  void Rebuild();

  // Width of the widest line, blanks at its end included.
  [[nodiscard]] float TotalWidth() const noexcept { return FTotalWidth; }
  [[nodiscard]] float TotalHeight() const noexcept { return FTotalHeight; }
  // Zero before the first rebuild and at least one after it, even for empty text.
  [[nodiscard]] int32_t LineCount() const noexcept { return static_cast<int32_t>(FLines.size()); }
  [[nodiscard]] float ScrollX() const noexcept { return FScrollX; }
  [[nodiscard]] float ScrollY() const noexcept { return FScrollY; }
  void SetScrollX(float AValue) noexcept { FScrollX = AValue; }
  void SetScrollY(float AValue) noexcept { FScrollY = AValue; }
  [[nodiscard]] bool Wrap() const noexcept { return FWrap; }
  [[nodiscard]] bool RTL() const noexcept { return FRTL; }
  // Tells which route the last rebuild took, not whether a shaper is set.
  [[nodiscard]] bool UsesShaper() const noexcept { return FUsesShaper; }
  // Rebuild refills the vectors behind these references, so indices and iterators taken earlier do
  // not carry over.
  [[nodiscard]] const std::vector<TRichTextGlyphPos>& Positions() const noexcept { return FPositions; }
  [[nodiscard]] const std::vector<TRichTextLineInfo>& Lines() const noexcept { return FLines; }
  [[nodiscard]] const std::vector<TRichTextCluster>& Clusters() const noexcept { return FClusters; }

  // Caret geometry, hit testing and movement on the last rebuild.
  [[nodiscard]] float XOfIndex(int32_t AIndex) const;
  [[nodiscard]] float YOfIndex(int32_t AIndex) const;
  [[nodiscard]] float CaretX() const;
  [[nodiscard]] float CaretY() const;
  [[nodiscard]] int32_t LineOfIndex(int32_t AIndex) const;
  [[nodiscard]] int32_t IndexAtLineCol(int32_t ALine, int32_t AOffsetInLine) const;
  int32_t HitTest(float AX, float AY);
  int32_t HitTest(float AX);
  int32_t HitTestChar(float AX, float AY);
  int32_t MoveVertically(int32_t AFromIndex, int32_t ADeltaLines);
  int32_t MoveVisually(int32_t AFromIndex, int32_t ADelta);
  int32_t MoveLogically(int32_t AFromIndex, int32_t ADelta);
  bool WordBoundsAt(int32_t AIndex, int32_t& AStart, int32_t& AEnd) const;
  int32_t MoveWordLeft(int32_t AFromIndex);
  int32_t MoveWordRight(int32_t AFromIndex);
  void EnsureCaretVisible(float AViewWidth, float AViewHeight);
  // Rebuild leaves the scroll offsets alone, so a caller who swaps the content resets them here.
  void ResetScroll() noexcept {
    FScrollX = 0;
    FScrollY = 0;
  }
  [[nodiscard]] bool CaretTrailing() const noexcept { return FCaretTrailing; }

 private:
  struct TVisStop {
    int32_t Index = 0;
    bool Trailing = false;
    float X = 0;
    int32_t Line = 0;
  };

  void EnsureMeasure() const;
  [[nodiscard]] TCellFontInfo ResolvedFont(const TCellFontInfo& AFont) const;
  [[nodiscard]] float LineHeightForFont(const TCellFontInfo& AFont) const;
  [[nodiscard]] float AscentForFont(const TCellFontInfo& AFont) const;
  [[nodiscard]] float DefaultLineHeight() const;
  void RecalcLineMetrics();
  void FinishLine(int32_t AStart, int32_t AEnd, float AWidth, float ATop, float AHeight);
  void RebuildWithShaper();
  void RebuildLegacy();
  void SyncPositionsFromLines();
  // Both tests are needed: a right-to-left text made only of line breaks passes the shaper route
  // without yielding a cluster.
  [[nodiscard]] bool OnShaperPath() const noexcept { return FUsesShaper && !FClusters.empty(); }
  [[nodiscard]] const TRichTextCluster* FindClusterForChar(int32_t AIndex) const;
  [[nodiscard]] float EdgeXOfChar(int32_t AIndex, bool ATrailing) const;
  [[nodiscard]] float VisualXOfIndex(int32_t AIndex, bool ATrailing) const;
  [[nodiscard]] int32_t LineAtY(float AY) const;
  // Asks the document itself, so after an edit it can differ from FText and FPositions until the
  // next Rebuild.
  [[nodiscard]] int32_t TextLength() const noexcept { return FDoc ? FDoc->TextLength() : 0; }

  const TRichTextDocument* FDoc = nullptr;
  std::u16string FText;  // the document's plain text at the last rebuild
  TTextMeasureProc FMeasure;
  TTextLineHeightProc FLineHeightMeasure;
  TTextAscentProc FAscentMeasure;
  std::shared_ptr<IRichTextShaper> FShaper;
  std::vector<TRichTextGlyphPos> FPositions;
  std::vector<TRichTextLineInfo> FLines;
  std::vector<TRichTextCluster> FClusters;
  float FTotalWidth = 0;
  float FTotalHeight = 0;
  float FScrollX = 0;
  float FScrollY = 0;
  float FWrapWidth = 0;
  bool FWrap = false;
  // Height of the last line after a rebuild; 16 until then.
  float FLineHeight = 16;
  bool FRTL = false;
  bool FUsesShaper = false;
  bool FUniformFont = false;
  bool FCaretTrailing = true;
};

}  // namespace corvanite
