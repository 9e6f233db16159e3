// Markup and CSS to rich-text runs.
#include <gtest/gtest.h>

#include "Corvanite.HtmlRichText.h"
#include "HtmlTestSupport.h"

using namespace corvanite;
using corvanite::testing::DescribeRuns;

// Each row is converted without a base font argument, so runs start from the default font and the
// braces show just what the markup changed. Inner settings override outer ones:
// text-decoration:none inside a u element, or font-weight:normal inside a b element, gives a bare
// x. Paragraphs put one line feed between pieces of text and none before the first. A size such as
// medium or +1 leaves the default size in place, and numeric weights turn bold at 600, not at 599.
TEST(HtmlToRichText, MarkupGivesRuns) {
  struct {
    const char* Html;
    const char* Runs;
  } cases[] = {
      {"a<b>b</b>c", "a|b{b}|c"},
      {"a<b>b</i>c", "a|b{b}|c"},  // an unmatched closing tag pops the top
      {"<b>a<i>b</b>c", "a{b}|b{b,i}|c"},  // a match pops what lies above it
      {"<span style=\"color:#f00;font-size:14pt\">x</span>", "x{14pt,FFFF0000}"},
      {"<span style='font-size:16px'>x</span>", "x{16pt}"},
      {"<span style=\"font-size:medium\">x</span>", "x"},
      {"<SPAN STYLE=\"COLOR:RED\">x</SPAN>", "x{FFFF0000}"},
      {"<span style=color:red>x</span>", "x{FFFF0000}"},
      {"<span style=\"text-decoration:underline line-through\">x</span>", "x{u,s}"},
      {"<u><span style=\"text-decoration:none\">x</span></u>", "x"},
      {"<span style=\"font-weight:600\">x</span><span style=\"font-weight:599\">y</span>", "x{b}|y"},
      {"<b><span style=\"font-weight:normal\">x</span></b>", "x"},
      {"<span style=\"font-family:'Segoe UI', sans-serif;vertical-align:super\">x</span>", "x{^,Segoe UI}"},
      {"<font size=5 face=\"Arial, Helvetica\">x</font>", "x{18pt,Arial}"},
      {"<font size=+1 color=navy>x</font>", "x{FF000080}"},
      {"<h2>T</h2>x", "T{b,18pt}|x"},
      {"<h1>T</h1>", "T{b,24pt}"},
      {"x<p>y</p>", "x\\ny"},
      {"<p>a</p><p>b</p>", "a\\nb"},
      {"<p>y</p>", "y"},
      {"<br>a<br/>b", "a\\nb"},
      {"<u><s><sub>x</sub></s></u><strong><em>y", "x{u,s,_}|y{b,i}"},
      {"<style>p{color:red}</style>x", "x"},
      {"<head><title>T</title>t</head>x", "tx"},
      {"<script><script>a</script>b", "b"},  // nested openings are not counted
      {"Hello\r\nWorld", "HelloWorld"},
      {"a  &amp; b", "a  & b"},
      {"<!-- <b> -->a", "a"},
      {"a<!-- never closed <b>b", "a"},
      {"a<b unterminated", "a"},
      {"a<", "a"},  // a trailing lone "<" is dropped
      {"<unknown attr=1>a</unknown>", "a"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeRuns(HtmlToRichText(U16(c.Html))), c.Runs) << c.Html;
}

TEST(HtmlToRichText, StartsFromTheBaseFont) {
  TCellFontInfo base;
  base.Name = u"Arial";
  base.Size = 9;
  // Both runs derive from the font passed in: the text outside the element equals it whole, while
  // the bold run changes one property and keeps the name Arial.
  const TRichTextRuns runs = HtmlToRichText(u"a<b>b</b>", base);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].Font, base);
  EXPECT_TRUE(runs[1].Font.Bold);
  EXPECT_EQ(runs[1].Font.Name, u"Arial");
  EXPECT_EQ(HtmlToPlain(u"<p>a</p><p><i>b</i></p>"), u"a\nb");
}

// Names match whatever their case, and a reference counts only with its closing semicolon, so the
// final &amp without one stays literal. A numeric reference with a bad digit or a sign is also
// left as written. The last row shows that CR and LF vanish while tabs and repeated spaces stay.
TEST(HtmlUnescape, DecodesReferences) {
  struct {
    std::u16string Text;
    std::u16string Expected;
  } cases[] = {
      {u"&amp;&#65;&#x41;&AMP;&lt;&gt;&quot;&apos;", u"&AA&<>\"'"},
      {u"a&nbsp;b", u"a b"},
      {u"&bogus; & x; &amp", u"&bogus; & x; &amp"},
      {u"&abcdefghij; &abcdefghijk;", u"&abcdefghij; &abcdefghijk;"},  // eleven characters stay literal
      {u"&#x1F600;&#1114111;", u"\U0001F600\U0010FFFF"},
      // NUL, a lone surrogate and values beyond U+10FFFF give the replacement character.
      {u"&#0;&#xD800;&#xDFFF;&#x110000;&#99999999;&#xFFFFFFFF;", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {u"&#;&#x;&#12a;&#-1;", u"&#;&#x;&#12a;&#-1;"},
      {u"a\r\nb\nc\td  e", u"abc\td  e"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlUnescape(c.Text), c.Expected) << U8(c.Text);
}

// A value that cannot be read gives opaque black rather than an error, so callers cannot tell it
// from a real black. Three hex digits are doubled, #f80 giving FF8800, and the last two of eight
// are ignored. Parts that are not plain numbers count as 0: rgb(50%,x,3) gives 000003, and the g
// in #g80 gives 00.
TEST(CssColor, ReadsNamesHexAndRgb) {
  struct {
    const char* Value;
    uint32_t ARGB;
  } cases[] = {
      {"red", 0xFFFF0000},         {" RED ", 0xFFFF0000},      {"windowtext", 0xFF000000},
      {"Orange", 0xFFFFA500},      {"#f80", 0xFFFF8800},       {"#123456", 0xFF123456},
      {"#ABCDEF80", 0xFFABCDEF},   {"#12345", 0xFF000000},     {"#1234", 0xFF000000},
      {"#zz0000", 0xFF000000},     {"#g80", 0xFF008800},       {"rgb(10, 20, 30)", 0xFF0A141E},
      {"RGB(1,2,3", 0xFF010203},   {"rgba(1,2,3,0.5)", 0xFF000000}, {"rgb(1,2)", 0xFF000000},
      {"rgb(50%,x,3)", 0xFF000003}, {"hsl(0,0%,0%)", 0xFF000000}, {"transparent", 0xFF000000},
      // Parts outside 0..255 are clamped, however large.
      {"rgb(300,-5,20)", 0xFFFF0014}, {"rgb(99999999999999999999999,0,0)", 0xFFFF0000},
  };
  for (const auto& c : cases) EXPECT_EQ(CssColorToARGB(U16(c.Value)), c.ARGB) << c.Value;
}

TEST(CssFormat, BackgroundsFillTheCell) {
  TCellFormat format;
  // The later transparent does not clear the fill, so yellow from the earlier declaration
  // survives.
  ApplyCssToFormat(u"background-color:yellow; font-weight:bold; background:transparent", format);
  EXPECT_EQ(format.Fill, TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFFF00)));
  EXPECT_TRUE(format.Font.Bold);

  TCellFormat last;
  // Both properties set the same fill, and with two readable colours the later declaration wins.
  ApplyCssToFormat(u"background:red;background-color:#00f", last);
  EXPECT_EQ(last.Fill.ForegroundColor.ARGB, 0xFF0000FFu);

  TCellFormat shorthand;
  ApplyCssToFormat(u"background:url(x) red", shorthand);
  EXPECT_EQ(shorthand.Fill.ForegroundColor.ARGB, 0xFF000000u);

  TCellFormat none;
  // A fill of none, an empty value and a name without a colon each leave the format without a
  // fill.
  ApplyCssToFormat(u"background:none;background-color:;color", none);
  EXPECT_EQ(none.Fill, TCellFillInfo::None());
}

TEST(CssFont, OddValuesLeaveTheFontUnchanged) {
  TCellFontInfo font;
  // One string holds an oversized number, a percentage, an empty family name, a neutral alignment
  // and a word that is no declaration; comparing the whole font shows that none of them changed a
  // property.
  ApplyCssToFont(u"font-size:1e300pt;font-size:120%;font-family:\"\";vertical-align:baseline;nonsense", font);
  EXPECT_EQ(font, TCellFontInfo::Default());
}

TEST(RichTextHasFormatting, OneRunInTheBaseFontIsPlain) {
  const TCellFontInfo base;
  TCellFontInfo red;
  red.Color = TColorRef::FromARGB(0xFFFF0000);
  TCellFontInfo upper = base;
  // The name differs from the base only in case, which does not count as formatting. Two runs do
  // count, even when both carry the base font.
  upper.Name = u"CALIBRI";
  EXPECT_FALSE(RichTextHasFormatting({}, base));
  EXPECT_FALSE(RichTextHasFormatting({{u"a", upper}}, base));
  EXPECT_TRUE(RichTextHasFormatting({{u"a", red}}, base));
  EXPECT_TRUE(RichTextHasFormatting({{u"a", base}, {u"b", base}}, base));
}
