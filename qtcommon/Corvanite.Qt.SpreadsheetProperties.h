#pragma once
// The active sheet's view properties both Qt spreadsheet controls share,
// written once over the control type (a friend of TCorvaniteSpreadsheetFlow,
// whose signal follows each change): zoom, default column width and row
// height, frozen panes and the reading direction, and scrolling the view.
// Without a sheet the getters answer the defaults and the setters do nothing.

#include <algorithm>
#include <cstdint>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.Qt.ControlState.h"
#include "Corvanite.Qt.SpreadsheetFlow.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

template <typename TControl>
struct TCorvaniteSpreadsheetProperties {
  [[nodiscard]] static int32_t Zoom(const TControl& C) {
    const TWorksheet* sheet = C.ActiveSheet();
    return sheet != nullptr ? sheet->Zoom : 100;
  }
  static void SetZoom(TControl& C, int32_t AValue) {
    ChangeView(C, [AValue](TWorksheet& ASheet) { ASheet.Zoom = std::clamp(AValue, 10, 400); });
  }

  [[nodiscard]] static double DefaultColWidth(const TControl& C) {
    const TWorksheet* sheet = C.ActiveSheet();
    return sheet != nullptr ? sheet->Sizing().DefaultColWidth() : 8.43;
  }
  static void SetDefaultColWidth(TControl& C, double AValue) {
    ChangeView(C, [AValue](TWorksheet& ASheet) { ASheet.Sizing().SetDefaultColWidth(AValue); });
  }

  [[nodiscard]] static double DefaultRowHeight(const TControl& C) {
    const TWorksheet* sheet = C.ActiveSheet();
    return sheet != nullptr ? sheet->Sizing().DefaultRowHeight() : 15.0;
  }
  static void SetDefaultRowHeight(TControl& C, double AValue) {
    ChangeView(C, [AValue](TWorksheet& ASheet) { ASheet.Sizing().SetDefaultRowHeight(AValue); });
  }

  [[nodiscard]] static int32_t FrozenRows(const TControl& C) {
    const TWorksheet* sheet = C.ActiveSheet();
    return sheet != nullptr ? sheet->FrozenRows() : 0;
  }
  static void SetFrozenRows(TControl& C, int32_t AValue) {
    ChangeView(C, [AValue](TWorksheet& ASheet) { ASheet.SetFrozenRows(std::max(0, AValue)); });
  }

  [[nodiscard]] static int32_t FrozenCols(const TControl& C) {
    const TWorksheet* sheet = C.ActiveSheet();
    return sheet != nullptr ? sheet->FrozenCols() : 0;
  }
  static void SetFrozenCols(TControl& C, int32_t AValue) {
    ChangeView(C, [AValue](TWorksheet& ASheet) { ASheet.SetFrozenCols(std::max(0, AValue)); });
  }

  [[nodiscard]] static bool SheetRightToLeft(const TControl& C) {
    const TWorksheet* sheet = C.ActiveSheet();
    return sheet != nullptr && sheet->RightToLeft;
  }
  // The bar and the tabs mirror with the sheet.
  static void SetSheetRightToLeft(TControl& C, bool AValue) {
    TWorksheet* sheet = C.ActiveSheet();
    if (sheet == nullptr || sheet->RightToLeft == AValue) return;
    sheet->RightToLeft = AValue;
    C.SyncViewFromActiveSheet();
    C.FormulaBar()->RefreshLayout();
    C.SheetTabs()->RefreshTabs();
    C.LayoutChildren();
    TCorvaniteSpreadsheetFlow<TControl>::Signal(C, TCorvaniteShellEvent::seViewChanged);
  }

  // --- Scrolling ---------------------------------------------------------------------

  [[nodiscard]] static TVisibleRange GetScrollableVisibleRange(const TControl& C) {
    return CorvaniteScrollableRange(C.Controller());
  }
  // The scrollable range, from row (column) 1 when rows (columns) are frozen.
  [[nodiscard]] static TVisibleRange GetVisibleRange(const TControl& C) {
    return CorvaniteVisibleRange(C.Controller(), C.ActiveSheet());
  }
  static void ScrollToCell(TControl& C, int32_t ACol, int32_t ARow) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (c == nullptr || sheet == nullptr) return;
    TGridViewport& viewport = c->Viewport();
    viewport.SetScrollX(viewport.ScrollXForLeftCol(ACol, sheet));
    viewport.SetScrollY(viewport.ScrollYForTopRow(ARow, sheet));
    viewport.ClampScroll(sheet);
    Scrolled(C);
  }
  static void SetScrollableTopRow(TControl& C, int32_t AValue) {
    if (CorvaniteScrollToLine(C.Controller(), C.ActiveSheet(), true, AValue)) Scrolled(C);
  }
  static void SetScrollableLeftCol(TControl& C, int32_t AValue) {
    if (CorvaniteScrollToLine(C.Controller(), C.ActiveSheet(), false, AValue)) Scrolled(C);
  }
  static void EnsureSelectionVisible(TControl& C) {
    TGridController* c = C.Controller();
    if (c == nullptr) return;
    c->EnsureSelectionVisible();
    Repaint(C);
  }

 private:
  static void Repaint(TControl& C) {
    if (C.GridView() == nullptr) return;
    C.GridView()->UpdateScrollbars();
    C.GridView()->InvalidateAll();
  }
  static void Scrolled(TControl& C) {
    Repaint(C);
    if (C.OnViewportChanged) C.OnViewportChanged(&C);
    TCorvaniteSpreadsheetFlow<TControl>::Signal(C, TCorvaniteShellEvent::seViewportChanged);
  }
  template <typename TChange>
  static void ChangeView(TControl& C, const TChange& AChange) {
    TWorksheet* sheet = C.ActiveSheet();
    if (sheet == nullptr) return;
    AChange(*sheet);
    C.SyncViewFromActiveSheet();
    TCorvaniteSpreadsheetFlow<TControl>::Signal(C, TCorvaniteShellEvent::seViewChanged);
  }
};

}  // namespace corvanite
