// Shared syntax trees of formula cells: which texts share one tree, and that
// a shared tree evaluates right in every cell that holds it.
#include <gtest/gtest.h>

#include "Corvanite.Formula.Compiled.h"
#include "RecalcFixture.h"

namespace corvanite::test {
namespace {

// The parts appended (GCC 12 misreports operator+ chains of short strings).
std::string Join(std::initializer_list<std::string_view> AParts) {
  std::string out;
  for (std::string_view part : AParts) out += part;
  return out;
}

TEST(ReferenceRelativeFlags, ReadsTheDollarsOfEachCorner) {
  struct TCase {
    const char* Text;
    uint8_t Flags;
  } const cases[] = {
      {"A1", kRefRelCol | kRefRelRow},
      {"$A$1", 0},
      {"$A1", kRefRelRow},
      {"A$1", kRefRelCol},
      {"A1:$B$2", kRefRelCol | kRefRelRow},
      {"$A$1:B2", kRefRelCol2 | kRefRelRow2},
      {"Sheet1!B$3", kRefRelCol},
      {"A:A", kRefRelCol | kRefRelCol2},      // rows of a whole column are fixed
      {"$A:$C", 0},
      {"3:5", kRefRelRow | kRefRelRow2},      // columns of a whole row are fixed
      {"$3:$5", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(ReferenceRelativeFlags(U16(c.Text)), c.Flags) << c.Text;
}

TEST(FormulaTreeCache, SharesOneTreePerShape) {
  TFormulaTreeCache cache;
  const auto b1 = cache.Compile(u"=A1*2+1", 2, 1);
  EXPECT_EQ(cache.Compile(u"=A2*2+1", 2, 2), b1);
  EXPECT_EQ(cache.Compile(u"=B7*2+1", 3, 7), b1);
  EXPECT_NE(cache.Compile(u"=A1*2+1", 2, 2), b1);  // same text, other offset
  EXPECT_NE(cache.Compile(u"=A1*2+2", 2, 1), b1);
  EXPECT_NE(cache.Compile(u"=Sheet2!A1*2+1", 2, 1), b1);

  const auto fixed = cache.Compile(u"=VLOOKUP(A1,$A$1:$B$9,2,FALSE)", 6, 1);
  EXPECT_EQ(cache.Compile(u"=VLOOKUP(A5,$A$1:$B$9,2,FALSE)", 6, 5), fixed);
  EXPECT_NE(cache.Compile(u"=VLOOKUP(A5,$A$1:$B$8,2,FALSE)", 6, 5), fixed);
  EXPECT_EQ(cache.Compile(u"=SUM(A:A)", 2, 1), cache.Compile(u"=SUM(A:A)", 2, 9));
  EXPECT_EQ(cache.Compile(u"=\"x\"&A1", 2, 1), cache.Compile(u"=\"x\"&A3", 2, 3));
  EXPECT_NE(cache.Compile(u"=\"x\"&A1", 2, 1), cache.Compile(u"=\"y\"&A1", 2, 1));
}

TEST(FormulaTreeCache, OffsetsGiveEachCellItsOwnCorners) {
  TFormulaTreeCache cache;
  const auto tree = cache.Compile(u"=SUM(A1:$B3)", 4, 2);
  const TAstNode* range = tree->Root()->Args[0].get();
  ASSERT_EQ(range->Kind, ankRange);
  const TRefCorners at = ReferenceCorners(*range, 5, 10);  // the same shape written in E10
  EXPECT_EQ(at.Col, 2);   // B, one left of E
  EXPECT_EQ(at.Row, 9);
  EXPECT_EQ(at.Col2, 2);  // $B stays
  EXPECT_EQ(at.Row2, 11);
}

class CompiledRecalcTest : public TRecalcFixture {};

TEST_F(CompiledRecalcTest, EveryCellOfAShapeReadsItsOwnRow) {
  for (int r = 1; r <= 5; ++r) {
    SetNumber(Ref("A", r).c_str(), r * 10);
    SetFormula(Ref("B", r).c_str(), Join({"=", Ref("A", r), "+1"}).c_str());
  }
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("B1"), "11");
  EXPECT_EQ(Cached("B5"), "51");
  Put("A3", "7");
  EXPECT_EQ(Cached("B3"), "8");
  EXPECT_EQ(Cached("B4"), "41");
}

// A cell moved by a row insertion keeps a text that does not change ("=A1"
// above the insertion), so the tree kept for its old position must not serve.
TEST_F(CompiledRecalcTest, ACellMovedWithItsTextUnchangedReadsTheRightCells) {
  SetNumber("A1", 5);
  SetNumber("A2", 100);
  SetFormula("B5", "=A1+COLUMN(A1)");
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("B5"), "6");
  Book.InsertRows(0, 3, 1);
  EXPECT_EQ(Show(Sheet().FindCell(2, 6).Value()), "=A1+COLUMN(A1)");
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("B6"), "6");
}

TEST_F(CompiledRecalcTest, ARewrittenFormulaIsCompiledAgain) {
  SetNumber("A1", 2);
  SetNumber("A2", 3);
  SetFormula("B1", "=A1*10");
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("B1"), "20");
  Put("B1", "=A2*10");
  EXPECT_EQ(Cached("B1"), "30");
}

// A formula cell with its own format keeps its compiled form elsewhere in
// the store; rewriting its formula drops that form as well.
TEST_F(CompiledRecalcTest, AFormattedFormulaCellIsCompiledAgainWhenRewritten) {
  SetNumber("A1", 2);
  SetNumber("A2", 3);
  TCell styled;
  styled.Value = TCellValue::FromFormula(u"=A1*10");
  styled.HasFormatOverride = true;
  styled.FormatOverride.NumberFormat = u"0.0";
  Sheet().SetCell(A("B1"), styled);
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("B1"), "20");
  styled.Value = TCellValue::FromFormula(u"=A2*10");
  Sheet().SetCell(A("B1"), styled);
  Notify("B1");
  EXPECT_EQ(Cached("B1"), "30");
}

TEST_F(CompiledRecalcTest, LambdaAndLetInsideASharedTree) {
  for (int r = 1; r <= 3; ++r) {
    SetNumber(Ref("A", r).c_str(), r);
    SetFormula(Ref("B", r).c_str(), Join({"=LET(x,", Ref("A", r), ",MAP(", Ref("A", r), ",LAMBDA(v,v+x)))"}).c_str());
    SetFormula(Ref("C", r).c_str(), Join({"=ROW(", Ref("A", r), ")*10+COLUMN()"}).c_str());
  }
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("B1"), "2");
  EXPECT_EQ(Cached("B3"), "6");
  EXPECT_EQ(Cached("C2"), "23");
}

}  // namespace
}  // namespace corvanite::test

namespace corvanite::test {
namespace {

// The formula of a template in a row: "{r}" is the row, "{p}" the row above.
std::string InRow(std::string_view ATemplate, int ARow) {
  std::string out;
  for (size_t i = 0; i < ATemplate.size(); ++i) {
    if (ATemplate[i] == '{' && i + 2 < ATemplate.size() && ATemplate[i + 2] == '}') {
      out += std::to_string(ATemplate[i + 1] == 'p' ? ARow - 1 : ARow);
      i += 2;
    } else {
      out += ATemplate[i];
    }
  }
  return out;
}

// Cells of one shape share a tree; each must still give what it gives when
// its formula is the only one of its shape in the workbook.
TEST(CompiledTrees, SharedTreesGiveWhatOwnTreesGive) {
  const char* const templates[] = {
      "=A{r}*2+B{p}",
      "=SUM($A$1:A{r})",
      "=SUM(A:A)-A{r}",
      "=LET(x1,A{r},x1+X{r})",
      "=LET(a,A{r},b,B{r},SUM(MAP(A1:A{r},LAMBDA(v,v*a+b))))",
      "=ROW(A{r})*100+COLUMN(B{p})+ROW()",
      "=OFFSET(A{r},-1,1)",
      "=INDIRECT(\"A\"&ROW())+A$2",
      "=IF(A{r}>2,Sheet2!A{r},Sheet2!$B$1)",
      "=INDEX(A1:B{r},{r},2)&\"-\"&B{r}",
      "=a1*10+b{r}",  // texts kept verbatim: one text, a tree per cell
      "=  A{r} +  a{p}",
  };
  const auto fill = [](TWorkbook& ABook) {
    TWorksheet& sheet = *ABook.GetSheet(0);
    for (int r = 1; r <= 6; ++r) {
      TCell a;
      a.Value = TCellValue::FromNumber(r);
      sheet.SetCell(TCellAddress::Create(1, r), a);
      TCell b;
      b.Value = TCellValue::FromNumber(r * 10);
      sheet.SetCell(TCellAddress::Create(2, r), b);
      TCell other;
      other.Value = TCellValue::FromNumber(r * 100);
      ABook.GetSheet(1)->SetCell(TCellAddress::Create(1, r), other);
    }
  };
  for (const char* tmpl : templates) {
    TWorkbook shared;
    shared.AddSheet(u"Sheet2");
    fill(shared);
    for (int r = 2; r <= 5; ++r) {
      TCell f;
      f.Value = TCellValue::FromFormula(U16(InRow(tmpl, r)));
      shared.GetSheet(0)->SetCell(TCellAddress::Create(4, r), f);
    }
    TFormulaEvaluator sharedEval(&shared);
    sharedEval.RecalculateAll();
    for (int r = 2; r <= 5; ++r) {
      TWorkbook alone;
      alone.AddSheet(u"Sheet2");
      fill(alone);
      TCell f;
      f.Value = TCellValue::FromFormula(U16(InRow(tmpl, r)));
      alone.GetSheet(0)->SetCell(TCellAddress::Create(4, r), f);
      TFormulaEvaluator aloneEval(&alone);
      aloneEval.RecalculateAll();
      EXPECT_EQ(Show(shared.GetSheet(0)->FindCell(4, r).CachedValue()),
                Show(alone.GetSheet(0)->FindCell(4, r).CachedValue()))
          << InRow(tmpl, r);
    }
  }
}

}  // namespace
}  // namespace corvanite::test
