#include <gtest/gtest.h>

#include "Corvanite.IO.Ods.Common.h"

using namespace corvanite;

TEST(OdsSheetNames, UnquoteAndQuote) {
  EXPECT_EQ(OdsUnquoteSheetName(u" $'It''s' "), u"It's");
  EXPECT_EQ(OdsUnquoteSheetName(u"'A'"), u"A");
  EXPECT_EQ(OdsUnquoteSheetName(u"'"), u"'");
  EXPECT_EQ(OdsUnquoteSheetName(u"$ Sheet1"), u"Sheet1");
  EXPECT_EQ(OdsUnquoteSheetName(u""), u"");

  struct TCase {
    std::u16string_view Name, Quoted;
  };
  for (const TCase& c : {TCase{u"Sheet1", u"Sheet1"}, TCase{u"Data_2024", u"Data_2024"}, TCase{u"A1", u"A1"},
                         TCase{u"_x", u"_x"}, TCase{u"My Sheet", u"'My Sheet'"}, TCase{u"1st", u"'1st'"},
                         TCase{u"\u00dcbersicht", u"'\u00dcbersicht'"}, TCase{u"Q1-Q2", u"'Q1-Q2'"},
                         TCase{u"O'Neil", u"'O''Neil'"}, TCase{u"'Sheet1'", u"Sheet1"}, TCase{u"$''", u""}}) {
    EXPECT_EQ(OdsExcelQuoteSheetName(c.Name), c.Quoted) << std::string(c.Name.begin(), c.Name.end());
  }
  EXPECT_EQ(OdsQuoteSheetName(u"It's"), u"'It''s'");
}

TEST(OdsSheetNames, ParseSheetRangeAddress) {
  struct TCase {
    std::u16string_view Text;
    bool Ok;
    std::u16string_view Sheet;
    TCellRange Range;
  };
  const TCase cases[] = {
      {u"$'My Sheet'.$B$2:.$A$1", true, u"My Sheet", TCellRange::Create(1, 1, 2, 2)},
      {u"[Sheet1.C3]", true, u"Sheet1", TCellRange::Create(3, 3, 3, 3)},
      {u"Sheet1!A1:B2", true, u"Sheet1", TCellRange::Create(1, 1, 2, 2)},
      {u"'It''s'!$C$5", true, u"It's", TCellRange::Create(3, 5, 3, 5)},
      {u"Sheet1.A1:Sheet2.B3", true, u"Sheet1", TCellRange::Create(1, 1, 2, 3)},
      {u".A1:Other.B3", true, u"Other", TCellRange::Create(1, 1, 2, 3)},
      {u"'My.Sheet'.A2", true, u"My.Sheet", TCellRange::Create(1, 2, 1, 2)},
      {u" .$B$3 ", true, u"", TCellRange::Create(2, 3, 2, 3)},
      {u"Sheet1.XFE1", false, u"Sheet1", TCellRange::Create(1, 1, 1, 1)},
      {u"", false, u"", TCellRange::Create(1, 1, 1, 1)},
      {u"Sheet1.A1:.B0", false, u"Sheet1", TCellRange::Create(1, 1, 1, 1)},
  };
  for (const TCase& c : cases) {
    std::u16string sheet = u"stale";
    TCellRange range = TCellRange::Create(9, 9, 9, 9);
    EXPECT_EQ(OdsParseSheetRangeAddress(c.Text, sheet, range), c.Ok) << std::string(c.Text.begin(), c.Text.end());
    EXPECT_EQ(sheet, c.Sheet) << std::string(c.Text.begin(), c.Text.end());
    EXPECT_EQ(range, c.Range) << std::string(c.Text.begin(), c.Text.end());
  }
}

TEST(OdsFormulas, ToExcel) {
  struct TCase {
    std::u16string_view Ods, Excel;
  };
  const TCase cases[] = {
      {u"of:=SUM([.A1:.B2])", u"=SUM(A1:B2)"},
      {u"of:=SUM([$'My Sheet'.A1:.A3];1)", u"=SUM('My Sheet'!A1:A3,1)"},
      {u"of:=[Sheet2.A1]*2", u"=Sheet2!A1*2"},
      {u"", u""},
      {u"  OF:=[.$A$1]  ", u"=$A$1"},
      {u"of:SUM(1;2)", u"=SUM(1,2)"},
      {u"of:=[Sheet1.A1:Sheet1.B2]", u"=Sheet1!A1:B2"},
      {u"of:=[Sheet1.A1:B2]+[$Data.C3]", u"=Sheet1!A1:B2+Data!C3"},
      {u"of:=Sheet1.A1:B2+Sheet3.C4", u"=Sheet1!A1:B2+Sheet3!C4"},
      {u"of:=IF(A1;\"x;y\";{1;2})", u"=IF(A1,\"x;y\",{1;2})"},
      {u"of:=SUM([.A:.A])", u"=SUM([.A:.A])"},
      {u"1+2", u"=1+2"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(OdsFormulaToExcel(c.Ods), c.Excel) << std::string(c.Ods.begin(), c.Ods.end());
  }
}
