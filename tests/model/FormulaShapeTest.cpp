// Formula cells share the shape of their text; the text read back is always
// exactly the one written, wherever the cell is and after rows move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.FormulaShape.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

void PutShapeFormula(TWorksheet& ASheet, int32_t ACol, int32_t ARow, const std::u16string& AText) {
  TCell cell;
  cell.Value = TCellValue::FromFormula(AText);
  ASheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

std::u16string ShapeFormulaAt(const TWorksheet& ASheet, int32_t ACol, int32_t ARow) {
  return ASheet.FindCell(ACol, ARow).Formula();
}

std::u16string RowText(int32_t ARow) { return IntToText(ARow); }

}  // namespace

TEST(FormulaShape, TextsReadBackExactlyAtEveryPosition) {
  // Each text is written at several cells; every one must read back as written.
  const std::vector<std::u16string> texts = {
      u"=A1*2+1",
      u"=$A$1+A1-$A1*A$1",
      u"=SUM(A1:B3)+SUM($C$1:D$9)",
      u"=Sheet2!A1+'My Sheet'!B$2+'It''s'!$C3:D4",
      u"=  A1 +\tB1  ",            // spacing kept
      u"=a1+B1",                   // lower case kept
      u"=SUM(A:A)+SUM(1:3)",       // whole columns and rows
      u"=SUM(A1 : B2)",            // a spaced range
      u"=\"A1\"&A1&\"'B2'\"",      // references inside strings are text
      u"=LOG10(A1)+ATAN2(B2,C3)",  // function names that look like cells
      u"=XFD1048576+A1",
      u"=IF(A1>5,\"big\",B1)",
      u"=A01+B1",
      u"=1+2",
      u"=",
  };
  const std::vector<TCellAddress> places = {{2, 1}, {2, 2}, {5, 900}, {30, 70000}, {16384, 1048576}};
  for (const std::u16string& text : texts) {
    TWorksheet sheet(u"S");
    for (const TCellAddress& at : places) PutShapeFormula(sheet, at.Col, at.Row, text);
    for (const TCellAddress& at : places) {
      EXPECT_EQ(ShapeFormulaAt(sheet, at.Col, at.Row), text) << U8(text) << " at " << U8(at.ToKey());
      EXPECT_EQ(sheet.GetCellAt(at.Col, at.Row).Value.Formula, text);
    }
  }
}

TEST(FormulaShape, OneShapeServesAColumnAndRendersAtEachCell) {
  TWorksheet sheet(u"S");
  for (int32_t r = 1; r <= 50; ++r) {
    PutShapeFormula(sheet, 2, r, u"=A" + RowText(r) + u"*2+$C$1");
    PutShapeFormula(sheet, 3, r, u"=SUM($A$1:A" + RowText(r) + u")");
  }
  EXPECT_EQ(sheet.Cells().ShapeCount(), 2u);
  EXPECT_EQ(ShapeFormulaAt(sheet, 2, 37), u"=A37*2+$C$1");
  EXPECT_EQ(ShapeFormulaAt(sheet, 3, 50), u"=SUM($A$1:A50)");
  // A cell of another shape in the column, then the old shape again.
  PutShapeFormula(sheet, 2, 51, u"=A51*3");
  PutShapeFormula(sheet, 2, 52, u"=A52*2+$C$1");
  EXPECT_EQ(sheet.Cells().ShapeCount(), 3u);
  EXPECT_EQ(ShapeFormulaAt(sheet, 2, 51), u"=A51*3");
  EXPECT_EQ(ShapeFormulaAt(sheet, 2, 52), u"=A52*2+$C$1");
  // One text written all over a block shares a shape per column.
  for (int32_t c = 10; c <= 14; ++c)
    for (int32_t r = 1; r <= 40; ++r) PutShapeFormula(sheet, c, r, u"=A1+1");
  EXPECT_EQ(sheet.Cells().ShapeCount(), 8u);
  EXPECT_EQ(ShapeFormulaAt(sheet, 14, 40), u"=A1+1");
  // Shapes no cell holds go.
  for (int32_t r = 1; r <= 52; ++r) sheet.ClearCell(TCellAddress{3, r});
  sheet.ClearCell(TCellAddress{2, 51});
  for (int32_t c = 10; c <= 14; ++c)
    for (int32_t r = 1; r <= 40; ++r) sheet.ClearCell(TCellAddress{c, r});
  EXPECT_EQ(sheet.Cells().ShapeCount(), 1u);
}

TEST(FormulaShape, ShapesOfTexts) {
  struct TCase {
    const char16_t* Text;
    int32_t Col;
    int32_t Row;
    bool Exact;
    bool PositionFree;
  } const cases[] = {
      {u"=A1*2", 2, 1, true, false},
      {u"=$A$1*2", 2, 1, true, true},
      {u"=SUM(1,2)", 2, 1, true, true},
      {u"=Sheet2!$B$2", 2, 1, true, true},
      {u"=a1*2", 2, 1, false, false},
      {u"=SUM(A:A)", 2, 1, false, false},
      {u"=A1 : B2", 2, 1, false, false},
  };
  for (const TCase& c : cases) {
    const TFormulaShape shape = TFormulaShape::Make(c.Text, c.Col, c.Row);
    EXPECT_EQ(shape.Exact(), c.Exact) << U8(c.Text);
    EXPECT_EQ(shape.PositionFree(), c.PositionFree) << U8(c.Text);
    std::u16string text;
    ASSERT_TRUE(shape.Render(c.Col, c.Row, text));
    EXPECT_EQ(text, c.Text);
  }
  // One shape for the column, each cell's text at its own position.
  const TFormulaShape shape = TFormulaShape::Make(u"=B2+$A1+Z$9", 3, 2);
  EXPECT_EQ(shape, TFormulaShape::Make(u"=B3+$A2+Z$9", 3, 3));
  EXPECT_EQ(shape, TFormulaShape::Make(u"=AA2+$A1+AY$9", 28, 2));
  EXPECT_TRUE(shape.Matches(u"=C12+$A11+AA$9", 4, 12));
  EXPECT_FALSE(shape.Matches(u"=C12+$A11+AA$9", 4, 13));
  EXPECT_FALSE(shape.Matches(u"=C12+$A11+AA$90", 4, 12));
  std::u16string text;
  EXPECT_FALSE(shape.Render(3, 1, text));  // $A0 would leave the sheet
}

TEST(FormulaShape, RowsInsertedAndDeletedRewriteEveryTextExactly) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  TWorksheet& other = *book.AddSheet(u"Other");
  for (int32_t r = 1; r <= 10; ++r) {
    TCell number;
    number.Value = TCellValue::FromNumber(r);
    sheet.SetCell(TCellAddress{1, r}, number);
    PutShapeFormula(sheet, 2, r, u"=A" + RowText(r) + u"*2+$A$1");
    PutShapeFormula(sheet, 3, r, u"=  SUM($A$1:A" + RowText(r) + u")");  // spacing kept
    PutShapeFormula(sheet, 4, r, u"=$A$10+a1");
    PutShapeFormula(other, 1, r, u"=Sheet1!A" + RowText(r) + u"+A" + RowText(r));
  }
  book.InsertRows(0, 4, 2);  // rows 4 and 5 are new; 4..10 move to 6..12
  const auto moved = [](int32_t ARow) { return ARow >= 4 ? ARow + 2 : ARow; };
  for (int32_t r = 1; r <= 10; ++r) {
    const int32_t at = moved(r);
    const std::u16string row = RowText(at);
    EXPECT_EQ(ShapeFormulaAt(sheet, 2, at), u"=A" + row + u"*2+$A$1") << r;
    EXPECT_EQ(ShapeFormulaAt(sheet, 3, at), u"=  SUM($A$1:A" + row + u")") << r;
    EXPECT_EQ(ShapeFormulaAt(sheet, 4, at), u"=$A$12+a1") << r;
    EXPECT_EQ(ShapeFormulaAt(other, 1, r), u"=Sheet1!A" + row + u"+A" + RowText(r)) << r;
  }
  EXPECT_FALSE(sheet.FindCell(2, 4).Assigned());
  book.DeleteRows(0, 2, 3);  // rows 2..4 go: old row 2 and 3, and new row 4
  for (int32_t r : {1, 4, 10}) {
    const int32_t at = moved(r) >= 5 ? moved(r) - 3 : moved(r);
    EXPECT_EQ(ShapeFormulaAt(sheet, 2, at), u"=A" + RowText(at) + u"*2+$A$1") << r;
    EXPECT_EQ(ShapeFormulaAt(sheet, 3, at), u"=  SUM($A$1:A" + RowText(at) + u")") << r;
    EXPECT_EQ(ShapeFormulaAt(sheet, 4, at), u"=$A$9+a1") << r;
  }
  EXPECT_EQ(ShapeFormulaAt(other, 1, 2), u"=#REF!+A2");
  EXPECT_EQ(ShapeFormulaAt(other, 1, 4), u"=Sheet1!A3+A4");
}

TEST(FormulaShape, MatchesIsRenderingAndComparing) {
  // Texts near the shape's own: other rows and columns, leading zeros, extra
  // letters or digits, lower case, moved or missing dollars, ends of the sheet.
  const std::vector<std::pair<std::u16string, TCellAddress>> shapes = {
      {u"=A2*2+$B$1", {3, 2}},
      {u"=SUM($A$1:A9)", {2, 9}},
      {u"=XFD1048576-$A1+B$1", {5, 5}},
      {u"=Z100+AA100", {1, 100}},
  };
  const std::vector<std::u16string> texts = {
      u"=A2*2+$B$1", u"=A3*2+$B$1", u"=B2*2+$B$1", u"=A02*2+$B$1", u"=AA2*2+$B$1", u"=A22*2+$B$1",
      u"=a2*2+$B$1", u"=$A2*2+$B$1", u"=A$2*2+$B$1", u"=A2*2+B$1", u"=A2*2+$B$10", u"=A2*2+$B$",
      u"=A*2+$B$1", u"=A2*2+$B$1 ", u"=A2*2", u"=SUM($A$1:A9)", u"=SUM($A$1:A10)", u"=SUM($A$1:B9)",
      u"=SUM($A$1:A9", u"=SUM($A$01:A9)", u"=SUM($A$1:A1048576)", u"=XFD1048576-$A1+B$1",
      u"=XFD1048577-$A1+B$1", u"=XFDA1048576-$A1+B$1", u"=XFC1048576-$A1+B$1", u"=Z100+AA100",
      u"=AA101+AB101", u"=Z101+AA101", u"=ZZ100+AA100", u"=Z1O0+AA100", u"=Z10+AA100", u"=A 2*2+$B$1",
      u"=A2*2+$B$l", u"=", u"",
  };
  const std::vector<TCellAddress> places = {{1, 1}, {3, 2}, {2, 9}, {5, 5}, {1, 100}, {2, 101},
                                            {16384, 1048576}, {28, 10}, {4, 1048576}};
  for (const auto& [source, at] : shapes) {
    const TFormulaShape shape = TFormulaShape::Make(source, at.Col, at.Row);
    ASSERT_TRUE(shape.Exact()) << U8(source);
    for (const std::u16string& text : texts)
      for (const TCellAddress& place : places) {
        std::u16string rendered;
        const bool expected = shape.Render(place.Col, place.Row, rendered) && rendered == text;
        EXPECT_EQ(shape.Matches(text, place.Col, place.Row), expected)
            << U8(source) << " as " << U8(text) << " at " << U8(place.ToKey());
      }
  }
}
