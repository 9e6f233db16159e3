/*
 * Translates between text indices, lines and coordinates, and works out where the caret goes for
 * clicks and arrow keys. On the shaper path x comes from the clusters, which may run right to
 * left; otherwise it comes from one stored position per index. An index between two directions has
 * two places on screen, and FCaretTrailing, shared by the hit tests and moves, tells which one the
 * caret shows. Hit tests take view coordinates and add the scroll offsets, while CaretX and CaretY
 * subtract them. The code here reads the lines, clusters and positions but does not build them.
 */
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "Corvanite.RichText.Layout.h"

namespace corvanite {

namespace {

constexpr float FarAway = 1e9f;

// Code point at I and the number of code units it takes.
char32_t CodePointAt(std::u16string_view AText, size_t I, int32_t& ALen) noexcept {
  const char16_t c = AText[I];
  // A lone surrogate comes back as itself with length 1, so the length is at least 1 and loops
  // that advance by it make progress. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  if (IsHighSurrogateUnit(c) && I + 1 < AText.size() && IsLowSurrogateUnit(AText[I + 1])) {
    ALen = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(AText[I + 1]) - 0xDC00);
  }
  ALen = 1;
  return c;
}

bool IsWordCodePoint(char32_t C) noexcept {
  if (C <= 32) return false;
  const auto cp = static_cast<UChar32>(C);
  // Non-spacing marks count as word characters, so a combining accent does not cut a word in two.
  // An apostrophe or hyphen does.
  return u_isalpha(cp) || u_isdigit(cp) || C == U'_' || u_charType(cp) == U_NON_SPACING_MARK;
}

// ADelta characters on from AFrom, a surrogate pair counting as one.
int32_t StepCharacters(std::u16string_view AText, int32_t AFrom, int32_t ADelta) noexcept {
  const int32_t len = static_cast<int32_t>(AText.size());
  int32_t p = std::clamp(AFrom, 0, len);
  // The 64-bit value lets the lowest 32-bit delta be negated, and the cap bounds the loop for huge
  // counts.
  int64_t steps = std::min<int64_t>(std::abs(static_cast<int64_t>(ADelta)), static_cast<int64_t>(len) + 1);
  while (steps-- > 0) {
    if (ADelta > 0 && p < len)
      p += IsInsideSurrogatePair(AText, static_cast<size_t>(p) + 1) ? 2 : 1;
    else if (ADelta < 0 && p > 0)
      p -= IsInsideSurrogatePair(AText, static_cast<size_t>(p) - 1) ? 2 : 1;
    else
      break;
  }
  return p;
}

// In the default rounding mode halves go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 give 2.
int32_t RoundHalfEven(float AValue) noexcept { return static_cast<int32_t>(std::nearbyint(AValue)); }

}  // namespace

const TRichTextCluster* TRichTextLayout::FindClusterForChar(int32_t AIndex) const {
  for (const TRichTextCluster& c : FClusters)
    if (c.CharStart <= AIndex && AIndex < c.CharEnd) return &c;
  // Reached for an index at the end of the text, or one that no cluster covers.
  return nullptr;
}

float TRichTextLayout::EdgeXOfChar(int32_t AIndex, bool ATrailing) const {
  const TRichTextCluster* c = FindClusterForChar(AIndex);
  if (!c) return 0;
  const int32_t n = c->CharEnd - c->CharStart;
  if (n <= 0) return c->RTL ? c->VisualXEnd : c->VisualX;
  // Shares the cluster's width evenly among its code units. For units 4..6 at x 10 to 22, the
  // leading edge of 5 is 16 in either direction; its trailing edge is 22 left to right and 10
  // right to left.
  const float d = static_cast<float>((AIndex - c->CharStart) + (ATrailing ? 1 : 0)) / static_cast<float>(n) * c->Width;
  return c->RTL ? c->VisualXEnd - d : c->VisualX + d;
}

float TRichTextLayout::VisualXOfIndex(int32_t AIndex, bool ATrailing) const {
  if (!OnShaperPath()) return XOfIndex(AIndex);
  const int32_t len = static_cast<int32_t>(FText.size());
  if (len == 0) return 0;
  if (AIndex < 1) return EdgeXOfChar(0, false);
  if (AIndex >= len) return EdgeXOfChar(len - 1, true);
  // An index touches two characters: the trailing edge of the one before and the leading edge of
  // the one after. With left-to-right text at 0..20 and two right-to-left characters at 20..40,
  // index 2 is at 20 when trailing and at 40 when leading. The text's start and end have one
  // neighbour and ignore the flag.
  return ATrailing ? EdgeXOfChar(AIndex - 1, true) : EdgeXOfChar(AIndex, false);
}

float TRichTextLayout::XOfIndex(int32_t AIndex) const {
  // The two functions call each other, but on opposite answers of OnShaperPath, so the calls do
  // not loop.
  if (OnShaperPath()) return VisualXOfIndex(AIndex, false);
  if (FPositions.empty()) return 0;
  return FPositions[static_cast<size_t>(std::clamp(AIndex, 0, static_cast<int32_t>(FPositions.size()) - 1))].X;
}

int32_t TRichTextLayout::LineOfIndex(int32_t AIndex) const {
  if (FLines.empty()) {
    if (FPositions.empty()) return 0;
    return FPositions[static_cast<size_t>(std::clamp(AIndex, 0, static_cast<int32_t>(FPositions.size()) - 1))].Line;
  }
  const int32_t p = std::max(AIndex, 0);
  for (size_t l = 0; l < FLines.size(); ++l)
    if (FLines[l].EndIndex > p) return static_cast<int32_t>(l);
  return static_cast<int32_t>(FLines.size()) - 1;
}

float TRichTextLayout::YOfIndex(int32_t AIndex) const {
  if (FLines.empty()) {
    if (FPositions.empty()) return 0;
    return FPositions[static_cast<size_t>(std::clamp(AIndex, 0, static_cast<int32_t>(FPositions.size()) - 1))].Y;
  }
  return FLines[static_cast<size_t>(LineOfIndex(AIndex))].Top;
}

float TRichTextLayout::CaretX() const {
  const int32_t caret = FDoc ? FDoc->Caret() : 0;
  return (OnShaperPath() ? VisualXOfIndex(caret, FCaretTrailing) : XOfIndex(caret)) - FScrollX;
}

float TRichTextLayout::CaretY() const { return YOfIndex(FDoc ? FDoc->Caret() : 0) - FScrollY; }

int32_t TRichTextLayout::IndexAtLineCol(int32_t ALine, int32_t AOffsetInLine) const {
  if (ALine < 0 || static_cast<size_t>(ALine) >= FLines.size()) return static_cast<int32_t>(FText.size());
  const TRichTextLineInfo& ln = FLines[static_cast<size_t>(ALine)];
  // Added in 64 bits so that a huge offset cannot overflow before it is clamped to the line.
  const int64_t p = static_cast<int64_t>(ln.StartIndex) + AOffsetInLine;
  return static_cast<int32_t>(std::clamp<int64_t>(p, ln.StartIndex, ln.EndIndex));
}

int32_t TRichTextLayout::LineAtY(float AY) const {
  for (size_t l = 0; l < FLines.size(); ++l)
    if (FLines[l].Top <= AY && AY < FLines[l].Top + FLines[l].Height) return static_cast<int32_t>(l);
  // Between or below the lines, the last line starting at or above AY is taken; above the first
  // line the result is 0.
  for (size_t l = FLines.size(); l-- > 0;)
    if (FLines[l].Top <= AY) return static_cast<int32_t>(l);
  return 0;
}

int32_t TRichTextLayout::HitTest(float AX, float AY) {
  if (FPositions.empty() || FLines.empty()) return 0;
  const float x = AX + FScrollX;
  const float y = AY + FScrollY;
  const int32_t l = LineAtY(y);
  const TRichTextLineInfo& ln = FLines[static_cast<size_t>(l)];
  if (!OnShaperPath()) {
    int32_t best = ln.StartIndex;
    float bestDist = FarAway;
    for (int32_t p = ln.StartIndex; p <= ln.EndIndex; ++p) {
      if (IsInsideSurrogatePair(FText, static_cast<size_t>(p))) continue;
      const float d = std::fabs(XOfIndex(p) - x);
      // The strict comparison gives the lower index when two are equally near.
      if (d < bestDist) {
        bestDist = d;
        best = p;
      }
    }
    return best;
  }
  int32_t result = ln.StartIndex;
  bool trailing = false;
  float bestDist = FarAway;
  for (const TRichTextCluster& c : FClusters) {
    if (c.Line != l) continue;
    const int32_t n = c.CharEnd - c.CharStart;
    if (c.VisualX <= x && x < c.VisualXEnd) {
      if (c.Width <= 0 || n < 1) {
        result = c.CharStart;
        trailing = false;
      } else {
        const float f = std::clamp(c.RTL ? (c.VisualXEnd - x) / c.Width : (x - c.VisualX) / c.Width, 0.0f, 1.0f);
        // Rounds to the nearest gap between characters. In a two-unit cluster 4..6 at x 10 to 22,
        // x 12 gives 0.33 and index 4, x 14 gives 0.67 and index 5, x 20 gives 1.67 and index 6.
        const int32_t k = RoundHalfEven(f * static_cast<float>(n));
        if (k < 1) {
          result = c.CharStart;
          trailing = false;
        } else if (k >= n) {
          result = c.CharEnd;
          trailing = true;
        } else {
          result = c.CharStart + k;
          trailing = true;
        }
      }
      bestDist = -1;
      break;
    }
    const float dl = std::fabs(x - c.VisualX), dr = std::fabs(x - c.VisualXEnd);
    const float d = std::min(dl, dr);
    if (d < bestDist) {
      bestDist = d;
      const bool nearLeft = dl <= dr;
      // The left edge of a left-to-right cluster and the right edge of a right-to-left one are
      // both its start; the other two edges are its end.
      if (nearLeft != c.RTL) {
        result = c.CharStart;
        trailing = false;
      } else {
        result = c.CharEnd;
        trailing = true;
      }
    }
  }
  // Remembers which side was hit, so that CaretX draws the caret there and not at the other place
  // of the same index.
  FCaretTrailing = trailing;
  return result;
}

// CaretY has the scroll already subtracted and HitTest adds it back, so this stays on the caret's
// line.
int32_t TRichTextLayout::HitTest(float AX) { return HitTest(AX, CaretY()); }

int32_t TRichTextLayout::HitTestChar(float AX, float AY) {
  // Finds a character, not a gap, but on the shaper path this call still updates FCaretTrailing.
  const int32_t p = HitTest(AX, AY);
  const int32_t len = static_cast<int32_t>(FText.size());
  if (!OnShaperPath()) return p < len ? p : std::max(0, len - 1);
  const float x = AX + FScrollX;
  const int32_t l = LineAtY(AY + FScrollY);
  int32_t result = FLines[static_cast<size_t>(l)].StartIndex;
  float bestDist = FarAway;
  for (const TRichTextCluster& c : FClusters) {
    if (c.Line != l) continue;
    const int32_t n = c.CharEnd - c.CharStart;
    if (c.VisualX <= x && x < c.VisualXEnd && c.Width > 0) {
      if (n < 1) return c.CharStart;
      // Capped below 1 and cut down instead of rounded, so the result is the character under the
      // point: in the two-unit cluster 4..6 at x 10 to 22, x 14 gives 4, where HitTest gives 5.
      const float f = std::clamp(c.RTL ? (c.VisualXEnd - x) / c.Width : (x - c.VisualX) / c.Width, 0.0f, 0.999f);
      const int32_t k = static_cast<int32_t>(f * static_cast<float>(n));
      return k >= n ? c.CharStart + n - 1 : c.CharStart + k;
    }
    const float dl = std::fabs(x - c.VisualX), dr = std::fabs(x - c.VisualXEnd);
    const float d = std::min(dl, dr);
    if (d < bestDist) {
      bestDist = d;
      // Beside the text, the nearer edge decides between the cluster's first and last character.
      if (n < 1)
        result = c.CharStart;
      else if ((dl <= dr) != c.RTL)
        result = c.CharStart;
      else
        result = c.CharEnd - 1;
    }
  }
  return result;
}

int32_t TRichTextLayout::MoveVertically(int32_t AFromIndex, int32_t ADeltaLines) {
  const int64_t target = static_cast<int64_t>(LineOfIndex(AFromIndex)) + ADeltaLines;
  if (target < 0) return 0;
  if (target >= static_cast<int64_t>(FLines.size())) return static_cast<int32_t>(FText.size());
  const TRichTextLineInfo& ln = FLines[static_cast<size_t>(target)];
  // The column is taken afresh from the index on each call, so passing through a short line loses
  // the earlier column.
  const float x = OnShaperPath() ? VisualXOfIndex(AFromIndex, FCaretTrailing) : XOfIndex(AFromIndex);
  // Aims at the middle of the target line; the scroll is subtracted because HitTest adds it again.
  if (OnShaperPath()) return HitTest(x - FScrollX, ln.Top + ln.Height * 0.5f - FScrollY);
  for (int32_t p = ln.StartIndex; p <= ln.EndIndex; ++p) {
    if (IsInsideSurrogatePair(FText, static_cast<size_t>(p))) continue;
    // Takes the first index at or right of x, with half a unit of tolerance, not the nearest: with
    // stops at 0, 10 and 20, x 10.4 gives 10 and x 12 gives 20.
    if (XOfIndex(p) >= x - 0.5f) return p;
  }
  return ln.EndIndex;
}

int32_t TRichTextLayout::MoveVisually(int32_t AFromIndex, int32_t ADelta) {
  if (ADelta == 0) return AFromIndex;
  if (!OnShaperPath() || FLines.empty()) {
    // Off the shaper path ADelta is a number of characters; on it just the sign counts and each
    // call moves one stop.
    FCaretTrailing = ADelta >= 0;
    return StepCharacters(FText, AFromIndex, ADelta);
  }
  const int32_t l = LineOfIndex(AFromIndex);
  if (l < 0 || static_cast<size_t>(l) >= FLines.size()) return AFromIndex;
  const float cx = VisualXOfIndex(AFromIndex, FCaretTrailing);
  auto stopsOf = [&](int32_t ALine) {
    std::vector<TVisStop> stops;
    for (const TRichTextCluster& c : FClusters) {
      if (c.Line != ALine) continue;
      const int32_t n = c.CharEnd - c.CharStart;
      // Stops are the two edges of each cluster and the gaps inside it. In a right-to-left cluster
      // the end index is on the left and the start on the right.
      if (!c.RTL) {
        stops.push_back(TVisStop{c.CharStart, false, c.VisualX, ALine});
        stops.push_back(TVisStop{c.CharEnd, true, c.VisualXEnd, ALine});
      } else {
        stops.push_back(TVisStop{c.CharEnd, true, c.VisualX, ALine});
        stops.push_back(TVisStop{c.CharStart, false, c.VisualXEnd, ALine});
      }
      for (int32_t k = 1; k < n; ++k) {
        const float d = static_cast<float>(k) / static_cast<float>(n) * c.Width;
        stops.push_back(TVisStop{c.CharStart + k, true, c.RTL ? c.VisualXEnd - d : c.VisualX + d, ALine});
      }
    }
    return stops;
  };
  const std::vector<TVisStop> stops = stopsOf(l);
  const TVisStop* best = nullptr;
  if (ADelta > 0) {
    // Picks the nearest stop to the right. The 0.4 margin skips stops at the caret's own place:
    // with stops at 0, 10, 10 and 20 and the caret at 10, only 20 qualifies. Of stops at the same
    // x the later one in the list wins.
    for (const TVisStop& s : stops)
      if (s.X > cx + 0.4f && (!best || s.X <= best->X)) best = &s;
    if (!best) {
      if (static_cast<size_t>(l) + 1 >= FLines.size()) return AFromIndex;
      // Past the right edge the caret goes on at the leftmost stop of the next line; on the last
      // line it stays.
      const std::vector<TVisStop> next = stopsOf(l + 1);
      for (const TVisStop& s : next)
        if (!best || s.X < best->X) best = &s;
      if (!best) return AFromIndex;
      FCaretTrailing = best->Trailing;
      return best->Index;
    }
  } else {
    for (const TVisStop& s : stops)
      if (s.X < cx - 0.4f && (!best || s.X >= best->X)) best = &s;
    if (!best) {
      if (l == 0) return AFromIndex;
      // The mirror case: on to the rightmost stop of the previous line.
      const std::vector<TVisStop> prev = stopsOf(l - 1);
      for (const TVisStop& s : prev)
        if (!best || s.X > best->X) best = &s;
      if (!best) return AFromIndex;
      FCaretTrailing = best->Trailing;
      return best->Index;
    }
  }
  FCaretTrailing = best->Trailing;
  return best->Index;
}

int32_t TRichTextLayout::MoveLogically(int32_t AFromIndex, int32_t ADelta) {
  if (ADelta == 0) return AFromIndex;
  if (OnShaperPath()) {
    const float x1 = VisualXOfIndex(AFromIndex, FCaretTrailing);
    const float x2 = VisualXOfIndex(AFromIndex, !FCaretTrailing);
    // Where the index has two places and the other one lies in the direction of travel, the caret
    // first jumps there and keeps its index. With places 20 (trailing) and 40 (leading), a step
    // right from 20 shows 40, and the next call moves on to the following character.
    if (std::fabs(x2 - x1) > 0.5f && ((ADelta > 0 && x2 > x1 + 0.4f) || (ADelta < 0 && x2 < x1 - 0.4f))) {
      FCaretTrailing = !FCaretTrailing;
      return AFromIndex;
    }
  }
  FCaretTrailing = ADelta >= 1;
  return StepCharacters(FText, AFromIndex, ADelta);
}

bool TRichTextLayout::WordBoundsAt(int32_t AIndex, int32_t& AStart, int32_t& AEnd) const {
  AStart = AEnd = 0;
  const int32_t len = static_cast<int32_t>(FText.size());
  if (len == 0 || AIndex < 0) return false;
  int32_t i = std::min(AIndex, len - 1);
  if (IsInsideSurrogatePair(FText, static_cast<size_t>(i))) --i;
  int32_t n = 0;
  // A delimiter forms a range of its own: in "one, two", index 4 gives 4..5.
  if (!IsWordCodePoint(CodePointAt(FText, static_cast<size_t>(i), n))) {
    AStart = i;
    AEnd = i + n;
    return true;
  }
  int32_t s = i;
  while (s > 0) {
    const int32_t prev = IsInsideSurrogatePair(FText, static_cast<size_t>(s) - 1) ? s - 2 : s - 1;
    int32_t m = 0;
    if (!IsWordCodePoint(CodePointAt(FText, static_cast<size_t>(prev), m))) break;
    s = prev;
  }
  // The word and the one delimiter after it, never past the end.
  int32_t e = i + n;
  while (e < len) {
    int32_t m = 0;
    const bool word = IsWordCodePoint(CodePointAt(FText, static_cast<size_t>(e), m));
    // Advancing before the test takes the delimiter in, so index 1 of "one, two" gives 0..4 with
    // the comma.
    e += m;
    if (!word) break;
  }
  AStart = s;
  AEnd = e;
  return true;
}

int32_t TRichTextLayout::MoveWordLeft(int32_t AFromIndex) {
  if (AFromIndex < 1) return 0;
  int32_t s = 0, e = 0;
  // Looks at the character before the caret, so a delimiter is a stop of its own: in "one two" the
  // stops from 7 are 4, 3 and 0.
  WordBoundsAt(AFromIndex - 1, s, e);
  FCaretTrailing = false;
  return s;
}

int32_t TRichTextLayout::MoveWordRight(int32_t AFromIndex) {
  const int32_t len = static_cast<int32_t>(FText.size());
  if (AFromIndex >= len) return len;
  int32_t s = 0, e = 0;
  // The range includes one delimiter, so in "one two" the stops from 0 are 4 and 7.
  WordBoundsAt(AFromIndex, s, e);
  FCaretTrailing = true;
  return std::min(len, e);
}

void TRichTextLayout::EnsureCaretVisible(float AViewWidth, float AViewHeight) {
  const int32_t caret = FDoc ? FDoc->Caret() : 0;
  const float cx = OnShaperPath() ? VisualXOfIndex(caret, FCaretTrailing) : XOfIndex(caret);
  const float cy = YOfIndex(caret);
  const int32_t l = LineOfIndex(caret);
  const float lh = l >= 0 && static_cast<size_t>(l) < FLines.size() ? FLines[static_cast<size_t>(l)].Height : FLineHeight;
  if (AViewWidth > 0) {
    // Wrapped text that fits the view, give or take one unit, needs no sideways scrolling, so an
    // earlier offset is dropped.
    if (FWrap && FTotalWidth <= AViewWidth + 1) {
      FScrollX = 0;
    } else {
      if (cx - FScrollX < 0) FScrollX = cx;
      // Leaves two units at the right edge for the caret: x 150 in a view of 100 scrolls to 52,
      // which puts the caret at 98.
      if (cx - FScrollX > AViewWidth - 2) FScrollX = cx - (AViewWidth - 2);
      // On the shaper path the offset may stay negative, so a caret left of 0 can still be
      // reached.
      if (!OnShaperPath() && FScrollX < 0) FScrollX = 0;
    }
  }
  if (AViewHeight > 0) {
    // A line as tall as the view or taller cannot fit, so its top is aligned; otherwise the scroll
    // moves just far enough. A line of 20 at y 90 in a view of 100 scrolls to 10.
    if (lh >= AViewHeight) {
      FScrollY = cy;
    } else {
      if (cy - FScrollY < 0) FScrollY = cy;
      if (cy + lh - FScrollY > AViewHeight) FScrollY = cy + lh - AViewHeight;
    }
    if (FScrollY < 0) FScrollY = 0;
  }
}

}  // namespace corvanite
