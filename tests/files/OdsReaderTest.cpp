/*
 * Loads OpenDocument spreadsheets into a TWorkbook and checks the cells, styles, merges, sizing,
 * names and tables that come out. Input is either a fixture file read from disk or XML put
 * together from the string helpers Cell, Row and Table, which nest inside one another. LoadBody
 * takes such a table body with optional automatic styles, while LoadPackage takes the bytes of a
 * whole package, for tests that need control over the other parts. Results are read back through
 * CellAt or the worksheet itself. Each test builds its own workbook, so the tests share nothing
 * but the constant style block and can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Worksheet.h"
#include "OdsTestSupport.h"

namespace corvanite {
namespace {

using testing_ods::LoadBody;
using testing_ods::LoadPackage;

// The sheet index counts from 0, while columns and rows count from 1. The cell comes back by
// value, so a test can keep it after further lookups.
TCell CellAt(const TWorkbook& AWorkbook, int32_t ASheet, const char16_t* AA1) {
  return AWorkbook.GetSheet(ASheet)->GetCell(TCellAddress::FromA1(AA1));
}

// Binary mode keeps the package bytes unchanged on platforms that translate line ends. A file that
// can't be opened gives an empty string rather than an error, so a wrong data path shows up only
// in what follows the load.
std::string ReadFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// cell-content.libreoffice.ods is cell-content.fods saved by LibreOffice
// (soffice --headless --convert-to ods), which calculated its formulas.
TEST(OdsReader, CellValueComesFromParagraphsAndErrorsStayCached) {
  TWorkbook wb;
  LoadPackage(wb, ReadFile(std::string(CORVANITE_TEST_DATA_DIR) + "/ods/cell-content.libreoffice.ods"));
  // An annotation or a text box alone is no value; beside a paragraph only the paragraph counts.
  EXPECT_FALSE(wb.GetSheet(0)->HasCell(TCellAddress::FromA1(u"A1")));
  EXPECT_EQ(CellAt(wb, 0, u"B1").Value.Text, u"Shown");
  EXPECT_EQ(CellAt(wb, 0, u"A2").Value.Kind, cvkEmpty);
  EXPECT_EQ(CellAt(wb, 0, u"B2").Value.Number, 5);

  // Each cached value is the result LibreOffice stored beside the formula. B2 holds 5, checked
  // above, so =B2*2 must carry a cached 10.
  const struct {
    const char16_t* Cell;
    const char16_t* Formula;
    TCellValue Cached;
  } cases[] = {
      {u"A3", u"=1/0", TCellValue::FromError(ceDiv0)},
      {u"B3", u"=NA()", TCellValue::FromError(ceNA)},
      {u"A4", u"=B2*2", TCellValue::FromNumber(10)},
      {u"B4", u"=\"x\"&\"y\"", TCellValue::FromText(u"xy")},
  };
  for (const auto& c : cases) {
    const TCell cell = CellAt(wb, 0, c.Cell);
    EXPECT_EQ(cell.Value.Formula, c.Formula) << Utf16ToUtf8(c.Cell);
    // A cell without a cached value ends the test here, since the comparisons below would say
    // nothing about it.
    ASSERT_TRUE(cell.HasCachedValue) << Utf16ToUtf8(c.Cell);
    // All four fields are compared whatever the kind is, so the fields that a kind does not use
    // must also match what the TCellValue factory leaves in them. For A3 that means the number and
    // text next to the error code.
    EXPECT_EQ(cell.CachedValue.Kind, c.Cached.Kind) << Utf16ToUtf8(c.Cell);
    EXPECT_EQ(cell.CachedValue.ErrorCode, c.Cached.ErrorCode) << Utf16ToUtf8(c.Cell);
    EXPECT_EQ(cell.CachedValue.Number, c.Cached.Number) << Utf16ToUtf8(c.Cell);
    EXPECT_EQ(cell.CachedValue.Text, c.Cached.Text) << Utf16ToUtf8(c.Cell);
  }
}

TEST(OdsReader, LibreOfficeFixture) {
  TWorkbook wb;
  LoadPackage(wb, ReadFile(std::string(CORVANITE_TEST_DATA_DIR) + "/ods/lo-fixture.ods"));
  ASSERT_EQ(wb.SheetCount(), 2);
  EXPECT_EQ(wb.GetSheet(0)->Name, u"Data");
  EXPECT_EQ(wb.GetSheet(1)->Name, u"Other Sheet");
  // Filling the workbook goes through changes to its cells, but a freshly loaded document must not
  // count as edited.
  EXPECT_FALSE(wb.Modified());

  const TCell name = CellAt(wb, 0, u"A1");
  EXPECT_EQ(name.Value.Text, u"Name");
  ASSERT_TRUE(name.HasFormatOverride);
  EXPECT_TRUE(name.FormatOverride.Font.Bold);
  // B1 is the counterpart to A1 and shows that bold stays with the cell whose style asks for it.
  EXPECT_FALSE(CellAt(wb, 0, u"B1").FormatOverride.Font.Bold);
  EXPECT_EQ(CellAt(wb, 0, u"B2").Value.Number, 1.5);
  EXPECT_EQ(CellAt(wb, 0, u"A3").Value.Text, u"beta");

  const TCell sum = CellAt(wb, 0, u"B4");
  EXPECT_EQ(sum.Value.Kind, cvkFormula);
  EXPECT_EQ(sum.Value.Formula, u"=SUM(B2:B3)");
  ASSERT_TRUE(sum.HasCachedValue);
  EXPECT_EQ(sum.CachedValue.Number, 4);
  // A string literal that looks like a sheet reference stays as it is.
  const TCell literal = CellAt(wb, 0, u"C1");
  EXPECT_EQ(literal.Value.Formula, u"=\"Report.Q1\"");
  EXPECT_EQ(literal.CachedValue.Text, u"Report.Q1");
  // A reference to another sheet comes out with an exclamation mark, Data!B4, and without quotes
  // because the name has no space.
  EXPECT_EQ(CellAt(wb, 1, u"A1").Value.Formula, u"=Data!B4*2");

  const TCell date = CellAt(wb, 0, u"A5");
  // Dates become day serials: 45366 is 15 March 2024 when days are counted in the default 1900
  // system.
  EXPECT_EQ(date.Value.Number, 45366);
  EXPECT_EQ(date.FormatOverride.NumberFormat, u"yyyy-mm-dd");
  const TCell flag = CellAt(wb, 0, u"B5");
  EXPECT_EQ(flag.Value.Kind, cvkBoolean);
  EXPECT_TRUE(flag.Value.BooleanValue);
  const TCell time = CellAt(wb, 0, u"C5");
  EXPECT_EQ(time.Value.Kind, cvkNumber);
  // A time is a fraction of a day, so half past twelve is 12.5 / 24, about 0.5208. The tolerance
  // absorbs rounding in the division.
  EXPECT_NEAR(time.Value.Number, 12.5 / 24, 1e-12);
  EXPECT_EQ(time.FormatOverride.NumberFormat, u"hh:mm:ss");
  EXPECT_NEAR(wb.GetSheet(0)->Sizing().GetRowHeightPt(5), 1 / 2.54 * 72, 0.01);  // 1 cm

  const TWorksheet& data = *wb.GetSheet(0);
  ASSERT_EQ(data.Merges().Count(), 1);
  // The arguments go left column, top row, right column, bottom row, so this is A6:B6.
  EXPECT_EQ(data.Merges().GetItem(0), TMergedRange::Create(1, 6, 2, 6));
  EXPECT_EQ(CellAt(wb, 0, u"A6").Value.Text, u"Merged");
  // The grouped rows stay in place with their outline level.
  EXPECT_EQ(CellAt(wb, 0, u"A7").Value.Number, 7);
  EXPECT_EQ(CellAt(wb, 0, u"A8").Value.Number, 8);
  EXPECT_EQ(CellAt(wb, 0, u"A9").Value.Text, u"after group");
  EXPECT_EQ(data.Sizing().GetRowOutlineLevel(7), 1);
  EXPECT_EQ(data.Sizing().GetRowOutlineLevel(8), 1);
  // Row 9 follows the group and must be back at level 0, which shows that the level drops again
  // when a group closes.
  EXPECT_EQ(data.Sizing().GetRowOutlineLevel(9), 0);
  EXPECT_NEAR(data.Sizing().GetColWidthChars(1), OdsCmToColChars(3), 1e-9);
}


// Builds one table cell. Both arguments go into the XML as they are, so a caller escapes & and
// quotes itself and may pass markup such as text:span as the text. An empty text gives an element
// with no paragraph at all, so this helper can't express an empty paragraph.
std::string Cell(const std::string& AAttrs, const std::string& AText = {}) {
  if (AText.empty()) return "<table:table-cell " + AAttrs + "/>";
  return "<table:table-cell " + AAttrs + "><text:p>" + AText + "</text:p></table:table-cell>";
}

// Cells take their columns from their order in ACells. Row attributes such as a repeat count or a
// collapsed visibility go in through AAttrs.
std::string Row(const std::string& ACells, const std::string& AAttrs = {}) {
  return "<table:table-row " + AAttrs + ">" + ACells + "</table:table-row>";
}

// ARows may hold more than rows: column definitions, header rows and row groups are passed the
// same way. The name is not escaped.
std::string Table(const std::string& ARows, const std::string& AName = "S", const std::string& AAttrs = {}) {
  return "<table:table table:name=\"" + AName + "\" " + AAttrs + ">" + ARows + "</table:table>";
}

// Styles shared by the tests: ce1 makes a cell bold, ta1 hides a table, and T1 makes a text run
// italic. None of them sets a number format, which the value tests rely on when they check the
// format chosen for a styled cell.
const char* const kStyles =
    "<style:style style:name=\"ce1\" style:family=\"table-cell\"><style:text-properties fo:font-weight=\"bold\"/>"
    "</style:style>"
    "<style:style style:name=\"ta1\" style:family=\"table\"><style:table-properties table:display=\"false\"/>"
    "</style:style>"
    "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-style=\"italic\"/>"
    "</style:style>";

TEST(OdsReader, CellValuesByType) {
  TWorkbook wb;
  // The cells land in A1 to K1 in the order written, so inserting one shifts the address in each
  // check after it.
  LoadBody(wb, Table(Row(
                   // boolean given only as office:boolean-value, and the string value before the paragraph
                   Cell("office:value-type=\"boolean\" office:boolean-value=\"true\"", "TRUE") +
                   Cell("office:value-type=\"string\" office:string-value=\"full text\"", "shown") +
                   Cell("table:style-name=\"ce1\" office:value-type=\"time\" office:time-value=\"PT12H30M00S\"",
                        "12:30:00") +
                   Cell("office:value-type=\"date\" office:date-value=\"2024-03-15T10:30:00.5\"") +
                   Cell("table:style-name=\"ce1\" office:value-type=\"percentage\" office:value=\"0.25\"") +
                   Cell("office:value-type=\"percentage\" office:value=\"0.25\"") +
                   Cell("table:style-name=\"ce1\" office:value-type=\"date\" office:date-value=\"2024-03-15\"") +
                   Cell("table:formula=\"of:=[.A1]\" office:value-type=\"boolean\" office:boolean-value=\"true\"") +
                   Cell("table:formula=\"of:=&quot;&quot;\" office:value-type=\"string\" office:string-value=\"\"",
                        "") +
                   Cell("table:formula=\"of:=SUM([.A1:.A2])\" office:value-type=\"float\" office:value=\"3\"") +
                   Cell("office:value-type=\"float\" office:value=\"1e3\""))),
           kStyles);
  const TCell flag = CellAt(wb, 0, u"A1");
  EXPECT_EQ(flag.Value.Kind, cvkBoolean);
  EXPECT_TRUE(flag.Value.BooleanValue);
  // The attribute office:string-value wins over the paragraph, which holds "shown".
  EXPECT_EQ(CellAt(wb, 0, u"B1").Value.Text, u"full text");
  const TCell time = CellAt(wb, 0, u"C1");
  EXPECT_NEAR(time.Value.Number, 12.5 / 24, 1e-12);
  // The style ce1 has no number format of its own, so a styled time cell gets one that fits its
  // type. E1 and G1 get 0% and m/d/yyyy in the same way.
  EXPECT_EQ(time.FormatOverride.NumberFormat, u"h:mm:ss");
  // The time part is 37800.5 seconds of 86400, so the serial is about 45366.437506. The half
  // second must survive, and the tolerance of 1e-9 days is far finer than that.
  EXPECT_NEAR(CellAt(wb, 0, u"D1").Value.Number, 45366 + (10 * 3600 + 30 * 60 + 0.5) / 86400.0, 1e-9);
  // D1 and F1 name no style, so they keep no override at all even though their types would suggest
  // a format.
  EXPECT_FALSE(CellAt(wb, 0, u"D1").HasFormatOverride);
  EXPECT_EQ(CellAt(wb, 0, u"E1").FormatOverride.NumberFormat, u"0%");
  EXPECT_EQ(CellAt(wb, 0, u"F1").Value.Number, 0.25);
  EXPECT_FALSE(CellAt(wb, 0, u"F1").HasFormatOverride);
  EXPECT_EQ(CellAt(wb, 0, u"G1").Value.Number, 45366);
  EXPECT_EQ(CellAt(wb, 0, u"G1").FormatOverride.NumberFormat, u"m/d/yyyy");
  const TCell boolFormula = CellAt(wb, 0, u"H1");
  // The prefix "of:" and the brackets and dot of an OpenFormula reference go away: "of:=[.A1]"
  // becomes "=A1".
  EXPECT_EQ(boolFormula.Value.Formula, u"=A1");
  EXPECT_EQ(boolFormula.CachedValue.Kind, cvkBoolean);
  EXPECT_TRUE(boolFormula.CachedValue.BooleanValue);
  const TCell emptyText = CellAt(wb, 0, u"I1");
  // An empty string is still a result. The cell must report a cached text of length zero, not a
  // missing cached value.
  ASSERT_TRUE(emptyText.HasCachedValue);
  EXPECT_EQ(emptyText.CachedValue.Kind, cvkText);
  EXPECT_EQ(emptyText.CachedValue.Text, u"");
  EXPECT_EQ(CellAt(wb, 0, u"J1").Value.Formula, u"=SUM(A1:A2)");
  EXPECT_EQ(CellAt(wb, 0, u"J1").CachedValue.Number, 3);
  EXPECT_EQ(CellAt(wb, 0, u"K1").Value.Number, 1000);
}

TEST(OdsReader, RepeatsGroupsAndHiddenParts) {
  TWorkbook wb;
  // The rows fill the sheet from the top: 1 to 5 are the repeated row, 6 is the row of 8, 7 the
  // header, 8 and 9 the two nested groups, and the blank repeat starts at 10. The columns of the
  // wide style take 1 to 1024, which leaves 1025 for the collapsed one.
  const std::string rows =
      "<table:table-column table:number-columns-repeated=\"1024\" table:style-name=\"wide\"/>"
      "<table:table-column table:visibility=\"collapse\"/>" +
      // a row of 7 repeated five times, then a row of 8
      Row(Cell("office:value-type=\"float\" office:value=\"7\"") +
              Cell("office:value-type=\"float\" office:value=\"1\" table:number-columns-repeated=\"3\"") +
              Cell("table:number-columns-repeated=\"1000\"") + Cell("table:style-name=\"ce1\""),
          "table:number-rows-repeated=\"5\"") +
      Row(Cell("office:value-type=\"float\" office:value=\"8\"") +
          Cell("table:style-name=\"ce1\" table:number-columns-repeated=\"300\"")) +
      "<table:table-header-rows>" + Row(Cell("office:value-type=\"string\"", "head")) + "</table:table-header-rows>" +
      "<table:table-row-group>" + Row(Cell("office:value-type=\"float\" office:value=\"1\"")) +
      "<table:table-row-group>" + Row(Cell("office:value-type=\"float\" office:value=\"2\""), "table:visibility=\"collapse\"") +
      "</table:table-row-group></table:table-row-group>" +
      Row(Cell("table:number-columns-repeated=\"1024\""), "table:number-rows-repeated=\"1048000\"");
  const std::string styles = std::string(kStyles) +
                             "<style:style style:name=\"wide\" style:family=\"table-column\">"
                             "<style:table-column-properties style:column-width=\"5cm\"/></style:style>";
  LoadBody(wb, Table(rows) + Table(Row(Cell("office:value-type=\"string\"", "x")), "Secret", "table:style-name=\"ta1\""),
           styles);
  const TWorksheet& s = *wb.GetSheet(0);
  // The first and last copy of the repeated row are checked, since an error by one would show at
  // either end.
  for (const char16_t* a1 : {u"A1", u"A5"}) EXPECT_EQ(CellAt(wb, 0, a1).Value.Number, 7) << U8(a1);
  for (const char16_t* a1 : {u"B1", u"D1", u"B5", u"D5"}) EXPECT_EQ(CellAt(wb, 0, a1).Value.Number, 1) << U8(a1);
  // The column is 1 + 3 + 1000 + 1 = 1005, so the empty repeat has to move the position on even
  // though it stores no cells.
  EXPECT_TRUE(s.GetCell(TCellAddress::Create(1005, 3)).FormatOverride.Font.Bold);  // styled cell after the gap
  EXPECT_FALSE(s.HasCell(TCellAddress::Create(100, 3)));                          // empty unstyled repeat
  EXPECT_EQ(CellAt(wb, 0, u"A6").Value.Number, 8);
  // The row has one value in column 1 and 300 styled blanks in columns 2 to 301. Styled blanks are
  // stored because their format would be lost otherwise.
  EXPECT_TRUE(s.GetCell(TCellAddress::Create(301, 6)).FormatOverride.Font.Bold);  // all 300 styled cells
  EXPECT_FALSE(s.HasCell(TCellAddress::Create(302, 6)));
  EXPECT_EQ(CellAt(wb, 0, u"A7").Value.Text, u"head");
  EXPECT_EQ(CellAt(wb, 0, u"A8").Value.Number, 1);
  EXPECT_EQ(CellAt(wb, 0, u"A9").Value.Number, 2);
  // The header-rows element wraps row 7 like a group does, but it must not add an outline level.
  EXPECT_EQ(s.Sizing().GetRowOutlineLevel(7), 0);
  EXPECT_EQ(s.Sizing().GetRowOutlineLevel(8), 1);
  // Each enclosing group adds one level, so the row in the inner group has 2.
  EXPECT_EQ(s.Sizing().GetRowOutlineLevel(9), 2);
  EXPECT_TRUE(s.Sizing().IsRowHidden(9));
  EXPECT_FALSE(s.Sizing().IsRowHidden(8));
  // Column widths of a repeat stop after 256 columns; the next element starts at 1025.
  EXPECT_NEAR(s.Sizing().GetColWidthChars(256), OdsCmToColChars(5), 1e-9);
  // The width is capped, but the position is not: the collapsed column below is still found at
  // 1025 rather than 257.
  EXPECT_NE(s.Sizing().GetColWidthChars(257), OdsCmToColChars(5));
  EXPECT_TRUE(s.Sizing().IsColHidden(1025));
  // 25 cells in rows 1 to 5, 301 in row 6 and one each in rows 7 to 9 make 329. The blank repeat
  // of 1048000 rows by 1024 columns must add none, or the load would need about a billion cells.
  EXPECT_EQ(s.Cells().Count(), 5u * (4 + 1) + 1 + 300 + 3);
  ASSERT_EQ(wb.SheetCount(), 2);
  EXPECT_EQ(wb.GetSheet(1)->Visibility, svHidden);
  EXPECT_EQ(wb.ActiveSheetIndex(), 0);
}

// Feeds the reader repeat counts and nesting depths far beyond what a sheet can hold, and expects
// it to finish with a bounded number of cells.
TEST(OdsReader, HostileRepeatsAndNestingAreBounded) {
  TWorkbook wb;
  std::string nested;
  // The row inside these 200 groups holds the value 1, and the cell count at the end expects it to
  // be left out.
  for (int i = 0; i < 200; ++i) nested += "<table:table-row-group>";
  nested += Row(Cell("office:value-type=\"float\" office:value=\"1\""));
  for (int i = 0; i < 200; ++i) nested += "</table:table-row-group>";
  // The 500 nested spans surround a single word. The load has to get through them and still leave
  // a text cell in A2. How much of the text survives is not checked.
  std::string deepText = "<table:table-cell office:value-type=\"string\"><text:p>";
  for (int i = 0; i < 500; ++i) deepText += "<text:span>";
  deepText += "deep";
  for (int i = 0; i < 500; ++i) deepText += "</text:span>";
  deepText += "</text:p></table:table-cell>";
  // The count 2147483647 is the largest signed 32-bit value, so adding it to a position of 1 or
  // more would overflow unless it is limited first. The 6 comes after a repeat that already fills
  // row 1, and the 9 after one that uses up the remaining rows, so neither has a place left.
  const std::string rows =
      Row(Cell("office:value-type=\"float\" office:value=\"5\" table:number-columns-repeated=\"2147483647\"") +
          Cell("office:value-type=\"float\" office:value=\"6\"")) +
      Row(deepText) + nested + Row(Cell(""), "table:number-rows-repeated=\"2147483647\"") +
      Row(Cell("office:value-type=\"float\" office:value=\"9\""));
  LoadBody(wb, Table(rows));
  const TWorksheet& s = *wb.GetSheet(0);
  EXPECT_EQ(s.GetCell(TCellAddress::Create(kMaxCols, 1)).Value.Number, 5);  // expanded to the last column
  EXPECT_EQ(CellAt(wb, 0, u"A2").Value.Kind, cvkText);
  // Row 1 and A2 only: nothing beyond the last column or row, nothing from
  // groups nested past the bound.
  EXPECT_EQ(s.Cells().Count(), static_cast<size_t>(kMaxCols) + 1);
}

TEST(OdsReader, StylesTextNamesAndTables) {
  // Holds the named styles, where Heading inherits from Default. The namespace URIs are short
  // placeholders, yet the styles are expected to apply.
  const std::string stylesXml =
      "<?xml version=\"1.0\"?><office:document-styles xmlns:office=\"o\" xmlns:style=\"s\" xmlns:fo=\"f\">"
      "<office:styles><style:style style:name=\"Default\" style:family=\"table-cell\">"
      "<style:text-properties fo:font-size=\"10pt\"/></style:style>"
      "<style:style style:name=\"Heading\" style:family=\"table-cell\" style:parent-style-name=\"Default\">"
      "<style:text-properties fo:font-weight=\"bold\"/></style:style></office:styles></office:document-styles>";
  // The style ce9 sets nothing but a background, so its font has to come through its parent, which
  // lives in the other part of the package.
  const std::string autoStyles =
      std::string(kStyles) +
      "<style:style style:name=\"ce9\" style:family=\"table-cell\" style:parent-style-name=\"Heading\">"
      "<style:table-cell-properties fo:background-color=\"#ff0000\"/></style:style>";
  // B1 mixes a plain run, an italic span and a second paragraph. The names and the database range
  // all refer to "My Sheet", whose space forces quotes around it in each address.
  const std::string body =
      Table(Row(Cell("table:style-name=\"ce9\" office:value-type=\"string\"", "styled") +
                "<table:table-cell office:value-type=\"string\"><text:p>plain <text:span text:style-name=\"T1\">"
                "it</text:span></text:p><text:p>two</text:p></table:table-cell>"),
            "My Sheet") +
      "<table:named-expressions><table:named-range table:name=\"Tax\" "
      "table:cell-range-address=\"$'My Sheet'.$A$1:.$B$2\"/><table:named-expression table:name=\"Twice\" "
      "table:expression=\"of:=[$'My Sheet'.$A$1]*2\"/></table:named-expressions>"
      "<table:database-ranges><table:database-range table:name=\"T\" "
      "table:target-range-address=\"'My Sheet'.A1:'My Sheet'.B3\" table:display-filter-buttons=\"true\"/>"
      "</table:database-ranges>";
  TWorkbook wb;
  LoadPackage(wb, testing_ods::Package(testing_ods::Content(body, autoStyles), stylesXml));
  const TCell styled = CellAt(wb, 0, u"A1");
  EXPECT_TRUE(styled.FormatOverride.Font.Bold);  // from the parent in styles.xml
  // The size comes from two levels up: ce9 leads to Heading, and Heading to Default with 10pt.
  EXPECT_EQ(styled.FormatOverride.Font.Size, 10);
  EXPECT_EQ(styled.FormatOverride.Fill.PatternType, 1);
  // The six-digit colour #ff0000 gains a full alpha byte and becomes FFFF0000. A background is
  // kept as the foreground colour of pattern type 1.
  EXPECT_EQ(styled.FormatOverride.Fill.ForegroundColor.ARGB, 0xFFFF0000u);
  const TCell rich = CellAt(wb, 0, u"B1");
  // Paragraphs of one cell are joined with a carriage return and line feed.
  EXPECT_EQ(rich.Value.Text, u"plain it\r\ntwo");
  // The runs are "plain ", "it", the line break and "two". The break is a run of its own, so the
  // indexes below depend on it.
  ASSERT_EQ(rich.RichText.size(), 4u);
  EXPECT_FALSE(rich.RichText[0].Font.Italic);
  EXPECT_TRUE(rich.RichText[1].Font.Italic);
  EXPECT_EQ(rich.RichText[2].Text, u"\r\n");
  std::u16string formula;
  ASSERT_TRUE(wb.FindNamedFormula(u"Tax", formula));
  // A named range loses its dollar signs on the way in, while the named expression below keeps
  // them as $A$1.
  EXPECT_EQ(formula, u"='My Sheet'!A1:B2");
  ASSERT_TRUE(wb.FindNamedFormula(u"Twice", formula));
  EXPECT_EQ(formula, u"='My Sheet'!$A$1*2");
  const TWorksheet& s = *wb.GetSheet(0);
  ASSERT_EQ(s.Tables().Count(), 1);
  EXPECT_EQ(s.Tables().GetItem(0)->Ref, TCellRange::Create(1, 1, 2, 3));
  // The display-filter-buttons attribute on the database range switches on the filter of the sheet
  // as well as creating the table.
  EXPECT_TRUE(s.AutoFilter().IsEnabled());
}

// Automatic styles after the body and a null date after the first table
// still apply to every cell (the part is read as it streams).
TEST(OdsReader, StylesAndTheNullDateAfterTheCellsStillApply) {
  const std::string table = Table(Row(Cell("table:style-name=\"ce1\" office:value-type=\"float\" office:value=\"5\"") +
                                      Cell("office:value-type=\"date\" office:date-value=\"2024-03-15\"")));
  const std::string nullDate =
      "<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/></table:calculation-settings>";
  // The document is joined by hand because the order is the point here: the table comes first,
  // then the null date, then the automatic styles. When A1 and B1 are read, neither the bold style
  // nor the date base has been seen yet.
  const std::string content = std::string(testing_ods::kContentHead) + "<office:body><office:spreadsheet>" + table +
                              nullDate + "</office:spreadsheet></office:body><office:automatic-styles>" + kStyles +
                              "</office:automatic-styles></office:document-content>";
  TWorkbook wb;
  LoadPackage(wb, testing_ods::Package(content));
  EXPECT_TRUE(wb.Date1904());
  EXPECT_TRUE(CellAt(wb, 0, u"A1").FormatOverride.Font.Bold);
  // The same day is 45366 in the 1900 system. The 1904 base lies 1462 days later, and 45366 - 1462
  // = 43904.
  EXPECT_EQ(CellAt(wb, 0, u"B1").Value.Number, 43904);  // days from 1 January 1904
}

// A part of several megabytes passes the reader's window many times; plain
// cells, cells read through a tree of their own (runs, annotations, more
// attributes than a tag usually has) and long texts all cross its edges.
TEST(OdsReader, EveryCellFormReadsAlikeAcrossALargePart) {
  std::string manyAttrs;
  // The 30 extra attributes come before the value attributes, so the value in column 5 is found
  // only if the whole tag is read.
  for (int i = 0; i < 30; ++i) manyAttrs += " x" + std::to_string(i) + "=\"y\"";
  const std::string longText(300000, 'w');
  std::string rows;
  constexpr int kRows = 12000;
  for (int r = 1; r <= kRows; ++r) {
    const std::string n = std::to_string(r);
    // Each row has five forms: a plain number, text with an entity and a space element, a styled
    // run, a paragraph beside an annotation, and a tag with many attributes. Rows 4000, 8000 and
    // 12000 add the long text in column 6. The row number goes into each form, so a value read
    // from the wrong row is noticed.
    rows += Row(Cell("office:value-type=\"float\" office:value=\"" + n + "\"", n) +
                Cell("", "a &amp; " + n + "<text:s text:c=\"2\"/>b") +
                Cell("", "x <text:span text:style-name=\"T1\">" + n + "</text:span>") +
                "<table:table-cell><office:annotation><text:p>note</text:p></office:annotation><text:p>c" + n +
                "</text:p></table:table-cell>" + Cell(manyAttrs + " office:value-type=\"float\" office:value=\"" + n + "\"") +
                (r % 4000 == 0 ? Cell("", longText) : std::string()));
  }
  TWorkbook wb;
  LoadBody(wb, Table(rows), kStyles);
  const TWorksheet& sheet = *wb.GetSheet(0);
  // Mismatches are counted instead of reported one by one, so a general failure gives one message
  // rather than thousands.
  int wrong = 0;
  for (int r = 1; r <= kRows; ++r) {
    const std::u16string n = IntToText(r);
    const TCell rich = sheet.GetCell(TCellAddress::Create(3, r));
    if (sheet.GetCell(TCellAddress::Create(1, r)).Value.Number != r ||
        sheet.GetCell(TCellAddress::Create(2, r)).Value.Text != u"a & " + n + u"  b" || rich.Value.Text != u"x " + n ||
        rich.RichText.size() != 2 || !rich.RichText[1].Font.Italic ||
        sheet.GetCell(TCellAddress::Create(4, r)).Value.Text != u"c" + n ||
        sheet.GetCell(TCellAddress::Create(5, r)).Value.Number != r)
      ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(sheet.GetCell(TCellAddress::Create(6, 8000)).Value.Text, std::u16string(longText.size(), u'w'));
}

// A cell's paragraph written "<text:p>" is read whole in one step; written
// "<text:p >" it is read event by event. Both must give the same cells.
TEST(OdsReader, PlainCellsReadAsTheGeneralWay) {
  // Pairs of cell attributes and paragraph text. Several are meant to disagree, such as value 12
  // shown as "twelve" or a formula with value 0 shown as #DIV/0!, because both ways of reading
  // must settle such cases alike.
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"office:value-type=\"float\" office:value=\"460.5\"", "460.5"},
      {"table:style-name=\"ce1\" office:value-type=\"float\" office:value=\"-1e-7\"", "-1E-07"},
      {"office:value-type=\"string\"", "text 918"},
      {"office:value-type=\"string\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"office:value-type=\"string\" office:string-value=\"full text\"", "shown"},
      {"office:value-type=\"string\"", ""},
      {"", "no type"},
      {"", ""},
      {"office:value-type=\"boolean\" office:boolean-value=\"false\"", "FALSE"},
      {"office:value-type=\"percentage\" office:value=\"0.25\"", "25%"},
      {"office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"3.5\"", "3.50 \xE2\x82\xAC"},
      {"table:style-name=\"ce1\" office:value-type=\"date\" office:date-value=\"2024-03-15T10:30:00\"", "03/15/24"},
      {"office:value-type=\"time\" office:time-value=\"PT12H30M00S\"", "12:30:00"},
      {"table:formula=\"of:=SUM([.A1:.C1])\" office:value-type=\"float\" office:value=\"2754\"", "2754"},
      {"table:formula=\"of:=[.Z9]&amp;&quot;x&quot;\" office:value-type=\"string\" office:string-value=\"x\"", "x"},
      {"table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\"", "#DIV/0!"},
      {"table:number-columns-repeated=\"3\" office:value-type=\"float\" office:value=\"7\"", "7"},
      {"table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\" office:value-type=\"float\" office:value=\"1\"",
       "1"},
      {"table:style-name=\"ce1\"", ""},
      {"table:style-name=\"nope\" office:value-type=\"float\" office:value=\"2\"", "2"},
      {"office:value-type=\"float\" office:value=\"12\"", "twelve"},
  };
  // Builds the same table for either spelling of the paragraph tag, so the tag is the one
  // difference between the two workbooks.
  const auto body = [&](const char* AParagraph) {
    std::string rows;
    for (int r = 0; r < 3; ++r) {
      std::string cells;
      for (size_t i = 0; i < forms.size(); ++i) {
        // Each row starts five forms further on: row 0 with form 0, row 1 with form 5, row 2 with
        // form 10. A form thus meets different neighbours and columns, which would expose state
        // left over from the cell before.
        const auto& [attrs, text] = forms[(i + static_cast<size_t>(r) * 5) % forms.size()];
        cells += "<table:table-cell " + attrs + ">";
        // A form without text gets an empty paragraph at even positions and none at odd ones.
        // Because of the rotation, each of the three empty forms occurs both ways: form 5 stands
        // at position 5 in the first row and at position 0 in the second.
        if (!text.empty() || i % 2 == 0) cells += std::string(AParagraph) + text + "</text:p>";
        cells += "</table:table-cell>";
      }
      // The covered cell and the closing 9 show whether both ways agree on the column after a row
      // full of repeats and spans. The middle row is repeated twice, so three row elements fill
      // four sheet rows.
      rows += Row(cells + "<table:covered-table-cell/>" + Cell("office:value-type=\"float\" office:value=\"9\"", "9"),
                  r == 1 ? "table:number-rows-repeated=\"2\"" : "");
    }
    return Table(rows);
  };
  TWorkbook plain;
  TWorkbook general;
  LoadBody(plain, body("<text:p>"), kStyles);
  LoadBody(general, body("<text:p >"), kStyles);
  const TWorksheet& a = *plain.GetSheet(0);
  const TWorksheet& b = *general.GetSheet(0);
  // Guards the comparison, which two empty sheets would also pass.
  ASSERT_GT(a.Cells().Count(), forms.size() * 3);
  EXPECT_EQ(a.Cells().Count(), b.Cells().Count());
  // The bounds reach past the data, to a fifth row and a few more columns, so that a stray cell in
  // one workbook is found too.
  for (int32_t r = 1; r <= 5; ++r)
    for (int32_t c = 1; c <= static_cast<int32_t>(forms.size()) + 8; ++c) {
      const TCell x = a.GetCell(TCellAddress::Create(c, r));
      const TCell y = b.GetCell(TCellAddress::Create(c, r));
      SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
      EXPECT_EQ(x.Value.Kind, y.Value.Kind);
      EXPECT_EQ(x.Value.Text, y.Value.Text);
      EXPECT_EQ(x.Value.Formula, y.Value.Formula);
      // Comparing the bits is stricter than ==: it tells -0 from 0 and lets a NaN equal itself.
      // The two number parsers must agree to the last bit.
      EXPECT_EQ(std::bit_cast<uint64_t>(x.Value.Number), std::bit_cast<uint64_t>(y.Value.Number));
      EXPECT_EQ(x.Value.BooleanValue, y.Value.BooleanValue);
      EXPECT_EQ(x.Value.ErrorCode, y.Value.ErrorCode);
      EXPECT_EQ(x.HasCachedValue, y.HasCachedValue);
      EXPECT_EQ(x.CachedValue.Kind, y.CachedValue.Kind);
      EXPECT_EQ(x.CachedValue.Text, y.CachedValue.Text);
      EXPECT_EQ(std::bit_cast<uint64_t>(x.CachedValue.Number), std::bit_cast<uint64_t>(y.CachedValue.Number));
      EXPECT_EQ(x.CachedValue.ErrorCode, y.CachedValue.ErrorCode);
      EXPECT_EQ(x.HasFormatOverride, y.HasFormatOverride);
      EXPECT_TRUE(x.FormatOverride == y.FormatOverride);
      EXPECT_EQ(x.StyleIndex, y.StyleIndex);
    }
  EXPECT_EQ(a.Merges().Count(), b.Merges().Count());
}

TEST(OdsReader, FailedLoadLeavesTheWorkbookAndEmptyPackagesGiveOneSheet) {
  TWorkbook wb;
  TCell answer;
  answer.Value = TCellValue::FromNumber(42);
  // A new workbook already has a sheet 0, and the value placed there serves as a marker for the
  // failed loads below.
  wb.GetSheet(0)->SetCell(TCellAddress::FromA1(u"A1"), answer);
  EXPECT_THROW(LoadPackage(wb, "not a zip"), Exception);
  // Here the package itself is readable and the XML breaks off, so the failure comes at a later
  // stage than with the first input. Neither may touch the existing cells.
  EXPECT_THROW(LoadPackage(wb, testing_ods::Package("<office:document-content><broken")), Exception);
  EXPECT_EQ(CellAt(wb, 0, u"A1").Value.Number, 42);

  // Set on purpose before the load, since otherwise the last check would pass without the load
  // clearing the flag.
  wb.MarkModified();
  LoadPackage(wb, testing_ods::Package("", ""));  // no content.xml
  // Without content the workbook still gets one blank sheet, and the 42 from before is gone
  // because a successful load replaces what was there.
  ASSERT_EQ(wb.SheetCount(), 1);
  EXPECT_EQ(wb.GetSheet(0)->Name, u"Sheet1");
  EXPECT_TRUE(wb.GetSheet(0)->Cells().Empty());
  EXPECT_FALSE(wb.Modified());
}

}  // namespace
}  // namespace corvanite
