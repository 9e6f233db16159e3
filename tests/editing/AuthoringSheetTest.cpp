// The authoring sheet, the workbook entry points, and the undoable chart,
// picture and sort routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Olap.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

using corvanite::test::MessageOf;

using namespace corvanite;

namespace {

class AuthoringSheetTest : public ::testing::Test {
 protected:
  TWorkbook Book;
  TAuthoringSheet Sheet = UseSheet(Book, 0);
  TWorksheet& WS = *Book.GetSheet(0);

  // The column's texts from the first to the last row.
  std::vector<std::u16string> Column(std::u16string_view AColumn, int32_t AFirst, int32_t ALast) {
    std::vector<std::u16string> out;
    for (int32_t r = AFirst; r <= ALast; ++r)
      out.push_back(Sheet.Cell(std::u16string(AColumn) + Utf8ToUtf16(std::to_string(r))).GetPlainText());
    return out;
  }
  using Texts = std::vector<std::u16string>;
};

}  // namespace

TEST_F(AuthoringSheetTest, EntryPointsAndTheirErrors) {
  EXPECT_EQ(MessageOf([&] { (void)UseSheet(Book, u"x"); }), u"Sheet not found: x");
  EXPECT_EQ(MessageOf([&] { (void)UseSheet(Book, 5); }), u"AuthoringSheet: missing workbook/sheet");
  EXPECT_EQ(MessageOf([&] { (void)TAuthoringSheet::Create(&Book, nullptr); }),
            u"AuthoringSheet: missing workbook/sheet");
  TWorksheet* second = AddWorksheet(Book, u"Data");
  EXPECT_EQ(UseSheet(Book, u"DATA").Sheet(), second);
  EXPECT_EQ(UseActiveSheet(Book).Sheet(), &WS);
  Cell(*second, u"A1").SetValue(3);
  EXPECT_EQ(Range(*second, u"A1:B2").GetValue(), TSheetValue(3.0));
}

TEST_F(AuthoringSheetTest, OperationsOnASheetOutsideTheWorkbookRaiseBeforeCreatingAnything) {
  TWorksheet stray(u"Stray");
  const TAuthoringSheet outside = TAuthoringSheet::Create(&Book, &stray);
  EXPECT_EQ(MessageOf([&] { outside.AddShape(u"", u"A1", 10, 10); }), u"AddShape: sheet not in workbook");
  EXPECT_EQ(MessageOf([&] { outside.AddInkFromInkML({1}, u"A1", 10, 10); }), u"AddInk: sheet not in workbook");
  EXPECT_EQ(MessageOf([&] { outside.AddChart(u"t", sctBar, u"A1:A3", u""); }), u"AddChart: sheet not in workbook");
  EXPECT_EQ(MessageOf([&] { outside.AddPictureFromBytes({1, 2}, u""); }), u"AddPicture: sheet not in workbook");
  EXPECT_EQ(MessageOf([&] { outside.Sort(u"A1:A3", 1); }), u"SortRange: sheet not in workbook");
  EXPECT_EQ(stray.Drawings().Count(), 0);
  EXPECT_FALSE(Book.UndoManager().CanUndo());
}

// ---- Charts and pictures ----

TEST_F(AuthoringSheetTest, ChartNamingSizeAndAnchor) {
  Sheet.Cell(u"D3").SetValue(1);
  TSheetDrawing* chart = Sheet.AddChart(u"", sctLine, u"Sheet1!A1:A3", u"", u"", 2, 3);
  EXPECT_EQ(chart->Name, u"Chart");
  EXPECT_EQ(chart->Title, u"");
  EXPECT_EQ(chart->Kind, sdkChart);
  EXPECT_EQ(chart->Anchor.FromCol, 6);  // two right of column D
  EXPECT_EQ(chart->Anchor.FromRow, 2);
  EXPECT_EQ(chart->Anchor.ToCol - chart->Anchor.FromCol, 4);
  EXPECT_EQ(chart->Anchor.ToRow - chart->Anchor.FromRow, 8);
  ASSERT_EQ(chart->Series().size(), 1u);
  EXPECT_EQ(chart->Series()[0].PlotKind, sctLine);

  TSheetChartSeries unknown;
  TSheetDrawing* titled = Sheet.AddChart(u"Sales", sctBar, std::vector<TSheetChartSeries>{unknown}, u"not a cell");
  EXPECT_EQ(titled->Name, u"Sales");
  EXPECT_EQ(titled->Anchor.FromCol, 6);
  EXPECT_EQ(titled->Series()[0].PlotKind, sctBar);

  Book.UndoManager().Undo();
  EXPECT_EQ(Sheet.ChartCount(), 1);
  Book.UndoManager().Redo();
  EXPECT_EQ(Sheet.ChartCount(), 2);
}

TEST_F(AuthoringSheetTest, PictureNamingOrderAndDefaultSize) {
  EXPECT_EQ(MessageOf([&] { Sheet.AddPictureFromBytes({}, u""); }), u"AddPicture: empty image data");
  EXPECT_EQ(MessageOf([&] { (void)CorvaniteAddChart(nullptr, &WS, u"", sctBar, {}, u"", 1, 1); }),
            u"AddChart: missing workbook/sheet");
  Sheet.AddShape(u"", u"", 0, 0);
  Sheet.AddChart(u"c", sctBar, u"A1:A2", u"");
  TSheetDrawing* picture = Sheet.AddPictureFromBytes({1, 2, 3}, u"", u"", 0, 0);
  EXPECT_EQ(picture->Name, u"Picture 3");
  EXPECT_EQ(picture->ZOrder, 2);
  EXPECT_EQ(picture->ContentType(), u"image/png");
  EXPECT_EQ(picture->Anchor.Kind, dakOneCell);
  EXPECT_EQ(picture->Anchor.FromCol, 1);
  EXPECT_EQ(picture->Anchor.ExtCxEmu, 240 * 9525);
  EXPECT_EQ(picture->Anchor.ExtCyEmu, 180 * 9525);
}

TEST_F(AuthoringSheetTest, PictureFromFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvanite_authoring_pic";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "logo.JPG";
  std::ofstream(file, std::ios::binary) << "\xFF\xD8\xFF";
  TSheetDrawing* picture = Sheet.AddPictureFromFile(Utf8ToUtf16(file.string()), u"C4", 10, 20);
  EXPECT_EQ(picture->ContentType(), u"image/jpeg");
  EXPECT_EQ(picture->ImageBytes().size(), 3u);
  EXPECT_EQ(picture->Anchor.FromCol, 3);
  const std::u16string missing = Utf8ToUtf16((dir / "none.png").string());
  EXPECT_EQ(MessageOf([&] { Sheet.AddPictureFromFile(missing); }), u"File not found: " + missing);
  EXPECT_EQ(MessageOf([&] { Sheet.AddPictureFromFile(u"/dev/zero"); }), u"File not found: /dev/zero");
  std::filesystem::remove_all(dir);
}

TEST_F(AuthoringSheetTest, ShapesInkAndDrawingsByKind) {
  TSheetDrawing* shape = Sheet.AddShape(u"", u"B2", 0, 50, 0x00FF00);
  EXPECT_EQ(shape->Name, u"Shape 1");
  EXPECT_EQ(shape->PresetGeom, u"rect");
  EXPECT_EQ(shape->FillColor, 0x00FF00u);
  EXPECT_EQ(shape->LineColor, 0u);
  EXPECT_EQ(shape->Anchor.ExtCxEmu, 9525);
  EXPECT_EQ(Sheet.AddShape(u"ellipse", u"", 5, 5)->FillColor, 0xFFFFFFu);
  EXPECT_EQ(Sheet.AddInkFromInkML({'<', 'i', '>'}, u"", 5, 5)->Name, u"Ink 3");

  // picture, chart, picture, chart after the three above
  WS.Drawings().Clear();
  Sheet.AddPictureFromBytes({1}, u"");
  TSheetDrawing* firstChart = Sheet.AddChart(u"one", sctBar, u"A1:A2", u"");
  Sheet.AddPictureFromBytes({1}, u"");
  TSheetDrawing* secondChart = Sheet.AddChart(u"two", sctBar, u"A1:A2", u"");
  EXPECT_EQ(Sheet.GetChart(1), secondChart);
  EXPECT_EQ(Sheet.GetChart(2), nullptr);
  EXPECT_EQ(Sheet.PictureCount(), 2);
  Sheet.DeleteChart(1);
  EXPECT_EQ(Sheet.ChartCount(), 1);
  EXPECT_EQ(Sheet.GetChart(0), firstChart);
  Book.UndoManager().Undo();
  EXPECT_EQ(Sheet.ChartCount(), 2);
}

// API colours are $RRGGBB; drawings hold the surfaces' $00BBGGRR, so a blue
// asked for paints blue.
TEST_F(AuthoringSheetTest, ShapeColoursReachTheDrawingInTheSurfacesByteOrder) {
  const TSheetDrawing* shape = Sheet.AddShape(u"rect", u"C3", 5, 5, 0x4472C4, 0x2F5496);
  EXPECT_EQ(shape->FillColor, 0xC47244u);
  EXPECT_EQ(shape->LineColor, 0x96542Fu);
}

// ---- Sorting ----

TEST_F(AuthoringSheetTest, SortWithHeaderNumbersBeforeTextByValue) {
  Sheet.Range(u"A1:A4").SetValues({{u"Head"}, {10}, {9}, {u"9a"}});
  Sheet.Sort(u"A1:A4", 1, true, true);
  EXPECT_EQ(Column(u"A", 1, 4), (Texts{u"Head", u"9", u"10", u"9a"}));
  Sheet.Sort(u"A1:A4", 1, false, true);
  EXPECT_EQ(Column(u"A", 1, 4), (Texts{u"Head", u"9a", u"10", u"9"}));
}

TEST_F(AuthoringSheetTest, SortKeyColumnReadings) {
  struct TCase {
    int32_t Key;
    Texts Expected;  // column C after the sort
  };
  // C holds 3,1,2; D holds 1,3,2 (by D: C = 3,2,1); E is empty.
  for (const TCase& c : {TCase{2, {u"3", u"2", u"1"}}, TCase{3, {u"1", u"2", u"3"}}, TCase{0, {u"1", u"2", u"3"}},
                         TCase{20, {u"1", u"2", u"3"}}}) {
    Sheet.Range(u"C1:D3").SetValues({{3, 1}, {1, 3}, {2, 2}});
    Sheet.Sort(u"C1:E3", c.Key);
    EXPECT_EQ(Column(u"C", 1, 3), c.Expected) << "key " << c.Key;
  }
}

TEST_F(AuthoringSheetTest, SortIsStableAcrossKeysAndMovesWholeCells) {
  // Ties on the first key keep their order; the second key sorts descending.
  Sheet.Range(u"A1:B5").SetValues({{u"b", 1}, {u"a", 1}, {u"b", 2}, {u"a", 2}, {u"A", 3}});
  Sheet.Cell(u"A4").SetFontBold(true);
  Sheet.Cell(u"C1").SetValue(u"outside");
  const TSheetSortKey keys[] = {{1, true}, {2, false}};
  Sheet.Sort(u"A1:B5", keys);
  EXPECT_EQ(Column(u"A", 1, 5), (Texts{u"A", u"a", u"a", u"b", u"b"}));
  EXPECT_EQ(Column(u"B", 1, 5), (Texts{u"3", u"2", u"1", u"2", u"1"}));
  EXPECT_TRUE(Sheet.Cell(u"A2").GetFontBold());  // the format moved with "a",2
  EXPECT_EQ(Sheet.Cell(u"C1").GetPlainText(), u"outside");

  // Equal keys everywhere: nothing moves and no undo step is recorded.
  const size_t steps = Book.UndoManager().UndoCount();
  Sheet.Range(u"E1:E3").SetValues({{1}, {1}, {1}});
  Sheet.Sort(u"E1:E3", 1);
  EXPECT_EQ(Book.UndoManager().UndoCount(), steps);
  Sheet.Sort(u"E1:E1", 1, true, true);  // a header only
  EXPECT_EQ(Book.UndoManager().UndoCount(), steps);
}

TEST_F(AuthoringSheetTest, SortCarriesRelativeFormulasAndUndoes) {
  Sheet.Range(u"A1:A3").SetValues({{3}, {1}, {2}});
  for (int r = 1; r <= 3; ++r) {
    const std::u16string n = Utf8ToUtf16(std::to_string(r));
    TCell c;
    c.Value = TCellValue::FromFormula(u"=A" + n + u"*10+$A$1");
    c.SetCachedResult(TCellValue::FromNumber(1));
    WS.SetCell(TCellAddress{2, r}, c);
  }
  Sheet.Sort(u"A1:B3", 1);
  EXPECT_EQ(Column(u"A", 1, 3), (Texts{u"1", u"2", u"3"}));
  EXPECT_EQ(Sheet.Cell(u"B1").GetFormula(), u"=A1*10+$A$1");
  EXPECT_EQ(Sheet.Cell(u"B3").GetFormula(), u"=A3*10+$A$1");
  EXPECT_FALSE(WS.GetCellAt(2, 1).HasCachedValue);
  Book.UndoManager().Undo();
  EXPECT_EQ(Column(u"A", 1, 3), (Texts{u"3", u"1", u"2"}));
  EXPECT_TRUE(WS.GetCellAt(2, 1).HasCachedValue);
  Book.UndoManager().Redo();
  EXPECT_EQ(Column(u"A", 1, 3), (Texts{u"1", u"2", u"3"}));
  EXPECT_EQ(MessageOf([&] { Sheet.Sort(u"A1:A3", std::span<const TSheetSortKey>{}); }),
            u"SortRange: no sort keys");
}

// ---- Tables ----

TEST_F(AuthoringSheetTest, TablesNamingFiltersAndDeletion) {
  Sheet.AddTable(u"", u"A1:B3", true, false);
  Sheet.AddTable(u"", u"D1:E3", true, false);
  TSheetTable* third = Sheet.AddTable(u" ", u"B5:D10", true, false);
  EXPECT_EQ(third->Name, u"Table3");
  EXPECT_FALSE(WS.AutoFilter().Active());
  EXPECT_EQ(MessageOf([&] { Sheet.AddTable(u"table3", u"G1:H2"); }), u"Table name already exists: table3");
  Sheet.DeleteTable(u"TABLE3");
  Sheet.AddTable(u"Sales", u"B2:D10", true, true);
  EXPECT_TRUE(WS.AutoFilter().Active());
  EXPECT_EQ(WS.AutoFilter().Range(), TCellRange::Create(2, 2, 4, 10));
  EXPECT_EQ(MessageOf([&] { Sheet.DeleteTable(u"nope"); }), u"Table not found: nope");
}

TEST_F(AuthoringSheetTest, MaterializeSpillAndSingleCell) {
  TCell anchor;
  anchor.Value = TCellValue::FromFormula(u"=SEQUENCE(3,2)");
  anchor.SetCachedResult(TCellValue::FromNumber(1));
  WS.SetCell(TCellAddress{2, 2}, anchor);
  std::vector<TCellValue> values;
  for (int i = 1; i <= 6; ++i) values.push_back(TCellValue::FromNumber(i));
  WS.Spills().SetSpill(2, 2, 3, 2, values);

  TSheetTable* table = Sheet.MaterializeSpillAsTable(u"B2", u"", false);
  EXPECT_EQ(table->Name, u"Import_B2");
  EXPECT_EQ(table->Ref, TCellRange::Create(2, 2, 3, 4));
  EXPECT_EQ(WS.Spills().Count(), 0);
  EXPECT_EQ(Sheet.Cell(u"B2").GetFormula(), u"");
  EXPECT_EQ(Sheet.Cell(u"C4").GetAsNumber(), 6);

  TCell single;
  single.Value = TCellValue::FromFormula(u"=1+1");
  single.SetCachedResult(TCellValue::FromNumber(2));
  WS.SetCell(TCellAddress{6, 1}, single);
  TSheetTable* frozen = Sheet.MaterializeSpillAsTable(u"F1", u"Frozen");
  EXPECT_EQ(frozen->Ref, TCellRange::Create(6, 1, 6, 1));
  EXPECT_EQ(WS.GetCellAt(6, 1).Value.Kind, cvkNumber);
}

// ---- Pivots, slicers and OLAP ----

TEST_F(AuthoringSheetTest, PivotTablesSlicersAndTheirErrors) {
  TPivotTable* pivot = Sheet.AddPivotTable(u"", u"C5:A1", u"H1");
  EXPECT_EQ(pivot->Name, u"PivotTable1");
  TPivotCache* cache = Book.PivotCaches().FindById(pivot->CacheId);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->SourceSheet, u"Sheet1");
  EXPECT_EQ(cache->SourceRange, TCellRange::Create(1, 1, 3, 5));
  EXPECT_EQ(MessageOf([&] { Sheet.AddPivotTable(u"pivottable1", u"A1:B2", u"K1"); }),
            u"PivotTable name already exists: pivottable1");
  EXPECT_EQ(Sheet.AddPivotTableMulti(u"PivotTable1", {u"A1:B2"}, u"K1")->Name, u"PivotTable1");

  EXPECT_EQ(MessageOf([&] { Sheet.AddPivotChart(u"PivotTable1"); }),
            u"Refresh the PivotTable before adding a PivotChart");
  EXPECT_EQ(MessageOf([&] { Sheet.SetPivotFieldShowAs(u"PivotTable1", 0, psaRank); }),
            u"Value field index out of range");
  EXPECT_EQ(MessageOf([&] { Sheet.RefreshPivotTable(u"x"); }), u"PivotTable not found: x");

  pivot->AddField(TPivotFieldRef::Create(0, pfrRow, paSum));
  pivot->AddField(TPivotFieldRef::Create(1, pfrValue, paSum));
  Sheet.SetPivotFieldShowAs(u"PivotTable1", 0, psaPercentOfGrand);
  EXPECT_EQ(pivot->Fields()[1].ShowAs, psaPercentOfGrand);
  EXPECT_EQ(MessageOf([&] { Sheet.SetPivotFieldShowAs(u"PivotTable1", 1, psaRank); }),
            u"Value field index out of range");

  WS.Name = u"Sales";
  pivot->LastBody = TCellRange::Create(1, 3, 3, 8);
  TSheetDrawing* chart = Sheet.AddPivotChart(u"PivotTable1");
  EXPECT_EQ(chart->Title, u"PivotTable1 Chart");
  EXPECT_EQ(chart->Series()[0].ValuesFormula, u"Sales!B4:C8");
  EXPECT_EQ(chart->Series()[0].CategoriesFormula, u"Sales!A4:A8");
  EXPECT_EQ(chart->LinkedPivotName, u"PivotTable1");

  EXPECT_EQ(MessageOf([&] { Sheet.AddSlicer(u"", u"PivotTable1", u"Region", u"M1"); }), u"Field not found: Region");
  cache->SetFieldNames({u"Region", u"Amount", u"Date"});
  EXPECT_EQ(Sheet.AddSlicer(u"", u"PivotTable1", u"region", u"M1")->Name, u"Slicer1");
  Sheet.AddSlicer(u"", u"PivotTable1", u"Amount", u"M1");
  TSheetSlicer* timeline = Sheet.AddTimeline(u"", u"PivotTable1", u"Date", u"M1");
  EXPECT_EQ(timeline->Name, u"Timeline3");
  EXPECT_EQ(timeline->Kind, skTimeline);

  int refreshes = 0;
  const TCorvanitePivotRefreshProc savedRefresh = CorvanitePivotRefresh();
  CorvanitePivotRefresh() = [&](TWorkbook*, TWorksheet*, TPivotTable*) { ++refreshes; };
  Sheet.ToggleSlicerItem(u"Slicer1", u"East");
  EXPECT_EQ(WS.Slicers().FindByName(u"Slicer1")->Selected(), (Texts{u"East"}));
  Sheet.ToggleSlicerItem(u"Slicer1", u"East");
  EXPECT_TRUE(WS.Slicers().FindByName(u"Slicer1")->Selected().empty());
  EXPECT_EQ(refreshes, 2);
  CorvanitePivotRefresh() = savedRefresh;
  EXPECT_EQ(MessageOf([&] { Sheet.ClearSlicerSelection(u"none"); }), u"Slicer not found: none");

  Sheet.AddPivotCalculatedField(u"PivotTable1", u"Tax", u"=Amount*0.2");
  EXPECT_EQ(pivot->CalcFields().size(), 1u);
  Sheet.DeletePivotTable(u"pivottable1");
  EXPECT_EQ(WS.PivotTables().Count(), 1);
}

TEST_F(AuthoringSheetTest, OlapConnections) {
  TOlapConnection* first = Sheet.AddOlapConnection(u"  ");
  EXPECT_EQ(first->Id, u"Conn1");
  EXPECT_EQ(Sheet.AddOlapConnection(u"Conn1"), first);
  EXPECT_EQ(MessageOf([&] { Sheet.AddPivotTableOlap(u"", u"Cube", u"A1"); }), u"OLAP connection not found: Cube");
  TPivotTable* pivot = Sheet.AddPivotTableOlap(u"", u"Conn1", u"A1");
  EXPECT_EQ(Book.PivotCaches().FindById(pivot->CacheId)->SourceKind, pcsOlap);
}

// ---- Rules, links, view, sizes ----

TEST_F(AuthoringSheetTest, ConditionalFormatsAndValidations) {
  Sheet.AddConditionalFormat(u"A1:A10", cfoGreaterThan, u"5");
  const TConditionalFormatRule rule = WS.ConditionalFormats().GetRule(0);
  EXPECT_TRUE(rule.HasFill);
  EXPECT_EQ(rule.Fill.ForegroundColor.ARGB, 0xFFFFFF00u);
  EXPECT_TRUE(rule.StopIfTrue);
  Sheet.AddConditionalFormat(u"C1:C2", cfoEqual, u"1", u"", clDefault, 0xFF0000, true);
  EXPECT_FALSE(WS.ConditionalFormats().GetRule(1).HasFill);
  Sheet.ClearConditionalFormats(u"C2");  // cut out of the rule's ranges
  EXPECT_EQ(WS.ConditionalFormats().GetRule(1).Ranges, (std::vector<TCellRange>{TCellRange::Create(3, 1, 3, 1)}));
  Sheet.ClearConditionalFormats(u"");
  EXPECT_EQ(WS.ConditionalFormats().Count(), 0);

  Sheet.AddListValidation(u"B1:B5", u"a,b", u"", u"");
  const TDataValidationRule list = WS.Validations().GetRule(0);
  EXPECT_FALSE(list.ShowInputMessage);
  EXPECT_FALSE(list.ShowErrorMessage);
  EXPECT_TRUE(list.AllowBlank);
  Sheet.AddListValidation(u"D1:D5", u"x", u"Pick", u"No");
  EXPECT_TRUE(WS.Validations().GetRule(1).ShowInputMessage);
  Sheet.AddWholeValidation(u"F1", dvoBetween, u"1", u"9");
  EXPECT_EQ(WS.Validations().GetRule(2).ValidationType, dvtWhole);
  Sheet.ClearValidations(u"D3:F1");
  ASSERT_EQ(WS.Validations().Count(), 1);
  EXPECT_EQ(WS.Validations().GetRule(0).Formula1, u"a,b");
  Sheet.ClearValidations();
  EXPECT_EQ(WS.Validations().Count(), 0);
}

TEST_F(AuthoringSheetTest, LinksCommentsViewAndPrintArea) {
  Sheet.SetHyperlink(u"A1", u"https://example.com");
  std::u16string target;
  EXPECT_TRUE(Sheet.TryGetHyperlink(u"A1", target));
  EXPECT_EQ(target, u"https://example.com");
  Sheet.ClearHyperlink(u"A1");
  EXPECT_FALSE(Sheet.TryGetHyperlink(u"A1", target));
  EXPECT_EQ(target, u"");
  Sheet.SetComment(u"B2", u"Check", u"Ann");
  TCellComment comment;
  ASSERT_TRUE(WS.Comments().TryGet(2, 2, comment));
  EXPECT_EQ(comment.Author, u"Ann");
  Sheet.ClearComment(u"B2");
  EXPECT_FALSE(WS.Comments().HasComment(2, 2));

  Sheet.SetZoom(5);
  EXPECT_EQ(WS.Zoom, 10);
  Sheet.SetZoom(1000);
  EXPECT_EQ(WS.Zoom, 400);
  Sheet.Freeze(-1, 2);
  EXPECT_EQ(WS.FrozenRows(), 0);
  EXPECT_EQ(WS.FrozenCols(), 2);
  EXPECT_EQ(MessageOf([&] { Sheet.Hide(); }), u"Cannot hide the only visible worksheet");
  AddWorksheet(Book, u"Two");
  Sheet.Hide(true);
  EXPECT_EQ(Sheet.Visibility(), svVeryHidden);
  EXPECT_FALSE(Sheet.IsVisible());
  Sheet.Unhide();
  EXPECT_TRUE(Sheet.IsVisible());
  Sheet.SetPrintArea(u"A1:C3");
  EXPECT_EQ(WS.PageSetup().PrintArea(), TCellRange::Create(1, 1, 3, 3));
  Sheet.ClearPrintArea();
  EXPECT_FALSE(WS.PageSetup().HasPrintArea());
}

TEST_F(AuthoringSheetTest, RowsColumnsAndSizes) {
  Sheet.Cell(u"A2").SetValue(1);
  Sheet.Cell(u"B1").SetFormula(u"A2*2");
  Sheet.InsertRows(1, 2);
  EXPECT_EQ(Sheet.Cell(u"A4").GetAsNumber(), 1);
  EXPECT_EQ(Sheet.Cell(u"B3").GetFormula(), u"=A4*2");
  Sheet.DeleteColumns(1, 1);
  EXPECT_EQ(Sheet.Cell(u"A3").GetFormula(), u"=#REF!*2");

  Sheet.SetColWidthChars(2, 3, 20);
  EXPECT_EQ(Sheet.GetColWidthChars(3), 20);
  Sheet.SetRowHeightPt(5, 4, 30);  // first above last: nothing
  EXPECT_NE(Sheet.GetRowHeightPt(5), 30);
  Sheet.HideRows(2, 3);
  EXPECT_TRUE(WS.Sizing().IsRowHidden(3));
  Sheet.SetColOutlineLevel(1, 2, 1);
  EXPECT_EQ(WS.Sizing().GetColOutlineLevel(2), 1);
}

TEST_F(AuthoringSheetTest, AutoFitIsUndoableAndSkipsTinyChanges) {
  Sheet.Cell(u"A1").SetText(u"A rather long heading text");
  Sheet.AutoFitColumn(1);
  ASSERT_TRUE(Book.UndoManager().CanUndo());
  const double fitted = Sheet.GetColWidthChars(1);
  EXPECT_GT(fitted, 15);
  Sheet.SetColWidthChars(1, 1, fitted + 0.04);
  const size_t steps = Book.UndoManager().UndoCount();
  Sheet.AutoFitColumn(1);
  EXPECT_EQ(Book.UndoManager().UndoCount(), steps);
  EXPECT_DOUBLE_EQ(Sheet.GetColWidthChars(1), fitted + 0.04);

  Sheet.Cell(u"B3").SetFontSize(28);
  Sheet.Cell(u"B3").SetText(u"Big");
  Sheet.AutoFitRows(3, 3);
  EXPECT_GT(Sheet.GetRowHeightPt(3), 30);
  Book.UndoManager().Undo();
  EXPECT_LT(Sheet.GetRowHeightPt(3), 20);
}

TEST_F(AuthoringSheetTest, NamesAndStylesFacades) {
  Names(Book).Define(u"myRate", u"0.05");
  std::u16string formula;
  EXPECT_TRUE(Names(Book).TryGet(u"MYRATE", formula));
  EXPECT_EQ(formula, u"=0.05");
  Names(Book).Delete(u"myRate");
  EXPECT_FALSE(Names(Book).TryGet(u"myRate", formula));

  TCellFormat format = TCellFormat::Default();
  format.Font.Italic = true;
  const int32_t index = Styles(Book).Add(format);
  EXPECT_TRUE(Styles(Book).Resolve(index).Font.Italic);
}
