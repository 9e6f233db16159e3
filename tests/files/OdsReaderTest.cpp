#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Worksheet.h"
#include "OdsTestSupport.h"

namespace corvanite {
namespace {

using testing_ods::LoadBody;
using testing_ods::LoadPackage;

TCell CellAt(const TWorkbook& AWorkbook, int32_t ASheet, const char16_t* AA1) {
  return AWorkbook.GetSheet(ASheet)->GetCell(TCellAddress::FromA1(AA1));
}

std::string ReadFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(OdsReader, LibreOfficeFixture) {
  TWorkbook wb;
  LoadPackage(wb, ReadFile(std::string(CORVANITE_TEST_DATA_DIR) + "/ods/lo-fixture.ods"));
  ASSERT_EQ(wb.SheetCount(), 2);
  EXPECT_EQ(wb.GetSheet(0)->Name, u"Data");
  EXPECT_EQ(wb.GetSheet(1)->Name, u"Other Sheet");
  EXPECT_FALSE(wb.Modified());

  const TCell name = CellAt(wb, 0, u"A1");
  EXPECT_EQ(name.Value.Text, u"Name");
  ASSERT_TRUE(name.HasFormatOverride);
  EXPECT_TRUE(name.FormatOverride.Font.Bold);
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
  EXPECT_EQ(CellAt(wb, 1, u"A1").Value.Formula, u"=Data!B4*2");

  const TCell date = CellAt(wb, 0, u"A5");
  EXPECT_EQ(date.Value.Number, 45366);
  EXPECT_EQ(date.FormatOverride.NumberFormat, u"yyyy-mm-dd");
  const TCell flag = CellAt(wb, 0, u"B5");
  EXPECT_EQ(flag.Value.Kind, cvkBoolean);
  EXPECT_TRUE(flag.Value.BooleanValue);
  const TCell time = CellAt(wb, 0, u"C5");
  EXPECT_EQ(time.Value.Kind, cvkNumber);
  EXPECT_NEAR(time.Value.Number, 12.5 / 24, 1e-12);
  EXPECT_EQ(time.FormatOverride.NumberFormat, u"hh:mm:ss");
  EXPECT_NEAR(wb.GetSheet(0)->Sizing().GetRowHeightPt(5), 1 / 2.54 * 72, 0.01);  // 1 cm

  const TWorksheet& data = *wb.GetSheet(0);
  ASSERT_EQ(data.Merges().Count(), 1);
  EXPECT_EQ(data.Merges().GetItem(0), TMergedRange::Create(1, 6, 2, 6));
  EXPECT_EQ(CellAt(wb, 0, u"A6").Value.Text, u"Merged");
  // The grouped rows stay in place with their outline level.
  EXPECT_EQ(CellAt(wb, 0, u"A7").Value.Number, 7);
  EXPECT_EQ(CellAt(wb, 0, u"A8").Value.Number, 8);
  EXPECT_EQ(CellAt(wb, 0, u"A9").Value.Text, u"after group");
  EXPECT_EQ(data.Sizing().GetRowOutlineLevel(7), 1);
  EXPECT_EQ(data.Sizing().GetRowOutlineLevel(8), 1);
  EXPECT_EQ(data.Sizing().GetRowOutlineLevel(9), 0);
  EXPECT_NEAR(data.Sizing().GetColWidthChars(1), OdsCmToColChars(3), 1e-9);
}

}  // namespace
}  // namespace corvanite
