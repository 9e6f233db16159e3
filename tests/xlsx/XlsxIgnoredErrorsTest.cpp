// The error checks a sheet switches off for ranges (ignoredErrors), read from
// an xlsxwriter workbook and kept through a save.

#include <gtest/gtest.h>

#include <sstream>

#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "XlsxWriterSupport.h"

namespace corvanite {
namespace {

TEST(XlsxIgnoredErrors, ReadAndKeptThroughASave) {
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, test::XlsxFixturePath("paint.xlsx"));
  const TWorksheet* sheet = book.FindSheet(u"Errors");
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->IgnoredErrors.size(), 2u);
  const TIgnoredErrors& text = sheet->IgnoredErrors[0];
  EXPECT_TRUE(text.NumberStoredAsText);
  EXPECT_FALSE(text.EvalError);
  ASSERT_EQ(text.Ranges.size(), 2u);
  EXPECT_EQ(text.Ranges[0], (TCellRange{3, 7, 3, 7}));
  EXPECT_EQ(text.Ranges[1], (TCellRange{5, 1, 5, 2}));
  EXPECT_TRUE(sheet->IgnoredErrors[1].EvalError);
  EXPECT_TRUE(book.FindSheet(u"CF")->IgnoredErrors.empty());

  std::istringstream saved(xlsx_writer_test::SaveToBytes(book));
  TWorkbook again;
  TXlsxReader::LoadFromStream(again, saved);
  EXPECT_EQ(again.FindSheet(u"Errors")->IgnoredErrors, sheet->IgnoredErrors);
}

// The ranges follow rows and columns inserted, deleted and moved; a range
// deleted whole goes; the undo gives them back.
TEST(XlsxIgnoredErrors, RangesFollowRowAndColumnChanges) {
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, test::XlsxFixturePath("paint.xlsx"));
  const int32_t index = book.IndexOfSheet(book.FindSheet(u"Errors"));
  const TWorksheet& sheet = *book.GetSheet(index);
  const std::vector<TIgnoredErrors> loaded = sheet.IgnoredErrors;
  book.InsertRows(index, 1, 2);
  ASSERT_EQ(sheet.IgnoredErrors.size(), 2u);
  EXPECT_EQ(sheet.IgnoredErrors[0].Ranges,
            (std::vector<TCellRange>{TCellRange{3, 9, 3, 9}, TCellRange{5, 3, 5, 4}}));
  book.DeleteColumns(index, 5, 1);  // E
  EXPECT_EQ(sheet.IgnoredErrors[0].Ranges, (std::vector<TCellRange>{TCellRange{3, 9, 3, 9}}));
  book.MoveColumns(index, 3, 1, 1);  // C to A
  EXPECT_EQ(sheet.IgnoredErrors[0].Ranges, (std::vector<TCellRange>{TCellRange{1, 9, 1, 9}}));

  TWorkbook undone;
  TXlsxReader::LoadFromFile(undone, test::XlsxFixturePath("paint.xlsx"));
  undone.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&undone, index, true, false, 1, 3));
  EXPECT_NE(undone.GetSheet(index)->IgnoredErrors, loaded);
  undone.UndoManager().Undo();
  EXPECT_EQ(undone.GetSheet(index)->IgnoredErrors, loaded);
}

}  // namespace
}  // namespace corvanite
