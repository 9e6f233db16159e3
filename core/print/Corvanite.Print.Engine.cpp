// The print document and pagination: which sheets and ranges a job prints,
// the growth of a range for drawings beside the data, the fit-to-page
// search, column and row bands with manual breaks, the shrink to one page
// across, print titles, page order, numbering and the page range.

#include "Corvanite.Print.Engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Comments.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr double kMaxInches = 1000;
constexpr const char16_t* kTooManyPages = u"Too many pages to print";

std::atomic<int32_t>& MaxPagesSetting() {
  static std::atomic<int32_t> value{TPrintEngine::kDefaultMaxPages};
  return value;
}

// A length from a file in inches: finite and within 0..1000, else AFallback.
double SaneInches(double AValue, double AFallback) noexcept {
  return std::isfinite(AValue) ? std::clamp(AValue, 0.0, kMaxInches) : AFallback;
}

int32_t ScaledDpi(int32_t ADPI, int32_t APercent) noexcept {
  return std::max(1, RoundToInt(static_cast<double>(ADPI) * APercent / 100.0));
}

int64_t ColumnsWidthPx(const TWorksheet& ASheet, int32_t AFirst, int32_t ALast, int32_t ADPI) {
  if (AFirst > ALast) return 0;
  const TRowColSizing& sizing = ASheet.Sizing();
  return int64_t{sizing.GetCumulativeColWidthBefore(ALast + 1, ADPI)} -
         sizing.GetCumulativeColWidthBefore(AFirst, ADPI);
}

int64_t RowsHeightPx(const TWorksheet& ASheet, int32_t AFirst, int32_t ALast, int32_t ADPI) {
  if (AFirst > ALast) return 0;
  const TRowColSizing& sizing = ASheet.Sizing();
  return int64_t{sizing.GetCumulativeRowHeightBefore(ALast + 1, ADPI)} -
         sizing.GetCumulativeRowHeightBefore(AFirst, ADPI);
}

// The first manual break after AIndex; a break at b starts a page at b.
int32_t NextBreakAfter(const std::vector<int32_t>* ABreaks, int32_t AIndex) {
  if (ABreaks == nullptr) return std::numeric_limits<int32_t>::max();
  const auto it = std::upper_bound(ABreaks->begin(), ABreaks->end(), AIndex);
  return it == ABreaks->end() ? std::numeric_limits<int32_t>::max() : *it;
}

// The last line of the band that begins at AFirst: the first line always
// goes on the page; columns fit 0.5 px either way (ATolerance), rows exactly.
template <typename FSize>
int32_t BandEnd(int32_t AFirst, int32_t ALast, double AAvail, double ATolerance, const std::vector<int32_t>* ABreaks,
                FSize ASize) {
  if (AAvail <= 0 || AFirst > ALast) return AFirst;
  double used = 0;
  const int32_t b = NextBreakAfter(ABreaks, AFirst);
  for (int32_t i = AFirst; i <= ALast; ++i) {
    if (i > AFirst && i == b) return i - 1;
    const double size = ASize(i);
    if (i > AFirst && (used >= AAvail - ATolerance || used + size > AAvail + ATolerance)) return i - 1;
    used += size;
  }
  return ALast;
}

// The largest scale from 1 to min(400, ACurrent) at which the columns fit AWidth.
int32_t LargestScaleForColumns(const TWorksheet& ASheet, int32_t AFirst, int32_t ALast, double AWidth, int32_t ADPI,
                               int32_t ACurrent) {
  const int32_t top = std::clamp(ACurrent, 1, 400);
  if (ALast < AFirst || AWidth <= 0) return top;
  int32_t lo = 1, hi = top, best = 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (AWidth + 0.5 >= static_cast<double>(ColumnsWidthPx(ASheet, AFirst, ALast, ScaledDpi(ADPI, mid)))) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

TCellRange Grown(const TCellRange& R, const TCellRange& AX) {
  const TCellRange x = AX.Normalize();
  return TCellRange{std::min(R.StartCol, x.StartCol), std::min(R.StartRow, x.StartRow), std::max(R.EndCol, x.EndCol),
                    std::max(R.EndRow, x.EndRow)}
      .Normalize();
}

TCellRange ClampedToSheet(const TCellRange& R) {
  const TCellRange n = R.Normalize();
  return TCellRange{std::clamp(n.StartCol, 1, kMaxCols), std::clamp(n.StartRow, 1, kMaxRows),
                    std::clamp(n.EndCol, 1, kMaxCols), std::clamp(n.EndRow, 1, kMaxRows)};
}

// A viewport over the whole sheet from A1 at the resolution, 100 %, laid out
// without the sheet's frozen panes (nothing is written to the sheet).
TGridViewport SheetViewport(const TWorksheet& ASheet, int32_t ADPI, float AHeaderWidth, float AHeaderHeight) {
  TGridViewport vp;
  vp.SetDPI(ADPI);
  vp.SetZoom(100);
  vp.SetHeaderWidth(AHeaderWidth);
  vp.SetHeaderHeight(AHeaderHeight);
  vp.SetColHeaderTop(0);
  vp.SetFrozenOverride(0, 0);
  const TRowColSizing& sizing = ASheet.Sizing();
  // The full width keeps right-to-left mirroring and ColAtX consistent.
  vp.SetClientSize(AHeaderWidth + static_cast<float>(sizing.GetCumulativeColWidthBefore(kMaxCols + 1, ADPI)),
                   AHeaderHeight + static_cast<float>(sizing.GetCumulativeRowHeightBefore(kMaxRows + 1, ADPI)));
  return vp;
}

// Each visible drawing of the sheet with an area: its rectangle and its
// overhang (never negative).
template <typename F>
void ForEachDrawing(const TWorksheet& ASheet, const TGridViewport& AViewport, int32_t ADPI, F AVisit) {
  const TSheetDrawingList& drawings = ASheet.Drawings();
  for (int32_t i = 0; i < drawings.Count(); ++i) {
    const TSheetDrawing* drawing = drawings.GetItem(i);
    if (drawing == nullptr || drawing->Hidden) continue;
    const TGridRect rect = ResolveDrawingRect(drawing->Anchor, AViewport, &ASheet);
    if (rect.Left >= rect.Right || rect.Top >= rect.Bottom) continue;
    float ox = 0, oy = 0;
    DrawingPaintOverflow(*drawing, rect, ADPI, ox, oy);
    AVisit(rect, std::max(0.0f, ox), std::max(0.0f, oy));
  }
}

struct TBand {
  int32_t First = 0;
  int32_t Last = 0;
};

class TSheetPaginator {
 public:
  TSheetPaginator(TPrintDocument& ADoc, int32_t ASheetIndex, const TWorksheet& ASheet, const TCellRange& ARange,
                  int32_t ADPI)
      : FDoc(ADoc), FSheetIndex(ASheetIndex), FSheet(ASheet), FSetup(ASheet.PageSetup()), FDpi(ADPI),
        FR0(ClampedToSheet(ARange)) {}

  void Run() {
    Paper();
    if (FSheet.IsChartSheet()) {
      // One page: the chart scaled to the printable area.
      FColBands.push_back({1, 1});
      FRowBands.push_back({1, 1});
      Emit();
      return;
    }
    FR = FR0;
    GrowForDrawings();
    FScale = FSetup.FitToPage ? FitScale() : std::clamp(FSetup.ScalePercent, 1, 400);
    Titles();
    FBodyCol = FR.StartCol;
    if (FHasTitleCols && FTc2 >= FBodyCol) FBodyCol = FTc2 + 1;
    FBodyRow = FR.StartRow;
    if (FHasTitleRows && FTr2 >= FBodyRow) FBodyRow = FTr2 + 1;
    // Titles that cover the whole range leave no band: the range prints once, without them.
    if (FHasTitleCols && FBodyCol > FR.EndCol) {
      FHasTitleCols = false;
      FBodyCol = FR.StartCol;
    }
    if (FHasTitleRows && FBodyRow > FR.EndRow) {
      FHasTitleRows = false;
      FBodyRow = FR.StartRow;
    }
    Bands();
    ShrinkToOnePageAcross();
    Emit();
  }

 private:
  void Paper() {
    TPrintEngine::PaperSizePixels(&FSetup, FDpi, FW, FH);
    FML = TPrintEngine::InchesToPixels(FSetup.MarginLeft, FDpi);
    FMR = TPrintEngine::InchesToPixels(FSetup.MarginRight, FDpi);
    FMT = TPrintEngine::InchesToPixels(FSetup.MarginTop, FDpi);
    FMB = TPrintEngine::InchesToPixels(FSetup.MarginBottom, FDpi);
    FMHdr = TPrintEngine::InchesToPixels(FSetup.MarginHeader, FDpi);
    FMFtr = TPrintEngine::InchesToPixels(FSetup.MarginFooter, FDpi);
    FCW = std::max(1, FW - FML - FMR);
    FCH = std::max(1, FH - FMT - FMB);
  }

  // Drawings whose rows meet the range widen it to their columns and rows.
  void GrowForDrawings() {
    const TGridViewport vp = SheetViewport(FSheet, FDpi, 0, 0);
    ForEachDrawing(FSheet, vp, FDpi, [&](const TGridRect& R, float AOX, float AOY) {
      const int32_t c1 = std::max(1, vp.ColAtX(R.Left - AOX, &FSheet));
      const int32_t c2 = std::min(kMaxCols, vp.ColAtX(R.Right + AOX - 0.01f, &FSheet));
      const int32_t r1 = std::max(1, vp.RowAtY(R.Top - AOY, &FSheet));
      const int32_t r2 = std::min(kMaxRows, vp.RowAtY(R.Bottom + AOY - 0.01f, &FSheet));
      if (r1 <= FR0.EndRow && r2 >= FR0.StartRow) FR = Grown(FR, TCellRange{c1, r1, c2, r2});
    });
  }

  [[nodiscard]] float HeadingWidth() const { return FSetup.PrintHeadings ? TPrintEngine::kHeadingWidth : 0; }
  [[nodiscard]] float HeadingHeight() const { return FSetup.PrintHeadings ? TPrintEngine::kHeadingHeight : 0; }

  // The largest scale at which the range and its drawings fit the pages that
  // FitToWidth and FitToHeight allow; 0 or below leaves that axis unlimited.
  int32_t FitScale() {
    const float hw = HeadingWidth(), hh = HeadingHeight();
    TGridViewport vp = SheetViewport(FSheet, FDpi, hw, hh);
    ForEachDrawing(FSheet, vp, FDpi, [&](const TGridRect& R, float AOX, float AOY) {
      const int32_t c1 = std::max(1, vp.ColAtX(R.Left - AOX - 0.5f, &FSheet) - 1);
      const int32_t c2 = std::min(kMaxCols, vp.ColAtX(R.Right + AOX + 0.5f, &FSheet) + 1);
      const int32_t r1 = std::max(1, vp.RowAtY(R.Top - AOY - 0.5f, &FSheet) - 1);
      const int32_t r2 = std::min(kMaxRows, vp.RowAtY(R.Bottom + AOY + 0.5f, &FSheet) + 1);
      if (TCellRange{c1, r1, c2, r2}.Intersects(FR0)) FR = Grown(FR, TCellRange{c1, r1, c2, r2});
    });
    vp.SetScrollX(vp.ScrollXForLeftCol(FR.StartCol, &FSheet));
    vp.SetScrollY(vp.ScrollYForTopRow(FR.StartRow, &FSheet));
    double left = hw, top = hh;
    double right = left + static_cast<double>(ColumnsWidthPx(FSheet, FR.StartCol, FR.EndCol, FDpi));
    double bottom = top + static_cast<double>(RowsHeightPx(FSheet, FR.StartRow, FR.EndRow, FDpi));
    ForEachDrawing(FSheet, vp, FDpi, [&](const TGridRect& R, float AOX, float AOY) {
      const double l = double{R.Left} - AOX, t = double{R.Top} - AOY, r = double{R.Right} + AOX,
                   b = double{R.Bottom} + AOY;
      if (r < left || l > right || b < top || t > bottom) return;
      left = std::min(left, l);
      top = std::min(top, t);
      right = std::max(right, r);
      bottom = std::max(bottom, b);
    });
    if (left < hw - 0.5)
      FR = Grown(FR, TCellRange{std::max(1, vp.ColAtX(static_cast<float>(left), &FSheet)), FR.StartRow, FR.EndCol,
                                FR.EndRow});
    if (top < hh - 0.5)
      FR = Grown(FR, TCellRange{FR.StartCol, std::max(1, vp.RowAtY(static_cast<float>(top), &FSheet)), FR.EndCol,
                                FR.EndRow});
    const double totalW = std::max(1.0, right - left), totalH = std::max(1.0, bottom - top);
    const double availW = std::max(1.0, FCW - double{hw}), availH = std::max(1.0, FCH - double{hh});
    const int32_t fw = FSetup.FitToWidth, fh = FSetup.FitToHeight;
    FSinglePage = fw == 1 && fh == 1;
    if (fw <= 0 && fh <= 0) return std::clamp(FSetup.ScalePercent, 1, 400);
    int32_t lo = 1, hi = 400, best = 1;
    while (lo <= hi) {
      const int32_t mid = (lo + hi) / 2;
      const double factor = static_cast<double>(ScaledDpi(FDpi, mid)) / FDpi;
      const bool fits = (fw <= 0 || fw * availW + 0.5 >= totalW * factor) &&
                        (fh <= 0 || fh * availH + 0.5 >= totalH * factor);
      if (fits) {
        best = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    return best;
  }

  void Titles() {
    FHasTitleCols = FSetup.HasTitleCols();
    FHasTitleRows = FSetup.HasTitleRows();
    if (FHasTitleCols) {
      const TCellRange t = FSetup.TitleCols().Normalize();
      FTc1 = std::clamp(t.StartCol, 1, kMaxCols);
      FTc2 = std::clamp(t.EndCol, 1, kMaxCols);
    }
    if (FHasTitleRows) {
      const TCellRange t = FSetup.TitleRows().Normalize();
      FTr1 = std::clamp(t.StartRow, 1, kMaxRows);
      FTr2 = std::clamp(t.EndRow, 1, kMaxRows);
    }
  }

  void Bands() {
    const int32_t sd = ScaledDpi(FDpi, FScale);
    const double titleW = FHasTitleCols ? static_cast<double>(ColumnsWidthPx(FSheet, FTc1, FTc2, sd)) : 0;
    const double titleH = FHasTitleRows ? static_cast<double>(RowsHeightPx(FSheet, FTr1, FTr2, sd)) : 0;
    const double aw = std::max(1.0, FCW - double{HeadingWidth()} - titleW);
    const double ah = std::max(1.0, FCH - double{HeadingHeight()} - titleH);
    FColBands.clear();
    FRowBands.clear();
    const int64_t ceiling = TPrintEngine::MaxPages() - static_cast<int64_t>(FDoc.Count());
    if (FSinglePage) {
      FColBands.push_back({FBodyCol, FR.EndCol});
      FRowBands.push_back({FBodyRow, FR.EndRow});
    } else {
      const TRowColSizing& sizing = FSheet.Sizing();
      const std::vector<int32_t>* colBreaks = FSetup.FitToPage ? nullptr : &FSetup.ColBreaks();
      const std::vector<int32_t>* rowBreaks = FSetup.FitToPage ? nullptr : &FSetup.RowBreaks();
      for (int32_t c = FBodyCol; c <= FR.EndCol;) {
        const int32_t e = BandEnd(c, FR.EndCol, aw, 0.5, colBreaks,
                                  [&](int32_t i) { return double(sizing.GetColWidthPixels(i, sd)); });
        FColBands.push_back({c, e});
        if (static_cast<int64_t>(FColBands.size()) > ceiling) throw Exception(kTooManyPages);
        c = e + 1;
      }
      if (FColBands.empty()) FColBands.push_back({FR.StartCol, FR.EndCol});
      const auto cols = static_cast<int64_t>(FColBands.size());
      for (int32_t r = FBodyRow; r <= FR.EndRow;) {
        const int32_t e = BandEnd(r, FR.EndRow, ah, 0, rowBreaks,
                                  [&](int32_t i) { return double(sizing.GetRowHeightPixels(i, sd)); });
        FRowBands.push_back({r, e});
        if (static_cast<int64_t>(FRowBands.size()) * cols > ceiling) throw Exception(kTooManyPages);
        r = e + 1;
      }
      if (FRowBands.empty()) FRowBands.push_back({FR.StartRow, FR.EndRow});
    }
    if (static_cast<int64_t>(FColBands.size()) * static_cast<int64_t>(FRowBands.size()) > ceiling)
      throw Exception(kTooManyPages);
  }

  // A sheet spread over several pages across prints one page across when
  // that needs no less than 75 %.
  void ShrinkToOnePageAcross() {
    if (FSinglePage || FColBands.size() <= 1) return;
    const double titleW100 = FHasTitleCols ? static_cast<double>(ColumnsWidthPx(FSheet, FTc1, FTc2, FDpi)) : 0;
    const double aw100 = std::max(1.0, FCW - double{HeadingWidth()} - titleW100);
    const int32_t lastCol = std::min(FR.EndCol, FR0.EndCol);
    const int32_t p = LargestScaleForColumns(FSheet, FBodyCol, lastCol, aw100, FDpi, FScale);
    if (p >= 75 && lastCol >= FBodyCol && p != FScale) {
      FScale = p;
      Bands();
    }
  }

  void Emit() {
    const auto add = [&](const TBand& AC, const TBand& AR) {
      TPrintPageInfo page;
      page.SheetIndex = FSheetIndex;
      page.SheetName = FSheet.Name;
      page.ScalePercent = FScale;
      page.PaperWidthPx = FW;
      page.PaperHeightPx = FH;
      page.CellRange = TCellRange{FHasTitleCols ? std::min(FTc1, AC.First) : AC.First,
                                  FHasTitleRows ? std::min(FTr1, AR.First) : AR.First, AC.Last, AR.Last};
      page.BodyRange = TCellRange{AC.First, AR.First, AC.Last, AR.Last};
      page.HasTitleCols = FHasTitleCols;
      page.TitleColFirst = FHasTitleCols ? FTc1 : 0;
      page.TitleColLast = FHasTitleCols ? FTc2 : -1;
      page.HasTitleRows = FHasTitleRows;
      page.TitleRowFirst = FHasTitleRows ? FTr1 : 0;
      page.TitleRowLast = FHasTitleRows ? FTr2 : -1;
      page.ContentRect = TPrintRect{FML, FMT, FML + FCW, FMT + FCH};
      page.HeaderRect = TPrintRect{FML, FMHdr, FW - FMR, FMT};
      page.FooterRect = TPrintRect{FML, FH - FMB, FW - FMR, FH - FMFtr};
      FDoc.AddPage(page);
    };
    if (FSetup.PageOrder == poOverThenDown) {
      for (const TBand& r : FRowBands)
        for (const TBand& c : FColBands) add(c, r);
    } else {
      for (const TBand& c : FColBands)
        for (const TBand& r : FRowBands) add(c, r);
    }
  }

  TPrintDocument& FDoc;
  int32_t FSheetIndex;
  const TWorksheet& FSheet;
  const TPageSetup& FSetup;
  int32_t FDpi;
  TCellRange FR0;
  TCellRange FR;
  int32_t FW = 0, FH = 0, FML = 0, FMR = 0, FMT = 0, FMB = 0, FMHdr = 0, FMFtr = 0, FCW = 1, FCH = 1;
  int32_t FScale = 100;
  bool FSinglePage = false;
  bool FHasTitleCols = false, FHasTitleRows = false;
  int32_t FTc1 = 0, FTc2 = -1, FTr1 = 0, FTr2 = -1;
  int32_t FBodyCol = 1, FBodyRow = 1;
  std::vector<TBand> FColBands, FRowBands;
};

// The notes of the sheet on pages of their own after its last page, in the
// same paper and margins: each note as its cell and its text, as many as
// fit a page; a note longer than a page is cut at the page's end.
void AddNotePages(TPrintDocument& ADoc, const TWorksheet& ASheet, int32_t ADpi) {
  std::vector<TPrintPageInfo>& pages = ADoc.MutablePages();
  const TPrintPageInfo model = pages.back();
  const TCellCommentList& notes = ASheet.Comments();
  if (notes.Count() == 0) return;
  const int32_t height = std::max(1, model.ContentRect.Height());
  const int32_t lines = std::max(1, height / TPrintEngine::NoteLineHeightPx(ADpi));
  const int32_t perLine = std::max(8, model.ContentRect.Width() / std::max(1, TPrintEngine::NoteLineHeightPx(ADpi) / 2));
  TPrintPageInfo page = model;
  page.CellRange = page.BodyRange = TCellRange{};
  page.HasTitleCols = page.HasTitleRows = false;
  page.NoteCells.clear();
  int32_t used = 0;
  TCellComment note;
  for (const std::u16string& key : notes.GetKeys()) {
    const TCellAddress at = TCellAddress::FromKey(key);
    if (at.Col < 1 || !notes.TryGet(at.Col, at.Row, note)) continue;
    int32_t need = 2;  // the cell line and the gap after the note
    size_t start = 0;
    while (start <= note.Text.size() && need < lines + 2) {
      size_t end = note.Text.find(u'\n', start);
      if (end == std::u16string::npos) end = note.Text.size();
      need += std::max<int32_t>(1, static_cast<int32_t>((end - start + static_cast<size_t>(perLine) - 1) /
                                                        static_cast<size_t>(perLine)));
      start = end + 1;
    }
    if (used > 0 && used + need > lines) {
      pages.push_back(page);
      page.NoteCells.clear();
      used = 0;
    }
    page.NoteCells.push_back(at);
    used += need;
  }
  if (!page.NoteCells.empty()) pages.push_back(page);
}

}  // namespace

// TPrintDocument

TPrintDocument::TPrintDocument(TWorkbook* AWorkbook, std::u16string AFileName)
    : FWorkbook(AWorkbook), FFileName(std::move(AFileName)) {}

TPrintDocument::~TPrintDocument() = default;

TPrintPageInfo TPrintDocument::GetPage(int32_t AIndex) const { return Pages(AIndex); }

const TPrintPageInfo& TPrintDocument::Pages(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EArgumentOutOfRange();
  return FPages[static_cast<size_t>(AIndex)];
}

TGridController& TPrintDocument::Controller() const {
  if (!FController) FController = std::make_unique<TGridController>(FWorkbook);
  return *FController;
}

// TPrintEngine

int32_t TPrintEngine::MaxPages() noexcept { return MaxPagesSetting().load(); }

void TPrintEngine::SetMaxPages(int32_t AValue) noexcept { MaxPagesSetting() = AValue < 1 ? kDefaultMaxPages : AValue; }

int32_t TPrintEngine::InchesToPixels(double AInches, int32_t ADPI) noexcept {
  return std::max(0, RoundToInt(SaneInches(AInches, 0) * std::max(1, ADPI)));
}

bool TPrintEngine::PaperSizePixels(const TPageSetup* APageSetup, int32_t ADPI, int32_t& AWidth,
                                   int32_t& AHeight) noexcept {
  double w = 8.5, h = 11;
  if (APageSetup != nullptr) {
    w = SaneInches(APageSetup->GetPaperWidthInches(), 8.5);
    h = SaneInches(APageSetup->GetPaperHeightInches(), 11);
    if (APageSetup->Orientation == poLandscape) std::swap(w, h);
  }
  AWidth = InchesToPixels(w, ADPI);
  AHeight = InchesToPixels(h, ADPI);
  return APageSetup != nullptr;
}

std::unique_ptr<TPrintDocument> TPrintEngine::BuildDocument(TWorkbook* AWorkbook, const TPrintJobSettings& AJob,
                                                            const TCellRange& ASelection, int32_t AActiveSheetIndex,
                                                            int32_t ADPI, std::u16string_view AFileName) {
  auto doc = std::make_unique<TPrintDocument>(AWorkbook, std::u16string(AFileName));
  if (AWorkbook == nullptr || AWorkbook->SheetCount() == 0) return doc;
  const int32_t dpi = std::max(1, ADPI);
  std::vector<int32_t> sheets;
  if (AJob.What == pwEntireWorkbook) {
    // As on the common programs, hidden sheets are not printed.
    for (int32_t i = 0; i < AWorkbook->SheetCount(); ++i)
      if (AWorkbook->GetSheet(i)->IsVisible()) sheets.push_back(i);
  } else {
    const int32_t index = std::max(0, AActiveSheetIndex);
    if (index >= AWorkbook->SheetCount()) return doc;
    sheets.push_back(index);
  }
  for (const int32_t index : sheets) {
    const TWorksheet& sheet = *AWorkbook->GetSheet(index);
    const TPageSetup& ps = sheet.PageSetup();
    const TCellRange used{1, 1, std::max(1, sheet.UsedMaxCol()), std::max(1, sheet.UsedMaxRow())};
    TCellRange range = used;
    if (AJob.What == pwSelection) {
      const TCellRange selection = ASelection.Normalize();
      range = selection.StartCol >= 1 && selection.StartRow >= 1
                  ? selection
                  : ps.PrintAreaOrUsed(sheet.UsedMaxCol(), sheet.UsedMaxRow());
    } else if (!AJob.IgnorePrintArea && ps.HasPrintArea()) {
      range = ps.PrintArea().Normalize();
    }
    const size_t before = doc->MutablePages().size();
    TSheetPaginator(*doc, index, sheet, range, dpi).Run();
    if (ps.CommentsMode == pcmAtEnd && doc->MutablePages().size() > before) AddNotePages(*doc, sheet, dpi);
  }
  std::vector<TPrintPageInfo>& pages = doc->MutablePages();
  const int32_t firstSetting = AWorkbook->GetSheet(sheets.empty() ? 0 : sheets.front())->PageSetup().FirstPageNumber;
  const int32_t first = sheets.empty() || firstSetting <= 0 ? 1 : firstSetting;
  const auto total = static_cast<int32_t>(pages.size());
  for (int32_t i = 0; i < total; ++i) {
    TPrintPageInfo& page = pages[static_cast<size_t>(i)];
    page.PageIndex = i;
    page.PageNumber = first + i;
    page.TotalPages = total;
  }
  if (AJob.FromPage >= 1 || AJob.ToPage >= 1) {
    std::erase_if(pages, [&](const TPrintPageInfo& APage) {
      return (AJob.FromPage >= 1 && APage.PageNumber < AJob.FromPage) ||
             (AJob.ToPage >= 1 && APage.PageNumber > AJob.ToPage);
    });
    // The kept pages still belong to the whole document: "Page 3 of 10".
    for (size_t i = 0; i < pages.size(); ++i) pages[i].PageIndex = static_cast<int32_t>(i);
  }
  return doc;
}

}  // namespace corvanite
