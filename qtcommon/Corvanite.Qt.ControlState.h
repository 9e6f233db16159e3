#pragma once
// What both Qt spreadsheet controls do the same way over the workbook they
// own: the editing permissions, the sheet's view values behind the
// control's properties, the default cell font, the visible ranges and
// scrolling to a line, writing back a value the host rewrote, reading and
// writing a stream by format, and handing the grid controller's events on
// with the control as sender.

#include <cstdint>
#include <iosfwd>

#include "Corvanite.CellFormat.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Types.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.Qt.Export.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TWorkbook;
class TWorksheet;

// --- Permissions -----------------------------------------------------------------

// What the editing commands may do: nothing while a read-only snapshot is
// loaded or the control is read-only; content needs AllowEdit; formats need
// AllowFormat and, on a protected sheet, AllowFormatCells; structure needs
// AllowInsert and neither kind of structure protection.
struct TCorvaniteRights {
  bool Snapshot = false;
  bool ReadOnly = false;
  const TCorvaniteBehaviorOptions* Behavior = nullptr;
  const TCorvaniteProtectionOptions* Protection = nullptr;
  const TWorksheet* Sheet = nullptr;
  const TWorkbook* Workbook = nullptr;
};
[[nodiscard]] CORVANITE_QT_API bool CorvaniteCanModifyContent(const TCorvaniteRights& ARights);
[[nodiscard]] CORVANITE_QT_API bool CorvaniteCanModifyFormat(const TCorvaniteRights& ARights);
[[nodiscard]] CORVANITE_QT_API bool CorvaniteCanModifyStructure(const TCorvaniteRights& ARights);

// --- The view options on a sheet ----------------------------------------------------

// The sheet's grid-line, formula, zero, R1C1 and header flags from the options.
CORVANITE_QT_API void CorvaniteApplyViewOptionsToSheet(TWorksheet& ASheet, const TCorvaniteViewOptions& AOptions);

// --- Default cell font ------------------------------------------------------------------

// Font 0 of the style sheet; the default font without one.
[[nodiscard]] CORVANITE_QT_API TCellFontInfo CorvaniteWorkbookDefaultFont(const TWorkbook* AWorkbook);
// Font 0 and cell format 0 take the font, every sheet the font's digit width
// (at 96 dpi), and the workbook is marked modified; nothing without fonts.
// Answers whether it wrote.
CORVANITE_QT_API bool CorvaniteSetWorkbookDefaultFont(TWorkbook* AWorkbook, const TCellFontInfo& AFont);
// Family (letter case ignored), size (within 0.01), bold, italic, underline
// and strike-through alike: the colour and script are not compared.
[[nodiscard]] CORVANITE_QT_API bool CorvaniteSameFontFace(const TCellFontInfo& A, const TCellFontInfo& B);

// --- Visible ranges and scrolling ---------------------------------------------------

// The controller's scrollable range, (1, 1, 1, 1) without one.
[[nodiscard]] CORVANITE_QT_API TVisibleRange CorvaniteScrollableRange(const TGridController* AController);
// The same, starting at row (column) 1 when the sheet has frozen rows (columns).
[[nodiscard]] CORVANITE_QT_API TVisibleRange CorvaniteVisibleRange(const TGridController* AController,
                                                                  const TWorksheet* ASheet);
// Scrolls one axis so the line (at least 1) is the first scrollable one; false without a controller or sheet.
CORVANITE_QT_API bool CorvaniteScrollToLine(TGridController* AController, TWorksheet* ASheet, bool ARows,
                                            int32_t ALine);

// --- Held repaints ------------------------------------------------------------------

// Holds a grid view's repaints (and row measuring) while a step runs; none for a null view.
template <typename TView>
class TCorvaniteViewHold {
 public:
  explicit TCorvaniteViewHold(TView* AView) : FView(AView) {
    if (FView != nullptr) FView->BeginUpdate();
  }
  ~TCorvaniteViewHold() {
    if (FView != nullptr) FView->EndUpdate();
  }
  TCorvaniteViewHold(const TCorvaniteViewHold&) = delete;
  TCorvaniteViewHold& operator=(const TCorvaniteViewHold&) = delete;

 private:
  TView* FView;
};

// --- A value the host rewrote ------------------------------------------------------

// Kind, text, number, boolean, error code and formula alike.
[[nodiscard]] CORVANITE_QT_API bool CorvaniteSameCellValue(const TCellValue& A, const TCellValue& B);
// Stores the value in the cell outside the undo history, its cached result cleared.
CORVANITE_QT_API void CorvaniteWriteBackCellValue(TWorksheet& ASheet, const TCellAddress& AAddress,
                                                  const TCellValue& AValue);

// --- Streams -----------------------------------------------------------------------

// By format: native, XLSX, ODS; anything else is CSV into the first sheet.
CORVANITE_QT_API void CorvaniteReadWorkbookStream(TWorkbook& AWorkbook, std::istream& AStream,
                                                  TCorvaniteFileFormat AFormat);
// By format: native, XLSX, ODS; anything else is the first sheet as CSV.
CORVANITE_QT_API void CorvaniteWriteWorkbookStream(TWorkbook& AWorkbook, std::ostream& AStream,
                                                   TCorvaniteFileFormat AFormat);

// --- The controller's events ----------------------------------------------------------

// Installs the controller's handlers once: each calls the control's handler
// of the same name (read when the event fires) with the control as sender.
template <typename TControl>
void CorvaniteForwardControllerEvents(TGridController& AController, TControl* AControl) {
  AController.OnActiveCellChanging = [AControl](TObject*, int32_t ACol, int32_t ARow, bool& AAllow) {
    if (AControl->OnActiveCellChanging) AControl->OnActiveCellChanging(AControl, ACol, ARow, AAllow);
  };
  AController.OnBeforeColResize = [AControl](TObject*, int32_t ASheet, int32_t ACol, double AOld, bool& AAllow) {
    if (AControl->OnBeforeColResize) AControl->OnBeforeColResize(AControl, ASheet, ACol, AOld, AAllow);
  };
  AController.OnColResized = [AControl](TObject*, int32_t ASheet, int32_t ACol, double AOld, double ANew) {
    if (AControl->OnColResized) AControl->OnColResized(AControl, ASheet, ACol, AOld, ANew);
  };
  AController.OnBeforeRowResize = [AControl](TObject*, int32_t ASheet, int32_t ARow, double AOld, bool& AAllow) {
    if (AControl->OnBeforeRowResize) AControl->OnBeforeRowResize(AControl, ASheet, ARow, AOld, AAllow);
  };
  AController.OnRowResized = [AControl](TObject*, int32_t ASheet, int32_t ARow, double AOld, double ANew) {
    if (AControl->OnRowResized) AControl->OnRowResized(AControl, ASheet, ARow, AOld, ANew);
  };
  AController.OnCustomDrawCell = [AControl](TObject*, IGridCanvas& ACanvas, int32_t ACol, int32_t ARow,
                                            const TGridRect& ARect) {
    if (AControl->OnCustomDrawCell) AControl->OnCustomDrawCell(AControl, ACanvas, ACol, ARow, ARect);
  };
  AController.OnGetHeaderText = [AControl](TObject*, bool AIsColumn, int32_t AIndex, std::u16string& AText) {
    if (const auto& handler = AControl->OnGetHeaderText()) handler(AControl, AIsColumn, AIndex, AText);
  };
}

}  // namespace corvanite
