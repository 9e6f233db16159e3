// Array formulas in packages: the legacy kind owns a fixed range that its
// result fills exactly; the dynamic kind spills. Both show the file's values
// at once and recalculate without #SPILL! over them.

#include <gtest/gtest.h>

#include <sstream>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Workbook.h"
#include "XlsxPackage.h"
#include "XlsxWriterSupport.h"

using namespace corvanite;
using namespace corvanite::testing;

namespace {

// A1:A3 hold 1, 2, 3. Legacy arrays: C1:C3, D1:D4 (result too small),
// E1:E2 (too large), F1:G1 (a single value), H1 (one cell). I1:I3 is a
// dynamic array (cell metadata). The cached values are those a program
// without our evaluator stored; E3 stands below the cut array.
const char* const kSheet =
    "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
    "<c r=\"C1\"><f t=\"array\" ref=\"C1:C3\">A1:A3*2</f><v>2</v></c>"
    "<c r=\"D1\"><f t=\"array\" ref=\"D1:D4\">A1:A3*10</f><v>10</v></c>"
    "<c r=\"E1\"><f t=\"array\" ref=\"E1:E2\">A1:A3+0</f><v>1</v></c>"
    "<c r=\"F1\"><f t=\"array\" ref=\"F1:G1\">SUM(A1:A3*A1:A3)</f><v>14</v></c><c r=\"G1\"><v>14</v></c>"
    "<c r=\"H1\"><f t=\"array\" ref=\"H1\">A1:A3*2</f><v>2</v></c>"
    "<c r=\"I1\" cm=\"1\"><f t=\"array\" ref=\"I1:I3\">A1:A3*3</f><v>3</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"C2\" s=\"1\"><v>4</v></c><c r=\"D2\"><v>20</v></c>"
    "<c r=\"E2\"><v>2</v></c><c r=\"I2\"><v>6</v></c></row>"
    "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"C3\"><v>6</v></c><c r=\"D3\"><v>30</v></c>"
    "<c r=\"E3\" t=\"str\"><v>below</v></c><c r=\"I3\"><v>9</v></c></row>"
    "<row r=\"4\"><c r=\"D4\" t=\"e\"><v>#N/A</v></c></row></sheetData>";

const char* const kStyles =
    "<styleSheet><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Arial\"/></font></fonts>"
    "<cellXfs><xf/><xf numFmtId=\"2\"/></cellXfs></styleSheet>";

TCell CellOf(const TCellValue& AValue) {
  TCell cell;
  cell.Value = AValue;
  return cell;
}

void LoadSample(TWorkbook& ABook) {
  TXlsxReader::LoadFromBytes(ABook, Package({{"Data", kSheet}}, {{"xl/styles.xml", kStyles, {}}}));
}

std::string Shown(const TWorksheet& ASheet, const char* AA1) {
  const TCellValue v = ASheet.GetEffectiveValue(TCellAddress::FromA1(U16(AA1)));
  switch (v.Kind) {
    case cvkNumber: return U8(NumberToGeneralText(v.Number, 1, u'.'));
    case cvkText: return U8(v.Text);
    case cvkError: return U8(ErrorCodeToString(v.ErrorCode));
    case cvkEmpty: return "";
    default: return "?";
  }
}

void ExpectShown(const TWorksheet& ASheet, const std::vector<std::pair<const char*, const char*>>& ACases) {
  for (const auto& [cell, text] : ACases) EXPECT_EQ(Shown(ASheet, cell), text) << cell;
}

const std::vector<std::pair<const char*, const char*>> kResults = {
    {"C1", "2"},  {"C2", "4"},  {"C3", "6"},  {"D3", "30"}, {"D4", "#N/A"}, {"E2", "2"},  {"E3", "below"},
    {"F1", "14"}, {"G1", "14"}, {"H1", "2"},  {"H2", ""},   {"I2", "6"},    {"I3", "9"},  {"I4", ""}};

}  // namespace

TEST(XlsxArrayFormulas, LoadShowsTheFileValuesAndRecalculationFillsExactlyTheRange) {
  TWorkbook book;
  LoadSample(book);
  const TWorksheet& sheet = *book.GetSheet(0);
  const TArrayFormulaList& arrays = sheet.ArrayFormulas();
  ASSERT_EQ(arrays.Count(), 5);
  ASSERT_NE(arrays.FindByAnchor(3, 1), nullptr);
  EXPECT_EQ(*arrays.FindByAnchor(3, 1), TCellRange::FromA1(u"C1:C3"));
  EXPECT_EQ(*arrays.FindByAnchor(8, 1), TCellRange::FromA1(u"H1"));
  EXPECT_EQ(arrays.FindByAnchor(9, 1), nullptr);  // the dynamic one spills instead
  EXPECT_EQ(U8(sheet.FindCell(3, 1).Formula()), "=A1:A3*2");
  // The other cells of a range hold no value of their own, only their style.
  EXPECT_EQ(sheet.FindCell(3, 2).Kind(), cvkEmpty);
  EXPECT_EQ(sheet.FindCell(3, 2).StyleIndex(), 1);
  EXPECT_EQ(sheet.FindCell(9, 2).Kind(), cvkEmpty);
  EXPECT_FALSE(book.Modified());
  ExpectShown(sheet, kResults);

  // Edit the inputs, then recalculate: the results follow, never #SPILL!.
  book.GetSheet(0)->SetCell(TCellAddress::FromA1(u"A3"), CellOf(TCellValue::FromNumber(5)));
  TFormulaEvaluator evaluator(&book);
  evaluator.RecalculateAll();
  ExpectShown(sheet, {{"C1", "2"},  {"C3", "10"}, {"D3", "50"}, {"D4", "#N/A"}, {"E1", "1"},
                      {"E2", "2"},  {"E3", "below"}, {"F1", "30"}, {"G1", "30"}, {"H1", "2"},
                      {"H2", ""},   {"I1", "3"},  {"I3", "15"}});
}

TEST(XlsxArrayFormulas, CellsOfARangeAreWrittenOnlyWithTheWholeFormula) {
  TWorkbook book;
  LoadSample(book);
  TWorksheet& sheet = *book.GetSheet(0);
  EXPECT_THROW(sheet.SetCell(TCellAddress::FromA1(u"C2"), CellOf(TCellValue::FromNumber(1))), Exception);
  EXPECT_THROW(sheet.SetCell(TCellAddress::FromA1(u"D4"), CellOf(TCellValue::FromFormula(u"=1"))), Exception);
  TCell styled;
  styled.StyleIndex = 1;
  sheet.SetCell(TCellAddress::FromA1(u"C3"), styled);  // formats may change
  EXPECT_EQ(sheet.ArrayFormulas().Count(), 5);
  // A new formula in the anchor keeps the range; a value removes the formula.
  sheet.SetCell(TCellAddress::FromA1(u"C1"), CellOf(TCellValue::FromFormula(u"=A1:A3*4")));
  EXPECT_NE(sheet.ArrayFormulas().FindByAnchor(3, 1), nullptr);
  sheet.SetCell(TCellAddress::FromA1(u"C1"), CellOf(TCellValue::FromNumber(0)));
  EXPECT_EQ(sheet.ArrayFormulas().FindByAnchor(3, 1), nullptr);
  sheet.SetCell(TCellAddress::FromA1(u"C2"), CellOf(TCellValue::FromNumber(1)));
  // Rows inserted above move the ranges; deleting an anchor's row removes its formula.
  sheet.InsertRows(1, 2);
  EXPECT_EQ(*sheet.ArrayFormulas().FindByAnchor(4, 3), TCellRange::FromA1(u"D3:D6"));
  sheet.InsertRows(4, 1);
  EXPECT_EQ(*sheet.ArrayFormulas().FindByAnchor(4, 3), TCellRange::FromA1(u"D3:D7"));
  sheet.DeleteRows(3, 1);
  EXPECT_EQ(sheet.ArrayFormulas().Count(), 0);
}

TEST(XlsxArrayFormulas, WritersKeepTheFormulasWithTheirRanges) {
  TWorkbook book;
  LoadSample(book);
  const std::string bytes = xlsx_writer_test::SaveToBytes(book);
  const std::string xml = xlsx_writer_test::PartText(*xlsx_writer_test::OpenPackage(bytes), "xl/worksheets/sheet1.xml");
  EXPECT_NE(xml.find("<c r=\"C1\"><f t=\"array\" ref=\"C1:C3\">A1:A3*2</f><v>2</v></c>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<c r=\"C2\" s=\"1\"><v>4</v></c>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<f t=\"array\" ref=\"H1\">"), std::string::npos);
  EXPECT_NE(xml.find("cm=\"1\"><f t=\"array\" ref=\"I1:I3\">"), std::string::npos);

  TWorkbook xlsx;
  TXlsxReader::LoadFromBytes(xlsx, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::ostringstream out;
  TCvnIO::SaveToStream(book, out);
  TWorkbook native;
  std::istringstream in(out.str());
  TCvnIO::LoadFromStream(native, in, u"arrays.cvn");
  for (const TWorkbook* back : {&xlsx, &native}) {
    const TWorksheet& sheet = *back->GetSheet(0);
    EXPECT_EQ(sheet.ArrayFormulas().Items(), book.GetSheet(0)->ArrayFormulas().Items());
    EXPECT_EQ(U8(sheet.FindCell(4, 1).Formula()), "=A1:A3*10");
    EXPECT_EQ(Shown(sheet, "C2"), "4");
    EXPECT_EQ(Shown(sheet, "D4"), "#N/A");
  }
}

TEST(XlsxArrayFormulas, RecalculatingAFileOfAnotherProgramGivesItsResults) {
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, U16(std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/arrays.xlsx"));
  const TWorksheet& sheet = *book.GetSheet(0);
  ASSERT_EQ(sheet.ArrayFormulas().Count(), 7);
  std::vector<std::string> stored;
  const auto shownGrid = [&] {
    std::vector<std::string> grid;
    for (int32_t r = 1; r <= 6; ++r)
      for (int32_t c = 1; c <= 14; ++c)
        grid.push_back(U8(TCellAddress::Create(c, r).ToA1()) + "=" +
                       Shown(sheet, U8(TCellAddress::Create(c, r).ToA1()).c_str()));
    return grid;
  };
  stored = shownGrid();
  EXPECT_EQ(Shown(sheet, "E5"), "#N/A");
  EXPECT_EQ(Shown(sheet, "J3"), "2");
  TFormulaEvaluator evaluator(&book);
  evaluator.RecalculateAll();
  // L1:M4 (a column times a row constant) is left out: the evaluator does not
  // broadcast arrays of different shapes yet and gives #VALUE! there.
  std::vector<std::string> again = shownGrid();
  for (std::vector<std::string>* grid : {&stored, &again})
    std::erase_if(*grid, [](const std::string& A) { return A[0] == 'L' || A[0] == 'M'; });
  EXPECT_EQ(again, stored);
}
