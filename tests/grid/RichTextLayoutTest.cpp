#include <gtest/gtest.h>

#include <array>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.RichText.Layout.h"

namespace corvanite {
namespace {

// Every code unit 10 wide, a surrogate pair 10 wide as one character.
float TenPerChar(std::u16string_view AText, std::u16string_view, float, bool, bool) {
  float w = 0;
  for (size_t i = 0; i < AText.size(); ++i)
    if (!(i > 0 && IsInsideSurrogatePair(AText, i))) w += 10;
  return w;
}

struct TLaidOut {
  TRichTextDocument Doc;
  TRichTextLayout Layout{&Doc};
  explicit TLaidOut(std::u16string_view AText, float AWrapWidth = 0) {
    Doc.LoadPlain(AText, TCellFontInfo::Default());
    Layout.SetMeasure(TenPerChar);
    Layout.SetWrap(AWrapWidth > 0, AWrapWidth);
    Layout.Rebuild();
  }
};

struct TLineCase {
  const char16_t* Text;
  float Wrap;
  std::vector<std::array<int32_t, 3>> Lines;  // start, end, width
};

TEST(RichTextLayout, LinesBreakAtLineEndsAndWrapAtBlanks) {
  const std::u16string pair = u"\U0001F600";
  const TLineCase cases[] = {
      {u"", 0, {{0, 0, 0}}},
      {u"abc def", 50, {{0, 4, 40}, {4, 7, 30}}},
      {u"a\r\nb", 0, {{0, 1, 10}, {3, 4, 10}}},  // CR LF is one break
      {u"a\n\rb", 0, {{0, 1, 10}, {2, 2, 0}, {3, 4, 10}}},
      {u"ab\n", 0, {{0, 2, 20}, {3, 3, 0}}},
      {u"abcdefg", 30, {{0, 3, 30}, {3, 6, 30}, {6, 7, 10}}},  // no blank: before the first that does not fit
      {u"ab", 5, {{0, 1, 10}, {1, 2, 10}}},                   // wider than the width: alone on its line
  };
  for (const TLineCase& c : cases) {
    TLaidOut t(c.Text, c.Wrap);
    ASSERT_EQ(t.Layout.Lines().size(), c.Lines.size()) << c.Wrap;
    for (size_t i = 0; i < c.Lines.size(); ++i) {
      const TRichTextLineInfo& ln = t.Layout.Lines()[i];
      EXPECT_EQ(ln.StartIndex, c.Lines[i][0]) << i;
      EXPECT_EQ(ln.EndIndex, c.Lines[i][1]) << i;
      EXPECT_FLOAT_EQ(ln.Width, static_cast<float>(c.Lines[i][2])) << i;
    }
  }
  // A surrogate pair is measured and wrapped as one character.
  TLaidOut p(u"a" + pair + pair, 25);
  ASSERT_EQ(p.Layout.LineCount(), 2);
  EXPECT_EQ(p.Layout.Lines()[0].EndIndex, 3);
  EXPECT_FLOAT_EQ(p.Layout.Lines()[0].Width, 20);
  EXPECT_FLOAT_EQ(p.Layout.XOfIndex(2), 10);  // inside the pair: its start
}

TEST(RichTextLayout, DefaultMetricsAndRunHeights) {
  TLaidOut t(u"");
  ASSERT_EQ(t.Layout.Positions().size(), 1u);
  EXPECT_FLOAT_EQ(t.Layout.Lines()[0].Height, 14.85f);
  EXPECT_FLOAT_EQ(t.Layout.Lines()[0].Ascent, 11.88f);
  TCellFontInfo small;
  small.Size = 8;
  TRichTextDocument doc;
  doc.LoadPlain(u"x", small);
  TRichTextLayout lay(&doc);
  lay.SetMeasure(TenPerChar);
  lay.Rebuild();
  EXPECT_FLOAT_EQ(lay.Lines()[0].Height, 12);
  EXPECT_FLOAT_EQ(lay.Lines()[0].Ascent, 9.6f);

  // A blank run in a large font raises its line only before any other text.
  TCellFontInfo big;
  big.Size = 40;
  for (const bool blankFirst : {true, false}) {
    TRichTextDocument d;
    TRichTextRuns runs = {{u"ab", TCellFontInfo::Default()}};
    runs.insert(blankFirst ? runs.begin() : runs.end(), TRichTextRun{u"  ", big});
    d.LoadFromRuns(runs, TCellFontInfo::Default());
    TRichTextLayout l(&d);
    l.SetMeasure(TenPerChar);
    l.SetLineHeightMeasure([](std::u16string_view, float ASize, bool, bool) { return ASize * 2; });
    l.Rebuild();
    EXPECT_FLOAT_EQ(l.Lines()[0].Height, blankFirst ? 80 : 22) << blankFirst;
  }

  TRichTextDocument none;
  TRichTextLayout bare(&none);
  try {
    bare.Rebuild();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"TRichTextLayout: measure callback not set");
  }
}

TEST(RichTextLayout, CaretLinesHitTestsAndScrolling) {
  TLaidOut t(u"ab\ncd");
  EXPECT_EQ(t.Layout.LineOfIndex(2), 1);
  EXPECT_EQ(t.Layout.LineOfIndex(3), 1);
  EXPECT_EQ(t.Layout.LineOfIndex(1), 0);
  EXPECT_FLOAT_EQ(t.Layout.YOfIndex(4), 14.85f);
  EXPECT_EQ(t.Layout.HitTest(15, -50), 1);    // above the first line, halfway: the lower one
  EXPECT_EQ(t.Layout.HitTest(100, 500), 5);   // below the last
  EXPECT_EQ(t.Layout.HitTestChar(100, 500), 4);
  EXPECT_EQ(t.Layout.MoveVertically(1, 1), 4);
  EXPECT_EQ(t.Layout.MoveVertically(1, -1), 0);
  EXPECT_EQ(t.Layout.MoveVertically(4, 1), 5);
  EXPECT_EQ(t.Layout.IndexAtLineCol(1, 9), 5);
  EXPECT_EQ(t.Layout.IndexAtLineCol(7, 0), 5);

  TLaidOut wide(u"abcdefghij");  // caret at the end, x 100
  wide.Layout.EnsureCaretVisible(50, 100);
  EXPECT_FLOAT_EQ(wide.Layout.ScrollX(), 52);
  wide.Layout.EnsureCaretVisible(50, 10);  // a line taller than the view
  EXPECT_FLOAT_EQ(wide.Layout.ScrollY(), 0);
  TLaidOut wrapped(u"ab", 100);
  wrapped.Layout.SetScrollX(30);
  wrapped.Layout.EnsureCaretVisible(50, 100);
  EXPECT_FLOAT_EQ(wrapped.Layout.ScrollX(), 0);

  // Right to left without a shaper mirrors positions within the line.
  TRichTextDocument doc;
  doc.LoadPlain(u"abc", TCellFontInfo::Default());
  TRichTextLayout rtl(&doc);
  rtl.SetMeasure(TenPerChar);
  rtl.SetRTL(true);
  rtl.Rebuild();
  EXPECT_FLOAT_EQ(rtl.XOfIndex(0), 30);
  EXPECT_FLOAT_EQ(rtl.XOfIndex(3), 0);
}

TEST(RichTextLayout, WordBoundsStayInsideTheText) {
  struct TCase {
    const char16_t* Text;
    int32_t At, Start, End;
  };
  const TCase cases[] = {
      {u"ab,cd", 0, 0, 3}, {u"ab,cd", 2, 2, 3}, {u"ab,cd", 4, 3, 5},
      {u"ab,cd", 99, 3, 5}, {u"a_1 x", 1, 0, 4}, {u"\U0001F600b", 1, 0, 2},
  };
  for (const TCase& c : cases) {
    TLaidOut t(c.Text);
    int32_t s = -1, e = -1;
    EXPECT_TRUE(t.Layout.WordBoundsAt(c.At, s, e));
    EXPECT_EQ(s, c.Start) << c.At;
    EXPECT_EQ(e, c.End) << c.At;
  }
  TLaidOut empty(u"");
  int32_t s = 1, e = 1;
  EXPECT_FALSE(empty.Layout.WordBoundsAt(0, s, e));
  EXPECT_EQ(s + e, 0);
  TLaidOut t(u"ab cd");
  EXPECT_EQ(t.Layout.MoveWordRight(0), 3);
  EXPECT_EQ(t.Layout.MoveWordLeft(3), 2);
  EXPECT_EQ(t.Layout.MoveWordLeft(2), 0);
  EXPECT_EQ(t.Layout.MoveWordRight(3), 5);
  TLaidOut pairs(u"a\U0001F600");
  EXPECT_EQ(pairs.Layout.MoveVisually(1, 1), 3);
  EXPECT_EQ(pairs.Layout.MoveLogically(3, -1), 1);
}

// Shapes a right-to-left text: one 10-wide cluster per code unit, drawn from
// the right, a break opportunity after each space.
class TRtlTestShaper : public IRichTextShaper {
 public:
  int Calls = 0;
  bool Fail = false;
  bool Shape(std::u16string_view AText, const TRichTextShaperFont&, std::vector<TRichTextCluster>& AClusters) override {
    ++Calls;
    if (Fail) return false;
    const auto n = static_cast<int32_t>(AText.size());
    for (int32_t i = 0; i < n; ++i) {
      TRichTextCluster c;
      c.CharStart = i;
      c.CharEnd = i + 1;
      c.VisualX = static_cast<float>((n - 1 - i) * 10);
      c.VisualXEnd = c.VisualX + 10;
      c.Width = 10;
      c.RTL = true;
      c.LineBreakOpportunity = AText[static_cast<size_t>(i)] == u' ';
      AClusters.push_back(c);
    }
    return true;
  }
};

TEST(RichTextLayout, RightToLeftTextGoesThroughTheShaper) {
  auto shaper = std::make_shared<TRtlTestShaper>();
  TRichTextDocument doc;
  doc.LoadPlain(u"\u05D0\u05D1 \u05D2\r\n\u05D3", TCellFontInfo::Default());
  TRichTextLayout lay(&doc);
  lay.SetMeasure(TenPerChar);
  lay.SetShaper(shaper);
  lay.SetWrap(true, 30);
  lay.Rebuild();
  ASSERT_TRUE(lay.UsesShaper());
  EXPECT_EQ(shaper->Calls, 2);  // one call per segment between breaks
  ASSERT_EQ(lay.LineCount(), 3);
  EXPECT_EQ(lay.Lines()[0].StartIndex, 0);
  EXPECT_EQ(lay.Lines()[0].EndIndex, 3);
  EXPECT_EQ(lay.Lines()[1].StartIndex, 3);
  EXPECT_EQ(lay.Lines()[1].EndIndex, 4);
  EXPECT_EQ(lay.Lines()[2].StartIndex, 6);
  EXPECT_FLOAT_EQ(lay.XOfIndex(0), 30);  // the first letter at the right
  EXPECT_EQ(lay.HitTest(29, 1), 0);
  EXPECT_EQ(lay.HitTest(1, 1), 3);

  // Left-to-right text, or a failing shaper, is measured.
  TRichTextDocument ltr;
  ltr.LoadPlain(u"abc", TCellFontInfo::Default());
  TRichTextLayout plain(&ltr);
  plain.SetMeasure(TenPerChar);
  plain.SetShaper(shaper);
  plain.Rebuild();
  EXPECT_FALSE(plain.UsesShaper());
  shaper->Fail = true;
  lay.Rebuild();
  EXPECT_FALSE(lay.UsesShaper());
  EXPECT_EQ(lay.LineCount(), 3);
}

}  // namespace
}  // namespace corvanite
