// Clipboard HTML to rows of pasted cells.
#include <gtest/gtest.h>

#include <string>

#include "Corvanite.HtmlRichText.h"
#include "HtmlTestSupport.h"

using namespace corvanite;
using corvanite::testing::DescribeRuns;

namespace {

// Rows as text: cells separated by " | ", rows by " / "; a cell with runs
// shows them in brackets.
std::string DescribeRows(const THtmlPastedRows& ARows) {
  std::string out;
  for (const auto& row : ARows) {
    if (!out.empty()) out += " / ";
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += " | ";
      std::string text;
      // Writes a line break inside a cell as a visible backslash and n, so "a<br>b" in a table
      // cell shows as a\nb on one line.
      for (const char c : U8(row[i].Text)) text += c == '\n' ? std::string("\\n") : std::string(1, c);
      out += text;
      if (row[i].HasRichText) out += " [" + DescribeRuns(row[i].Runs) + "]";
    }
  }
  return out;
}

// Parses and describes in one step, and checks on the way that the return value says whether there
// are rows.
std::string Clipboard(const std::string& AHtml) {
  THtmlPastedRows rows;
  const bool found = TryParseHtmlClipboard(U16(AHtml), rows);
  EXPECT_EQ(found, !rows.empty()) << AHtml;
  return DescribeRows(rows);
}

// Returns a reference into ARows, so the rows must outlive its use. With any other shape the test
// fails but gets a static empty cell, which keeps the callers from indexing past the end. EXPECT
// is used because ASSERT does not compile in a function that returns a value.
const THtmlPastedCell& OnlyCell(const THtmlPastedRows& ARows) {
  static const THtmlPastedCell kNone;
  EXPECT_EQ(ARows.size(), 1u);
  if (ARows.size() != 1 || ARows[0].size() != 1) return kNone;
  return ARows[0][0];
}

}  // namespace

TEST(HtmlPaste, ClassRuleGivesTheCellStyleWithoutRuns) {
  THtmlPastedRows rows;
  ASSERT_TRUE(TryParseHtmlClipboard(u"<style>.num{color:red; font-weight:bold}</style>"
                                    u"<table><tr><td class=num>42</td></tr></table>",
                                    rows));
  const THtmlPastedCell& cell = OnlyCell(rows);
  EXPECT_EQ(cell.Text, u"42");
  // Compares the end only, so other declarations may stand in front. The semicolon after bold is
  // not in the rule; the parser adds it.
  EXPECT_TRUE(cell.Style.ends_with(u"color:red; font-weight:bold;")) << U8(cell.Style);
  EXPECT_FALSE(cell.HasRichText);
  EXPECT_TRUE(cell.Runs.empty());
  TCellFormat format;
  ApplyCssToFormat(cell.Style, format);
  EXPECT_TRUE(format.Font.Bold);
  EXPECT_EQ(format.Font.Color.ARGB, 0xFFFF0000u);
}

// Runs appear only where the format varies within a cell or comes from an element inside it. In
// "4<i>2</i>" both runs repeat the bold red of the cell, since a run carries its full font. Blue
// on the td itself gives no runs, while the same blue on a span does. Text outside the table is
// ignored.
TEST(HtmlPaste, TablesOfMarkupGiveCells) {
  struct {
    const char* Html;
    const char* Rows;
  } cases[] = {
      {"<style>.num{color:red; font-weight:bold}</style><table><tr><td class=num>4<i>2</i></td></tr></table>",
       "42 [4{b,FFFF0000}|2{b,i,FFFF0000}]"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>", "a | b / c"},
      {"<TABLE><TR><TD>a</TD></TR><TR><TD>b</TD></TR></TABLE>", "a / b"},
      // Mixed-case row markers do not split rows; every cell marker spelling
      // other than the four exact ones does not split cells.
      {"<table><Tr><td>a</td></Tr><Tr><td>b</td></Tr></table>", "a | b"},
      {"<table><tr><td>a<br>b</td><td>c\r\nd</td><td>e\rf</td></tr></table>", "a\\nb | cd | ef"},
      {"<table><tr><td>a<td>b</td></tr></table>", "b"},  // an unclosed cell is dropped
      {"<table><tr><td><b>all</b></td><td>x <b>y</b></td></tr></table>", "all [all{b}] | x y [x |y{b}]"},
      {"<table><tr><td style=\"color:blue\">a</td><td style=color:blue>b</td>"
       "<td><span style=color:blue>c</span></td></tr></table>",
       "a | b | c [c{FF0000FF}]"},
      {"<p>before</p><table><tr><td>t</td></tr></table><p>after</p>", "t"},
      {"<table><thead><tr><th>h</th></tr></thead><tr><td>1</td></tr></table>", "h / 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Clipboard(c.Html), c.Rows) << c.Html;
}

// Without a table each line break or block edge starts a new row of one cell, and lines with
// nothing but blanks give no row. pre and span do not split here, so their texts join as "ab".
TEST(HtmlPaste, LinesAndBlocksWithoutATable) {
  struct {
    const char* Html;
    const char* Rows;
  } cases[] = {
      {"a<br>b", "a / b"},
      {"<p>a</p><p>b</p>", "a / b"},
      {"<div>a<DIV>b</div>c</div>", "a / b / c"},
      {"<p> </p><p></p>x<BR/>", "x"},
      {"<h1>Title</h1>text", "Title [Title{b,24pt}] / text"},
      {"<pre>a</pre><span>b</span>", "ab"},
      {"<p>&nbsp;x&lt;y </p>", "x<y"},
  };
  for (const auto& c : cases) EXPECT_EQ(Clipboard(c.Html), c.Rows) << c.Html;
  THtmlPastedRows rows;
  // Blanks and empty blocks leave no row at all, and that counts as failure.
  EXPECT_FALSE(TryParseHtmlClipboard(u"  \r\n ", rows));
  EXPECT_FALSE(TryParseHtmlClipboard(u"<p></p><br>", rows));
  EXPECT_TRUE(rows.empty());
}

// The cell has the classes a and b, and each style sheet is judged by the format it yields. Only
// the class in a selector counts: td.a:hover applies without any hover, and p.x.b[title] reaches a
// td. Rules inside @media, id rules and bare tag rules give nothing, which leaves opaque black,
// 0xFF000000. Comment marks around a sheet do not hide it.
TEST(HtmlPaste, StyleRulesByClass) {
  const std::string table = "<table><tr><td class=\"a b\">x</td></tr></table>";
  struct {
    const char* Css;
    uint32_t Color;
    bool Bold;
  } cases[] = {
      {".a{color:red} .b{color:blue}", 0xFFFF0000, false},        // the first-listed class wins
      {".b{color:blue} .a{color:red}", 0xFFFF0000, false},
      {".a{color:red} .a{font-weight:bold}", 0xFFFF0000, true},    // two rules append
      {"td.a:hover{color:red} p.x.b[title]{font-weight:bold}", 0xFFFF0000, true},
      {"@media print{.a{color:red}} @import url(x); #a{color:red} td{color:red}", 0xFF000000, false},
      {".A, .c {COLOR:red}", 0xFFFF0000, false},                   // class names ignore case
      {"<!-- .a{color:red} -->", 0xFFFF0000, false},
  };
  for (const auto& c : cases) {
    THtmlPastedRows rows;
    ASSERT_TRUE(TryParseHtmlClipboard(U16("<style>" + std::string(c.Css) + "</style>" + table), rows)) << c.Css;
    TCellFormat format;
    // Going through the format leaves the check independent of how the style text is put together.
    ApplyCssToFormat(OnlyCell(rows).Style, format);
    EXPECT_EQ(format.Font.Color.ARGB, c.Color) << c.Css;
    EXPECT_EQ(format.Font.Bold, c.Bold) << c.Css;
  }
}

// The family name carries double quotes. Copied unchanged into a double-quoted style attribute
// they would end it early and lose color:red. The first cell tests the path through the cell
// style, the second the path through a span and its runs.
TEST(HtmlPaste, QuotedFamilyKeepsTheDeclarationsAfterIt) {
  const std::u16string html =
      u"<style>.f{font-family:\"Some Face\",serif;color:red}</style>"
      u"<table><tr><td class=f>a</td><td><span class=f>b</span>c</td></tr></table>";
  THtmlPastedRows rows;
  ASSERT_TRUE(TryParseHtmlClipboard(html, rows));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 2u);
  TCellFormat format;
  ApplyCssToFormat(rows[0][0].Style, format);
  EXPECT_EQ(format.Font.Color.ARGB, 0xFFFF0000u);
  EXPECT_EQ(format.Font.Name, u"Some Face");
  EXPECT_EQ(DescribeRuns(rows[0][1].Runs), "b{FFFF0000,Some Face}|c");
}

// Class declarations go in front of the tag's own, so the own ones come later and win. The style
// of the img is placed before its slash. The comment, the end tag, the class without a rule and
// the unfinished last tag must come through untouched.
TEST(HtmlPaste, InlinedStylesFollowTheClassRules) {
  EXPECT_EQ(InlineClassStyles(u"<style>.a{color:red}</style><p CLASS=a style='font-weight:bold'>x</p><img class=a />"
                              u"<br><!-- class=a --></p><b class=\"zz\">y</b><i class=a"),
            u"<style>.a{color:red}</style><p CLASS=a style=\"color:red;font-weight:bold\">x</p>"
            u"<img class=a style=\"color:red;\" /><br><!-- class=a --></p><b class=\"zz\">y</b><i class=a");
  EXPECT_EQ(InlineClassStyles(u"<p class=a>x</p>"), u"<p class=a>x</p>");  // no style sheet
}

TEST(HtmlPaste, RepeatedAndManyClassesStayBounded) {
  // One class listed a thousand times counts once.
  std::u16string rule(200, u'x');
  // The rule is 10 + 200 + 3 = 213 characters long. Applied a thousand times it would give
  // 213,000, far over the limit of 639 tested below.
  rule = u"color:red;" + rule + u":1;";
  std::u16string classes;
  for (int i = 0; i < 1000; ++i) classes += u"a ";
  THtmlPastedRows rows;
  ASSERT_TRUE(TryParseHtmlClipboard(u"<style>.a{" + rule + u"}</style><table><tr><td class=\"" + classes +
                                        u"\">1</td></tr></table>",
                                    rows));
  const std::u16string& style = OnlyCell(rows).Style;
  EXPECT_LE(style.size(), 3 * rule.size());  // once from the inlined attribute, once from the class

  // Many distinct long rules on one tag: the style keeps its strongest end.
  std::u16string css;
  std::u16string many;
  // Each class brings 17 + 2000 + 3 = 2020 characters, so the ten together make 20,200 and exceed
  // the cap of 16,384 tested below.
  for (int i = 0; i < 10; ++i) {
    const std::u16string name = std::u16string(u"c").append(IntToText(i));
    css.append(u".").append(name).append(u"{font-weight:bold;").append(2000, u'y').append(u":1;}");
    many.append(name).append(u" ");
  }
  const std::u16string page = u"<style>" + css + u"</style><p class=\"" + many + u"\" style=\"color:blue\">z</p>";
  const std::u16string inlined = InlineClassStyles(page);
  EXPECT_LT(inlined.size(), page.size() + 20000);
  // The 7 is the length of style=" itself, so the slice starts at the first character of the value
  // and ends before its closing quote. The <style> tag in front does not match this search.
  const size_t from = inlined.find(u"style=\"") + 7;
  const std::u16string kept = inlined.substr(from, inlined.find(u'"', from) - from);
  // The tag's own declaration has to survive the cap. As later declarations win, the cut must take
  // from the front.
  EXPECT_TRUE(kept.ends_with(u";color:blue")) << U8(kept.substr(kept.size() - 20));
  // The extra 10 is the length of "color:blue", which comes on top of the cap for the class
  // declarations.
  EXPECT_LE(kept.size(), 16384u + 10u);
  // The cut falls between declarations.
  EXPECT_TRUE(kept.starts_with(u"font-weight:bold;") || kept.starts_with(u"yy")) << U8(kept.substr(0, 20));

  // Thousands of small tags naming every class: output grows linearly at most.
  std::u16string tags;
  for (int i = 0; i < 1000; ++i) tags += u"<b class=\"" + many + u"\">.</b>";
  const std::u16string big = u"<style>" + css + u"</style>" + tags;
  // The page is 67,265 characters long, so the limit is about 2.2 million. A full copy of the ten
  // rules on each of the thousand tags would need 20.2 million, even though each single tag could
  // stay near its own cap.
  EXPECT_LE(InlineClassStyles(big).size(), 17 * big.size() + (size_t{1} << 20));
}

TEST(HtmlPaste, OneLongRuleOnManyCellsStaysBounded) {
  std::u16string block;
  for (int i = 0; i < 800; ++i) block += u"color:red;";
  // The sheet stands inside the table because TryParseHtmlTable is called directly on this markup.
  // The block is 8000 characters, and 20,000 full copies would take 160 million.
  std::u16string html = u"<table><style>.a{" + block + u"}</style><tr>";
  for (int i = 0; i < 20000; ++i) html += u"<td class=a>x</td>";
  THtmlPastedRows rows;
  ASSERT_TRUE(TryParseHtmlTable(html, rows));
  ASSERT_EQ(rows.size(), 1u);
  // The row and the table are never closed, yet each cell is, so none may be lost. The budget
  // shortens styles, not the number of cells.
  ASSERT_EQ(rows[0].size(), 20000u);
  // The first cell still gets the whole rule, so the limit cannot be met by dropping long rules
  // outright.
  EXPECT_EQ(rows[0].front().Style, block);
  EXPECT_EQ(rows[0].back().Style, u"");  // past the budget a cell keeps only its own style
  size_t total = 0;
  for (const auto& cell : rows[0]) total += cell.Style.size();
  // With 368,030 characters of markup the limit is about 7.3 million for all the styles together.
  EXPECT_LE(total, 17 * html.size() + (size_t{1} << 20));
}
