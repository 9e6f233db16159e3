// The screen and print passes of TGridRenderer: pane clipping, the order of
// the layers and the frozen-pane lines.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Corvanite.Drawing.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DrawingOrder.h"
#include "Corvanite.Grid.ChartSheetView.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Layout.h"
#include "Corvanite.Grid.SheetRenderer.Internal.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {
namespace gridpaint {

namespace {

uint64_t PassCellKey(int32_t ACol, int32_t ARow) noexcept {
  return (static_cast<uint64_t>(static_cast<uint32_t>(ARow)) << 32) | static_cast<uint32_t>(ACol);
}

}  // namespace

TCellMemo& TPass::Memo(int32_t ACol, int32_t ARow) {
  const uint64_t key = PassCellKey(ACol, ARow);
  auto [it, inserted] = FMemo.try_emplace(key);
  if (inserted && Sheet != nullptr) it->second.Text = Sheet->GetDisplayText(TCellAddress{ACol, ARow}, Styles);
  return it->second;
}

const std::u16string& TPass::Text(int32_t ACol, int32_t ARow) { return Memo(ACol, ARow).Text; }

const TCellFormat& TPass::Format(int32_t ACol, int32_t ARow) {
  TCellMemo& memo = Memo(ACol, ARow);
  if (!memo.HasFormat) {
    memo.Format = Sheet->ResolveFormat(TCellAddress{ACol, ARow}, Styles);
    memo.HasFormat = true;
  }
  return memo.Format;
}

const TSheetTable* TPass::Table(int32_t ACol, int32_t ARow) {
  TCellMemo& memo = Memo(ACol, ARow);
  if (!memo.HasTable) {
    memo.Table = Sheet->Tables().Count() > 0 ? Sheet->Tables().FindContaining(ACol, ARow) : nullptr;
    memo.HasTable = true;
  }
  return memo.Table;
}

const TTableLook* TPass::TableLook(const TSheetTable& ATable) {
  if (Theme == nullptr) return nullptr;
  auto [it, inserted] = FTableLooks.try_emplace(&ATable);
  if (inserted) (void)TableLookOf(ATable, *Theme, it->second);
  return it->second.Valid ? &it->second : nullptr;
}

const TCustomTableStyle* TPass::CustomTableStyle(const TSheetTable& ATable) {
  if (Styles == nullptr || Styles->TableStyles.empty()) return nullptr;
  auto [it, inserted] = FCustomTableStyles.try_emplace(&ATable, nullptr);
  if (inserted)
    for (const TCustomTableStyle& style : Styles->TableStyles)
      if (style.ForTables && SameTextAscii(style.Name, ATable.StyleName)) {
        it->second = &style;
        break;
      }
  return it->second;
}

const TSparklineGroup* TPass::SparkGroup(int32_t ACol, int32_t ARow) {
  if (Sheet->SparklineGroups.empty()) return nullptr;
  if (!FSparkIndexed) {
    for (const TSparklineGroup& group : Sheet->SparklineGroups)
      for (const TSparklineItem& item : group.Items)
        FSparkGroups.try_emplace(PassCellKey(item.Location.Col, item.Location.Row), &group);
    FSparkIndexed = true;
  }
  const auto it = FSparkGroups.find(PassCellKey(ACol, ARow));
  return it != FSparkGroups.end() ? it->second : nullptr;
}

void TPass::SparkGroupRange(const TSparklineGroup& AGroup, double& ALow, double& AHigh) {
  auto [it, inserted] = FSparkRanges.try_emplace(&AGroup, 0.0, 0.0);
  if (inserted) {
    bool any = false;
    double lo = 0, hi = 0;
    for (const TSparklineItem& item : AGroup.Items) {
      const TCellView cell = Sheet->FindCell(item.Location.Col, item.Location.Row);
      if (!cell) continue;
      for (const double v : cell.Sparkline().Values) {
        if (!std::isfinite(v)) continue;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
      }
    }
    it->second = {lo, hi};
  }
  ALow = it->second.first;
  AHigh = it->second.second;
}

const TCfVisual* TPass::Visual(int32_t ACol, int32_t ARow) {
  const TConditionalFormatList& rules = Sheet->ConditionalFormats();
  if (rules.Count() == 0 || !rules.AnyRuleAt(ACol, ARow)) return nullptr;
  TCellMemo& memo = Memo(ACol, ARow);
  if (!memo.HasVisualDone) {
    if (!FNumbers) {
      const TWorksheet* sheet = Sheet;
      FNumbers = [sheet](int32_t AC, int32_t AR, double& AValue) {
        const TCellValue value = sheet->GetEffectiveValue(TCellAddress{AC, AR});
        if (value.Kind != cvkNumber) return false;
        AValue = value.Number;
        return true;
      };
    }
    memo.HasVisual = rules.EvaluateVisual(ACol, ARow, FNumbers, Sheet->ContentVersion(), memo.Visual, Theme);
    memo.HasVisualDone = true;
  }
  return memo.HasVisual ? &memo.Visual : nullptr;
}

uint32_t TPass::Color(const TColorRef& AColor) const { return ToColorRef(ResolveColor(AColor, Theme)); }

TGridRect TPass::ClipToPanes(const TGridRect& ARect, bool AColFrozen, bool ARowFrozen) const noexcept {
  TGridRect r = ARect;
  r.Left = std::max(r.Left, DataLeft);
  r.Top = std::max(r.Top, HeaderHeight);
  r.Right = std::min(r.Right, DataRight);
  if (ARowFrozen) {
    r.Bottom = std::min(r.Bottom, SplitY);
  } else if (SplitY > HeaderHeight && SplitY > r.Top) {
    r.Top = SplitY;
  }
  const bool colSplit = RightToLeft ? DataRight > SplitX : SplitX > DataLeft;
  if (!AColFrozen && !colSplit) return r;
  if (AColFrozen != RightToLeft) {
    r.Right = std::min(r.Right, SplitX);
  } else {
    r.Left = std::max(r.Left, SplitX);
  }
  return r;
}

namespace {

void Gather(TPass& APass, TWorksheet* ASheet, const TGridRect& AClip) {
  TGridController& controller = APass.Controller;
  APass.Workbook = controller.Workbook();
  APass.Sheet = ASheet;
  APass.Styles = APass.Workbook != nullptr ? &APass.Workbook->StyleSheet() : nullptr;
  APass.Theme = APass.Workbook != nullptr ? &APass.Workbook->Theme() : nullptr;
  APass.Clip = AClip;
  APass.GridLineColor = controller.GridLineColor();
  const TCorvaniteUiTheme& theme =
      controller.UiTheme() != nullptr ? *controller.UiTheme() : CorvaniteDefaultUiTheme();
  APass.Background = theme.GetSheetBackground();
  APass.ShowGridLines = ASheet->ShowGridLines;
  const TGridViewport& vp = APass.Viewport;
  APass.HeaderHeight = vp.HeaderHeight();
  APass.RightToLeft = TGridViewport::SheetRightToLeft(ASheet);
  APass.DataLeft = vp.DataLeft(ASheet);
  APass.DataRight = vp.DataRight(ASheet);
  APass.SplitX = vp.GetSplitX(ASheet);
  APass.SplitY = vp.GetSplitY(ASheet);
  APass.FrozenCols = vp.PaneFrozenCols(ASheet);
  APass.FrozenRows = vp.PaneFrozenRows(ASheet);
  APass.Dpi = std::max(1, vp.EffectiveDPI());
}

// Steps 4 to 7 of a pass: walks over one paint list. Borders and marks
// follow every fill and gridline, so the gridline or fill of a later cell
// never covers the bottom or right border of an earlier one.
void PaintCells(TPass& APass, const TVisibleRange& AVisible, bool ACustomDraw) {
  std::vector<TCellPaintInfo> list;
  TGridLayoutEngine::BuildPaintList(APass.Sheet, APass.Viewport, AVisible, list);
  for (auto* paint : {&PaintCellBackground, &PaintCellMarks})
    for (const TCellPaintInfo& info : list) {
      if (info.SkipPaint) continue;
      const TGridRect r = APass.ClipCell(info.ContentRect, info.Col, info.Row);
      if (!HasArea(r) || !r.Intersects(APass.Clip)) continue;
      (*paint)(APass, info.Col, info.Row, r);
    }
  TGridController& controller = APass.Controller;
  for (const TCellPaintInfo& info : list) {
    if (info.SkipPaint) continue;
    const TGridRect r = APass.ClipCell(info.ContentRect, info.Col, info.Row);
    if (!HasArea(r) || !r.Intersects(APass.Clip)) continue;
    const bool custom = ACustomDraw && static_cast<bool>(controller.OnCustomDrawCell);
    if (APass.Text(info.Col, info.Row).empty()) {
      if (custom) controller.OnCustomDrawCell(&controller, APass.Canvas, info.Col, info.Row, r);
      continue;
    }
    const TCellFormat& format = APass.Format(info.Col, info.Row);
    const TGridRect textRect = TextRect(APass, info.Col, info.Row, info.SpanCols, info.ContentRect);
    const TGridRect textClip = APass.ClipCell(textRect, info.Col, info.Row);
    if (!HasArea(textClip)) continue;
    {
      TGridClipScope guard(APass.Canvas, textClip);
      ClearOverflowStrip(APass, info.Col, info.Row, info.SpanCols, r, textClip, APass.Background);
      const bool editing =
          controller.IsEditing() && controller.EditCol() == info.Col && controller.EditRow() == info.Row;
      if (!editing)
        DrawCellText(APass, info.Col, info.Row, format.Alignment.TextRotation == 0 ? textRect : info.ContentRect);
    }
    if (custom) controller.OnCustomDrawCell(&controller, APass.Canvas, info.Col, info.Row, r);
  }
}

// Steps 8 and 9: drawings in paint order (stable by z-order, the order hit
// tests walk backwards; hidden ones skipped), then slicers, each under its
// own pane clip.
void PaintSheetObjects(TPass& APass) {
  TWorksheet* sheet = APass.Sheet;
  const TSheetDrawingList& drawings = sheet->Drawings();
  std::vector<int32_t> order;
  if (APass.Print) {
    SheetDrawingPaintOrder(drawings, order);
  } else {
    for (const TGridController::TDrawingPlace& place : APass.Controller.DrawingPaintOrder())
      order.push_back(place.Index);  // hidden ones are skipped below
  }
  for (const int32_t i : order) {
    const TSheetDrawing* drawing = drawings.GetItem(i);
    if (drawing == nullptr || drawing->Hidden) continue;
    const TGridRect rect = ResolveDrawingRect(drawing->Anchor, APass.Viewport, sheet);
    float dx = 0, dy = 0;
    DrawingPaintOverflow(*drawing, rect, APass.Dpi, dx, dy);
    const TGridRect clip = APass.ClipCell(TGridRect{rect.Left - dx, rect.Top - dy, rect.Right + dx, rect.Bottom + dy},
                                          drawing->Anchor.FromCol, drawing->Anchor.FromRow);
    if (!HasArea(clip) || !clip.Intersects(APass.Clip)) continue;
    TGridClipScope guard(APass.Canvas, clip);
    PaintSheetDrawing(APass.Canvas, *drawing, rect, APass.Dpi);
  }
  for (const std::unique_ptr<TSheetSlicer>& slicer : sheet->Slicers().Items()) {
    const TGridRect rect = ResolveSlicerRect(*slicer, APass.Viewport, sheet);
    const TGridRect clip = APass.ClipCell(rect, slicer->Anchor.Col, slicer->Anchor.Row);
    if (!HasArea(clip) || !clip.Intersects(APass.Clip)) continue;
    TGridClipScope guard(APass.Canvas, clip);
    PaintSheetSlicer(APass.Canvas, *slicer, rect, APass.Workbook, sheet);
  }
}

void PaintFreezeLines(TPass& APass, uint32_t AColor) {
  IGridCanvas& canvas = APass.Canvas;
  const TGridRect& clip = APass.Clip;
  if (APass.FrozenCols > 0) {
    const TGridRect strip{APass.SplitX, APass.HeaderHeight, APass.SplitX + 2, clip.Bottom};
    if (HasArea(strip) && strip.Intersects(clip))
      canvas.DrawLine(APass.SplitX, APass.HeaderHeight, APass.SplitX, clip.Bottom, AColor, 2.0f);
  }
  if (APass.FrozenRows > 0) {
    const TGridRect strip{APass.DataLeft, APass.SplitY, APass.DataRight, APass.SplitY + 2};
    if (HasArea(strip) && strip.Intersects(clip))
      canvas.DrawLine(APass.DataLeft, APass.SplitY, APass.DataRight, APass.SplitY, AColor, 2.0f);
  }
}

}  // namespace
}  // namespace gridpaint

using namespace gridpaint;

void TGridRenderer::RenderSheet(TGridController& AController, IGridCanvas* ACanvas, const TGridRect& AClip) {
  TWorksheet* sheet = AController.ActiveSheet();
  if (sheet == nullptr || ACanvas == nullptr) return;
  if (sheet->IsChartSheet()) {
    const TGridViewport& vp = AController.Viewport();
    const TCorvaniteUiTheme& theme =
        AController.UiTheme() != nullptr ? *AController.UiTheme() : CorvaniteDefaultUiTheme();
    TChartSheetView::Paint(*ACanvas, *sheet, TGridRect{0, 0, vp.ClientWidth(), vp.ClientHeight()}, AClip,
                           vp.EffectiveDPI(), theme.GetSheetBackground());
    return;
  }
  TPass pass(*ACanvas, AController, AController.Viewport());
  Gather(pass, sheet, AClip);
  ACanvas->FillRect(AClip.Left, AClip.Top, AClip.Right, AClip.Bottom, pass.Background);
  const TVisibleRange visible = AController.GetVisibleRange();
  PaintCells(pass, visible, true);
  PaintSheetObjects(pass);
  PaintOverlays(pass);
  PaintNotes(pass, true);
  PaintFreezeLines(pass, AController.FreezeLineColor());
  PaintHeaders(pass, visible);
}

void TGridRenderer::RenderSheetContent(TGridController& AController, IGridCanvas* ACanvas, const TGridRect& AClip,
                                       const TGridViewport& AViewport, const TGridPrintSettings& ASettings) {
  TWorksheet* sheet = AController.ActiveSheet();
  if (sheet == nullptr || ACanvas == nullptr) return;
  // A copy of the viewport lays the page out with the pass's panes; the
  // sheet's own frozen panes are neither used nor touched.
  TGridViewport viewport = AViewport;
  viewport.SetFrozenOverride(std::max(0, ASettings.FrozenCols), std::max(0, ASettings.FrozenRows));
  TPass pass(*ACanvas, AController, viewport);
  Gather(pass, sheet, AClip);
  pass.Print = true;
  pass.Background = 0xFFFFFF;
  pass.ShowGridLines = ASettings.ShowGridLines;
  TVisibleRange visible = viewport.GetVisibleRange(sheet);
  const TCellRange range = ASettings.PrintRange.Normalize();
  bool any = true;
  if (range.StartCol >= 1 && range.StartRow >= 1) {
    // Cells beyond the viewport are not painted either way; the walk stays within it.
    visible.StartCol = std::max(visible.StartCol, range.StartCol);
    visible.EndCol = std::min(visible.EndCol, range.EndCol);
    visible.StartRow = std::max(visible.StartRow, range.StartRow);
    visible.EndRow = std::min(visible.EndRow, range.EndRow);
    any = visible.StartCol <= visible.EndCol && visible.StartRow <= visible.EndRow;
  }
  ACanvas->FillRect(AClip.Left, AClip.Top, AClip.Right, AClip.Bottom, 0xFFFFFF);
  if (any) PaintCells(pass, visible, false);
  PaintSheetObjects(pass);
  if (ASettings.PrintNotes) PaintNotes(pass, false);
  if (ASettings.ShowHeadings && any) PaintHeaders(pass, visible);
}

void TGridRenderer::RenderSheetContent(TGridController& AController, IGridCanvas* ACanvas, const TGridRect& AClip,
                                       const TGridPrintSettings& ASettings) {
  RenderSheetContent(AController, ACanvas, AClip, AController.Viewport(), ASettings);
}

void TGridRenderer::RenderSheetContent(TGridController& AController, IGridCanvas* ACanvas, const TGridRect& AClip,
                                       bool APrintGridlines, bool APrintHeadings) {
  RenderSheetContent(AController, ACanvas, AClip, APrintGridlines, APrintHeadings, TCellRange{});
}

void TGridRenderer::RenderSheetContent(TGridController& AController, IGridCanvas* ACanvas, const TGridRect& AClip,
                                       bool APrintGridlines, bool APrintHeadings, const TCellRange& APrintRange) {
  TGridPrintSettings settings;
  settings.ShowGridLines = APrintGridlines;
  settings.ShowHeadings = APrintHeadings;
  settings.PrintRange = APrintRange;
  RenderSheetContent(AController, ACanvas, AClip, AController.Viewport(), settings);
}

}  // namespace corvanite
