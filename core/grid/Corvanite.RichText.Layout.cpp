/*
 * Turns a document's runs into caret positions, lines and, on the shaper route, clusters. Rebuild
 * copies the plain text, then tries RebuildWithShaper when a shaper is set and the text or base
 * direction is right-to-left; otherwise, or when shaping fails, it uses RebuildLegacy. Both routes
 * break lines with provisional heights, then call RecalcLineMetrics for the final heights and tops
 * and SyncPositionsFromLines to carry those tops into the positions, in that order. Text indices
 * count UTF-16 code units throughout.
 */
#include "Corvanite.RichText.Layout.h"

#include <algorithm>

#include "Corvanite.Base.Exception.h"

namespace corvanite {

namespace {

constexpr float NoWrapLimit = 1e9f;
// Length in code units at which RebuildLegacy closes a measured segment; kerning between the units
// on either side of such a cut does not enter the advances.
constexpr int32_t MaxMeasuredSegment = 32;

bool IsBreakUnit(char16_t C) noexcept { return C == u'\n' || C == u'\r'; }

// Code units of the break at AText[I]: 2 for CR LF, else 1.
int32_t BreakLength(std::u16string_view AText, size_t I) noexcept {
  // The size check comes before the look at I + 1, so a CR at the end of the text counts as a
  // break of 1. LF CR is two breaks.
  return AText[I] == u'\r' && I + 1 < AText.size() && AText[I + 1] == u'\n' ? 2 : 1;
}

// Covers the Hebrew and Arabic blocks with their presentation forms. The test is per code unit, so
// surrogate halves never match.
bool HasStrongRtl(std::u16string_view AText) noexcept {
  for (const char16_t c : AText)
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
  return false;
}

// Control characters count as blank too, so tabs and line breaks do not make a run visible. Empty
// text is blank as well.
bool IsBlankText(std::u16string_view AText) noexcept {
  return std::all_of(AText.begin(), AText.end(), [](char16_t c) { return c <= 32; });
}

}  // namespace

void TRichTextLayout::EnsureMeasure() const {
  if (!FMeasure) throw Exception(u"TRichTextLayout: measure callback not set");
}

TCellFontInfo TRichTextLayout::ResolvedFont(const TCellFontInfo& AFont) const {
  const TCellFontInfo& def = FDoc->DefaultFont();
  // A uniform font replaces the run's font whole, bold and italic included; otherwise only a
  // missing name or size is filled in from the default and the run keeps its style.
  TCellFontInfo f = FUniformFont ? def : AFont;
  if (f.Name.empty()) f.Name = def.Name;
  if (f.Size <= 0) f.Size = def.Size;
  return f;
}

float TRichTextLayout::LineHeightForFont(const TCellFontInfo& AFont) const {
  const TCellFontInfo f = ResolvedFont(AFont);
  if (FLineHeightMeasure) return FLineHeightMeasure(f.Name, f.Size, f.Bold, f.Italic);
  // Without a callback, size 11 gives 14.85, while size 8 gives 10.8 and is raised to 12.
  return std::max(12.0f, f.Size * 1.35f);
}

float TRichTextLayout::AscentForFont(const TCellFontInfo& AFont) const {
  const TCellFontInfo f = ResolvedFont(AFont);
  if (FAscentMeasure) return FAscentMeasure(f.Name, f.Size, f.Bold, f.Italic);
  // Keeps the baseline at four fifths of the line height: 14.85 gives 11.88.
  return 0.8f * LineHeightForFont(f);
}

float TRichTextLayout::DefaultLineHeight() const { return LineHeightForFont(FDoc->DefaultFont()); }

void TRichTextLayout::FinishLine(int32_t AStart, int32_t AEnd, float AWidth, float ATop, float AHeight) {
  FLines.push_back(TRichTextLineInfo{AStart, AEnd, AWidth, ATop, AHeight, 0});
  // Keeps the widest line, so each rebuild has to reset FTotalWidth before its first line. The
  // ascent stays 0 until RecalcLineMetrics fills it.
  FTotalWidth = std::max(FTotalWidth, AWidth);
}

void TRichTextLayout::Rebuild() {
  // Comes before any field is touched, so a missing callback leaves the previous layout as it was.
  EnsureMeasure();
  FText = FDoc ? FDoc->GetPlainText() : std::u16string();
  FClusters.clear();
  FUsesShaper = false;
  FCaretTrailing = true;
  if (FShaper && !FText.empty() && (FRTL || HasStrongRtl(FText))) {
    RebuildWithShaper();
    if (FUsesShaper) return;
  }
  RebuildLegacy();
}

void TRichTextLayout::RebuildLegacy() {
  EnsureMeasure();
  const int32_t len = static_cast<int32_t>(FText.size());
  // One more slot than there are code units: the last one is the caret after the end of the text.
  FPositions.assign(static_cast<size_t>(len) + 1, TRichTextGlyphPos{});
  for (int32_t i = 0; i <= len; ++i) FPositions[static_cast<size_t>(i)].Index = i;
  FLines.clear();
  FClusters.clear();
  const float defaultHeight = DefaultLineHeight();
  // h and y are running estimates while lines are being cut; RecalcLineMetrics works out the line
  // heights and tops again from the runs.
  float h = defaultHeight;
  const float limit = FWrap && FWrapWidth > 0 ? FWrapWidth : NoWrapLimit;
  float x = 0, y = 0;
  int32_t line = 0, lineStart = 0;
  FTotalWidth = 0;
  // Reads y and line by reference, so after a break or wrap they must be advanced before the next
  // call.
  auto setPos = [&](int32_t APos, float AX) {
    TRichTextGlyphPos& p = FPositions[static_cast<size_t>(APos)];
    p.X = AX;
    p.Y = y;
    p.Line = line;
  };

  int32_t base = 0;
  int32_t skipTo = 0;  // the LF of a CR LF pair that lies in the next run
  for (const TRichTextRun& run : FDoc->Runs()) {
    const TCellFontInfo f = ResolvedFont(run.Font);
    const std::u16string& t = run.Text;
    const int32_t rlen = static_cast<int32_t>(t.size());
    h = std::max(h, LineHeightForFont(f));
    int32_t segStart = 0;
    float segWidth = 0;
    for (int32_t k = 0; k < rlen; ++k) {
      const int32_t i = base + k;
      if (i < skipTo) {
        segStart = k + 1;
        continue;
      }
      const char16_t c = t[static_cast<size_t>(k)];
      if (IsBreakUnit(c)) {
        const int32_t brk = BreakLength(FText, static_cast<size_t>(i));
        // The line ends before the break, and the next one starts after it: with CR LF at 4, the
        // line ends at 4 and the next starts at 6.
        FinishLine(lineStart, i, x, y, h);
        y += h;
        ++line;
        lineStart = i + brk;
        h = defaultHeight;
        x = 0;
        for (int32_t j = 1; j <= brk; ++j) setPos(i + j, 0);
        skipTo = i + brk;
        segStart = k + 1;
        segWidth = 0;
        continue;
      }
      // The high half of a pair is measured with its low half.
      if (IsHighSurrogateUnit(c) && k + 1 < rlen && IsLowSurrogateUnit(t[static_cast<size_t>(k) + 1])) continue;
      const int32_t charStart = k > 0 && IsInsideSurrogatePair(t, static_cast<size_t>(k)) ? i - 1 : i;
      const int32_t charLen = i + 1 - charStart;
      const float w =
          FMeasure(std::u16string_view(t).substr(static_cast<size_t>(segStart), static_cast<size_t>(k + 1 - segStart)),
                   f.Name, f.Size, f.Bold, f.Italic);
      // The advance is the growth of the measured segment, which takes kerning in: if "A" measures
      // 10 and "AV" 18, the V advances by 8. The clamp stops the caret from running backwards.
      float a = std::max(0.0f, w - segWidth);
      segWidth = w;
      // x > 0 lets the first character of a line stay even when it is wider than the limit, so
      // each line takes at least one.
      if (FWrap && x > 0 && x + a > limit) {
        int32_t b = -1;
        for (int32_t p = charStart - 1; p >= lineStart; --p) {
          const char16_t q = FText[static_cast<size_t>(p)];
          if (q == u' ' || q == u'\t') {
            b = p + 1;
            break;
          }
        }
        const float oldH = h;
        // Moves the word begun after the last blank to the next line. With units 10 wide and a
        // limit of 50, the "e" of "ab cde" does not fit: b is 3, the line closes at width 30, and
        // positions 3 to 5 go from 30, 40, 50 to 0, 10, 20. Without a usable blank the line is cut
        // right before the character.
        if (b > lineStart && b < charStart) {
          const float lineWidth = FPositions[static_cast<size_t>(b)].X;
          FinishLine(lineStart, b, lineWidth, y, h);
          float moved = 0;
          // line and y are not advanced yet, so the moved positions are given line + 1 and y +
          // oldH by hand.
          for (int32_t p = b; p <= charStart; ++p) {
            TRichTextGlyphPos& gp = FPositions[static_cast<size_t>(p)];
            gp.X -= lineWidth;
            gp.Y = y + oldH;
            gp.Line = line + 1;
            moved = std::max(moved, gp.X);
          }
          x = moved;
          lineStart = b;
        } else {
          FinishLine(lineStart, charStart, x, y, h);
          x = 0;
          lineStart = charStart;
          FPositions[static_cast<size_t>(charStart)] = TRichTextGlyphPos{charStart, 0, y + oldH, line + 1};
        }
        h = std::max(defaultHeight, LineHeightForFont(f));
        ++line;
        y += oldH;
        // The segment restarts at the character that wrapped, so its advance is measured again
        // alone, without kerning against what came before it.
        segStart = charStart - base;
        segWidth = std::max(0.0f, FMeasure(std::u16string_view(FText).substr(static_cast<size_t>(charStart),
                                                                               static_cast<size_t>(charLen)),
                                           f.Name, f.Size, f.Bold, f.Italic));
        a = segWidth;
      }
      x += a;
      setPos(i + 1, x);
      // Kerning never spans a blank, and a long segment is cut so measuring stays linear.
      if (c == u' ' || c == u'\t' || k + 1 - segStart >= MaxMeasuredSegment) {
        segStart = k + 1;
        segWidth = 0;
      }
      // The slot between the two halves of a pair copies the whole entry of the pair's start,
      // Index included, so both slots name the same caret.
      if (charLen == 2) FPositions[static_cast<size_t>(charStart) + 1] = FPositions[static_cast<size_t>(charStart)];
    }
    base += rlen;
  }
  FinishLine(lineStart, len, x, y, h);
  RecalcLineMetrics();
  if (FRTL)
    for (TRichTextGlyphPos& p : FPositions) {
      const size_t l = std::min(static_cast<size_t>(std::max(p.Line, 0)), FLines.size() - 1);
      p.X = FLines[l].Width - p.X;
    }
  SyncPositionsFromLines();
  FUsesShaper = false;
}

void TRichTextLayout::RebuildWithShaper() {
  EnsureMeasure();
  const TRichTextRuns& runs = FDoc->Runs();
  // The shaper gets one font for the whole text, that of the first run; fonts of later runs still
  // count in RecalcLineMetrics.
  const TCellFontInfo first = ResolvedFont(runs.empty() ? FDoc->DefaultFont() : runs.front().Font);
  TRichTextShaperFont font{first.Name.empty() ? std::u16string(u"Calibri") : first.Name,
                           first.Size <= 0 ? 11.0f : first.Size, first.Bold, first.Italic, FRTL};
  const int32_t len = static_cast<int32_t>(FText.size());
  FPositions.assign(static_cast<size_t>(len) + 1, TRichTextGlyphPos{});
  std::vector<bool> isSet(static_cast<size_t>(len) + 1, false);
  FLines.clear();
  FClusters.clear();
  const float defaultHeight = DefaultLineHeight();
  float h = std::max(defaultHeight, LineHeightForFont(first));
  const float limit = FWrap && FWrapWidth > 0 ? FWrapWidth : NoWrapLimit;
  float x = 0, y = 0;
  int32_t line = 0;
  FTotalWidth = 0;
  auto setPos = [&](int32_t APos, float AX) {
    FPositions[static_cast<size_t>(APos)] = TRichTextGlyphPos{APos, AX, y, line};
    isSet[static_cast<size_t>(APos)] = true;
  };
  setPos(0, 0);
  int32_t openStart = 0, openEnd = 0;
  std::vector<TRichTextCluster> shaped, lineClusters;

  int32_t segStart = 0;
  // Runs one step past the last unit so that text after the final break is shaped too.
  for (int32_t i = 0; i <= len; ++i) {
    const bool atBreak = i < len && IsBreakUnit(FText[static_cast<size_t>(i)]);
    if (i < len && !atBreak) continue;
    if (i > segStart) {
      shaped.clear();
      // Returning here leaves partly filled results behind; RebuildLegacy resets them all before
      // it starts.
      if (!FShaper->Shape(std::u16string_view(FText).substr(static_cast<size_t>(segStart), static_cast<size_t>(i - segStart)),
                          font, shaped)) {
        FUsesShaper = false;
        return;
      }
      for (TRichTextCluster& c : shaped) {
        c.CharStart += segStart;
        c.CharEnd += segStart;
      }
      // Lines must be cut in reading order, so the clusters are sorted by text index first and put
      // back into visual order line by line below.
      std::stable_sort(shaped.begin(), shaped.end(),
                       [](const TRichTextCluster& a, const TRichTextCluster& b) { return a.CharStart < b.CharStart; });
      size_t idx = 0;
      while (idx < shaped.size()) {
        float sum = 0;
        size_t j = idx;
        size_t lastBreak = SIZE_MAX;
        while (j < shaped.size()) {
          // sum > 0 admits at least one cluster of any width, which keeps the loop moving.
          if (FWrap && sum > 0 && sum + shaped[j].Width > limit) break;
          sum += shaped[j].Width;
          if (shaped[j].LineBreakOpportunity) lastBreak = j;
          ++j;
        }
        size_t end = j;
        // Falls back to the last allowed break. For widths 30, 30, 30, a limit of 70 and an
        // opportunity only on the first cluster, two fit but the line ends after one. When no
        // opportunity was met, the line ends where the width ran out.
        if (j < shaped.size() && lastBreak != SIZE_MAX && lastBreak >= idx) end = lastBreak + 1;
        if (end <= idx) end = idx + 1;
        lineClusters.assign(shaped.begin() + static_cast<std::ptrdiff_t>(idx), shaped.begin() + static_cast<std::ptrdiff_t>(end));
        std::stable_sort(lineClusters.begin(), lineClusters.end(),
                         [](const TRichTextCluster& a, const TRichTextCluster& b) { return a.VisualX < b.VisualX; });
        int32_t lo = lineClusters.front().CharStart, hi = lineClusters.front().CharEnd;
        // The shaper's x values described one unbroken line; now that the order is fixed, the
        // clusters are packed again from the left edge of their own line.
        for (TRichTextCluster& c : lineClusters) {
          c.VisualX = x;
          c.VisualXEnd = x + c.Width;
          c.Line = line;
          c.Top = y;
          x = c.VisualXEnd;
          FClusters.push_back(c);
          const int32_t n = c.CharEnd - c.CharStart;
          // Spreads the carets inside a cluster evenly: two units over a width of 12 from x 0 give
          // 0, 6, 12, or 12, 6, 0 when right-to-left. An index shared by two clusters keeps the
          // value of the one written later.
          for (int32_t p = c.CharStart; p <= c.CharEnd && p <= len; ++p) {
            const float d = n > 0 ? static_cast<float>(p - c.CharStart) / static_cast<float>(n) * c.Width : 0;
            setPos(p, c.RTL ? (n > 0 ? c.VisualXEnd - d : c.VisualXEnd) : c.VisualX + d);
          }
          lo = std::min(lo, c.CharStart);
          hi = std::max(hi, c.CharEnd);
        }
        if (idx == 0) openStart = std::min(openStart, lo);
        openEnd = std::max(openEnd, hi);
        idx = end;
        // The last piece of a segment stays open, to be closed by the line break or after the
        // loop.
        if (idx < shaped.size()) {
          FinishLine(openStart, openEnd, x, y, h);
          y += h;
          ++line;
          x = 0;
          openStart = openEnd = hi;
        }
      }
    }
    if (!atBreak) break;
    const int32_t brk = BreakLength(FText, static_cast<size_t>(i));
    FinishLine(openStart, i, x, y, h);
    y += h;
    ++line;
    h = defaultHeight;
    x = 0;
    for (int32_t j = 1; j <= brk; ++j) setPos(i + j, 0);
    openStart = openEnd = i + brk;
    // Steps over the LF of a CR LF, which would otherwise count as a second break.
    i += brk - 1;
    segStart = i + 1;
  }
  if (FLines.empty() || FLines.back().EndIndex < openEnd) FinishLine(openStart, openEnd, x, y, h);
  // Units that no cluster covered take the place of their predecessor. Slot 0 was set at the
  // start, so there is a value to copy.
  for (size_t p = 1; p < FPositions.size(); ++p)
    if (!isSet[p]) {
      FPositions[p] = FPositions[p - 1];
      FPositions[p].Index = static_cast<int32_t>(p);
    }
  RecalcLineMetrics();
  SyncPositionsFromLines();
  FUsesShaper = true;
}

void TRichTextLayout::RecalcLineMetrics() {
  if (FLines.empty()) return;
  const TRichTextRuns& runs = FDoc->Runs();
  std::vector<int32_t> runStart(runs.size() + 1, 0);
  for (size_t r = 0; r < runs.size(); ++r) runStart[r + 1] = runStart[r] + static_cast<int32_t>(runs[r].Text.size());
  const float defaultHeight = DefaultLineHeight();
  const float defaultAscent = AscentForFont(FDoc->DefaultFont());
  float top = 0;
  // Lines come in text order, so runs that end before a line are passed once and not looked at
  // again.
  size_t firstRun = 0;
  for (TRichTextLineInfo& ln : FLines) {
    // The default font sets the minimum, and an empty line gets just that.
    float hh = defaultHeight, aa = defaultAscent;
    bool seenNonBlank = false;
    while (firstRun < runs.size() && runStart[firstRun + 1] <= ln.StartIndex) ++firstRun;
    for (size_t r = firstRun; r < runs.size() && runStart[r] < ln.EndIndex; ++r) {
      if (runStart[r + 1] <= ln.StartIndex || runs[r].Text.empty()) continue;
      // Blankness is judged on the whole run. A blank run after visible text on the line does not
      // raise its height; one that comes first does.
      const bool blank = IsBlankText(runs[r].Text);
      if (blank && seenNonBlank) continue;
      if (!blank) seenNonBlank = true;
      hh = std::max(hh, LineHeightForFont(runs[r].Font));
      aa = std::max(aa, AscentForFont(runs[r].Font));
    }
    // Keeps the baseline inside the line when the ascent callback answers more than the line
    // height.
    if (aa > hh) hh = aa;
    ln.Height = hh;
    ln.Ascent = aa;
    // Tops add up the heights: 15, 27, 15 give tops 0, 15, 42 and a total of 57.
    ln.Top = top;
    top += hh;
  }
  FTotalHeight = top;
  FLineHeight = FLines.back().Height;
  for (TRichTextCluster& c : FClusters)
    if (c.Line >= 0 && static_cast<size_t>(c.Line) < FLines.size()) c.Top = FLines[static_cast<size_t>(c.Line)].Top;
}

void TRichTextLayout::SyncPositionsFromLines() {
  const int32_t count = static_cast<int32_t>(FPositions.size());
  for (size_t l = 0; l < FLines.size(); ++l) {
    const TRichTextLineInfo& ln = FLines[l];
    // A wrapped line ends at the index where the next one starts; leaving that index out gives the
    // caret there to the next line. The last line keeps its end, the caret after the text.
    const int32_t last = l + 1 == FLines.size() ? ln.EndIndex : ln.EndIndex - 1;
    for (int32_t p = std::max(0, ln.StartIndex); p <= last && p < count; ++p) {
      FPositions[static_cast<size_t>(p)].Line = static_cast<int32_t>(l);
      FPositions[static_cast<size_t>(p)].Y = ln.Top;
    }
  }
}

}  // namespace corvanite
