// Formulas copied down rows (a text per cell) and shared formulas, read from
// a file of another program: the texts read once per shape and moved to each
// cell are the texts a reading of each cell by itself gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.IO.Xlsx.Reader.Steps.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kShapesLastCol = 25;  // column Y
constexpr int32_t kShapesLastRow = 41;

void LoadShapes(TWorkbook& ABook, bool AReuse) {
  xlsx_reader::SetFormulaShapeReuse(AReuse);
  TXlsxReader::LoadFromFile(ABook, U16(std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/formula-shapes.xlsx"));
  xlsx_reader::SetFormulaShapeReuse(true);
}

// "cell=formula" or "cell:value" of each cell of the sheet's block, and of
// the cells at its far edges.
std::vector<std::string> ShapesCells(const TWorksheet& ASheet) {
  std::vector<std::string> out;
  const auto add = [&](int32_t ACol, int32_t ARow) {
    const TCellView view = ASheet.FindCell(ACol, ARow);
    const std::string at = U8(TCellAddress::Create(ACol, ARow).ToA1());
    if (view.Kind() == cvkFormula) out.push_back(at + "=" + U8(view.Formula()));
    else if (view.Kind() == cvkNumber) out.push_back(at + ":" + std::to_string(view.Number()));
  };
  for (int32_t r = 1; r <= kShapesLastRow; ++r)
    for (int32_t c = 1; c <= kShapesLastCol; ++c) add(c, r);
  for (const auto& [col, row] : {std::pair{kMaxCols - 1, 1}, {kMaxCols, 1}, {2, kMaxRows - 1}, {2, kMaxRows}})
    add(col, row);
  return out;
}

std::u16string FormulaAt(const TWorkbook& ABook, const char16_t* ASheet, const char16_t* AA1) {
  const TCellAddress at = TCellAddress::FromA1(AA1);
  return std::u16string(ABook.FindSheet(ASheet)->FindCell(at.Col, at.Row).Formula());
}

TEST(XlsxFormulaShapes, MovedTextsAreThoseOfEachCellReadByItself) {
  TWorkbook moved;
  TWorkbook single;
  LoadShapes(moved, true);
  LoadShapes(single, false);
  for (const char16_t* name : {u"Copied", u"Shared"}) {
    SCOPED_TRACE(U8(name));
    EXPECT_EQ(ShapesCells(*moved.FindSheet(name)), ShapesCells(*single.FindSheet(name)));
  }
  // A shared formula moved to each cell of its range gives the text that
  // cell holds on the sheet of copied rows.
  for (int32_t r = 2; r <= kShapesLastRow; ++r)
    for (int32_t c = 3; c <= kShapesLastCol; ++c) {
      const std::u16string a1 = TCellAddress::Create(c, r).ToA1();
      EXPECT_EQ(FormulaAt(moved, u"Shared", a1.c_str()), FormulaAt(single, u"Copied", a1.c_str())) << U8(a1);
    }
}

TEST(XlsxFormulaShapes, MovedTextsKeepEachKindOfReference) {
  TWorkbook book;
  LoadShapes(book, true);
  const struct {
    const char16_t* Cell;
    const char16_t* Formula;
  } cases[] = {
      {u"C20", u"=A20*2+B20"},
      {u"D20", u"=$A$1+A20"},
      {u"E20", u"=$A20+A$1*B$2"},
      {u"F20", u"=SUM(A:A)-A20"},
      {u"G20", u"=SUM($1:$1)+B20"},
      {u"H20", u"=Data!A20+'Other Sheet'!B20"},
      {u"I20", u"=SUM(Data:'Other Sheet'!A20)"},
      {u"J20", u"=SUM(Items[Qty])+A20"},
      {u"K20", u"=A20*Rate"},
      {u"L20", u"=A20&\"R1C1\"&\"A1\"&\"<&>\""},
      {u"M20", u"=ABS(@A20:A21)"},
      {u"N20", u"=@A20:A21"},
      {u"O20", u"=SUMPRODUCT(A20:B21)"},
      {u"P20", u"=IF(A20>20,B20:B21,0)"},
      {u"Q20", u"=IFERROR(A20/0,#N/A)"},
      {u"R20", u"=A20:B20 B20:C20"},
      {u"T20", u"=@ROW(A20:B21)"},
      {u"U20", u"=a20+1"},
      {u"V20", u"=ROUND(XFD20+A20,2)"},
      {u"W20", u"=INDEX(A20:A$41,1)"},
      {u"X20", u"=B20*2"},
      {u"X21", u"=A21+1"},
      {u"Y20", u"=SUM($A:$A)*2"},
  };
  for (const char16_t* sheet : {u"Copied", u"Shared"})
    for (const auto& c : cases) EXPECT_EQ(FormulaAt(book, sheet, c.Cell), c.Formula) << U8(sheet) << "!" << U8(c.Cell);
  // A shared formula moved past the sheet's last column or row.
  EXPECT_EQ(FormulaAt(book, u"Shared", u"XFD1"), u"=#REF!+1");
  EXPECT_EQ(FormulaAt(book, u"Shared", u"B1048576"), u"=#REF!*2");
  TFormulaEvaluator evaluator(&book);
  evaluator.RecalculateAll();
  const TWorksheet& copied = *book.FindSheet(u"Copied");
  EXPECT_EQ(copied.FindCell(3, 20).CachedNumber(), 20 * 2 + 60);
  EXPECT_EQ(copied.FindCell(11, 20).CachedNumber(), 5);
  EXPECT_EQ(copied.FindCell(8, 20).CachedNumber(), 19 + 1900);
}

}  // namespace
