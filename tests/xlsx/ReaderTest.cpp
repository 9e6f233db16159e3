#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <sstream>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Xlsx.FormulaText.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.NumberFormat.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"
#include "XlsxPackage.h"

using namespace corvanite;
using namespace corvanite::testing;

namespace {

TCell At(const TWorkbook& ABook, const char* AA1, int32_t ASheet = 0) {
  return ABook.GetSheet(ASheet)->GetCell(TCellAddress::FromA1(U16(AA1)));
}

std::string Formula(const TWorkbook& ABook, const char* AA1, int32_t ASheet = 0) {
  return U8(At(ABook, AA1, ASheet).Value.Formula);
}

void Load(TWorkbook& ABook, const std::vector<uint8_t>& ABytes, const TZipLimits& ALimits = {}) {
  TXlsxReader::LoadFromBytes(ABook, ABytes, ALimits);
}

std::vector<uint8_t> OneSheet(const std::string& ABody, const std::vector<TZipBuilderEntry>& AExtra = {},
                              const std::string& ATail = "") {
  return Package({{"Data", ABody}}, AExtra, ATail);
}

}  // namespace

TEST(XlsxReader, CellValuesOfEveryKind) {
  const std::string body =
      "<sheetData>\n"
      "  <row r=\"1\">\n"
      "    <c r=\"A1\"><v>1.5E3</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\" s=\"1\"><v>99</v></c>\n"
      "    <c r=\"D1\" t=\"b\"><v>1</v></c><c r=\"E1\" t=\"b\"><v>true</v></c><c r=\"F1\" t=\"b\"><v>0</v></c>\n"
      "    <c r=\"G1\" t=\"str\"><v>Total_x000D_</v></c><c r=\"H1\" t=\"e\"><v>#N/A</v></c>\n"
      "    <c r=\"I1\" t=\"e\"><v>#BOGUS</v></c><c r=\"J1\" t=\"d\"><v>2024-03-01T12:00:00</v></c>\n"
      "    <c r=\"K1\"><v>abc</v></c><c r=\"L1\" t=\"inlineStr\"><is><t>in&amp;line</t></is></c>\n"
      "    <c r=\"M1\" s=\"1\"/><c r=\"N1\"><v><![CDATA[4]]><!-- two -->2</v></c>\n"
      "  </row>\n"
      "  <row><c><v>7</v></c><c t=\"s\"><v>0</v></c><c r=\"E2\"><v>8</v></c><c><v>9</v></c></row>\n"
      "</sheetData>";
  TWorkbook book;
  Load(book, OneSheet(body, {{"xl/sharedStrings.xml", SharedStringsXml({"zero", "one"}), {}},
                             {"xl/styles.xml",
                              "<styleSheet><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Arial\"/></font></fonts>"
                              "<cellXfs><xf/><xf numFmtId=\"14\"/></cellXfs></styleSheet>",
                              {}}}));
  EXPECT_EQ(At(book, "A1").Value.Number, 1500);
  EXPECT_EQ(At(book, "B1").Value.Text, u"one");
  EXPECT_TRUE(At(book, "C1").Value.IsEmpty());  // index outside the table: value dropped, style kept
  EXPECT_EQ(At(book, "C1").StyleIndex, 1);
  EXPECT_TRUE(At(book, "D1").Value.BooleanValue);
  EXPECT_TRUE(At(book, "E1").Value.BooleanValue);
  EXPECT_FALSE(At(book, "F1").Value.BooleanValue);
  EXPECT_EQ(At(book, "F1").Value.Kind, cvkBoolean);
  EXPECT_EQ(At(book, "G1").Value.Text, u"Total\r");
  EXPECT_EQ(At(book, "H1").Value.Kind, cvkError);
  EXPECT_EQ(At(book, "H1").Value.ErrorCode, ceNA);
  EXPECT_EQ(At(book, "I1").Value.ErrorCode, ceValue);
  EXPECT_EQ(At(book, "J1").Value.Kind, cvkNumber);
  EXPECT_DOUBLE_EQ(At(book, "J1").Value.Number, 45352.5);
  EXPECT_EQ(At(book, "K1").Value.Number, 0);  // unreadable number
  EXPECT_EQ(At(book, "L1").Value.Text, u"in&line");
  EXPECT_EQ(At(book, "M1").StyleIndex, 1);
  EXPECT_EQ(At(book, "N1").Value.Number, 42);
  // Cells without "r" take the column after the previous cell; the row counts its elements.
  EXPECT_EQ(At(book, "A2").Value.Number, 7);
  EXPECT_EQ(At(book, "B2").Value.Text, u"zero");
  EXPECT_EQ(At(book, "F2").Value.Number, 9);
  EXPECT_EQ(book.StyleSheet().GetCellXf(1).NumberFormat, BuiltInExcelNumberFormat(14));
  EXPECT_FALSE(book.Modified());
}

// The plain cell forms are read in one step and every other form event by
// event: both give what the cell says, number for number.
TEST(XlsxReader, PlainAndOtherCellFormsReadAlike) {
  struct TCase {
    const char* Xml;
    const char* Where;
    TCellValueKind Kind;
    double Number;
    const char16_t* Text;
    int32_t Style;
  };
  const TCase cases[] = {
      {"<c r=\"A1\"><v>12.50</v></c>", "A1", cvkNumber, 12.5, u"", 0},
      {"<c r=\"A1\"><v>-0.000125</v></c>", "A1", cvkNumber, -0.000125, u"", 0},
      {"<c r=\"A1\"><v>0.1</v></c>", "A1", cvkNumber, 0.1, u"", 0},
      {"<c r=\"A1\"><v>123456789012345.6</v></c>", "A1", cvkNumber, 123456789012345.6, u"", 0},
      {"<c r=\"A1\"><v>1234567890123456789</v></c>", "A1", cvkNumber, 1234567890123456789.0, u"", 0},
      {"<c r=\"A1\"><v>0.0000000000000000000000012</v></c>", "A1", cvkNumber, 1.2e-24, u"", 0},
      {"<c r=\"A1\"><v>.5</v></c>", "A1", cvkNumber, 0.5, u"", 0},
      {"<c r=\"A1\"><v>5.</v></c>", "A1", cvkNumber, 5, u"", 0},
      {"<c r=\"A1\"><v>+7</v></c>", "A1", cvkNumber, 7, u"", 0},
      {"<c r=\"A1\"><v> 8 </v></c>", "A1", cvkNumber, 8, u"", 0},
      {"<c r=\"A1\"><v>2.5E-3</v></c>", "A1", cvkNumber, 0.0025, u"", 0},
      {"<c r=\"A1\"><v>1&#46;5</v></c>", "A1", cvkNumber, 1.5, u"", 0},
      {"<c r=\"A1\"><v>-</v></c>", "A1", cvkNumber, 0, u"", 0},
      {"<c r='A1' t='s'><v>1</v></c>", "A1", cvkText, 0, u"one", 0},
      {"<c r=\"A1\" t=\"&#115;\"><v>1</v></c>", "A1", cvkText, 0, u"one", 0},
      {"<c r=\"A1\" x:t=\"str\" t=\"s\" s=\"1\"><v>0</v></c>", "A1", cvkText, 0, u"zero", 1},
      {"<c x:r=\"B1\" r=\"A1\"><v>3</v></c>", "A1", cvkNumber, 3, u"", 0},
      {"<c x:r=\"B1\"><v>3</v></c>", "B1", cvkNumber, 3, u"", 0},
      {"<c r=\"A1\" ><v>4</v></c>", "A1", cvkNumber, 4, u"", 0},
      {"<c r=\"A1\"><v>4</v> </c>", "A1", cvkNumber, 4, u"", 0},
      {"<c r=\"A1\"><v>4</v><v>5</v></c>", "A1", cvkNumber, 4, u"", 0},
      {"<c r=\"$B$1\"><v>2</v></c>", "B1", cvkNumber, 2, u"", 0},
      {"<c r=\"b1\"><v>2</v></c>", "B1", cvkNumber, 2, u"", 0},
      {"<c r=\"C01\"><v>2</v></c>", "C1", cvkNumber, 2, u"", 0},
      {"<c r=\"XFD1048576\"><v>9</v></c>", "XFD1048576", cvkNumber, 9, u"", 0},
      {"<c r=\"A1\" t=\"b\"><v>1</v></c>", "A1", cvkBoolean, 0, u"", 0},
      {"<c r=\"A1\" t=\"str\"><v>a\r\nb</v></c>", "A1", cvkText, 0, u"a\nb", 0},
      {"<c r=\"A1\" s=\"1\"></c>", "A1", cvkEmpty, 0, u"", 1},
      {"<c r=\"A1\" s=\"1\"><v></v></c>", "A1", cvkEmpty, 0, u"", 1},
      {"<c r=\"A1\" s=\"1\"><v/></c>", "A1", cvkEmpty, 0, u"", 1},
      {"<c r=\"A1\" s=\"1\" t=\"s\"><v>1</v></c>", "A1", cvkText, 0, u"one", 1},
      {"<c t=\"s\" s=\"1\" r=\"A1\"><v>0</v></c>", "A1", cvkText, 0, u"zero", 1},
      {"<c r=\"A1\"\n   s=\"0001\"><v>3</v></c>", "A1", cvkNumber, 3, u"", 1},
      {"<c r=\"A1\" t=\"s\" ><v>01</v></c>", "A1", cvkText, 0, u"one", 0},
      {"<c r=\"A1\" t=\"s\"><v>0000000001</v></c>", "A1", cvkText, 0, u"one", 0},
      {"<c r=\"A1\" t=\"s\"><v>1 </v></c>", "A1", cvkText, 0, u"one", 0},
      {"<c r=\"A1\" t=\"n\"><v>6</v></c>", "A1", cvkNumber, 6, u"", 0},
      {"<c r=\"A1\"><v>007.50</v></c>", "A1", cvkNumber, 7.5, u"", 0},
      {"<c r=\"A1\"><v>1234567890123456</v></c>", "A1", cvkNumber, 1234567890123456.0, u"", 0},
      {"<c r=\"A1\"><v>12e2</v></c>", "A1", cvkNumber, 1200, u"", 0},
      {"<c r=\"A1\"><v>1.5</v></c >", "A1", cvkNumber, 1.5, u"", 0},
      {"<c r=\"AB12\"><v>5</v></c>", "AB12", cvkNumber, 5, u"", 0},
      {"<c r=\"ABCD1\"><v>5</v></c>", "A1", cvkEmpty, 0, u"", 0},
      {"<c r=\"A12345678\"><v>5</v></c>", "A1", cvkEmpty, 0, u"", 0},
  };
  for (const TCase& c : cases) {
    TWorkbook book;
    Load(book, OneSheet(std::string("<sheetData><row r=\"1\">") + c.Xml + "</row></sheetData>",
                        {{"xl/sharedStrings.xml", SharedStringsXml({"zero", "one"}), {}},
                         {"xl/styles.xml", "<styleSheet><cellXfs><xf/><xf numFmtId=\"14\"/></cellXfs></styleSheet>", {}}}));
    const TCell cell = At(book, c.Where);
    EXPECT_EQ(cell.Value.Kind, c.Kind) << c.Xml;
    EXPECT_EQ(cell.Value.Number, c.Number) << c.Xml;
    EXPECT_EQ(cell.Value.Text, c.Text) << c.Xml;
    EXPECT_EQ(cell.StyleIndex, c.Style) << c.Xml;
    EXPECT_EQ(book.GetSheet(0)->Cells().Count(), c.Kind == cvkEmpty && c.Style == 0 ? 0u : 1u) << c.Xml;
  }
  // Cells the sheet has no place for are dropped.
  for (const char* xml : {"<c r=\"XFE1\"><v>9</v></c>", "<c r=\"A0\"><v>9</v></c>", "<c r=\"A1048577\"><v>9</v></c>"}) {
    TWorkbook book;
    Load(book, OneSheet(std::string("<sheetData><row r=\"1\">") + xml + "</row></sheetData>"));
    EXPECT_EQ(book.GetSheet(0)->Cells().Count(), 0u) << xml;
  }
}

// The plainest cells of a row out of column order, of another row, written
// twice, and between other cells: each is stored as the file says, the
// later of two at one place winning.
TEST(XlsxReader, PlainCellsOfARowInAnyOrder) {
  TWorkbook book;
  Load(book, OneSheet("<sheetData><row r=\"1\"><c r=\"C1\"><v>3</v></c><c r=\"A1\" t=\"s\"><v>0</v></c>"
                      "<c r=\"B2\"><v>22</v></c><c r=\"B1\"><f>1+1</f><v>2</v></c><c r=\"D1\"><v>4</v></c>"
                      "<c r=\"D1\" t=\"s\"><v>1</v></c><c r=\"E1\" t=\"s\"><v>0</v></c><c r=\"F1\" t=\"s\"><v>1</v></c>"
                      "<c r=\"F1\"><v>6</v></c></row></sheetData>",
                      {{"xl/sharedStrings.xml", SharedStringsXml({"zero", "one"}), {}}}));
  EXPECT_EQ(At(book, "C1").Value.Number, 3);
  EXPECT_EQ(At(book, "A1").Value.Text, u"zero");
  EXPECT_EQ(At(book, "B2").Value.Number, 22);
  EXPECT_EQ(At(book, "B1").Value.Kind, cvkFormula);
  EXPECT_EQ(At(book, "B1").CachedValue.Number, 2);
  EXPECT_EQ(At(book, "D1").Value.Text, u"one");
  EXPECT_EQ(At(book, "E1").Value.Text, u"zero");
  EXPECT_EQ(At(book, "F1").Value.Number, 6);
  const TWorksheet& sheet = *book.GetSheet(0);
  EXPECT_EQ(sheet.Cells().Count(), 7u);
  EXPECT_EQ(sheet.Cells().TextCount(), 2u);
  EXPECT_EQ(sheet.UsedMaxCol(), 6);
  EXPECT_EQ(sheet.UsedMaxRow(), 2);
}

// Cells of a rich shared string keep its runs, however often it is used.
TEST(XlsxReader, RichSharedStringCellsKeepTheirRuns) {
  const std::string strings =
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> plain</t></r></si><si><t>flat</t></si></sst>";
  TWorkbook book;
  Load(book, OneSheet("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                      "<c r=\"C1\" t=\"s\"><v>0</v></c></row></sheetData>",
                      {{"xl/sharedStrings.xml", strings, {}}}));
  for (const char* where : {"A1", "C1"}) {
    const TCell cell = At(book, where);
    EXPECT_EQ(cell.Value.Text, u"bold plain") << where;
    ASSERT_EQ(cell.RichText.size(), 2u) << where;
    EXPECT_TRUE(cell.RichText[0].Font.Bold) << where;
  }
  EXPECT_EQ(At(book, "B1").Value.Text, u"flat");
  EXPECT_TRUE(At(book, "B1").RichText.empty());
}

// Decimals of every length, sign and point place read as the standard
// library's from_chars reads them (to the nearest double).
TEST(XlsxReader, DecimalCellsReadAsFromChars) {
  std::mt19937_64 random(17);
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 19);
    std::string t = random() % 3 == 0 ? "-" : "";
    const int point = static_cast<int>(random() % static_cast<uint64_t>(digits + 2)) - 1;  // -1: none
    for (int d = 0; d < digits; ++d) {
      if (d == point) t += '.';
      t += static_cast<char>('0' + (d == 0 && random() % 4 == 0 ? 0 : random() % 10));
    }
    if (point < 0 && random() % 4 == 0) t.insert(t[0] == '-' ? 1 : 0, "0.000");
    texts.push_back(t);
  }
  std::string body = "<sheetData><row r=\"1\">";
  for (size_t i = 0; i < texts.size(); ++i)
    body += "<c r=\"" + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(1 + i / 26) + "\"><v>" +
            texts[i] + "</v></c>";
  body += "</row></sheetData>";
  TWorkbook book;
  Load(book, OneSheet(body));
  for (size_t i = 0; i < texts.size(); ++i) {
    double expected = 0;
    const std::string& t = texts[i];
    const std::from_chars_result read = std::from_chars(t.data(), t.data() + t.size(), expected);
    ASSERT_TRUE(read.ec == std::errc() && read.ptr == t.data() + t.size()) << t;
    const TCellView cell = book.GetSheet(0)->Cells().Find(static_cast<int32_t>(1 + i % 26), static_cast<int32_t>(1 + i / 26));
    ASSERT_EQ(cell.Kind(), cvkNumber) << t;
    EXPECT_EQ(cell.Number(), expected) << t;
    EXPECT_EQ(std::signbit(cell.Number()), std::signbit(expected)) << t;
  }
}

// Shared-string cells take their text from one entry of the sheet's texts per
// string; cells written twice and strings no cell keeps leave nothing behind.
TEST(XlsxReader, SharedStringCellsShareOneHeldText) {
  const std::string body =
      "<sheetData><row r=\"1\">"
      "<c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
      "<c r=\"C1\" t=\"s\" s=\"1\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>1</v></c><c r=\"D1\"><v>5</v></c>"
      "<c r=\"E1\" t=\"s\"><v>7</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c></row></sheetData>";
  TWorkbook book;
  Load(book, OneSheet(body, {{"xl/sharedStrings.xml", SharedStringsXml({"kept", "gone", "also"}), {}},
                             {"xl/styles.xml", "<styleSheet><cellXfs><xf/><xf numFmtId=\"14\"/></cellXfs></styleSheet>", {}}}));
  TWorksheet& sheet = *book.GetSheet(0);
  EXPECT_EQ(At(book, "A1").Value.Text, u"kept");
  EXPECT_EQ(At(book, "B1").Value.Text, u"kept");
  EXPECT_EQ(At(book, "C1").Value.Text, u"also");
  EXPECT_EQ(At(book, "C1").StyleIndex, 1);
  EXPECT_EQ(At(book, "D1").Value.Number, 5);
  EXPECT_EQ(At(book, "A2").Value.Text, u"also");
  EXPECT_EQ(sheet.Cells().Count(), 5u);  // E1 points outside the table: nothing stored
  EXPECT_EQ(sheet.Cells().TextCount(), 2u);
  sheet.SetCell(TCellAddress::FromA1(u"B1"), TCell::CreateEmpty());
  sheet.SetCell(TCellAddress::FromA1(u"C1"), TCell::CreateEmpty());
  EXPECT_EQ(sheet.Cells().TextCount(), 2u);
  sheet.SetCell(TCellAddress::FromA1(u"A1"), TCell::CreateEmpty());
  sheet.SetCell(TCellAddress::FromA1(u"A2"), TCell::CreateEmpty());
  EXPECT_EQ(sheet.Cells().TextCount(), 0u);
}

// A worksheet part several times longer than the reader's text window: the
// cells that straddle a window's end read as the others.
TEST(XlsxReader, CellsAcrossTheReadWindowsOfALargePart) {
  constexpr int32_t kRows = 80000;
  std::string body = "<sheetData>";
  for (int32_t r = 1; r <= kRows; ++r) {
    const std::string n = std::to_string(r);
    body += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + ".25</v></c><c r=\"B" + n + "\" t=\"s\"><v>" +
            std::to_string(r % 2) + "</v></c></row>";
  }
  body += "</sheetData>";
  ASSERT_GT(body.size(), size_t{3} << 20);
  TWorkbook book;
  Load(book, OneSheet(body, {{"xl/sharedStrings.xml", SharedStringsXml({"even", "odd"}), {}}}));
  const TWorksheet& sheet = *book.GetSheet(0);
  ASSERT_EQ(sheet.Cells().Count(), static_cast<size_t>(kRows) * 2);
  for (int32_t r = 1; r <= kRows; ++r) {
    const TCellView a = sheet.Cells().Find(1, r);
    ASSERT_EQ(a.Kind(), cvkNumber) << r;
    ASSERT_EQ(a.Number(), r + 0.25) << r;
    ASSERT_EQ(sheet.Cells().Find(2, r).Text(), r % 2 == 0 ? u"even" : u"odd") << r;
  }
}

TEST(XlsxReader, FormulasAndCachedResults) {
  const std::string body =
      "<sheetData><row r=\"1\">"
      "<c r=\"A1\"><f>1+1</f><v>2</v></c>"
      "<c r=\"B1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
      "<c r=\"C1\" t=\"b\"><f>TRUE()</f><v>1</v></c>"
      "<c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
      "<c r=\"E1\"><f>A1:A3</f><v>1</v></c>"
      "<c r=\"F1\"><f>FILTER(A1:A9,B1:B9&gt;0)</f></c>"
      "<c r=\"G1\" cm=\"1\"><f cm=\"1\">FILTER(A1:A9,B1:B9&gt;0)</f></c>"
      "<c r=\"H1\"><f t=\"array\" ref=\"H1\">SUM(A1:A3*2)</f><v>4</v></c>"
      "<c r=\"I1\"><f>SUM('[1]Sheet 1'!A1:A3)+Table1[2020]+SUM([3]X!A1)</f></c><c r=\"K1\"><f>[2]Data!B2</f></c>"
      "<c r=\"J1\"><f>_xludf.DUMMYFUNCTION(\"QUERY(A1:B3,\"\"select A\"\")\")</f><v>0</v></c>"
      "</row><row r=\"2\">"
      "<c r=\"C2\"><f t=\"shared\" si=\"0\" ref=\"C2:C4\">A2+$B$1+B2</f><v>1</v></c>"
      "<c r=\"C3\"><f t=\"shared\" si=\"0\"/><v>2</v></c>"
      "<c r=\"D4\"><f t=\"shared\" si=\"0\"/></c>"
      "<c r=\"E4\"><f t=\"shared\" si=\"2000000000\"/></c>"
      "</row></sheetData>";
  TWorkbook book;
  Load(book, OneSheet(body));
  EXPECT_EQ(Formula(book, "A1"), "=1+1");
  EXPECT_EQ(At(book, "A1").CachedValue.Number, 2);
  EXPECT_EQ(At(book, "B1").CachedValue.Text, u"ab");
  EXPECT_TRUE(At(book, "C1").CachedValue.BooleanValue);
  EXPECT_EQ(At(book, "D1").CachedValue.ErrorCode, ceDiv0);
  EXPECT_TRUE(At(book, "D1").HasCachedValue);
  EXPECT_EQ(Formula(book, "E1"), "=@A1:A3");
  EXPECT_EQ(Formula(book, "F1"), "=@FILTER(A1:A9,B1:B9>0)");
  EXPECT_FALSE(At(book, "F1").HasCachedValue);
  EXPECT_EQ(Formula(book, "G1"), "=FILTER(A1:A9,B1:B9>0)");
  EXPECT_EQ(Formula(book, "H1"), "=SUM(A1:A3*2)");
  // A table column outside a function is intersected like a range.
  EXPECT_EQ(Formula(book, "I1"), "=SUM('Sheet 1'!A1:A3)+@Table1[2020]+SUM([3]X!A1)");
  EXPECT_EQ(Formula(book, "K1"), "=Data!B2");
  EXPECT_EQ(Formula(book, "J1"), "=QUERY(A1:B3,\"select A\")");
  EXPECT_EQ(Formula(book, "C2"), "=A2+$B$1+B2");
  EXPECT_EQ(Formula(book, "C3"), "=A3+$B$1+B3");
  EXPECT_EQ(Formula(book, "D4"), "=B4+$B$1+C4");  // outside the master's ref, as the master is moved
  EXPECT_EQ(At(book, "E4").Value.Kind, cvkFormula);
  EXPECT_EQ(Formula(book, "E4"), "");
}

// REDUCE and SCAN come with the initial value first (empty when absent): the
// model takes it last, and computes the result the file caches.
TEST(XlsxReader, FoldFunctionsTakeTheModelsArgumentOrder) {
  const std::string lambda = "_xlfn.LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a+_xlpm.b)";
  const std::string body =
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
      "<c r=\"B1\" cm=\"1\"><f>_xlfn.REDUCE(10,A1:A3," + lambda + ")</f><v>16</v></c>"
      "<c r=\"C1\" cm=\"1\"><f t=\"array\" ref=\"C1:C3\">_xlfn.SCAN(,A1:A3," + lambda + ")</f><v>1</v></c>"
      "<c r=\"D1\" cm=\"1\"><f>_xlfn.REDUCE(0,A1:A2,_xlfn.LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a+"
      "_xlfn.REDUCE(1,A2:A3,_xlfn.LAMBDA(_xlpm.x,_xlpm.y,_xlpm.x*_xlpm.y*_xlpm.b))))</f><v>30</v></c>"
      "<c r=\"E1\"><f>Total+1</f><v>7</v></c>"
      "</row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row><row r=\"3\"><c r=\"A3\"><v>3</v></c></row></sheetData>";
  const std::string names =
      "<definedNames><definedName name=\"Total\">_xlfn.REDUCE(0,Data!$A$1:$A$3,_xleta.SUM)</definedName></definedNames>";
  TWorkbook book;
  Load(book, OneSheet(body, {}, names));
  EXPECT_EQ(Formula(book, "B1"), "=_xlfn.REDUCE(A1:A3," + lambda + ",10)");
  EXPECT_EQ(Formula(book, "C1"), "=_xlfn.SCAN(A1:A3," + lambda + ")");
  EXPECT_EQ(Formula(book, "D1"),
            "=_xlfn.REDUCE(A1:A2,_xlfn.LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a+_xlfn.REDUCE(A2:A3,_xlfn.LAMBDA(_xlpm.x,"
            "_xlpm.y,_xlpm.x*_xlpm.y*_xlpm.b),1)),0)");
  std::u16string total;
  ASSERT_TRUE(book.FindNamedFormula(u"TOTAL", total));
  EXPECT_EQ(total, u"=_xlfn.REDUCE(Data!$A$1:$A$3,_xleta.SUM,0)");
  TFormulaEvaluator(&book).RecalculateAll();
  const TWorksheet& sheet = *book.GetSheet(0);
  for (const char* cell : {"B1", "C1", "D1", "E1"}) {
    const TCellAddress at = TCellAddress::FromA1(U16(cell));
    EXPECT_EQ(sheet.GetEffectiveValue(at).Number, At(book, cell).CachedValue.Number) << cell;
  }
  EXPECT_EQ(sheet.GetEffectiveValue(TCellAddress::FromA1(u"C3")).Number, 6);
}

TEST(XlsxFormulaText, LegacyImplicitIntersectionRoundTrips) {
  const struct {
    const char16_t* File;
    const char16_t* Model;
  } cases[] = {
      {u"A2:A16", u"@A2:A16"},
      {u"A1:A3*2+Sheet2!B1:B3", u"@A1:A3*2+@Sheet2!B1:B3"},
      {u"SUM(A1:A3)+(B1:B3)", u"SUM(A1:A3)+(@B1:B3)"},
      {u"SORT(A1:A3)", u"@SORT(A1:A3)"},
      {u"A1+1", u"A1+1"},
      {u"{1,2}+A1", u"{1,2}+A1"},
      {u"@A1:A3", u"@A1:A3"},
      // inside function arguments: ranges given to single-value parameters
      // and operands are intersected; references and array arguments stay
      {u"ABS(A1:A3)+SUM(B1:B3)", u"ABS(@A1:A3)+SUM(B1:B3)"},
      {u"SUM(A1:A3*2,C1:C3)", u"SUM(@A1:A3*2,C1:C3)"},
      {u"SUM(IF(A1:A3>0,B1:B3,C1:C3))", u"SUM(IF(@A1:A3>0,B1:B3,C1:C3))"},
      {u"VLOOKUP(A1:A3,D1:E9,2,FALSE)", u"VLOOKUP(@A1:A3,D1:E9,2,FALSE)"},
      {u"SUMPRODUCT((A1:A3>0)*ABS(B1:B3))", u"SUMPRODUCT((A1:A3>0)*ABS(B1:B3))"},
      {u"INDEX(A1:B3,MATCH(D1:D3,A1:A3,0),2)", u"INDEX(A1:B3,MATCH(@D1:D3,A1:A3,0),2)"},
      {u"SUM(CHOOSE(2,A1:A3,B1:B3))", u"SUM(CHOOSE(2,A1:A3,B1:B3))"},
      {u"SUM((A1:A3,B1:B3))+NOSUCHFN(A1:A3*2)", u"SUM((A1:A3,B1:B3))+NOSUCHFN(A1:A3*2)"},
      // structured references are ranges, but for a table's current row;
      // references over several sheets are left alone
      {u"Sales[Qty]+SUM(Sales[Qty]*2,Sales[#All])", u"@Sales[Qty]+SUM(@Sales[Qty]*2,Sales[#All])"},
      {u"Sales[[#This Row],[Qty]]*2", u"Sales[[#This Row],[Qty]]*2"},
      {u"S2:S3!A1:A2+SUM(S2:S3!A1:A2*2)", u"S2:S3!A1:A2+SUM(S2:S3!A1:A2*2)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XlsxLegacyFormulaToModel(c.File), c.Model) << U8(c.File);
    bool legacy = false;
    EXPECT_EQ(XlsxModelFormulaToLegacy(c.Model, legacy), std::u16string(c.File) == u"@A1:A3" ? u"A1:A3" : c.File);
    EXPECT_EQ(legacy, std::u16string_view(c.Model).find(u'@') != std::u16string_view::npos) << U8(c.Model);
  }
  bool legacy = true;
  (void)XlsxModelFormulaToLegacy(u"SUM(@A1:A3)", legacy);
  EXPECT_FALSE(legacy);  // an "@" the reader would not have put there
}

TEST(XlsxReader, SheetsNamesAndActiveSheet) {
  const std::string tail =
      "<bookViews><workbookView activeTab=\"5\"/></bookViews>"
      "<definedNames>"
      "<definedName name=\"Rate\">0.5</definedName>"
      "<definedName name=\"Rate\" localSheetId=\"1\">Data!$A$1</definedName>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Data!$A$1:$D$20</definedName>"
      "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">'Data (2)'!$1:$2</definedName>"
      "<definedName name=\"Orphan\" localSheetId=\"9\">1</definedName>"
      "</definedNames>";
  TWorkbook book;
  Load(book, Package({{"Data", "<sheetData/>"},
                      {"data", "<sheetViews><sheetView tabSelected=\"1\"/></sheetViews>"},
                      {"a[b]:c*d?e/f\\g'", "", "state=\"hidden\""},
                      {"A very long sheet name that goes on and on", "", "state=\"veryHidden\""}},
                     {}, tail));
  ASSERT_EQ(book.SheetCount(), 4);
  EXPECT_EQ(book.GetSheet(0)->Name, u"Data");
  EXPECT_EQ(book.GetSheet(1)->Name, u"data (2)");
  EXPECT_EQ(book.GetSheet(2)->Name, u"a_b__c_d_e_f_g");
  EXPECT_EQ(book.GetSheet(3)->Name, u"A very long sheet name that goe");
  EXPECT_EQ(book.GetSheet(2)->Visibility, svHidden);
  EXPECT_EQ(book.GetSheet(3)->Visibility, svVeryHidden);
  EXPECT_EQ(book.ActiveSheetIndex(), 1);  // activeTab out of range: the tab-selected sheet
  std::u16string formula;
  ASSERT_TRUE(book.FindNamedFormula(u"RATE", formula));
  EXPECT_EQ(formula, u"=0.5");
  ASSERT_TRUE(book.GetSheet(1)->FindLocalName(u"rate", formula));
  EXPECT_EQ(formula, u"=Data!$A$1");
  EXPECT_TRUE(book.GetSheet(0)->LocalNames().empty());
  EXPECT_TRUE(book.GetSheet(0)->PageSetup().HasPrintArea());
  EXPECT_EQ(book.GetSheet(0)->PageSetup().PrintArea(), TCellRange::FromA1(u"A1:D20"));
  EXPECT_FALSE(book.GetSheet(1)->PageSetup().HasPrintArea());
  EXPECT_TRUE(book.GetSheet(1)->PageSetup().HasTitleRows());
  EXPECT_EQ(book.NamedFormulas().size(), 1u);
}

TEST(XlsxReader, PackagesWithoutSheetsOrWorkbookGetSheet1) {
  for (const std::vector<uint8_t>& bytes :
       {Package({}), ToBytes(BuildZip({{"xl/styles.xml", "<styleSheet/>", {}}}))}) {
    TWorkbook book;
    book.GetSheet(0)->Name = u"Old";
    Load(book, bytes);
    ASSERT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(book.GetSheet(0)->Name, u"Sheet1");
    EXPECT_FALSE(book.Modified());
  }
}

TEST(XlsxReader, SheetLayoutViewsMergesAndLinks) {
  const std::string body =
      "<sheetPr><outlinePr summaryBelow=\"0\"/></sheetPr>"
      "<sheetViews><sheetView showGridLines=\"off\" zoomScale=\"150\" rightToLeft=\"true\">"
      "<pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" state=\"frozen\"/>"
      "<selection activeCell=\"C4\" sqref=\"C4:D5\"/></sheetView></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"18\"/>"
      "<cols><col min=\"2\" max=\"4\"/><col min=\"5\" max=\"5\" width=\"20\" hidden=\"True\" outlineLevel=\"1\"/>"
      "<col min=\"6\" max=\"2147483647\" width=\"3\"/></cols>"
      "<sheetData><row r=\"3\" ht=\"20\" hidden=\"1\"><c r=\"A3\"><v>1</v></c></row>"
      "<row r=\"4\" hidden=\"on\"/></sheetData>"
      "<mergeCells><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"D4\"/></mergeCells>"
      "<autoFilter ref=\"A1:D10\"/>"
      "<hyperlinks><hyperlink ref=\"A1:B2\" r:id=\"rId1\"/><hyperlink ref=\"C1\" location=\"Sheet2!A1\" r:id=\"rId1\"/>"
      "<hyperlink ref=\"A1:XFD1048576\" location=\"Big\"/></hyperlinks>";
  TWorkbook book;
  Load(book, OneSheet(body, {{"xl/worksheets/_rels/sheet1.xml.rels",
                              "<Relationships><Relationship Id=\"rId1\" Target=\"https://example.com/\" "
                              "TargetMode=\"External\"/></Relationships>",
                              {}}}));
  const TWorksheet& sheet = *book.GetSheet(0);
  const TRowColSizing& sizing = sheet.Sizing();
  EXPECT_FALSE(sizing.OutlineSummaryBelow());
  EXPECT_TRUE(sheet.ShowGridLines);
  EXPECT_EQ(sheet.Zoom, 150);
  EXPECT_TRUE(sheet.RightToLeft);
  EXPECT_EQ(sheet.FrozenCols(), 1);
  EXPECT_EQ(sheet.FrozenRows(), 2);
  EXPECT_EQ(sheet.SavedView().ActiveCol(), 3);
  EXPECT_EQ(sheet.SavedView().TopLeftRow(), 3);
  EXPECT_EQ(sizing.DefaultRowHeight(), 18);
  EXPECT_DOUBLE_EQ(sizing.GetColWidthChars(3), 8.43);
  EXPECT_DOUBLE_EQ(sizing.GetColWidthChars(5), 20);
  EXPECT_TRUE(sizing.IsColHidden(5));
  EXPECT_EQ(sizing.GetColOutlineLevel(5), 1);
  EXPECT_DOUBLE_EQ(sizing.GetColWidthChars(kMaxCols), 3);
  EXPECT_DOUBLE_EQ(sizing.GetRowHeightPt(3), 20);
  EXPECT_TRUE(sizing.IsRowHidden(3));
  EXPECT_FALSE(sizing.IsRowHidden(4));
  ASSERT_EQ(sheet.Merges().Items().size(), 2u);
  EXPECT_EQ(sheet.Merges().Items()[1].EndCol, 4);
  EXPECT_TRUE(sheet.AutoFilter().IsEnabled());
  std::u16string target;
  ASSERT_TRUE(sheet.FindHyperlink(2, 2, target));
  EXPECT_EQ(target, u"https://example.com/");
  // A link with both an address and a location keeps both.
  ASSERT_TRUE(sheet.FindHyperlink(3, 1, target));
  EXPECT_EQ(target, u"https://example.com/#Sheet2!A1");
  // The whole-grid link is clamped to the cells in use.
  EXPECT_LT(sheet.Hyperlinks().size(), 100u);
}

TEST(XlsxReader, PageSetupValidationsAndTables) {
  const std::string body =
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><t>Qty</t></is></c></row></sheetData>"
      "<dataValidations count=\"3\">"
      "<dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" sqref=\"A1:A10 C1\">"
      "<formula1>\"a,b\"</formula1></dataValidation>"
      "<dataValidation type=\"time\" sqref=\"D1\"/>"
      "<dataValidation type=\"whole\" operator=\"greaterThan\" errorStyle=\"warning\" sqref=\"E1\" error=\"big\">"
      "<formula1>5</formula1></dataValidation>"
      "</dataValidations>"
      "<pageMargins left=\"1\" right=\"1\" top=\"2\" bottom=\"2\" header=\"0.5\" footer=\"0.5\"/>"
      "<pageSetup paperSize=\"66\" paperWidth=\"210mm\" paperHeight=\"11906\" orientation=\"landscape\" "
      "fitToHeight=\"0\" blackAndWhite=\"true\"/>"
      "<headerFooter><oddHeader>&amp;LL&amp;CM&amp;RR</oddHeader><oddFooter>&amp;CPage &amp;P</oddFooter></headerFooter>"
      "<rowBreaks><brk id=\"10\"/><brk id=\"10\"/><brk id=\"0\"/><brk id=\"2000000000\"/></rowBreaks>"
      "<tableParts count=\"1\"><tablePart r:id=\"rId5\"/></tableParts>";
  const std::string table =
      "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" name=\"T1\" "
      "displayName=\"Sales\" ref=\"A1:C10\" totalsRowCount=\"1\"><autoFilter/><tableColumns count=\"3\">"
      "<tableColumn id=\"1\" name=\"x\"/><tableColumn id=\"2\" name=\"y\"/><tableColumn id=\"3\"/></tableColumns>"
      "<tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\" showColumnStripes=\"0\"/></table>";
  TWorkbook book;
  Load(book, OneSheet(body, {{"xl/worksheets/_rels/sheet1.xml.rels",
                              "<Relationships><Relationship Id=\"rId5\" Type=\"http://x/relationships/table\" "
                              "Target=\"../tables/table1.xml\"/><Relationship Id=\"rId6\" "
                              "Type=\"http://x/relationships/table\" Target=\"../../../evil.xml\"/></Relationships>",
                              {}},
                             {"xl/tables/table1.xml", table, {}}}));
  const TWorksheet& sheet = *book.GetSheet(0);
  const TPageSetup& setup = sheet.PageSetup();
  EXPECT_EQ(setup.MarginTop, 2);
  EXPECT_EQ(setup.PaperSize(), psCustom);
  EXPECT_NEAR(setup.GetPaperWidthInches(), 210 / 25.4, 1e-9);
  EXPECT_NEAR(setup.GetPaperHeightInches(), 11906 / 1440.0, 1e-9);
  EXPECT_EQ(setup.Orientation, poLandscape);
  // The counts without the sheet's fit-to-page flag do not fit the sheet.
  EXPECT_FALSE(setup.FitToPage);
  EXPECT_EQ(setup.FitToWidth, 1);
  EXPECT_EQ(setup.FitToHeight, 0);
  EXPECT_TRUE(setup.BlackAndWhite);
  EXPECT_EQ(setup.Header.Left, u"L");
  EXPECT_EQ(setup.Header.Center, u"M");
  EXPECT_EQ(setup.Header.Right, u"R");
  EXPECT_EQ(setup.Footer.Center, u"Page &P");
  EXPECT_EQ(setup.RowBreaks(), std::vector<int32_t>{11});

  const TDataValidationList& validations = sheet.Validations();
  ASSERT_EQ(validations.Count(), 2);
  const TDataValidationRule& list = validations.Rules()[0];
  EXPECT_EQ(list.Name, u"xlsx0");
  EXPECT_EQ(list.Ranges.size(), 2u);
  EXPECT_EQ(list.Formula1, u"\"a,b\"");
  EXPECT_FALSE(list.ShowInputMessage);  // no prompt
  EXPECT_TRUE(list.ShowErrorMessage);
  const TDataValidationRule& whole = validations.Rules()[1];
  EXPECT_EQ(whole.Name, u"xlsx2");
  EXPECT_EQ(whole.Operator_, dvoGreaterThan);
  EXPECT_EQ(whole.ErrorStyle, dvesWarning);
  EXPECT_TRUE(whole.AllowBlank);

  ASSERT_EQ(sheet.Tables().Count(), 1);
  const TSheetTable& t = *sheet.Tables().Items()[0];
  EXPECT_EQ(t.DisplayName, u"Sales");
  EXPECT_TRUE(t.HasTotalsRow);
  EXPECT_EQ(t.StyleName, u"TableStyleMedium2");
  EXPECT_EQ(t.ColumnNames()[0], u"Name");  // refreshed from the header cells
  EXPECT_EQ(t.ColumnNames()[2], u"Column3");
  EXPECT_EQ(sheet.AutoFilter().Range(), TCellRange::FromA1(u"A1:C9"));
}

TEST(XlsxReader, AutoFilterCriteriaAndMacroProject) {
  const std::string body =
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
      "<autoFilter ref=\"B2:H9\">"
      "<filterColumn colId=\"0\"><filters blank=\"1\"><filter val=\"x\"/><filter val=\"y\"/></filters></filterColumn>"
      "<filterColumn colId=\"1\"><customFilters><customFilter val=\"*a~*b*\"/></customFilters></filterColumn>"
      "<filterColumn colId=\"2\"><customFilters><customFilter operator=\"equal\" val=\"exact\"/></customFilters>"
      "</filterColumn>"
      "<filterColumn colId=\"3\"><customFilters><customFilter operator=\"greaterThan\" val=\"5\"/></customFilters>"
      "</filterColumn>"
      "<filterColumn colId=\"4\"><top10 val=\"3\"/></filterColumn>"
      "<filterColumn colId=\"5\"><filters><dateGroupItem year=\"2024\" dateTimeGrouping=\"year\"/></filters>"
      "</filterColumn>"
      "<filterColumn colId=\"6\"><filters/></filterColumn>"
      "<filterColumn colId=\"99\"><filters><filter val=\"z\"/></filters></filterColumn>"
      "</autoFilter>";
  const std::vector<uint8_t> macros = {0xD0, 0xCF, 0x11, 0xE0, 0, 1, 2};
  TWorkbook book;
  Load(book, OneSheet(body, {{"xl/vbaProject.bin", std::string(macros.begin(), macros.end()), {}}}));
  EXPECT_EQ(book.MacroProject, macros);
  bool active = false;
  TCellRange range;
  std::vector<TAutoFilterColumn> columns;
  book.GetSheet(0)->AutoFilter().CopyState(active, range, columns);
  EXPECT_EQ(range, TCellRange::FromA1(u"B2:H9"));
  // Comparisons and top-10 are kept as the file gives them; date groups are
  // criteria the filter cannot hold.
  ASSERT_EQ(columns.size(), 6u);
  EXPECT_EQ(columns[0].Col, 2);
  EXPECT_EQ(columns[0].Values, (std::vector<std::u16string>{u"x", u"y", u""}));
  EXPECT_EQ(columns[1].Contains, u"a*b");
  EXPECT_EQ(columns[2].Values, std::vector<std::u16string>{u"exact"});
  ASSERT_EQ(columns[3].Comparisons.size(), 1u);
  EXPECT_EQ(columns[3].Comparisons[0].Operator, u"greaterThan");
  EXPECT_TRUE(columns[4].HasTop10);
  EXPECT_DOUBLE_EQ(columns[4].Top10Value, 3);
  EXPECT_EQ(columns[5].Col, 8);
  EXPECT_TRUE(columns[5].Values.empty());
  EXPECT_TRUE(columns[5].Active);
}

TEST(XlsxReader, StylesPart) {
  const std::string styles =
      "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.000\"/><numFmt numFmtId=\"0\" formatCode=\"@\"/>"
      "</numFmts><fonts><font><b/><sz val=\"10.5\"/><u val=\"double\"/><color theme=\"4\" tint=\"-0.25\"/>"
      "<name val=\"Arial\"/><vertAlign val=\"sub\"/></font></fonts>"
      "<fills><fill><patternFill patternType=\"solid\"/></fill><fill><patternFill patternType=\"solid\">"
      "<fgColor rgb=\"80FF0000\"/></patternFill></fill><fill><gradientFill degree=\"45\"><stop position=\"0\">"
      "<color theme=\"1\"/></stop><stop position=\"1\"><color theme=\"2\"/></stop></gradientFill></fill></fills>"
      "<borders><border><diagonal style=\"thin\"/></border></borders>"
      "<cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"1\"/><xf numFmtId=\"164\" fillId=\"2\" borderId=\"9\">"
      "<alignment horizontal=\"center\" vertical=\"top\" wrapText=\"true\" shrinkToFit=\"1\" indent=\"2\" "
      "textRotation=\"90\" readingOrder=\"2\"/></xf><xf numFmtId=\"0\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
  TWorkbook book;
  Load(book, OneSheet("", {{"xl/styles.xml", styles, {}}}));
  const TCorvaniteStyleSheet& ss = book.StyleSheet();
  ASSERT_EQ(ss.CellXfs().size(), 3u);
  const TCellFormat& a = ss.CellXfs()[0];
  EXPECT_EQ(a.NumberFormat, u"General");
  EXPECT_EQ(a.Font.Name, u"Arial");
  EXPECT_TRUE(a.Font.Bold);
  EXPECT_EQ(a.Font.Size, 10.5f);
  EXPECT_EQ(a.Font.Underline, usDouble);
  EXPECT_EQ(a.Font.Color, TColorRef::FromTheme(4, -0.25));
  EXPECT_EQ(a.Font.Script, spSubscript);
  EXPECT_EQ(a.Fill.PatternType, 1);
  EXPECT_EQ(a.Fill.ForegroundColor.ARGB, 0xFFFF0000u);
  EXPECT_EQ(ss.Fills()[0].PatternType, 0);  // solid without a colour reads as no fill
  const TCellFormat& b = ss.CellXfs()[1];
  EXPECT_EQ(b.NumberFormat, u"0.000");
  EXPECT_EQ(b.Fill.PatternType, -1);
  EXPECT_EQ(b.Fill.GradientAngle, 45);
  EXPECT_EQ(b.Fill.ForegroundColor.ThemeIndex, 2);  // the theme stop replaces the first
  EXPECT_EQ(b.Border, TCellBorderInfo::None());     // no border 9
  EXPECT_EQ(b.Alignment.Horizontal, haCenter);
  EXPECT_EQ(b.Alignment.Vertical, vaTop);
  EXPECT_TRUE(b.Alignment.WrapText);
  EXPECT_TRUE(b.Alignment.ShrinkToFit);
  EXPECT_EQ(b.Alignment.Indent, 2);
  EXPECT_EQ(b.Alignment.TextRotation, 90);
  EXPECT_EQ(b.Alignment.ReadingOrder, roRTL);
  EXPECT_EQ(ss.CellXfs()[2].NumberFormat, u"@");
  EXPECT_TRUE(ss.Borders()[0].DiagonalUp && ss.Borders()[0].DiagonalDown);
}

TEST(XlsxReader, ThemePart) {
  const std::string theme =
      "<a:theme xmlns:a=\"x\"><a:themeElements><a:clrScheme name=\"t\">"
      "<a:dk1><a:sysClr val=\"windowText\"/><a:sysClr val=\"x\" lastClr=\"111111\"/></a:dk1>"
      "<a:lt1><a:srgbClr val=\"FF4472C4\"/></a:lt1><a:dk2><a:srgbClr val=\"222222\"/></a:dk2>"
      "<a:lt2><a:srgbClr val=\"333333\"/></a:lt2></a:clrScheme>"
      "<a:fontScheme><a:majorFont><a:latin typeface=\"Cambria\"/></a:majorFont></a:fontScheme>"
      "</a:themeElements></a:theme>";
  TWorkbook book;
  Load(book, OneSheet("", {{"xl/theme/theme1.xml", theme, {}}}));
  EXPECT_EQ(book.Theme().Colors(), (std::vector<uint32_t>{0xFF111111, 0xFF4472C4, 0xFF222222, 0xFF333333}));
  EXPECT_EQ(book.Theme().MajorFont(), u"Cambria");
  EXPECT_EQ(book.Theme().MinorFont(), u"Calibri");
}

TEST(XlsxReader, ALoadKeepsNotificationsInAndAFailedLoadChangesNothing) {
  TWorkbook book;
  int notifications = 0;
  book.OnModified = [&](TObject*) { ++notifications; };
  TCell cell;
  cell.Value = TCellValue::FromNumber(5);
  book.GetSheet(0)->SetCell(TCellAddress{1, 1}, cell);
  ASSERT_TRUE(book.Modified());
  notifications = 0;
  // Broken XML in the second sheet, after the first loaded fine.
  EXPECT_THROW(Load(book, Package({{"Good", "<sheetData><row><c><v>1</v></c></row></sheetData>"},
                                   {"Bad", "<sheetData><row><c><v>1</v></c></sheetData>"}})),
               Exception);
  EXPECT_EQ(book.SheetCount(), 1);
  EXPECT_EQ(book.GetSheet(0)->Name, u"Sheet1");
  EXPECT_EQ(At(book, "A1").Value.Number, 5);
  EXPECT_TRUE(book.Modified());
  Load(book, Package({{"Good", "<sheetData><row><c><v>1</v></c><c><v>2</v></c></row></sheetData>"}}));
  EXPECT_EQ(notifications, 0);
  EXPECT_FALSE(book.Modified());
  EXPECT_EQ(At(book, "B1").Value.Number, 2);
}

TEST(XlsxReader, HostilePackagesRaiseOrDegradeWithoutCrashing) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<x>";
  std::string deepClose;
  for (int i = 0; i < 200000; ++i) deepClose += "</x>";
  const std::string bigText(3 << 20, 'a');
  TZipLimits small;
  small.MaxEntrySize = 1 << 20;
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    bool Raises;
    TZipLimits Limits = {};
  };
  const std::vector<TCase> cases = {
      {"not a zip", ToBytes("this is not a package"), true},
      {"empty", {}, true},
      {"no parts", ToBytes(BuildZip({{"readme.txt", "x", {}}})), false},
      {"sheet part missing",
       ToBytes(BuildZip({PackageEntries({{"S", ""}})[1], PackageEntries({{"S", ""}})[2]})), false},
      {"part too large", OneSheet("<sheetData><row><c t=\"inlineStr\"><is><t>" + bigText + "</t></is></c></row></sheetData>"),
       true, small},
      {"deep nesting in cells", OneSheet("<sheetData><row><c><v>1</v>" + deep + deepClose + "</c></row></sheetData>"), false},
      {"deep nesting elsewhere", OneSheet("<extLst>" + deep + deepClose + "</extLst>"), false},
      {"deep nesting unclosed", OneSheet("<sheetData>" + deep + "</sheetData>"), true},
      {"bad numbers",
       OneSheet("<cols><col min=\"x\" max=\"-5\" width=\"wide\"/></cols><sheetData><row r=\"zz\" ht=\"tall\">"
                "<c r=\"A1\" s=\"-3\"><v>1e99999</v></c><c r=\"B1\" t=\"s\"><v>2000000000</v></c>"
                "<c r=\"ZZZZ1\"><v>1</v></c><c r=\"A0\"><v>1</v></c><c r=\"C1\" t=\"d\"><v>2024-13-45</v></c>"
                "</row><row r=\"99999999\"><c><v>1</v></c></row></sheetData>"
                "<sheetViews><sheetView><pane xSplit=\"1e300\" ySplit=\"-7\" state=\"frozen\"/></sheetView></sheetViews>"),
       false},
      {"dotted part names", ToBytes(BuildZip([] {
         auto entries = PackageEntries({{"S", ""}});
         entries[2].Data =
             "<Relationships><Relationship Id=\"rId1\" Target=\"../../../../etc/passwd\"/></Relationships>";
         entries.push_back({"../etc/passwd", "<worksheet/>", {}});
         return entries;
       }())),
       false},
      {"entity and DTD", OneSheet("<!DOCTYPE x [<!ENTITY a \"b\">]><sheetData/>"), true},
      {"bad rgb", OneSheet("", {{"xl/styles.xml", "<styleSheet><fonts><font><color rgb=\"FFZZZZZZ\"/></font></fonts></styleSheet>", {}}}),
       true},
  };
  for (const TCase& c : cases) {
    TWorkbook book;
    book.GetSheet(0)->Name = u"Before";
    if (c.Raises) {
      EXPECT_THROW(Load(book, c.Bytes, c.Limits), Exception) << c.Name;
      EXPECT_EQ(book.GetSheet(0)->Name, u"Before") << c.Name;
    } else {
      EXPECT_NO_THROW(Load(book, c.Bytes, c.Limits)) << c.Name;
      EXPECT_GE(book.SheetCount(), 1) << c.Name;
    }
  }
}
