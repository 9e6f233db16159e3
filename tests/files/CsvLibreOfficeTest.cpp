// CSV files written by LibreOffice Calc (headless, from
// tests/data/csv/libreoffice-source.fods): UTF-8 with every text quoted,
// and UTF-16 with a byte-order mark quoting only where needed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

TEST(CsvLibreOffice, FixturesGiveTheSameValues) {
  struct TExpected {
    int32_t Col, Row;
    bool IsNumber;
    double Number;
    std::u16string_view Text;
  };
  // The source's values as the text LibreOffice shows and our import reads
  // it: "007" and the Boolean (written as 1) become numbers.
  const TExpected expected[] = {
      {1, 1, false, 0, u"Name"},           {2, 1, false, 0, u"Amount"},
      {3, 1, false, 0, u"Note"},           {4, 1, false, 0, u"Code"},
      {1, 2, false, 0, u"Alice"},          {2, 2, true, 1234.5, u""},
      {3, 2, false, 0, u"plain"},          {4, 2, true, 7, u""},
      {1, 3, false, 0, u"Bob, Jr."},       {2, 3, true, -0.25, u""},
      {3, 3, false, 0, u"He said \"hi\""}, {4, 3, true, 1, u""},
      {1, 4, false, 0, u"Zo\u00eb \u20ac"}, {2, 4, true, 1e20, u""},
      {3, 4, false, 0, u"first line\nsecond, line"}, {4, 4, false, 0, u""},
      {1, 5, false, 0, u"=not a formula"}, {2, 5, true, 3.14159265358979, u""},
      {3, 5, false, 0, u""},               {4, 5, false, 0, u"\U0001F600 tail"},
  };
  for (const char* name : {"libreoffice-utf8.csv", "libreoffice-utf16.csv"}) {
    TWorkbook wb;
    TCsvIO::LoadFromFile(&wb, U16(std::string(CORVANITE_TEST_DATA_DIR) + "/csv/" + name));
    const TWorksheet& sheet = *wb.GetSheet(0);
    EXPECT_EQ(sheet.Cells().Count(), std::size(expected)) << name;
    for (const TExpected& e : expected) {
      const TCellView cell = sheet.FindCell(e.Col, e.Row);
      if (e.IsNumber) {
        EXPECT_EQ(cell.Kind(), cvkNumber) << name << " " << e.Col << "," << e.Row;
        EXPECT_EQ(cell.Number(), e.Number) << name << " " << e.Col << "," << e.Row;
      } else {
        EXPECT_EQ(cell.Kind(), cvkText) << name << " " << e.Col << "," << e.Row;
        EXPECT_EQ(cell.Text(), e.Text) << name << " " << e.Col << "," << e.Row;
      }
    }
  }
}
