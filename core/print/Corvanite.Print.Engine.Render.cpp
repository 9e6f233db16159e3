// Page rendering: the paper, the header and footer texts with their codes
// replaced, and the cells of the page through the grid renderer's print
// pass, each title and body region in its own place and clip.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Comments.h"
#include "Corvanite.Grid.ChartSheetView.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.TextLines.h"
#include "Corvanite.Grid.SheetRenderer.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.NumberFormat.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

std::u16string Decimal(int32_t AValue) {
  const std::string text = std::to_string(AValue);
  return std::u16string(text.begin(), text.end());
}

bool IsSeparator(char16_t AChar) noexcept { return AChar == u'/' || AChar == u'\\'; }

class TActiveSheetScope {
 public:
  TActiveSheetScope(TWorkbook& ABook, int32_t AIndex) : FBook(ABook), FSaved(ABook.ActiveSheetIndex()) {
    ABook.SetActiveSheetIndex(AIndex);
  }
  ~TActiveSheetScope() { FBook.SetActiveSheetIndex(FSaved); }
  TActiveSheetScope(const TActiveSheetScope&) = delete;
  TActiveSheetScope& operator=(const TActiveSheetScope&) = delete;

 private:
  TWorkbook& FBook;
  int32_t FSaved;
};

void DrawBand(IGridCanvas& ACanvas, const THeaderFooterSection& ASection, const TPrintRect& ABand,
              const TPrintPageInfo& APage, std::u16string_view AFileName, std::u16string_view AFilePath) {
  const std::u16string* parts[3] = {&ASection.Left, &ASection.Center, &ASection.Right};
  for (int32_t align = 0; align < 3; ++align) {
    if (parts[align]->empty()) continue;
    const std::u16string text = TPrintEngine::SubstituteHeaderFooter(*parts[align], APage.PageNumber,
                                                                     APage.TotalPages, APage.SheetName, AFileName,
                                                                     AFilePath);
    if (text.empty()) continue;
    ACanvas.DrawText(text, static_cast<float>(ABand.Left), static_cast<float>(ABand.Top),
                     static_cast<float>(ABand.Right), static_cast<float>(ABand.Bottom), 0x000000, u"Calibri", 10,
                     false, false, align, 1, false, 0, false, 255);
  }
}

// A page of notes: "Cell: A1" and the note's text under it, note after note.
void RenderNotes(const TPrintPageInfo& APage, const TWorksheet& ASheet, IGridCanvas& ACanvas, int32_t ADPI) {
  const TPrintRect& c = APage.ContentRect;
  TGridClipScope clip(ACanvas, static_cast<float>(c.Left), static_cast<float>(c.Top), static_cast<float>(c.Right),
                  static_cast<float>(c.Bottom));
  const auto line = static_cast<float>(TPrintEngine::NoteLineHeightPx(ADPI));
  float y = static_cast<float>(c.Top);
  TCellComment note;
  for (const TCellAddress& at : APage.NoteCells) {
    if (!ASheet.Comments().TryGet(at.Col, at.Row, note)) continue;
    ACanvas.DrawText(u"Cell: " + at.ToKey(), static_cast<float>(c.Left), y, static_cast<float>(c.Right), y + line,
                     0x000000, u"Calibri", 10, true, false, 0, 0, false, 0, false, 255);
    y += line;
    // Only what the page can hold is laid out.
    const auto room = static_cast<size_t>(std::max(1.0f, (static_cast<float>(c.Bottom) - y) / line)) *
                      static_cast<size_t>(std::max(8, c.Width() / std::max(1, static_cast<int32_t>(line) / 3)));
    const std::u16string_view text = std::u16string_view(note.Text).substr(0, room);
    float a = 0, d = 0;
    ACanvas.TextMetrics(u"Calibri", 10, false, a, d);
    const auto measure = [&](std::u16string_view APart) { return ACanvas.TextWidth(APart, u"Calibri", 10, false); };
    std::vector<std::u16string> lines;
    BreakTextLines(text, true, static_cast<float>(c.Width()), measure, lines);
    const float h = line * static_cast<float>(std::max<size_t>(1, lines.size()));
    ACanvas.DrawText(text, static_cast<float>(c.Left), y, static_cast<float>(c.Right), y + h, 0x000000, u"Calibri", 10,
                     false, false, 0, 0, true, 0, false, 255);
    y += h + line;
    if (y >= static_cast<float>(c.Bottom)) break;
  }
}

// One run of printed columns (rows): the titles or the band, and their size
// in pixels at the page's scale.
struct TSpan {
  int32_t First = 0;
  int32_t Last = 0;
  float Size = 0;
};

// The title and body regions of the page, one under the other and beside
// each other, with the headings along the top and the outer side.
void RenderContent(const TPrintDocument& ADoc, const TPrintPageInfo& APage, TWorksheet& ASheet, IGridCanvas& ACanvas,
                   int32_t ADPI) {
  TWorkbook& book = *ADoc.Workbook();
  const TPageSetup& ps = ASheet.PageSetup();
  TGridController& controller = ADoc.Controller();
  TActiveSheetScope active(book, APage.SheetIndex);
  controller.SyncToActiveSheet();
  TGridViewport& vp = controller.Viewport();
  vp.SetDPI(std::max(1, ADPI));
  vp.SetZoom(std::clamp(APage.ScalePercent, 1, 400));
  vp.SetColHeaderTop(0);
  vp.SetFrozenOverride(0, 0);
  const int32_t sd = vp.EffectiveDPI();
  const TRowColSizing& sizing = ASheet.Sizing();
  const auto colSpan = [&](int32_t AFirst, int32_t ALast) {
    return TSpan{AFirst, ALast,
                 static_cast<float>(int64_t{sizing.GetCumulativeColWidthBefore(ALast + 1, sd)} -
                                    sizing.GetCumulativeColWidthBefore(AFirst, sd))};
  };
  const auto rowSpan = [&](int32_t AFirst, int32_t ALast) {
    return TSpan{AFirst, ALast,
                 static_cast<float>(int64_t{sizing.GetCumulativeRowHeightBefore(ALast + 1, sd)} -
                                    sizing.GetCumulativeRowHeightBefore(AFirst, sd))};
  };
  std::vector<TSpan> cols, rows;
  if (APage.HasTitleCols && APage.TitleColFirst >= 1 && APage.TitleColFirst <= APage.TitleColLast)
    cols.push_back(colSpan(APage.TitleColFirst, APage.TitleColLast));
  cols.push_back(colSpan(APage.BodyRange.StartCol, APage.BodyRange.EndCol));
  if (APage.HasTitleRows && APage.TitleRowFirst >= 1 && APage.TitleRowFirst <= APage.TitleRowLast)
    rows.push_back(rowSpan(APage.TitleRowFirst, APage.TitleRowLast));
  rows.push_back(rowSpan(APage.BodyRange.StartRow, APage.BodyRange.EndRow));

  const float hw = ps.PrintHeadings ? static_cast<float>(TPrintEngine::kHeadingWidth) : 0.0f,
              hh = ps.PrintHeadings ? static_cast<float>(TPrintEngine::kHeadingHeight) : 0.0f;
  float totalW = hw, totalH = hh;
  for (const TSpan& s : cols) totalW += s.Size;
  for (const TSpan& s : rows) totalH += s.Size;
  const TPrintRect& content = APage.ContentRect;
  const float cw = static_cast<float>(content.Width()), ch = static_cast<float>(content.Height());
  const float left = static_cast<float>(content.Left) +
                     (ps.CenterHorizontally ? std::max(0.0f, std::floor((cw - totalW) / 2)) : 0.0f);
  const float top = static_cast<float>(content.Top) +
                    (ps.CenterVertically ? std::max(0.0f, std::floor((ch - totalH) / 2)) : 0.0f);
  const bool rtl = TGridViewport::SheetRightToLeft(&ASheet);

  TGridClipScope pageClip(ACanvas, static_cast<float>(content.Left), static_cast<float>(content.Top),
                      static_cast<float>(content.Right), static_cast<float>(content.Bottom));
  float y = 0;
  for (size_t ri = 0; ri < rows.size(); ++ri) {
    const float rh = (ri == 0 ? hh : 0) + rows[ri].Size;
    float x = 0;
    for (size_t ci = 0; ci < cols.size(); ++ci) {
      const float rw = (ci == 0 ? hw : 0) + cols[ci].Size;
      // Right to left, the first region (with the row numbers) lies at the right.
      const float at = rtl ? totalW - x - rw : x;
      x += rw;
      if (rw <= 0 || rh <= 0) continue;
      vp.SetHeaderWidth(ci == 0 ? hw : 0);
      vp.SetHeaderHeight(ri == 0 ? hh : 0);
      vp.SetClientSize(rw, rh);
      vp.SetScrollX(vp.ScrollXForLeftCol(cols[ci].First, &ASheet));
      vp.SetScrollY(vp.ScrollYForTopRow(rows[ri].First, &ASheet));
      TOffsetGridCanvas region(ACanvas, left + at, top + y);
      TGridClipScope regionClip(region, 0, 0, rw, rh);
      TGridPrintSettings settings;
      settings.ShowGridLines = ps.PrintGridlines;
      settings.ShowHeadings = ps.PrintHeadings;
      settings.PrintNotes = ps.CommentsMode == pcmAsDisplayed;
      settings.PrintRange = TCellRange{cols[ci].First, rows[ri].First, cols[ci].Last, rows[ri].Last};
      TGridRenderer::RenderSheetContent(controller, &region, TGridRect{0, 0, rw, rh}, settings);
    }
    y += rh;
  }
}

}  // namespace

std::u16string_view TPrintEngine::ExtractFileName(std::u16string_view APath) noexcept {
  for (size_t i = APath.size(); i-- > 0;)
    if (IsSeparator(APath[i])) return APath.substr(i + 1);
  return APath;
}

std::u16string_view TPrintEngine::ExtractFilePath(std::u16string_view APath) noexcept {
  for (size_t i = APath.size(); i-- > 0;)
    if (IsSeparator(APath[i])) return APath.substr(0, i + 1);
  return {};
}

std::u16string TPrintEngine::SubstituteHeaderFooter(std::u16string_view AText, int32_t APageNumber,
                                                    int32_t ATotalPages, std::u16string_view ASheetName,
                                                    std::u16string_view AFileName, std::u16string_view AFilePath) {
  std::u16string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c != u'&' || i + 1 >= AText.size()) {
      out += c;
      continue;
    }
    const char16_t code = AText[i + 1] >= u'a' && AText[i + 1] <= u'z' ? AText[i + 1] - u'a' + u'A' : AText[i + 1];
    switch (code) {
      case u'P': out += Decimal(APageNumber); break;
      case u'N': out += Decimal(ATotalPages); break;
      case u'D': out += FormatDateTimePattern(std::floor(NowDateTime()), LocaleSettings().ShortDateFormat); break;
      case u'T': out += FormatDateTimePattern(NowDateTime(), u"tt"); break;
      case u'A': out += ASheetName; break;
      case u'F': out += AFileName; break;
      case u'Z': out += AFilePath; break;
      default:
        // Not a code: the "&" stays and the next character is read afresh.
        out += c;
        continue;
    }
    ++i;
  }
  return out;
}

void TPrintEngine::RenderPage(const TPrintDocument* ADoc, int32_t APageIndex, IGridCanvas* ACanvas, int32_t ADPI,
                              float AScale) {
  if (ADoc == nullptr || ACanvas == nullptr || APageIndex < 0 || APageIndex >= ADoc->Count()) return;
  TWorkbook* book = ADoc->Workbook();
  if (book == nullptr) return;
  const TPrintPageInfo& page = ADoc->Pages(APageIndex);
  TWorksheet* sheet = book->GetSheet(page.SheetIndex);
  if (sheet == nullptr) return;
  std::optional<TScaleGridCanvas> scaled;
  IGridCanvas* canvas = ACanvas;
  if (AScale > 0 && std::abs(AScale - 1) > 0.001f) canvas = &scaled.emplace(*ACanvas, AScale);
  canvas->FillRect(0, 0, static_cast<float>(page.PaperWidthPx), static_cast<float>(page.PaperHeightPx), 0xFFFFFF);
  const std::u16string_view fileName = ExtractFileName(ADoc->FileName());
  const std::u16string_view filePath = ExtractFilePath(ADoc->FileName());
  const TPageSetup& ps = sheet->PageSetup();
  DrawBand(*canvas, ps.Header, page.HeaderRect, page, fileName, filePath);
  if (sheet->IsChartSheet()) {
    const TPrintRect& c = page.ContentRect;
    TChartSheetView::PaintPage(*canvas, *sheet,
                               TGridRect{static_cast<float>(c.Left), static_cast<float>(c.Top),
                                         static_cast<float>(c.Right), static_cast<float>(c.Bottom)},
                               ADPI);
  } else if (page.NoteCells.empty()) {
    RenderContent(*ADoc, page, *sheet, *canvas, ADPI);
  } else {
    RenderNotes(page, *sheet, *canvas, ADPI);
  }
  DrawBand(*canvas, ps.Footer, page.FooterRect, page, fileName, filePath);
}

}  // namespace corvanite
