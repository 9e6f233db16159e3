// The shared line breaking of the drawing surfaces, the rotated line's box and
// the grid's rectangle type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.Grid.TextLines.h"
#include "Corvanite.Grid.Renderer.h"

namespace corvanite {
namespace {

// Every UTF-16 code unit is 10 units wide.
float Mono(std::u16string_view AText) { return 10.0f * static_cast<float>(AText.size()); }

std::vector<std::u16string> Lines(std::u16string_view AText, bool AWrap, float AWidth) {
  std::vector<std::u16string> lines{u"stale"};
  BreakTextLines(AText, AWrap, AWidth, [](std::u16string_view APart) { return Mono(APart); }, lines);
  return lines;
}

TEST(TextLines, BreaksParagraphsAndWrapsWords) {
  struct TCase {
    std::u16string Text;
    bool Wrap;
    float Width;
    std::vector<std::u16string> Expected;
  };
  const std::vector<TCase> cases = {
      // Line breaks: CR LF, LF, CR; empty parts kept; never no line.
      {u"a\r\nb", false, 100, {u"a", u"b"}},
      {u"a\rb\nc", false, 100, {u"a", u"b", u"c"}},
      {u"a\n", false, 100, {u"a", u""}},
      {u"\n\r\n", true, 100, {u"", u"", u""}},
      {u"", true, 100, {u""}},
      {u"a b", false, 5, {u"a b"}},
      // Words joined by one space while they fit.
      {u"a b", true, 15, {u"a", u"b"}},
      {u"a b", true, 30, {u"a b"}},
      {u"a \t b", true, 100, {u"a b"}},
      {u"a\tb", true, 30, {u"a b"}},
      {u"aa bb", true, 20, {u"aa", u"bb"}},
      {u"   ", true, 100, {u""}},
      {u" a ", true, 100, {u"a"}},
      // Over-long words break between characters, at least one a line.
      {u"abcdef", true, 25, {u"ab", u"cd", u"ef"}},
      {u"abc", true, 5, {u"a", u"b", u"c"}},
      {u"abc", true, 0, {u"a", u"b", u"c"}},
      {u"ab cdefgh", true, 30, {u"ab", u"cde", u"fgh"}},
      {u"x abcd y", true, 30, {u"x", u"abc", u"d y"}},
      // Each paragraph wraps on its own.
      {u"a b\nc", true, 15, {u"a", u"b", u"c"}},
      // A surrogate pair stays whole even when it alone is too wide.
      {u"\U0001F600\U0001F600", true, 15, {u"\U0001F600", u"\U0001F600"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()) + " / " + std::to_string(c.Width));
    EXPECT_EQ(Lines(c.Text, c.Wrap, c.Width), c.Expected);
  }
}

TEST(TextLines, ParagraphsAreViewsIntoTheText) {
  const std::u16string text = u"one\r\ntwo";
  std::vector<std::u16string_view> parts;
  SplitTextParagraphs(text, parts);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].data(), text.data() + 5);
}

TEST(TextLines, RotatedBoxTurnsBothWaysAlike) {
  struct TCase {
    int32_t Rotation;
    float Width, Height;
  };
  // A 100 x 16 line: codes above 90 turn clockwise by the code minus 90, so
  // 180 is upright like 90 (16 wide, 100 high) and 91 nearly flat like 1.
  const TCase cases[] = {{0, 100, 16},        {181, 100, 16},       {255, 100, 16},       {90, 16, 100},
                         {180, 16, 100},      {1, 100.2640f, 17.7429f}, {91, 100.2640f, 17.7429f}, {45, 82.0244f, 82.0244f},
                         {135, 82.0244f, 82.0244f}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Rotation);
    const TRotatedTextBox box = RotatedTextBox(100, 16, c.Rotation);
    EXPECT_NEAR(box.Width, c.Width, 0.01);
    EXPECT_NEAR(box.Height, c.Height, 0.01);
  }
  // A side below 1 falls back to the unturned one.
  EXPECT_FLOAT_EQ(RotatedTextBox(0.5f, 0.5f, 90).Width, 0.5f);
  EXPECT_DOUBLE_EQ(RotationDegreesClockwise(45), -45);
  EXPECT_DOUBLE_EQ(RotationDegreesClockwise(135), 45);
  EXPECT_DOUBLE_EQ(RotationDegreesClockwise(255), 0);
}

TEST(GridRect, EdgesAreHalfOpenAndTouchingIsNoIntersection) {
  const TGridRect r = TGridRect::Create(10, 20, 30, 40);
  EXPECT_FLOAT_EQ(r.Width(), 20);
  EXPECT_FLOAT_EQ(r.Height(), 20);
  EXPECT_TRUE(r.Contains(10, 20));
  EXPECT_FALSE(r.Contains(30, 25));
  EXPECT_FALSE(r.Contains(15, 40));
  EXPECT_FALSE(r.Intersects(TGridRect::Create(30, 20, 50, 40)));
  EXPECT_TRUE(r.Intersects(TGridRect::Create(29.5f, 39.5f, 50, 50)));
  EXPECT_EQ(r.Union(TGridRect{}), TGridRect::Create(0, 0, 30, 40));
  EXPECT_EQ(r.Inflate(2), TGridRect::Create(8, 18, 32, 42));
}

}  // namespace
}  // namespace corvanite
