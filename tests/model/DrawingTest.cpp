#include <gtest/gtest.h>

#include <limits>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Drawing.h"

using namespace corvanite;

namespace {

std::unique_ptr<TSheetDrawing> MakeDrawing(TDrawingAnchorKind AKind, int32_t AFromRow, int32_t AToRow,
                                           std::u16string AName) {
  auto d = std::make_unique<TSheetDrawing>();
  d->Anchor.Kind = AKind;
  d->Anchor.FromRow = AFromRow;
  d->Anchor.ToRow = AToRow;
  d->Anchor.FromCol = AFromRow;
  d->Anchor.ToCol = AToRow;
  d->Anchor.FromRowOffEmu = 1234;
  d->Anchor.ToRowOffEmu = 5678;
  d->Name = std::move(AName);
  return d;
}

std::unique_ptr<TSheetDrawing> MakeChart() {
  auto d = std::make_unique<TSheetDrawing>();
  d->Kind = sdkChart;
  d->ChartType = sctColumn;
  TSheetChartSeries s;
  s.ValuesFormula = u"Sheet1!$B$2:$B$4";
  s.Values = {1, 2, 3};
  s.Categories = {u"a", u"b", u"c"};
  s.Style.PointFills = {TSheetChartFill::Solid(0xFF)};
  d->SetSeries({s});
  TSheetChartSubplot p;
  p.Series = {s};
  d->SetSubplots({p});
  d->ChartPalette = {1, 2};
  d->ChartTitleRuns = {TSheetChartTextRun{u"T", {}}};
  return d;
}

}  // namespace

TEST(DrawingUnits, EmuAndPixels) {
  EXPECT_FLOAT_EQ(EmuToPixels(914400, 0), 96.0f);
  EXPECT_FLOAT_EQ(EmuToPixels(914400, 120), 120.0f);
  EXPECT_FLOAT_EQ(EmuToPixels(-457200, 96), -48.0f);
  EXPECT_EQ(PixelsToEmu(96, -5), 914400);
  EXPECT_EQ(PixelsToEmu(1, 96), 9525);
  // Hostile sizes neither overflow nor trap.
  EXPECT_GT(EmuToPixels(std::numeric_limits<int64_t>::max(), std::numeric_limits<int32_t>::max()), 0.0f);
  EXPECT_EQ(PixelsToEmu(std::numeric_limits<float>::max(), 1), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(PixelsToEmu(-std::numeric_limits<float>::infinity(), 1), std::numeric_limits<int64_t>::min());
}

TEST(Drawing, NewDrawingDefaults) {
  const TSheetDrawing d;
  EXPECT_EQ(d.Anchor, TDrawingAnchor::Empty());
  EXPECT_EQ(d.Anchor.Kind, dakTwoCell);
  EXPECT_EQ(d.Anchor.FromCol, 1);
  EXPECT_EQ(d.Anchor.FromRow, 1);
  EXPECT_EQ(d.Anchor.ToCol, 2);
  EXPECT_EQ(d.Anchor.ToRow, 2);
  EXPECT_EQ(d.Anchor.ExtCxEmu, 0);
  EXPECT_EQ(d.Kind, sdkUnknown);
  EXPECT_EQ(d.ChartType, sctUnknown);
  EXPECT_TRUE(d.ShowLegend);
  EXPECT_EQ(d.LegendPos, clpBottom);
  EXPECT_EQ(d.GapWidth, 150);
  EXPECT_EQ(d.DoughnutHolePct, 75);
  EXPECT_EQ(d.ImageOpacity, 255);
  EXPECT_EQ((std::tuple{d.ViewRotX, d.ViewRotY, d.ViewPerspective}), (std::tuple{15, 20, 30}));
  EXPECT_TRUE(d.ViewRightAngleAxes);
  EXPECT_TRUE(d.DataTableShowKeys);
  EXPECT_EQ(d.PresetGeom, u"rect");
  EXPECT_EQ(d.FillColor, 0xFFFFFFu);
  EXPECT_TRUE(d.HasFill);
  EXPECT_EQ(d.LineColor, 0u);
  EXPECT_TRUE(d.HasLine);
  EXPECT_EQ(d.LineWidthEmu, 12700);
  EXPECT_FLOAT_EQ(d.TextSize, 11.0f);
  EXPECT_TRUE(d.TextWrap);
  EXPECT_EQ((std::tuple{d.TextInsetLeftEmu, d.TextInsetTopEmu, d.TextInsetRightEmu, d.TextInsetBottomEmu}),
            (std::tuple{91440, 45720, 91440, 45720}));
  EXPECT_EQ(d.ChartValueAxis.MajorTickMark, ctmOut);
  EXPECT_EQ(d.ChartCatAxis.MajorTickMark, ctmOut);
  EXPECT_EQ(d.ChartValueAxis2.MajorTickMark, ctmOut);
  EXPECT_EQ(d.ChartValueAxis.MinorTickMark, ctmNone);
  EXPECT_EQ(d.DispBlanksAs, u"gap");
  EXPECT_TRUE(d.PlotVisOnly);
  EXPECT_EQ(d.ChartStyleId, 2);
  EXPECT_EQ(d.RadarStyle, crsMarker);
  EXPECT_EQ(d.ScatterStyle, cssLineMarker);
  EXPECT_EQ(d.StyleMarker, cmsDiamond);
  EXPECT_FLOAT_EQ(d.StyleMarkerSizePt, 5.0f);
  EXPECT_EQ(d.ChartAreaFill, TSheetChartFill{});
  EXPECT_FALSE(d.TitleLayout.HasManual());
  // Fonts made in code read as unset.
  EXPECT_FALSE(d.ChartTitleFont.Assigned);
  EXPECT_EQ(d.ChartTitleFont.Color, 0xFFFFFFFFu);
  EXPECT_EQ(d.ChartValueAxis.Font.Color, 0xFFFFFFFFu);
  EXPECT_TRUE(d.Series().empty());
  EXPECT_TRUE(d.ChartSpaceXml().empty());

  const TSheetChartFill solid = TSheetChartFill::Solid(0x123456);
  EXPECT_EQ((std::tuple{solid.Mode, solid.Color, solid.Alpha, solid.Pattern, solid.BackColor}),
            (std::tuple{cpmSolid, 0x123456u, uint8_t{255}, scfpNone, 0u}));
  TSheetChartManualLayout layout;
  layout.Overlay = true;
  EXPECT_FALSE(layout.HasManual());
  layout.HasH = true;
  EXPECT_TRUE(layout.HasManual());
}

TEST(Drawing, CloneIsDeep) {
  auto chart = MakeChart();
  chart->SetImage({1, 2, 3}, u"image/png");
  chart->SetInkMl({4, 5});
  chart->SetChartSpaceXml({9, 9});
  const std::unique_ptr<TSheetDrawing> copy = chart->Clone();
  EXPECT_EQ(copy->Series(), chart->Series());
  EXPECT_EQ(copy->Subplots(), chart->Subplots());
  EXPECT_EQ(copy->ImageBytes(), chart->ImageBytes());
  EXPECT_EQ(copy->ContentType(), u"image/png");
  EXPECT_EQ(copy->InkMlBytes(), chart->InkMlBytes());
  EXPECT_EQ(copy->ChartSpaceXml(), chart->ChartSpaceXml());

  std::vector<TSheetChartSeries> series = copy->Series();
  series[0].Values[0] = 99;
  series[0].Categories[0] = u"z";
  series[0].Style.PointFills[0].Color = 7;
  copy->SetSeries(series);
  std::vector<TSheetChartSubplot> subplots = copy->Subplots();
  subplots[0].Series[0].Values.push_back(4);
  copy->SetSubplots(subplots);
  copy->ChartPalette[0] = 42;
  copy->ChartTitleRuns[0].Text = u"changed";
  EXPECT_EQ(chart->Series()[0].Values[0], 1);
  EXPECT_EQ(chart->Series()[0].Categories[0], u"a");
  EXPECT_EQ(chart->Series()[0].Style.PointFills[0].Color, 0xFFu);
  EXPECT_EQ(chart->Subplots()[0].Series[0].Values.size(), 3u);
  EXPECT_EQ(chart->ChartPalette[0], 1u);
  EXPECT_EQ(chart->ChartTitleRuns[0].Text, u"T");
}

TEST(Drawing, ChangedChartModelDropsTheKeptChartPart) {
  auto chart = MakeChart();
  chart->SetChartSpaceXml({1, 2, 3});
  // Refreshed cached values are not a model change.
  std::vector<TSheetChartSeries> series = chart->Series();
  series[0].Values = {5, 6, 7};
  series[0].Categories = {u"x"};
  chart->SetSeries(series);
  chart->Anchor.FromRow = 7;
  chart->Name = u"Chart 1";
  EXPECT_EQ(chart->ChartSpaceXml(), (std::vector<uint8_t>{1, 2, 3}));

  auto changed = [&](auto AChange) {
    auto d = MakeChart();
    d->SetChartSpaceXml({1});
    AChange(*d);
    return d->ChartSpaceXml().empty();
  };
  EXPECT_TRUE(changed([](TSheetDrawing& d) { d.Title = u"New"; }));
  EXPECT_TRUE(changed([](TSheetDrawing& d) { d.ShowLegend = false; }));
  EXPECT_TRUE(changed([](TSheetDrawing& d) { d.LegendPos = clpRight; }));
  EXPECT_TRUE(changed([](TSheetDrawing& d) { d.ChartValueAxis.HasMax = true; }));
  EXPECT_TRUE(changed([](TSheetDrawing& d) { d.ChartTitleRuns.clear(); }));
  EXPECT_TRUE(changed([](TSheetDrawing& d) {
    auto s = d.Series();
    s[0].ValuesFormula = u"Sheet1!$B$3:$B$5";
    d.SetSeries(s);
  }));
  EXPECT_TRUE(changed([](TSheetDrawing& d) {
    auto p = d.Subplots();
    p[0].Series[0].CategoriesFormula = u"Sheet1!$A$2:$A$4";
    d.SetSubplots(p);
  }));
  // Once dropped it stays dropped, also when the change is undone.
  auto d = MakeChart();
  d->SetChartSpaceXml({1});
  d->Title = u"x";
  EXPECT_TRUE(d->ChartSpaceXml().empty());
  d->Title.clear();
  EXPECT_TRUE(d->ChartSpaceXml().empty());
}

TEST(DrawingBag, PartsAndClear) {
  TSheetDrawingBag bag;
  EXPECT_FALSE(bag.HasDrawing());
  bag.SetDrawingPart(u"xl/drawings/drawing1.xml", {});
  EXPECT_FALSE(bag.HasDrawing());
  bag.SetDrawingPart(u"xl/drawings/drawing1.xml", {1});
  EXPECT_TRUE(bag.HasDrawing());
  bag.SetDrawingRels(u"xl/drawings/_rels/drawing1.xml.rels", {2});
  bag.SetSheetRelId(u"rId3");
  bag.AddPart(u"", {1});
  bag.AddPart(u"xl/media/image1.png", {1});
  bag.AddPart(u"xl/media/image1.png", {3, 4});
  ASSERT_EQ(bag.Parts().size(), 1u);
  EXPECT_EQ(bag.Parts().at(u"xl/media/image1.png"), (std::vector<uint8_t>{3, 4}));
  bag.Clear();
  EXPECT_FALSE(bag.HasDrawing());
  EXPECT_TRUE(bag.SheetRelId().empty());
  EXPECT_TRUE(bag.DrawingRelsPath().empty());
  EXPECT_TRUE(bag.DrawingRelsXml().empty());
  EXPECT_TRUE(bag.Parts().empty());
}

TEST(DrawingList, InsertExtractDeleteAndTheBag) {
  TSheetDrawingList list;
  EXPECT_EQ(list.Add(MakeDrawing(dakTwoCell, 1, 2, u"a")), 0);
  EXPECT_EQ(list.Add(MakeDrawing(dakTwoCell, 1, 2, u"b")), 1);
  list.Insert(-3, MakeDrawing(dakTwoCell, 1, 2, u"first"));
  list.Insert(99, MakeDrawing(dakTwoCell, 1, 2, u"last"));
  list.Insert(2, MakeDrawing(dakTwoCell, 1, 2, u"mid"));
  list.Insert(1, nullptr);
  ASSERT_EQ(list.Count(), 5);
  std::u16string order;
  for (int32_t i = 0; i < list.Count(); ++i) order += list.GetItem(i)->Name + u",";
  EXPECT_EQ(order, u"first,a,mid,b,last,");
  EXPECT_THROW((void)list.GetItem(5), EArgumentOutOfRange);
  EXPECT_THROW((void)list.GetItem(-1), EArgumentOutOfRange);
  EXPECT_EQ(list.IndexOf(list.GetItem(3)), 3);

  list.Bag().SetDrawingPart(u"xl/drawings/drawing1.xml", {1});
  EXPECT_EQ(list.Extract(7), nullptr);
  list.Delete(-1);
  const std::unique_ptr<TSheetDrawing> mid = list.Extract(2);
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->Name, u"mid");
  EXPECT_EQ(list.IndexOf(mid.get()), -1);
  while (list.Count() > 1) list.Delete(0);
  EXPECT_TRUE(list.Bag().HasDrawing());
  // Extracting the last drawing leaves the bag; deleting the last one empties it.
  std::unique_ptr<TSheetDrawing> lastOne = list.Extract(0);
  EXPECT_TRUE(list.Bag().HasDrawing());
  list.Insert(0, std::move(lastOne));
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.Bag().HasDrawing());

  list.Add(MakeDrawing(dakTwoCell, 1, 2, u"x"));
  list.Bag().SetDrawingPart(u"p", {1});
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.Bag().HasDrawing());
}

TEST(DrawingList, DeletingRowsKeepsMovesOrDropsDrawings) {
  TSheetDrawingList list;
  list.Add(MakeDrawing(dakOneCell, 4, 0, u"picture at 4"));
  list.Add(MakeDrawing(dakTwoCell, 4, 9, u"chart 4-9"));
  list.Add(MakeDrawing(dakTwoCell, 2, 4, u"chart 2-4"));
  list.Add(MakeDrawing(dakTwoCell, 3, 5, u"chart 3-5"));
  list.Add(MakeDrawing(dakTwoCell, 1, 1, u"above"));
  list.Add(MakeDrawing(dakOneCell, 8, 0, u"picture at 8"));
  auto absolute = MakeDrawing(dakAbsolute, 4, 4, u"absolute");
  list.Add(std::move(absolute));
  list.Bag().SetDrawingPart(u"p", {1});
  list.ShiftRows(3, -3);
  ASSERT_EQ(list.Count(), 5);
  auto rows = [&](int32_t i) { return std::pair{list.GetItem(i)->Anchor.FromRow, list.GetItem(i)->Anchor.ToRow}; };
  EXPECT_EQ(list.GetItem(0)->Name, u"chart 4-9");
  EXPECT_EQ(rows(0), (std::pair{3, 6}));
  EXPECT_EQ(list.GetItem(0)->Anchor.FromRowOffEmu, 1234);
  EXPECT_EQ(list.GetItem(0)->Anchor.ToRowOffEmu, 5678);
  EXPECT_EQ(list.GetItem(1)->Name, u"chart 2-4");
  EXPECT_EQ(rows(1), (std::pair{2, 2}));
  EXPECT_EQ(list.GetItem(2)->Name, u"above");
  EXPECT_EQ(rows(2), (std::pair{1, 1}));
  EXPECT_EQ(list.GetItem(3)->Name, u"picture at 8");
  EXPECT_EQ(rows(3).first, 5);
  EXPECT_EQ(list.GetItem(4)->Name, u"absolute");
  EXPECT_EQ(rows(4), (std::pair{4, 4}));
  // Deleting through a shift leaves the bag alone; columns stayed put.
  EXPECT_TRUE(list.Bag().HasDrawing());
  EXPECT_EQ(list.GetItem(0)->Anchor.FromCol, 4);

  // The same on columns.
  list.ShiftColumns(2, -1);
  EXPECT_EQ(list.GetItem(0)->Anchor.FromCol, 3);
  EXPECT_EQ(list.GetItem(0)->Anchor.ToCol, 8);
  EXPECT_EQ(list.GetItem(1)->Anchor.FromCol, 2);
  EXPECT_EQ(list.GetItem(1)->Anchor.ToCol, 3);
  EXPECT_EQ(list.Count(), 5);
  list.ShiftColumns(2, -2);  // the chart on columns 2-3 loses both ends
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetItem(0)->Anchor.FromCol, 2);
  EXPECT_EQ(list.GetItem(0)->Anchor.ToCol, 6);
  EXPECT_EQ(list.GetItem(1)->Name, u"above");
}

TEST(DrawingList, InsertingRowsGrowsAndNeverDeletes) {
  TSheetDrawingList list;
  list.Add(MakeDrawing(dakTwoCell, 2, 6, u"spans"));
  list.Add(MakeDrawing(dakOneCell, 5, 0, u"after"));
  list.Add(MakeDrawing(dakTwoCell, 1, 2, u"before"));
  list.ShiftRows(4, 3);
  list.ShiftRows(4, 0);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(0)->Anchor.FromRow, 2);
  EXPECT_EQ(list.GetItem(0)->Anchor.ToRow, 9);
  EXPECT_EQ(list.GetItem(1)->Anchor.FromRow, 8);
  EXPECT_EQ(list.GetItem(2)->Anchor.ToRow, 2);
}

TEST(DrawingList, MovingRowsCarriesAnchors) {
  TSheetDrawingList list;
  list.Add(MakeDrawing(dakOneCell, 3, 0, u"at 3"));
  list.Add(MakeDrawing(dakOneCell, 5, 0, u"at 5"));
  list.Add(MakeDrawing(dakTwoCell, 3, 5, u"3 to 5"));
  list.Add(MakeDrawing(dakAbsolute, 3, 3, u"absolute"));
  list.MoveRows(2, 2, 7);
  EXPECT_EQ(list.GetItem(0)->Anchor.FromRow, 8);
  EXPECT_EQ(list.GetItem(1)->Anchor.FromRow, 3);
  // 3 goes to 8 and 5 to 3: the ends are swapped back into order.
  EXPECT_EQ(list.GetItem(2)->Anchor.FromRow, 3);
  EXPECT_EQ(list.GetItem(2)->Anchor.ToRow, 8);
  EXPECT_EQ(list.GetItem(3)->Anchor.FromRow, 3);
  list.MoveRows(2, 0, 7);
  list.MoveRows(2, 2, 2);
  EXPECT_EQ(list.GetItem(0)->Anchor.FromRow, 8);
  list.MoveColumns(3, 1, 1);
  EXPECT_EQ(list.GetItem(0)->Anchor.FromCol, 1);
  EXPECT_EQ(list.GetItem(1)->Anchor.FromCol, 5);
  EXPECT_EQ(list.Count(), 4);
}

TEST(DrawingList, SeriesFormulasFollowRowAndColumnChanges) {
  TSheetDrawingList list;
  auto chart = MakeChart();
  std::vector<TSheetChartSeries> series = chart->Series();
  series[0].ValuesFormula = u"Sheet1!$B$2:$B$4";
  series[0].CategoriesFormula = u"'Other Sheet'!$A$2:$A$4";
  series[0].XValuesFormula = u"$C$2:$C$4";
  series[0].Title = u"T";
  chart->SetSeries(series);
  chart->SetChartSpaceXml({1});
  TSheetDrawing* raw = chart.get();
  list.Add(std::move(chart));

  list.AdjustFormulas(u"Sheet1", true, true, 3, 2);
  const TSheetChartSeries& s = raw->Series()[0];
  EXPECT_EQ(s.ValuesFormula, u"Sheet1!$B$2:$B$6");
  EXPECT_EQ(s.CategoriesFormula, u"'Other Sheet'!$A$2:$A$4");
  EXPECT_EQ(s.XValuesFormula, u"$C$2:$C$6");
  EXPECT_EQ(s.Title, u"T");
  EXPECT_EQ(s.Values, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(raw->Subplots()[0].Series[0].ValuesFormula, u"Sheet1!$B$2:$B$6");
  // Rewritten ranges make the kept chart part stale.
  EXPECT_TRUE(raw->ChartSpaceXml().empty());

  // On another sheet's list, unqualified references stay.
  list.AdjustFormulas(u"Sheet1", false, false, 1, 1);
  EXPECT_EQ(raw->Series()[0].ValuesFormula, u"Sheet1!$C$2:$C$6");
  EXPECT_EQ(raw->Series()[0].XValuesFormula, u"$C$2:$C$6");
  list.AdjustFormulasForMove(u"Other Sheet", false, true, 5, 1, 1);
  EXPECT_EQ(raw->Series()[0].CategoriesFormula, u"'Other Sheet'!$A$3:$A$5");
}
