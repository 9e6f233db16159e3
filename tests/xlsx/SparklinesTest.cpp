// Sparkline groups through an XLSX round trip, against a package written by
// another program (tests/data/xlsx/make_sparklines_fixture.py), and the
// in-cell sparklines they give their cells.

#include <gtest/gtest.h>

#include <sstream>

#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Sparklines.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "XlsxPackage.h"
#include "XlsxWriterSupport.h"

using namespace corvanite;
using namespace corvanite::xlsx_writer_test;

namespace {

const std::string kSparklinesFile = std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/sparklines.xlsx";

void ExpectSameGroups(const TWorkbook& A, const TWorkbook& B) {
  const auto& a = A.GetSheet(0)->SparklineGroups;
  const auto& b = B.GetSheet(0)->SparklineGroups;
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i] == b[i]) << "group " << i;
}

}  // namespace

TEST(XlsxSparklines, GroupsKeepKindColoursAxesAndRanges) {
  TWorkbook wb;
  TXlsxReader::LoadFromFile(wb, U16(kSparklinesFile));
  const auto& groups = wb.GetSheet(0)->SparklineGroups;
  ASSERT_EQ(groups.size(), 4u);
  // xlsxwriter writes the groups last added first.
  const TSparklineGroup& pair = groups[0];
  ASSERT_EQ(pair.Items.size(), 2u);
  EXPECT_EQ(pair.Items[1].Formula, u"Data!A2:E2");
  EXPECT_EQ(pair.Items[1].Location, (TCellAddress{7, 2}));
  EXPECT_EQ(pair.MinScale, sasGroup);
  EXPECT_EQ(pair.EmptyCells, secSpan);
  EXPECT_TRUE(pair.DisplayHidden && pair.RightToLeft);
  EXPECT_EQ(groups[1].Kind, sgkWinLoss);
  EXPECT_TRUE(groups[1].First && groups[1].Last);
  const TSparklineGroup& column = groups[2];
  EXPECT_EQ(column.Kind, sgkColumn);
  EXPECT_EQ(column.MaxScale, sasCustom);
  EXPECT_DOUBLE_EQ(column.ManualMax, 10);
  EXPECT_TRUE(column.DisplayXAxis);
  EXPECT_EQ(column.SeriesColor.ThemeIndex, 9);
  const TSparklineGroup& line = groups[3];
  EXPECT_TRUE(line.Markers && line.High && line.Negative);
  EXPECT_DOUBLE_EQ(line.LineWeight, 1.5);
  EXPECT_EQ(line.SeriesColor.ARGB, 0xFFC00000u);
  // The cells that show them carry the model's in-cell sparkline.
  const TCell f1 = wb.GetSheet(0)->GetCellAt(6, 1);
  EXPECT_EQ(f1.Sparkline.Kind, spkLine);
  EXPECT_EQ(f1.Sparkline.Values, (std::vector<double>{1, 3, -2, 5, 4}));
  EXPECT_EQ(f1.Sparkline.Color, 0x0000C0u);  // $00BBGGRR
  EXPECT_EQ(wb.GetSheet(0)->GetCellAt(6, 2).Sparkline.Kind, spkColumn);
  EXPECT_DOUBLE_EQ(wb.GetSheet(0)->GetCellAt(6, 2).Sparkline.MaxVal, 10);
  EXPECT_EQ(wb.GetSheet(0)->GetCellAt(6, 3).Sparkline.Kind, spkWinLoss);

  const std::string bytes = SaveToBytes(wb);
  TWorkbook again;
  TXlsxReader::LoadFromBytes(again, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ExpectSameGroups(wb, again);
  std::stringstream native;
  TCvnIO::SaveToStream(wb, native);
  TWorkbook fromNative;
  TCvnIO::LoadFromStream(fromNative, native);
  ExpectSameGroups(wb, fromNative);
  // The native file stores no cell sparklines: the groups give them back.
  for (const TSparklineGroup& group : wb.GetSheet(0)->SparklineGroups)
    for (const TSparklineItem& item : group.Items)
      EXPECT_TRUE(fromNative.GetSheet(0)->GetCellAt(item.Location.Col, item.Location.Row).Sparkline ==
                  wb.GetSheet(0)->GetCellAt(item.Location.Col, item.Location.Row).Sparkline)
          << U8(item.Location.ToKey());
  // The package part: one extension list holding the groups.
  auto zip = OpenPackage(bytes);
  const std::string sheet = PartText(*zip, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<x14:sparklineGroup manualMax=\"10\" manualMin=\"0\" type=\"column\""), std::string::npos)
      << sheet;
  EXPECT_NE(sheet.find("<x14:sparkline><xm:f>Data!A3:E3</xm:f><xm:sqref>F3</xm:sqref></x14:sparkline>"),
            std::string::npos);
}

// A sparkline whose data lies on a deleted sheet: the rest loads, it is dropped with a note.
TEST(XlsxSparklines, RangeOnADeletedSheetIsDroppedWithANote) {
  using namespace corvanite::testing;
  const std::string ext =
      "<extLst><ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:sparklineGroups "
      "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:sparklineGroup><x14:sparklines>"
      "<x14:sparkline><xm:f>Gone!A1:C1</xm:f><xm:sqref>D1</xm:sqref></x14:sparkline>"
      "<x14:sparkline><xm:f>#REF!</xm:f><xm:sqref>D2</xm:sqref></x14:sparkline>"
      "<x14:sparkline><xm:f>S!A1:C1</xm:f><xm:sqref>D3</xm:sqref></x14:sparkline>"
      "</x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext></extLst>";
  const std::vector<uint8_t> bytes = Package(
      {{"S", "<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c><c r=\"B1\"><v>8</v></c></row></sheetData>" + ext}});
  TWorkbook wb;
  std::vector<TXlsxLoadNote> notes;
  TXlsxReader::LoadFromBytes(wb, bytes, {}, &notes);
  EXPECT_EQ(wb.GetSheet(0)->GetCellAt(1, 1).Value.Number, 7);
  ASSERT_EQ(wb.GetSheet(0)->SparklineGroups.size(), 1u);
  ASSERT_EQ(wb.GetSheet(0)->SparklineGroups[0].Items.size(), 1u);
  EXPECT_EQ(wb.GetSheet(0)->GetCellAt(4, 3).Sparkline.Values, (std::vector<double>{7, 8, 0}));
  EXPECT_EQ(notes.size(), 2u);
}

// Row and column changes: the cells that show sparklines and their data
// ranges follow; a sparkline whose cell is deleted goes, a group left empty
// goes, and the undo gives the groups back.
TEST(XlsxSparklines, GroupsFollowRowAndColumnChanges) {
  TWorkbook wb;
  TXlsxReader::LoadFromFile(wb, U16(kSparklinesFile));
  const std::vector<TSparklineGroup> loaded = wb.GetSheet(0)->SparklineGroups;
  const auto& groups = wb.GetSheet(0)->SparklineGroups;
  const TWorksheet& sheet = *wb.GetSheet(0);
  const TSparklineData line = sheet.GetCellAt(6, 1).Sparkline;
  const TSparklineData pairFirst = sheet.GetCellAt(7, 1).Sparkline;
  ASSERT_EQ(line.Kind, spkLine);
  // Each sparkline cell holds nothing else: it must still show its sparkline.
  const auto expectShown = [&](int32_t ACol, int32_t ARow, const TSparklineData& AData) {
    EXPECT_TRUE(sheet.GetCellAt(ACol, ARow).Sparkline == AData) << ACol << "," << ARow;
  };
  wb.InsertRows(0, 1, 2);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[3].Items[0].Formula, u"Data!A3:E3");
  EXPECT_EQ(groups[3].Items[0].Location, (TCellAddress{6, 3}));
  expectShown(6, 3, line);
  EXPECT_EQ(sheet.GetCellAt(6, 1).Sparkline.Kind, spkNone);
  wb.InsertColumns(0, 3, 1);  // inside the data ranges: they grow
  EXPECT_EQ(groups[3].Items[0].Formula, u"Data!A3:F3");
  EXPECT_EQ(groups[3].Items[0].Location, (TCellAddress{7, 3}));
  expectShown(7, 3, line);
  wb.MoveRows(0, 3, 1, 6);  // row 3 (the line's data and cell) to row 5
  EXPECT_EQ(groups[3].Items[0].Formula, u"Data!A5:F5");
  EXPECT_EQ(groups[3].Items[0].Location, (TCellAddress{7, 5}));
  expectShown(7, 5, line);
  expectShown(8, 5, pairFirst);
  wb.DeleteColumns(0, 7, 1);  // the column of the single sparklines' cells
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].Items.size(), 2u);
  EXPECT_EQ(groups[0].Items[0].Location.Col, 7);
  expectShown(7, 5, pairFirst);
  EXPECT_EQ(sheet.GetCellAt(7, 3).Sparkline.Kind, spkLine);
  EXPECT_EQ(sheet.GetCellAt(7, 4).Sparkline.Kind, spkNone);

  TWorkbook undone;
  TXlsxReader::LoadFromFile(undone, U16(kSparklinesFile));
  undone.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&undone, 0, false, true, 6, 1));
  EXPECT_EQ(undone.GetSheet(0)->SparklineGroups.size(), 1u);
  undone.UndoManager().Undo();
  EXPECT_TRUE(undone.GetSheet(0)->SparklineGroups == loaded);
}
