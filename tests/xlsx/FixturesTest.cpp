#include <gtest/gtest.h>

#include <cmath>

#include "Corvanite.Base.Text.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Workbook.h"
#include "TestSupport.h"

using corvanite::test::XlsxFixturePath;

using namespace corvanite;

namespace {

// Workbooks written by other programs from the same content (see
// tests/data/xlsx/make_fixtures.py): openpyxl stores no cached results,
// LibreOffice stores the results it computed.
std::string Show(const TCellValue& AValue) {
  switch (AValue.Kind) {
    case cvkNumber: return std::to_string(AValue.Number);
    case cvkText: {
      std::string text(1, '\'');
      text += U8(AValue.Text);
      return text;
    }
    case cvkBoolean: return AValue.BooleanValue ? "TRUE" : "FALSE";
    case cvkError: return U8(ErrorCodeToString(AValue.ErrorCode));
    case cvkFormula: return U8(AValue.Formula);
    default: return "";
  }
}

class XlsxFixtures : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(XlsxFixtures, LoadWithTheContentTheyWereMadeWith) {
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, XlsxFixturePath(GetParam()));
  EXPECT_FALSE(book.Modified());
  ASSERT_EQ(book.SheetCount(), 2);
  EXPECT_EQ(book.GetSheet(0)->Name, u"Data");
  EXPECT_EQ(book.GetSheet(1)->Name, u"Other Sheet");
  const TWorksheet& data = *book.GetSheet(0);
  const auto cell = [&](const char* AA1, int32_t ASheet = 0) {
    return Show(book.GetSheet(ASheet)->GetCell(TCellAddress::FromA1(U16(AA1))).Value);
  };
  EXPECT_EQ(cell("A1"), "'Item");
  EXPECT_EQ(cell("A3"), "'Pear");
  EXPECT_EQ(cell("C2"), std::to_string(1.25));
  EXPECT_EQ(cell("D5"), "=B5*C5");
  EXPECT_EQ(cell("G1"), "=SUM(D2:D5)");
  EXPECT_EQ(cell("G3"), "=IF(G1>10,\"big\",\"small\")&\" \"&LEN(A2)");
  EXPECT_EQ(cell("G4"), "=COUNTIF(B2:B5,\">3\")");
  EXPECT_EQ(cell("G5"), "=G1*TaxRate");
  // LibreOffice keeps a boolean as the formula TRUE() with its result.
  EXPECT_EQ(Show(data.GetEffectiveValue(TCellAddress::FromA1(u"A8"))), "TRUE");
  EXPECT_EQ(cell("B8"), std::to_string(-0.0125));
  EXPECT_EQ(cell("C8"), "'tab\there");
  EXPECT_EQ(cell("F8"), "'Merged");
  EXPECT_EQ(cell("A1", 1), "=Data!G1*2");
  EXPECT_EQ(cell("B2", 1), "=A2+Data!B3");

  EXPECT_DOUBLE_EQ(data.Sizing().GetColWidthChars(1), 18);
  EXPECT_DOUBLE_EQ(data.Sizing().GetColWidthChars(6), 11.5);
  EXPECT_DOUBLE_EQ(book.GetSheet(1)->Sizing().GetColWidthChars(2), 25);
  EXPECT_TRUE(data.Sizing().IsRowHidden(7));
  EXPECT_FALSE(data.Sizing().IsRowHidden(6));
  ASSERT_EQ(data.Merges().Items().size(), 1u);
  EXPECT_EQ(data.Merges().Items()[0].StartCol, 6);
  EXPECT_EQ(data.Merges().Items()[0].EndRow, 9);

  std::u16string formula;
  ASSERT_TRUE(book.FindNamedFormula(u"TaxRate", formula));
  EXPECT_EQ(formula, u"=0.2");
  ASSERT_TRUE(book.FindNamedFormula(u"Prices", formula));
  EXPECT_EQ(formula, u"=Data!$C$2:$C$5");

  const std::vector<TDataValidationRule>& rules = data.Validations().Rules();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].ValidationType, dvtWhole);
  EXPECT_EQ(rules[0].Formula1, u"1");
  EXPECT_EQ(rules[0].Formula2, u"100");
  EXPECT_EQ(rules[0].Ranges, std::vector<TCellRange>{TCellRange::FromA1(u"B2:B5")});
  EXPECT_EQ(rules[1].ValidationType, dvtList);
  EXPECT_EQ(rules[1].Formula1, u"\"Apple,Pear,Fig\"");

  ASSERT_EQ(data.Tables().Count(), 1);
  const TSheetTable& table = *data.Tables().Items()[0];
  EXPECT_EQ(table.DisplayName, u"Fruit");
  EXPECT_EQ(table.Ref, TCellRange::FromA1(u"A1:D5"));
  EXPECT_EQ(table.ColumnNames(), (std::vector<std::u16string>{u"Item", u"Qty", u"Price", u"Total"}));
}

INSTANTIATE_TEST_SUITE_P(Writers, XlsxFixtures, ::testing::Values("openpyxl.xlsx", "libreoffice.xlsx"));

TEST(XlsxFixtures, RecalculatingGivesTheResultsTheWriterStored) {
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, XlsxFixturePath("libreoffice.xlsx"));
  struct TStored {
    int32_t Sheet;
    TCellAddress Address;
    TCellValue Value;
  };
  std::vector<TStored> stored;
  for (int32_t s = 0; s < book.SheetCount(); ++s) {
    const TWorksheet& sheet = *book.GetSheet(s);
    for (int32_t r = 1; r <= sheet.UsedMaxRow(); ++r)
      for (int32_t c = 1; c <= sheet.UsedMaxCol(); ++c) {
        const TCell cell = sheet.GetCellAt(c, r);
        if (cell.Value.Kind == cvkFormula && cell.HasCachedValue) stored.push_back({s, {c, r}, cell.CachedValue});
      }
  }
  ASSERT_GE(stored.size(), 10u);
  TFormulaEvaluator evaluator(&book);
  evaluator.RecalculateAll();
  for (const TStored& s : stored) {
    const TCell cell = book.GetSheet(s.Sheet)->GetCell(s.Address);
    ASSERT_TRUE(cell.HasCachedValue) << U8(s.Address.ToA1());
    if (s.Value.Kind == cvkNumber) {
      EXPECT_NEAR(cell.CachedValue.Number, s.Value.Number, 1e-12 * std::max(1.0, std::fabs(s.Value.Number)))
          << U8(s.Address.ToA1());
    } else {
      EXPECT_EQ(Show(cell.CachedValue), Show(s.Value)) << U8(s.Address.ToA1());
    }
  }
}
