// The n-th table or list of a web page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.HtmlImport.h"

using namespace corvanite;

namespace {

// The result starts out as "stale" so that a failed call has to clear it. Failure is then shown as
// "(none)", which no extracted markup can equal.
std::u16string Table(std::u16string_view APage, int ANumber) {
  std::u16string table = u"stale";
  if (!TryExtractNthHtmlTable(APage, ANumber, table)) {
    EXPECT_TRUE(table.empty());
    return u"(none)";
  }
  return table;
}

// Ties the return value to the items: an empty result must come with false, and the "stale" entry
// must be gone. An expected empty list below therefore also means "not found".
std::vector<std::u16string> List(std::u16string_view APage, int ANumber) {
  std::vector<std::u16string> items{u"stale"};
  const bool found = TryExtractNthHtmlList(APage, ANumber, items);
  EXPECT_EQ(found, !items.empty());
  return items;
}

}  // namespace

TEST(HtmlImport, TablesCountOnlyOuterElements) {
  const std::u16string first = u"<table id=1><tr><td><TABLE><tr><td>in</td></tr></TABLE></td></tr></table>";
  const std::u16string second = u"<Table\n><tr><td>2</td></tr></Table >";
  // <tables> must not count, although its name begins with "table". The second table has a line
  // break after its name and a space in its end tag, and is still matched and returned unchanged.
  const std::u16string page = u"<tables>no</tables><p>x</p>" + first + u"<br>" + second + u"<table/>tail";
  EXPECT_EQ(Table(page, 1), first);
  EXPECT_EQ(Table(page, 2), second);
  // A self-closed table is complete in itself, so the text after it is not taken in.
  EXPECT_EQ(Table(page, 3), u"<table/>");
  EXPECT_EQ(Table(page, 4), u"(none)");
  // Numbers start at 1; zero and negative ones find nothing.
  EXPECT_EQ(Table(page, 0), u"(none)");
  EXPECT_EQ(Table(page, -1), u"(none)");
  // A table cut off before its end hides every later one.
  EXPECT_EQ(Table(u"<table><tr><td>a</td></tr><table>b</table>", 1), u"(none)");
  // The complete first table does not help a request for the second, which never ends.
  EXPECT_EQ(Table(u"<table>a</table><table><tr>", 2), u"(none)");
  EXPECT_EQ(Table(u"<table", 1), u"(none)");
}

TEST(HtmlImport, ListsGiveOneItemPerTopLevelItem) {
  const std::u16string page =
      u"<ul><li>a<ol><li>b</li><li>c</li></ol></li><li> d </li><li></li></ul>"
      u"<OL type=1><LI>e</LI></OL><ul><li>f<li>g</ul><ul><li>h</li><li>i</ul>";
  // The nested list is not numbered by itself; its items become further lines of the item around
  // it. Blanks around "d" are trimmed, and the empty third item keeps its place as an empty
  // string.
  EXPECT_EQ(List(page, 1), (std::vector<std::u16string>{u"a\nb\nc", u"d", u""}));
  EXPECT_EQ(List(page, 2), (std::vector<std::u16string>{u"e"}));
  // The list without items still uses up number 3, which is why "h" is found under 4.
  EXPECT_EQ(List(page, 3), (std::vector<std::u16string>{}));  // no li is ever closed
  // The unclosed "i" is dropped while the closed item before it stays.
  EXPECT_EQ(List(page, 4), (std::vector<std::u16string>{u"h"}));
  EXPECT_EQ(List(page, 5), (std::vector<std::u16string>{}));
  EXPECT_EQ(List(page, 0), (std::vector<std::u16string>{}));
  EXPECT_EQ(List(u"<ul></ul>", 1), (std::vector<std::u16string>{}));
  EXPECT_EQ(List(u"<ul><li><b>bold</b> &amp; <i>it</i></li></ul>", 1), (std::vector<std::u16string>{u"bold & it"}));
}

TEST(HtmlImport, TableMarkupGivesCellsWithInlineStylesOnly) {
  const std::u16string page =
      u"<html><head><style>.r{color:red}</style></head><body>"
      u"<table><tr><th class=r>Name</th><th style=\"color:blue\">Price</th></tr>"
      u"<tr><td>Tea</td><td>1.50</td></tr></table></body></html>";
  std::u16string table;
  // The style sheet stands outside the table and is not part of the extracted markup, so class=r
  // has no rule to draw on below. The style attribute travels with its cell.
  ASSERT_TRUE(TryExtractNthHtmlTable(page, 1, table));
  THtmlPastedRows rows;
  ASSERT_TRUE(TryParseImportHtmlTable(table, rows));
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[0][0].Text, u"Name");
  EXPECT_TRUE(rows[0][0].Style.empty());
  EXPECT_EQ(rows[0][1].Style, u"color:blue");
  EXPECT_EQ(rows[1][1].Text, u"1.50");
  // rows still holds the two rows parsed above. A table whose row has no cells must report false
  // and also empty them.
  EXPECT_FALSE(TryParseImportHtmlTable(u"<table><tr></tr></table>", rows));
  EXPECT_TRUE(rows.empty());
}
