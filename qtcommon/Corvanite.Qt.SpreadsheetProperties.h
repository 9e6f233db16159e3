#pragma once
// The active sheet's view properties both Qt spreadsheet controls share,
// written once over the control type (a friend of TCorvaniteSpreadsheetFlow,
// whose signal follows each change): zoom, default column width and row
// height, frozen panes and the reading direction. Without a sheet the getters
// answer the defaults and the setters do nothing.

#include <algorithm>
#include <cstdint>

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

 private:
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
