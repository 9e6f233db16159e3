// Pagination: paper and margins in pixels, the sheets and ranges a job
// prints, bands with breaks and tolerances, the fit search and the shrink to
// one page across, titles, page order, numbering and the page range.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "PrintTestSupport.h"

using namespace corvanite;
using namespace corvanite::printtest;

namespace {

// The body bands of the pages in page order.
std::vector<TCellRange> Bodies(const TPrintDocument& ADoc) {
  std::vector<TCellRange> out;
  for (const TPrintPageInfo& page : ADoc.Pages()) out.push_back(page.BodyRange);
  return out;
}

bool Same(const TCellRange& A, const TCellRange& B) {
  return A.StartCol == B.StartCol && A.StartRow == B.StartRow && A.EndCol == B.EndCol && A.EndRow == B.EndRow;
}

}  // namespace

TEST(PrintEngine, InchesAndPaperInPixels) {
  struct TCase {
    double Inches;
    int32_t Dpi, Pixels;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const TCase& c : {TCase{1.25, 2, 2}, TCase{1.75, 2, 4}, TCase{0.7, 96, 67}, TCase{0.3, 96, 29},
                         TCase{-1, 96, 0}, TCase{nan, 96, 0}, TCase{std::numeric_limits<double>::infinity(), 96, 0},
                         TCase{1e300, 96, 96000}})
    EXPECT_EQ(TPrintEngine::InchesToPixels(c.Inches, c.Dpi), c.Pixels) << c.Inches << " at " << c.Dpi;

  int32_t w = 0, h = 0;
  EXPECT_FALSE(TPrintEngine::PaperSizePixels(nullptr, 96, w, h));
  EXPECT_EQ(w, 816);
  EXPECT_EQ(h, 1056);
  TPageSetup a4;
  a4.SetPaperSize(psA4);
  EXPECT_TRUE(TPrintEngine::PaperSizePixels(&a4, 96, w, h));
  EXPECT_EQ(w, 794);
  EXPECT_EQ(h, 1122);
  a4.Orientation = poLandscape;
  EXPECT_TRUE(TPrintEngine::PaperSizePixels(&a4, 96, w, h));
  EXPECT_EQ(w, 1122);
  EXPECT_EQ(h, 794);
  TPageSetup odd;
  odd.SetPaperSize(psCustom);
  odd.SetPaperWidthInches(nan);
  odd.SetPaperHeightInches(1e300);
  EXPECT_TRUE(TPrintEngine::PaperSizePixels(&odd, 96, w, h));
  EXPECT_EQ(w, 816) << "not finite: Letter width";
  EXPECT_EQ(h, 96000) << "clamped to 1000 inches";
}

TEST(PrintEngine, DefaultLetterPageCutsDataIntoBandsDownThenOver) {
  TWorkbook book;
  UseRange(*book.GetSheet(0), 20, 100);
  const auto doc = Build(book);
  ASSERT_EQ(doc->Count(), 6);
  const TPrintPageInfo first = doc->GetPage(0);
  EXPECT_EQ(first.ContentRect, (TPrintRect{67, 72, 749, 984}));
  EXPECT_EQ(first.HeaderRect, (TPrintRect{67, 29, 749, 72}));
  EXPECT_EQ(first.FooterRect, (TPrintRect{67, 984, 749, 1027}));
  EXPECT_EQ(first.PaperWidthPx, 816);
  EXPECT_EQ(first.PaperHeightPx, 1056);
  EXPECT_EQ(first.ScalePercent, 100);
  EXPECT_EQ(first.SheetName, u"Sheet1");
  // 64-px columns: ten fill 640 of 682 px; 20-px rows: 45 fill 900 of 912.
  const TCellRange expected[] = {{1, 1, 10, 45},  {1, 46, 10, 90},  {1, 91, 10, 100},
                                 {11, 1, 20, 45}, {11, 46, 20, 90}, {11, 91, 20, 100}};
  for (int32_t i = 0; i < 6; ++i) {
    const TPrintPageInfo& page = doc->Pages(i);
    EXPECT_TRUE(Same(page.CellRange, expected[i])) << i;
    EXPECT_TRUE(Same(page.BodyRange, expected[i])) << i;
    EXPECT_EQ(page.PageIndex, i);
    EXPECT_EQ(page.PageNumber, i + 1);
    EXPECT_EQ(page.TotalPages, 6);
  }
  EXPECT_THROW((void)doc->GetPage(6), EArgumentOutOfRange);
}

TEST(PrintEngine, SmallAndEmptySheets) {
  TWorkbook book;
  auto doc = Build(book);
  ASSERT_EQ(doc->Count(), 1) << "an empty sheet prints one page";
  EXPECT_TRUE(Same(doc->GetPage(0).CellRange, TCellRange{1, 1, 1, 1}));

  // Twelve columns are two bands at 100 %; at 88 % (84 dpi: 56-px columns, 672 px) they fit one.
  UseRange(*book.GetSheet(0), 12, 45);
  doc = Build(book);
  ASSERT_EQ(doc->Count(), 1);
  EXPECT_EQ(doc->GetPage(0).ScalePercent, 88);
  EXPECT_TRUE(Same(doc->GetPage(0).CellRange, TCellRange{1, 1, 12, 45}));

  EXPECT_EQ(TPrintEngine::BuildDocument(nullptr, {}, {}, 0, 96, u"")->Count(), 0);
  EXPECT_EQ(Build(book, {}, 1)->Count(), 0) << "an active index past the last sheet";
  TWorkbook none;
  none.RemoveSheet(0);
  EXPECT_EQ(Build(none)->Count(), 0);
}

TEST(PrintEngine, BandsEndAtTheAvailableSizeAndAtManualBreaks) {
  struct TCase {
    const char* Name;
    int32_t ColA, ColB;      // pixel widths of A and B
    int32_t Row1, Row2;      // pixel heights of 1 and 2
    int32_t ColBreak;        // 0: none
    size_t ColBands, RowBands;
  };
  // The content area is 682 x 912 px.
  const TCase cases[] = {
      {"exactly the width and height", 341, 341, 456, 456, 0, 1, 1},
      {"one pixel too tall", 341, 341, 456, 457, 0, 1, 2},
      {"a column wider than the page", 900, 64, 20, 20, 0, 2, 1},
      {"a break before B", 64, 64, 20, 20, 2, 2, 1},
  };
  for (const TCase& c : cases) {
    TWorkbook book;
    TWorksheet& sheet = *book.GetSheet(0);
    UseRange(sheet, 2, 2);
    SetColPixels(sheet, 1, c.ColA);
    SetColPixels(sheet, 2, c.ColB);
    SetRowPixels(sheet, 1, c.Row1);
    SetRowPixels(sheet, 2, c.Row2);
    if (c.ColBreak > 0) sheet.PageSetup().AddColBreak(c.ColBreak);
    const auto doc = Build(book);
    EXPECT_EQ(static_cast<size_t>(doc->Count()), c.ColBands * c.RowBands) << c.Name;
    if (doc->Count() > 0) {
      EXPECT_EQ(doc->GetPage(0).ScalePercent, 100) << c.Name;
    }
  }
  {
    // One pixel too wide for one page across: printed at 99 % instead (95 dpi: 338 + 339 px).
    TWorkbook book;
    TWorksheet& sheet = *book.GetSheet(0);
    UseRange(sheet, 2, 1);
    SetColPixels(sheet, 1, 341);
    SetColPixels(sheet, 2, 342);
    const auto doc = Build(book);
    ASSERT_EQ(doc->Count(), 1);
    EXPECT_EQ(doc->GetPage(0).ScalePercent, 99);
  }
  // A break at column 5 ends the first band at 4 though ten columns fit.
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  UseRange(sheet, 10, 1);
  sheet.PageSetup().AddColBreak(5);
  auto doc = Build(book);
  ASSERT_EQ(doc->Count(), 2);
  EXPECT_EQ(doc->GetPage(0).BodyRange.EndCol, 4);
  EXPECT_EQ(doc->GetPage(1).BodyRange.StartCol, 5);
  // Under fit to page the break is ignored: 10 columns of 64 px fit one page at 106 %
  // (102 dpi: 68-px columns, 680 px; 107 % gives 69-px columns, 690 px).
  sheet.PageSetup().FitToPage = true;
  sheet.PageSetup().FitToWidth = 1;
  sheet.PageSetup().FitToHeight = 0;
  doc = Build(book);
  ASSERT_EQ(doc->Count(), 1);
  EXPECT_EQ(doc->GetPage(0).ScalePercent, 106);
  EXPECT_TRUE(Same(doc->GetPage(0).BodyRange, TCellRange{1, 1, 10, 1}));
}

TEST(PrintEngine, ScaleIsClampedAndWideSheetsShrinkToOnePageAcrossDownTo75Percent) {
  struct TCase {
    int32_t Setting, Cols, ColPixels;
    int32_t Scale;
    size_t ColBands;
  };
  const TCase cases[] = {
      {0, 1, 64, 1, 1},
      {500, 1, 64, 400, 1},
      // At 175 % ten 85-px columns need three pages across (149 px each, four per page);
      // they fit one page at 80 % (77 dpi: 68 px each, 680 px), not at 81 % (69 px, 690).
      {175, 10, 85, 80, 1},
      // Ten 92-px columns fit one page only at 74 % (71 dpi: 68 px; 75 %: 69 px): they stay at 175 %.
      {175, 10, 92, 175, 3},
  };
  for (const TCase& c : cases) {
    TWorkbook book;
    TWorksheet& sheet = *book.GetSheet(0);
    UseRange(sheet, c.Cols, 1);
    for (int32_t col = 1; col <= c.Cols; ++col) SetColPixels(sheet, col, c.ColPixels);
    sheet.PageSetup().ScalePercent = c.Setting;
    const auto doc = Build(book);
    ASSERT_GE(doc->Count(), 1);
    EXPECT_EQ(doc->GetPage(0).ScalePercent, c.Scale) << c.Setting << " " << c.ColPixels;
    EXPECT_EQ(static_cast<size_t>(doc->Count()), c.ColBands) << c.Setting << " " << c.ColPixels;
  }
}

TEST(PrintEngine, FitToPageSearchesTheLargestScaleAndZeroMeansNoLimit) {
  struct TCase {
    int32_t Wide, Tall;
    int32_t Scale;
    int32_t Pages;
  };
  // Twelve 64-px columns, 300 20-px rows (768 x 6000 px at 100 %).
  const TCase cases[] = {
      // One page wide, any number tall: 88 % (56-px columns; 18-px rows, 50 to a page).
      {1, 0, 88, 6},
      // One page both ways: 6000 x d / 96 within 912.5 px: 15 % (14 dpi: 875 px; 16 %: 937.5).
      {1, 1, 15, 1},
      // Tall limit only, two pages: 30 % (29 dpi: 1812.5 px within 1824.5; 31 %: 1875).
      {0, 2, 30, 0},
  };
  for (const TCase& c : cases) {
    TWorkbook book;
    TWorksheet& sheet = *book.GetSheet(0);
    UseRange(sheet, 12, 300);
    TPageSetup& ps = sheet.PageSetup();
    ps.FitToPage = true;
    ps.FitToWidth = c.Wide;
    ps.FitToHeight = c.Tall;
    const auto doc = Build(book);
    ASSERT_GE(doc->Count(), 1);
    EXPECT_EQ(doc->GetPage(0).ScalePercent, c.Scale) << c.Wide << "x" << c.Tall;
    if (c.Pages > 0) {
      EXPECT_EQ(doc->Count(), c.Pages) << c.Wide << "x" << c.Tall;
    }
    for (const TPrintPageInfo& page : doc->Pages()) {
      if (c.Wide == 1) {
        EXPECT_TRUE(page.BodyRange.StartCol == 1 && page.BodyRange.EndCol == 12);
      }
    }
  }
}

TEST(PrintEngine, PageOrderNumberingAndPageRange) {
  for (const TPageOrder order : {poDownThenOver, poOverThenDown}) {
    TWorkbook book;
    UseRange(*book.GetSheet(0), 20, 90);
    book.GetSheet(0)->PageSetup().PageOrder = order;
    const std::vector<TCellRange> got = Bodies(*Build(book));
    ASSERT_EQ(got.size(), 4u);
    const TCellRange c1r1{1, 1, 10, 45}, c1r2{1, 46, 10, 90}, c2r1{11, 1, 20, 45}, c2r2{11, 46, 20, 90};
    const std::vector<TCellRange> expected =
        order == poDownThenOver ? std::vector{c1r1, c1r2, c2r1, c2r2} : std::vector{c1r1, c2r1, c1r2, c2r2};
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(Same(got[i], expected[i])) << int(order) << " page " << i;
  }

  // Two sheets, the first numbered from 5: numbering runs on across both.
  TWorkbook book;
  UseRange(*book.GetSheet(0), 1, 90);
  book.GetSheet(0)->PageSetup().FirstPageNumber = 5;
  UseRange(*book.AddSheet(u"Second"), 1, 45);
  book.GetSheet(1)->PageSetup().FirstPageNumber = 50;
  TPrintJobSettings job;
  job.What = pwEntireWorkbook;
  auto doc = Build(book, job);
  ASSERT_EQ(doc->Count(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(doc->GetPage(i).PageNumber, 5 + i);
  EXPECT_EQ(doc->GetPage(2).SheetName, u"Second");

  // From 3 to 4 over ten pages: pages 3 and 4 of 10.
  TWorkbook ten;
  UseRange(*ten.GetSheet(0), 1, 450);
  job = {};
  job.FromPage = 3;
  job.ToPage = 4;
  doc = Build(ten, job);
  ASSERT_EQ(doc->Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(doc->GetPage(i).PageIndex, i);
    EXPECT_EQ(doc->GetPage(i).PageNumber, 3 + i);
    EXPECT_EQ(doc->GetPage(i).TotalPages, 10);
  }
  job.FromPage = 11;
  job.ToPage = 0;
  EXPECT_EQ(Build(ten, job)->Count(), 0);
}

TEST(PrintEngine, SheetsAndRangesOfAJob) {
  TWorkbook book;
  TWorksheet& first = *book.GetSheet(0);
  UseRange(first, 3, 10);
  AddChart(first, 5, 2, 8, 6);  // right of the used range, on its rows
  AddChart(first, 2, 30, 12, 40).Hidden = false;  // below the used range's rows: not printed
  UseRange(*book.AddSheet(u"Hidden"), 2, 2);
  book.SetSheetVisibility(1, svHidden);
  UseRange(*book.AddSheet(u"Third"), 2, 2);
  book.GetSheet(2)->PageSetup().SetPrintArea(TCellRange{2, 2, 3, 4});

  auto doc = Build(book);
  ASSERT_EQ(doc->Count(), 1);
  EXPECT_TRUE(Same(doc->GetPage(0).BodyRange, TCellRange{1, 1, 8, 10})) << "widened to the chart's last column";

  TPrintJobSettings job;
  job.What = pwEntireWorkbook;
  doc = Build(book, job);
  ASSERT_EQ(doc->Count(), 2);
  EXPECT_EQ(doc->GetPage(0).SheetIndex, 0);
  EXPECT_EQ(doc->GetPage(1).SheetIndex, 2) << "the hidden sheet is skipped";
  EXPECT_TRUE(Same(doc->GetPage(1).BodyRange, TCellRange{2, 2, 3, 4})) << "the print area";
  job.IgnorePrintArea = true;
  EXPECT_TRUE(Same(Build(book, job)->GetPage(1).BodyRange, TCellRange{1, 1, 2, 2}));

  struct TSelectionCase {
    TCellRange Selection;
    TCellRange Printed;
  };
  job = {};
  job.What = pwSelection;
  job.IgnorePrintArea = true;  // a selection without cells prints the print area all the same
  const TSelectionCase selections[] = {
      {{3, 4, 2, 2}, {2, 2, 3, 4}}, {{0, 0, 0, 0}, {2, 2, 3, 4}}, {{1, 1, 1, 1}, {1, 1, 1, 1}}};
  for (const TSelectionCase& c : selections) {
    doc = Build(book, job, 2, c.Selection);
    ASSERT_EQ(doc->Count(), 1);
    EXPECT_TRUE(Same(doc->GetPage(0).BodyRange, c.Printed)) << c.Selection.StartCol;
  }
}

TEST(PrintEngine, TitlesPrintBesideEveryBandWithoutRepeatingAColumn) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  UseRange(sheet, 26, 100);
  sheet.PageSetup().SetTitleCols(1, 2);
  sheet.PageSetup().SetTitleRows(1, 2);
  const auto doc = Build(book);
  // Beside 128 px of titles eight 64-px columns fit (512 of 554 px); under 40 px
  // of title rows 43 rows (860 of 872).
  const std::vector<std::pair<int32_t, int32_t>> cols = {{3, 10}, {11, 18}, {19, 26}};
  const std::vector<std::pair<int32_t, int32_t>> rows = {{3, 45}, {46, 88}, {89, 100}};
  ASSERT_EQ(doc->Count(), 9);
  for (int32_t i = 0; i < 9; ++i) {
    const TPrintPageInfo& page = doc->Pages(i);
    const auto& [c1, c2] = cols[static_cast<size_t>(i / 3)];
    const auto& [r1, r2] = rows[static_cast<size_t>(i % 3)];
    EXPECT_TRUE(Same(page.BodyRange, TCellRange{c1, r1, c2, r2})) << i;
    EXPECT_TRUE(page.HasTitleCols && page.TitleColFirst == 1 && page.TitleColLast == 2);
    EXPECT_TRUE(page.HasTitleRows && page.TitleRowFirst == 1 && page.TitleRowLast == 2);
    EXPECT_TRUE(Same(page.CellRange, TCellRange{1, 1, c2, r2}));
  }
}

TEST(PrintEngine, TitlesCoveringTheWholeRangePrintItOnce) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  UseRange(sheet, 2, 10);
  sheet.PageSetup().SetTitleCols(1, 3);
  sheet.PageSetup().SetTitleRows(1, 20);
  const auto doc = Build(book);
  ASSERT_EQ(doc->Count(), 1);
  const TPrintPageInfo page = doc->GetPage(0);
  EXPECT_TRUE(Same(page.BodyRange, TCellRange{1, 1, 2, 10}));
  EXPECT_FALSE(page.HasTitleCols);
  EXPECT_FALSE(page.HasTitleRows);
}

TEST(PrintEngine, BuildingLeavesTheWorkbookAsItWas) {
  TWorkbook book;
  UseRange(*book.GetSheet(0), 5, 5);
  TWorksheet& second = *book.AddSheet(u"Two");
  UseRange(second, 30, 200);
  second.SetFrozenRows(3);
  second.SetFrozenCols(2);
  AddChart(second, 4, 4, 6, 8);
  second.PageSetup().FitToPage = true;
  book.SetActiveSheetIndex(0);
  book.ClearModified();
  int events = 0;
  book.OnModified = [&](TObject*) { ++events; };
  TPrintJobSettings job;
  job.What = pwEntireWorkbook;
  const auto doc = Build(book, job);
  EXPECT_EQ(doc->Count(), 2);
  EXPECT_EQ(book.ActiveSheetIndex(), 0);
  EXPECT_EQ(second.FrozenRows(), 3);
  EXPECT_EQ(second.FrozenCols(), 2);
  EXPECT_FALSE(book.Modified());
  EXPECT_EQ(events, 0);
}

TEST(PrintEngine, MarginsFromFilesThatAreNotFiniteStillGiveSanePages) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  UseRange(sheet, 2, 3);
  TPageSetup& ps = sheet.PageSetup();
  ps.MarginLeft = std::numeric_limits<double>::quiet_NaN();
  ps.MarginTop = 1e300;
  ps.MarginHeader = -std::numeric_limits<double>::infinity();
  const auto doc = Build(book);
  ASSERT_EQ(doc->Count(), 3) << "a row to a page when no height is left";
  const TPrintPageInfo page = doc->GetPage(0);
  EXPECT_EQ(page.ContentRect.Left, 0);
  EXPECT_EQ(page.ContentRect.Width(), 816 - 67);
  EXPECT_EQ(page.ContentRect.Height(), 1);
  EXPECT_EQ(page.HeaderRect.Top, 0);
}

TEST(PrintEngine, BoundedTooManyPagesFailsClearlyInsteadOfExhaustingMemory) {
  TWorkbook book;
  UseRange(*book.GetSheet(0), kMaxCols, kMaxRows);
  try {
    (void)Build(book);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Too many pages to print");
  }
  TWorkbook six;
  UseRange(*six.GetSheet(0), 20, 100);
  TPrintEngine::SetMaxPages(6);
  EXPECT_EQ(Build(six)->Count(), 6);
  TPrintEngine::SetMaxPages(5);
  EXPECT_THROW((void)Build(six), Exception);
  TPrintEngine::SetMaxPages(0);
  EXPECT_EQ(TPrintEngine::MaxPages(), TPrintEngine::kDefaultMaxPages);
}
