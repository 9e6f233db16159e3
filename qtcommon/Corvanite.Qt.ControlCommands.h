#pragma once
// The commands both Qt spreadsheet controls carry out the same way, written
// once over the control type (its public members of the same names: the
// controller, grid view, formula bar, workbook, evaluator, options and
// rights) and its clipboard service. The control's grid view and formula
// bar types must be complete where this is used. Each control's member of the same name
// forwards here; where the controls differ (their events, editors and print
// front ends) each keeps its own.

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.FilterCommand.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Qt.ClipboardEngine.h"
#include "Corvanite.Qt.Commands.h"
#include "Corvanite.Qt.ControlRules.h"
#include "Corvanite.Qt.ControlState.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Qt.SortDialog.h"
#include "Corvanite.SheetAPI.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

inline constexpr char kCorvaniteSortMergedMessage[] = "To do this, all the merged cells need to be the same size.";
inline constexpr char kCorvaniteSheetNameInvalidMessage[] =
    "You typed an invalid name for a sheet. Make sure that the name has no more than 31 characters, holds none of "
    "the characters \\ / ? * : [ ], and is not blank.";
inline constexpr char kCorvaniteSheetNameTakenMessage[] = "That name is already taken. Try a different one.";
inline constexpr char kCorvaniteLastVisibleSheetMessage[] = "A workbook must contain at least one visible worksheet.";
inline constexpr char kCorvaniteDeleteSheetMessage[] =
    "The sheet will be deleted for good and this cannot be undone. Do you want to continue?";

template <typename TControl, typename TClipboard>
struct TCorvaniteControlCommands {
  // Holds the control's grid view's repaints while a step runs (none for null).
  using TViewHold = TCorvaniteViewHold<std::remove_pointer_t<decltype(std::declval<TControl&>().GridView())>>;

  // The selection's primary range, or A1 without one.
  [[nodiscard]] static TCellRange JobSelection(const TControl& C) {
    const TGridController* c = C.Controller();
    if (c == nullptr || !c->Selection().HasSelection()) return TCellRange::Create(1, 1, 1, 1);
    return c->Selection().GetRange();
  }

  [[nodiscard]] static TCellFormat GetActiveCellFormat(const TControl& C) {
    const TWorksheet* sheet = C.ActiveSheet();
    const TGridController* c = C.Controller();
    if (sheet == nullptr || c == nullptr) return TCellFormat::Default();
    return sheet->ResolveFormat(TCellAddress{c->Selection().ActiveCol(), c->Selection().ActiveRow()},
                                &C.Workbook()->StyleSheet());
  }

  // Clearing the selection's values and/or formats as one step. Values need
  // the content right; formats the format right, without which a request
  // for both clears the values only. ARecalculate follows the step.
  template <typename TRecalculate>
  static void ClearSelection(TControl& C, bool AValues, bool AFormats, const TRecalculate& ARecalculate) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (C.GridView() == nullptr || c == nullptr || sheet == nullptr) return;
    if (AValues && !C.CanModifyContent()) return;
    if (AFormats && !C.CanModifyFormat()) {
      if (!AValues) return;
      AFormats = false;
    }
    TWorkbook& book = *C.Workbook();
    std::vector<TCellRange> ranges;
    std::shared_ptr<TRangeEditCommand> command =
        CorvaniteClearCommand(book, *sheet, c->Selection(), AValues, AFormats, ranges);
    for (const TCellRange& r : ranges) C.GridView()->InvalidateRange(r);
    if (command == nullptr) return;
    {
      // Clearing makes no row grow: the view's per-cell work folds into one repaint.
      const TViewHold hold(C.GridView());
      book.UndoManager().ExecuteCommand(command);
    }
    ARecalculate();
    C.RefreshLiveCharts();
    if (C.FormulaBar() != nullptr) C.FormulaBar()->UpdateFromSelection();
    book.MarkModified();
    C.GridCellChanged();
  }

  // The parts AParts (kCorvaniteFormat*) of AFormat into every selected cell as one step.
  static void FormatSelection(TControl& C, const TCellFormat& AFormat, int32_t AParts) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (C.GridView() == nullptr || c == nullptr || sheet == nullptr || !C.CanModifyFormat()) return;
    TWorkbook& book = *C.Workbook();
    std::vector<TCellRange> ranges;
    std::shared_ptr<TRangeEditCommand> command =
        CorvaniteFormatCommand(book, *sheet, c->Selection(), AFormat, AParts, ranges);
    for (const TCellRange& r : ranges) C.GridView()->InvalidateRange(r);
    if (command != nullptr) {
      // A font or an alignment (wrapping) can make rows grow: the view measures the touched rows.
      const bool canGrow = (AParts & (kCorvaniteFormatFont | kCorvaniteFormatAlignment)) != 0;
      const TViewHold hold(canGrow ? nullptr : C.GridView());
      book.UndoManager().ExecuteCommand(command);
    }
    book.MarkModified();
  }

  // A font for the open formula-bar or in-cell editor, else for the selected
  // cells, whose rows are then measured again.
  static void SetFont(TControl& C, const TCellFontInfo& AFont) {
    if (C.FormulaBar() != nullptr && C.FormulaBar()->HasFormulaEditFocus()) {
      C.FormulaBar()->ApplyEditFont(AFont);
      return;
    }
    if (C.GridView() != nullptr && C.GridView()->IsEditingNow()) {
      C.GridView()->ApplyEditFont(AFont);
      return;
    }
    TCellFormat format = TCellFormat::Default();
    format.Font = AFont;
    FormatSelection(C, format, kCorvaniteFormatFont);
    TGridController* c = C.Controller();
    const TWorksheet* sheet = C.ActiveSheet();
    if (C.GridView() == nullptr || c == nullptr || sheet == nullptr || !C.CanModifyFormat()) return;
    // Rows past the used area hold no text, so their heights stay as they are.
    for (const TCellRange& range : c->Selection().GetAllRanges()) {
      const TCellRange r = range.Normalize();
      const int32_t last = std::min(r.EndRow, sheet->UsedMaxRow());
      for (int32_t row = r.StartRow; row <= last; ++row) c->AdjustAutoRowHeightForRow(row, true);
    }
    C.GridView()->RefreshLayout();
  }

  // Merging the single selected range, or unmerging the merge holding the
  // active cell; both need the format right.
  static void MergeCells(TControl& C, bool AMerge) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (C.GridView() == nullptr || c == nullptr || sheet == nullptr || !C.CanModifyFormat()) return;
    TCellRange range;
    if (AMerge) {
      if (c->Selection().RangeCount() != 1) return;
      range = c->Selection().GetRange();
    } else {
      const int32_t index = sheet->Merges().FindContaining(c->Selection().ActiveCol(), c->Selection().ActiveRow());
      if (index < 0) return;
      const TMergedRange m = sheet->Merges().GetItem(index);
      range = TCellRange::Create(m.StartCol, m.StartRow, m.EndCol, m.EndRow);
    }
    TWorkbook& book = *C.Workbook();
    book.UndoManager().ExecuteCommand(std::make_shared<TMergeCommand>(&book, book.ActiveSheetIndex(), range, AMerge));
    C.GridView()->InvalidateRange(range);
    book.MarkModified();
  }

  // The selection's rows or columns; deleting the rows of whole columns (or
  // the columns of whole rows) does nothing.
  static void ShiftSelectionLines(TControl& C, bool AIsRows, bool AIsDelete) {
    const TGridController* c = C.Controller();
    if (c == nullptr || !c->Selection().HasSelection()) return;
    const TCellRange r = c->Selection().GetRange().Normalize();
    const bool wholeCols = r.StartRow <= 1 && r.EndRow >= kMaxRows;
    const bool wholeRows = r.StartCol <= 1 && r.EndCol >= kMaxCols;
    if (AIsDelete && (AIsRows ? wholeCols && !wholeRows : wholeRows && !wholeCols)) return;
    ApplyRowColShift(C, AIsRows, AIsDelete, AIsRows ? r.StartRow : r.StartCol, AIsRows ? r.Height() : r.Width());
  }

  // One shift step; the active cell moves with the lines (a deleted one to the block's start).
  static void ApplyRowColShift(TControl& C, bool AIsRows, bool AIsDelete, int32_t AStart, int32_t ACount) {
    TGridController* c = C.Controller();
    if (C.GridView() == nullptr || c == nullptr || C.ActiveSheet() == nullptr || !C.CanModifyContent()) return;
    if (AIsDelete ? !C.Behavior().AllowDelete() : !C.Behavior().AllowInsert()) return;
    if (AStart < 1 || ACount < 1) return;
    TWorkbook& book = *C.Workbook();
    book.UndoManager().ExecuteCommand(
        std::make_shared<TRowColShiftCommand>(&book, book.ActiveSheetIndex(), AIsRows, AIsDelete, AStart, ACount));
    C.Evaluator()->RecalculateAll();
    C.RefreshLiveCharts();
    int32_t col = c->Selection().ActiveCol();
    int32_t row = c->Selection().ActiveRow();
    int32_t& position = AIsRows ? row : col;
    position = CorvaniteLineAfterShift(position, AIsRows, AIsDelete, AStart, ACount);
    C.SelectCell(col, row);
    C.GridView()->InvalidateAll();
    if (C.FormulaBar() != nullptr) C.FormulaBar()->UpdateFromSelection();
    book.MarkModified();
    C.GridCellChanged();
  }

  // A selected drawing, else the selection's cells.
  static void CopySelection(TControl& C) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (c == nullptr || sheet == nullptr || !C.Behavior().AllowCopy()) return;
    const int32_t drawing = c->SelectedDrawingIndex();
    if (drawing >= 0 && drawing < sheet->Drawings().Count()) {
      TClipboard::CopyDrawing(sheet->Drawings().GetItem(drawing));
      return;
    }
    TClipboard::CopySelection(C.Workbook(), sheet, &c->Selection(), &C.Workbook()->StyleSheet());
  }

  // A selected drawing is copied and deleted; cells are copied and marked
  // cut, so that a paste moves them (a read-only control's cut only copies).
  static void CutSelection(TControl& C) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (C.GridView() == nullptr || c == nullptr || sheet == nullptr || !C.Behavior().AllowCopy()) return;
    const int32_t drawing = c->SelectedDrawingIndex();
    if (drawing >= 0 && drawing < sheet->Drawings().Count()) {
      if (C.ReadOnly() || !C.CanModifyContent()) return;
      TClipboard::CopyDrawing(sheet->Drawings().GetItem(drawing));
      TWorkbook& book = *C.Workbook();
      book.UndoManager().ExecuteCommand(
          std::make_shared<TDrawingDeleteCommand>(&book, book.ActiveSheetIndex(), drawing));
      c->ClearDrawingSelection();
      C.RefreshLiveCharts();
      C.GridView()->InvalidateAll();
      return;
    }
    C.CopySelection();
    if (C.ReadOnly() || !C.CanModifyContent()) return;
    TQtClipboardEngine::MarkInternalCut(C.Workbook(), sheet);
  }

  // A copied drawing at the active cell (all), else the clipboard's cells
  // into the selection; formats need the format right, the rest the content right.
  static void PasteCells(TControl& C, TCorvanitePasteMode AMode) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (C.GridView() == nullptr || c == nullptr || sheet == nullptr || !C.Behavior().AllowPaste() || C.ReadOnly())
      return;
    if (AMode == pmFormats ? !C.CanModifyFormat() : !C.CanModifyContent()) return;
    if (AMode == pmAll && TClipboard::HasDrawingClip()) {
      const int32_t index =
          TClipboard::PasteDrawing(C.Workbook(), sheet, c->Selection().ActiveCol(), c->Selection().ActiveRow());
      if (index >= 0) {
        c->SetSelectedDrawingIndex(index);
        c->SetSelectedChartElement(cekChart);
      }
      C.RefreshLiveCharts();
      C.GridView()->InvalidateAll();
      return;
    }
    // A cut block moves; it is selected where it landed.
    TClipboard::SyncInternalWithOsClipboard();
    const TWorksheet* cutSheet = nullptr;
    TCellRange cut;
    const bool moving = AMode == pmAll && TQtClipboardEngine::TryGetInternalCut(C.Workbook(), cutSheet, cut);
    const int32_t col = c->Selection().ActiveCol();
    const int32_t row = c->Selection().ActiveRow();
    TClipboard::PasteToSelection(C.Workbook(), sheet, &c->Selection(), AMode);
    if (moving && !TClipboard::HasInternalClip())
      C.SelectRange(col, row, col + cut.Width() - 1, row + cut.Height() - 1);
    if (AMode != pmFormats) {
      C.Evaluator()->RecalculateAll();
      C.RefreshLiveCharts();
    }
    C.GridView()->InvalidateAll();
    if (AMode != pmFormats && C.FormulaBar() != nullptr) C.FormulaBar()->UpdateFromSelection();
  }

  // The block of data around a cell: grown while a row or column next to it holds a value.
  [[nodiscard]] static TCellRange CurrentRegion(const TWorksheet& ASheet, int32_t ACol, int32_t ARow) {
    TCellRange r = TCellRange::Create(ACol, ARow, ACol, ARow);
    const auto anyIn = [&](int32_t AC1, int32_t AR1, int32_t AC2, int32_t AR2) {
      if (AC1 < 1 || AR1 < 1 || AC2 > kMaxCols || AR2 > kMaxRows) return false;
      bool found = false;
      ASheet.Cells().ForEachInRect(AR1, AR2, AC1, AC2, [&](int32_t, int32_t, const TCellView& AView) {
        found = found || AView.Kind() != cvkEmpty;
        return !found;
      });
      return found;
    };
    for (bool grown = true; grown;) {
      grown = false;
      const int32_t c1 = std::max(1, r.StartCol - 1), c2 = std::min(kMaxCols, r.EndCol + 1);
      const int32_t r1 = std::max(1, r.StartRow - 1), r2 = std::min(kMaxRows, r.EndRow + 1);
      if (r.StartRow > 1 && anyIn(c1, r.StartRow - 1, c2, r.StartRow - 1)) { --r.StartRow; grown = true; }
      if (r.EndRow < kMaxRows && anyIn(c1, r.EndRow + 1, c2, r.EndRow + 1)) { ++r.EndRow; grown = true; }
      if (r.StartCol > 1 && anyIn(r.StartCol - 1, r1, r.StartCol - 1, r2)) { --r.StartCol; grown = true; }
      if (r.EndCol < kMaxCols && anyIn(r.EndCol + 1, r1, r.EndCol + 1, r2)) { ++r.EndCol; grown = true; }
    }
    return r;
  }

  // The range a sort or filter command works on: the selection, or the block
  // of data around a single selected cell; cut to the used area.
  [[nodiscard]] static TCellRange DataRange(const TControl& C) {
    const TGridController* c = C.Controller();
    const TWorksheet* sheet = C.ActiveSheet();
    TCellRange r = c->Selection().GetRange().Normalize();
    if (r.Width() == 1 && r.Height() == 1) r = CurrentRegion(*sheet, r.StartCol, r.StartRow);
    r.EndCol = std::min(r.EndCol, std::max(r.StartCol, sheet->UsedMaxCol()));
    r.EndRow = std::min(r.EndRow, std::max(r.StartRow, sheet->UsedMaxRow()));
    return r;
  }

  // Merged cells in the range refuse a sort, with the common message.
  [[nodiscard]] static bool SortRefusedForMerges(const TWorksheet& ASheet, const TCellRange& ARange) {
    for (int32_t i = 0; i < ASheet.Merges().Count(); ++i) {
      const TMergedRange m = ASheet.Merges().GetItem(i);
      if (m.StartCol <= ARange.EndCol && m.EndCol >= ARange.StartCol && m.StartRow <= ARange.EndRow &&
          m.EndRow >= ARange.StartRow) {
        (void)CorvaniteMessageDialog(kCorvaniteSortMergedMessage, TMsgDlgType::mtError, kMbOK, TMsgDlgBtn::mbOK);
        return true;
      }
    }
    return false;
  }

  // Whether the range's first row is a header: texts only, over a row holding something else.
  [[nodiscard]] static bool HasHeaderRow(const TWorksheet& ASheet, const TCellRange& ARange) {
    bool header = ARange.Height() > 1;
    for (int32_t col = ARange.StartCol; col <= ARange.EndCol && header; ++col)
      header = ASheet.FindCell(col, ARange.StartRow).Kind() == cvkText;
    if (!header) return false;
    for (int32_t col = ARange.StartCol; col <= ARange.EndCol; ++col)
      if (ASheet.FindCell(col, ARange.StartRow + 1).Kind() != cvkText) return true;
    return false;
  }

  static void SortRangeByKeys(TControl& C, TWorksheet& ASheet, const TCellRange& ARange,
                              std::span<const TSheetSortKey> AKeys, bool AHeader) {
    TWorkbook& book = *C.Workbook();
    CorvaniteSortRange(&book, &ASheet, ARange.ToA1(), AKeys, AHeader);
    C.Evaluator()->RecalculateAll();
    C.RefreshLiveCharts();
    C.GridView()->InvalidateAll();
    if (C.FormulaBar() != nullptr) C.FormulaBar()->UpdateFromSelection();
    book.MarkModified();
    C.GridCellChanged();
  }

  // Sorts the data range by the active cell's column as one undo step; its
  // first row stays on top as a header when it holds texts only and the next
  // row holds something else. Merged cells in the range refuse the sort with a message.
  static void SortSelection(TControl& C, bool AAscending) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (c == nullptr || sheet == nullptr || C.GridView() == nullptr || C.ReadOnly() || !C.CanModifyContent()) return;
    const TCellRange range = DataRange(C);
    if (SortRefusedForMerges(*sheet, range)) return;
    const TSheetSortKey key{c->Selection().ActiveCol(), AAscending};
    SortRangeByKeys(C, *sheet, range, std::span<const TSheetSortKey>(&key, 1), HasHeaderRow(*sheet, range));
  }

  // The sort dialog over the data range (levels of columns and orders, the
  // header row), then the sort as one undo step. False when nothing was sorted.
  static bool SortAsked(TControl& C) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (c == nullptr || sheet == nullptr || C.GridView() == nullptr || C.ReadOnly() || !C.CanModifyContent())
      return false;
    const TCellRange range = DataRange(C);
    if (SortRefusedForMerges(*sheet, range)) return false;
    TCorvaniteSortChoice choice;
    choice.HasHeader = HasHeaderRow(*sheet, range);
    std::vector<std::u16string> captions;
    for (int32_t col = range.StartCol; col <= range.EndCol; ++col) {
      std::u16string caption = u"Column ";
      caption += ColToLetters(col);
      if (choice.HasHeader) caption = sheet->GetDisplayText(TCellAddress{col, range.StartRow}, &C.Workbook()->StyleSheet());
      captions.push_back(std::move(caption));
    }
    if (!CorvaniteAskSortKeys(range.StartCol, captions, choice)) return false;
    SortRangeByKeys(C, *sheet, range, choice.Keys, choice.HasHeader);
    return true;
  }

  // The auto-filter on over the data range, or off; and its criteria cleared. One undo step each.
  static void SetAutoFilter(TControl& C, TAutoFilterCommand::TAction AAction) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (c == nullptr || sheet == nullptr || C.GridView() == nullptr || C.ReadOnly() || !C.CanModifyContent()) return;
    if (AAction != TAutoFilterCommand::afaOn && !sheet->AutoFilter().Active()) return;
    TWorkbook& book = *C.Workbook();
    book.UndoManager().ExecuteCommand(std::make_shared<TAutoFilterCommand>(
        &book, book.ActiveSheetIndex(), AAction, AAction == TAutoFilterCommand::afaOn ? DataRange(C) : TCellRange{}));
    C.GridView()->RefreshLayout();
    C.GridView()->InvalidateAll();
    C.GridCellChanged();
  }

  // The keys the control answers for its grid (true when taken):
  // Ctrl+PageUp/PageDown the previous or next shown sheet, Ctrl+Space the
  // selection's columns, Shift+Space its rows, Ctrl+; today's date and
  // Ctrl+Shift+; the time typed into the active cell, Ctrl with plus or minus
  // (and Ctrl with the wheel: Qt::Key_ZoomIn, Qt::Key_ZoomOut) a zoom step.
  static bool ShortcutKey(TControl& C, int AKey, Qt::KeyboardModifiers AModifiers) {
    const bool ctrl = AModifiers.testFlag(Qt::ControlModifier);
    const bool shift = AModifiers.testFlag(Qt::ShiftModifier);
    const bool alt = AModifiers.testFlag(Qt::AltModifier);
    TGridController* c = C.Controller();
    TWorkbook* book = C.Workbook();
    if (c == nullptr || book == nullptr || alt) return false;
    if (ctrl && (AKey == Qt::Key_PageUp || AKey == Qt::Key_PageDown)) {
      const int32_t step = AKey == Qt::Key_PageUp ? -1 : 1;
      for (int32_t i = book->ActiveSheetIndex() + step; i >= 0 && i < book->SheetCount(); i += step) {
        if (book->GetSheet(i)->IsVisible()) {
          C.SetActiveSheetIndex(i);
          break;
        }
      }
      return true;
    }
    if (AKey == Qt::Key_Space && ctrl != shift) {
      const TCellRange r = c->Selection().GetRange().Normalize();
      if (ctrl)
        C.SelectRange(r.StartCol, 1, r.EndCol, kMaxRows);
      else
        C.SelectRange(1, r.StartRow, kMaxCols, r.EndRow);
      return true;
    }
    if (ctrl && (AKey == Qt::Key_Semicolon || AKey == Qt::Key_Colon)) {
      if (C.ReadOnly() || !C.CanModifyContent() || C.GridView() == nullptr) return true;
      const bool time = shift || AKey == Qt::Key_Colon;
      C.GridView()->BeginInplaceEdit(time ? CorvaniteTypedTimeNow() : CorvaniteTypedDateToday());
      return true;
    }
    const bool zoomIn = AKey == Qt::Key_ZoomIn || (ctrl && (AKey == Qt::Key_Plus || AKey == Qt::Key_Equal));
    const bool zoomOut = AKey == Qt::Key_ZoomOut || (ctrl && AKey == Qt::Key_Minus);
    if (zoomIn || zoomOut) {
      C.SetZoom(CorvaniteZoomStep(C.Zoom(), zoomIn ? 1 : -1));
      return true;
    }
    return false;
  }

  // A chart of the data range as one undo step, placed right of the used
  // area and selected: a first row of texts names the series, a first column
  // holding texts gives the categories, each other column is a series.
  // Nothing for a range without a number.
  static TSheetDrawing* InsertChartFromSelection(TControl& C, TSheetChartType AType) {
    TGridController* c = C.Controller();
    TWorksheet* sheet = C.ActiveSheet();
    if (c == nullptr || sheet == nullptr || C.GridView() == nullptr || C.ReadOnly() || !C.CanModifyContent())
      return nullptr;
    const TCellRange r = DataRange(C);
    const auto kind = [&](int32_t ACol, int32_t ARow) { return sheet->FindCell(ACol, ARow).Kind(); };
    bool header = r.Height() > 1;
    for (int32_t col = r.StartCol; col <= r.EndCol && header; ++col)
      header = kind(col, r.StartRow) == cvkText || kind(col, r.StartRow) == cvkEmpty;
    const int32_t top = header ? r.StartRow + 1 : r.StartRow;
    bool categories = r.Width() > 1;
    if (categories) {
      bool text = false;
      for (int32_t row = top; row <= r.EndRow; ++row) text = text || kind(r.StartCol, row) == cvkText;
      categories = text;
    }
    const int32_t left = categories ? r.StartCol + 1 : r.StartCol;
    const std::u16string prefix = QuoteSheetNameIfNeeded(sheet->Name) + u"!";
    const auto column = [&](int32_t ACol) {
      std::u16string letters(1, u'$');
      letters += ColToLetters(ACol);
      letters += u'$';
      std::u16string text = prefix;
      text += letters;
      text += IntToText(top);
      text += u':';
      text += letters;
      text += IntToText(r.EndRow);
      return text;
    };
    std::vector<TSheetChartSeries> series;
    for (int32_t col = left; col <= r.EndCol; ++col) {
      bool number = false;
      for (int32_t row = top; row <= r.EndRow && !number; ++row) {
        const TCellView cell = sheet->FindCell(col, row);
        number = cell.Kind() == cvkNumber || (cell.Kind() == cvkFormula && cell.CachedKind() == cvkNumber);
      }
      if (!number) continue;
      TSheetChartSeries s;
      s.Title = header ? sheet->GetDisplayText(TCellAddress{col, r.StartRow}, &C.Workbook()->StyleSheet())
                       : std::u16string(u"Series") += IntToText(static_cast<int32_t>(series.size()) + 1);
      s.ValuesFormula = column(col);
      if (categories) s.CategoriesFormula = column(r.StartCol);
      s.Idx = s.Order = static_cast<int32_t>(series.size());
      series.push_back(std::move(s));
    }
    if (series.empty()) return nullptr;
    const std::u16string title = series.size() == 1 ? series[0].Title : std::u16string();
    TWorkbook& book = *C.Workbook();
    TSheetDrawing* drawing = CorvaniteAddChart(&book, sheet, title, AType, std::move(series), u"", 8, 15);
    if (title.empty()) (drawing->Name = u"Chart ") += IntToText(sheet->Drawings().Count());
    c->SetSelectedDrawingIndex(sheet->Drawings().Count() - 1);
    c->SetSelectedChartElement(cekChart);
    C.RefreshLiveCharts();
    C.GridView()->InvalidateAll();
    C.GridCellChanged();
    return drawing;
  }

  // --- Sheet commands (the tab menu) ---------------------------------------

  // Asks for the sheet's new name; a name the rules refuse is said so and
  // nothing changes. True when renamed.
  static bool RenameSheetAsked(TControl& C, int32_t AIndex) {
    TWorkbook* book = C.Workbook();
    const TWorksheet* sheet = book != nullptr ? book->GetSheet(AIndex) : nullptr;
    if (sheet == nullptr || !C.CanModifyStructure()) return false;
    std::vector<std::string> values{Utf16ToUtf8(sheet->Name)};
    if (!CorvaniteInputQuery("Rename Sheet", {"Name:"}, values) || values.empty()) return false;
    const std::u16string name = Utf8ToUtf16(values[0]);
    if (name == sheet->Name) return false;
    if (!CorvaniteValidSheetName(*book, AIndex, name)) {
      // A name of the right form is refused only for being another sheet's.
      const bool taken = !name.empty() && name.size() <= 31 && name.find_first_of(u"[]:*?/\\") == std::u16string::npos;
      (void)CorvaniteMessageDialog(taken ? kCorvaniteSheetNameTakenMessage : kCorvaniteSheetNameInvalidMessage,
                                   TMsgDlgType::mtWarning, kMbOK, TMsgDlgBtn::mbOK);
      return false;
    }
    C.RenameSheet(AIndex, name);
    return true;
  }

  // Deletes the sheet once the user agreed (a sheet with no cells and no
  // drawings goes at once); the last visible sheet stays, with a message.
  static bool RemoveSheetAsked(TControl& C, int32_t AIndex) {
    TWorkbook* book = C.Workbook();
    const TWorksheet* sheet = book != nullptr ? book->GetSheet(AIndex) : nullptr;
    if (sheet == nullptr || !C.CanModifyStructure()) return false;
    if (sheet->IsVisible() && book->VisibleSheetCount() < 2) {
      (void)CorvaniteMessageDialog(kCorvaniteLastVisibleSheetMessage, TMsgDlgType::mtWarning, kMbOK, TMsgDlgBtn::mbOK);
      return false;
    }
    const bool empty = sheet->Cells().Count() == 0 && sheet->Drawings().Count() == 0;
    if (!empty && CorvaniteMessageDialog(kCorvaniteDeleteSheetMessage, TMsgDlgType::mtConfirmation, kMbOKCancel,
                                         TMsgDlgBtn::mbOK) != mrOk)
      return false;
    C.RemoveSheet(AIndex);
    return true;
  }

  // Hides the sheet; the last visible one stays, with a message.
  static bool HideSheetAsked(TControl& C, int32_t AIndex) {
    TWorkbook* book = C.Workbook();
    const TWorksheet* sheet = book != nullptr ? book->GetSheet(AIndex) : nullptr;
    if (sheet == nullptr || !C.CanModifyStructure() || !sheet->IsVisible()) return false;
    if (book->VisibleSheetCount() < 2) {
      (void)CorvaniteMessageDialog(kCorvaniteLastVisibleSheetMessage, TMsgDlgType::mtWarning, kMbOK, TMsgDlgBtn::mbOK);
      return false;
    }
    C.HideSheet(AIndex, false);
    return true;
  }

  // Lets the user pick the sheet's tab colour; true when one was picked.
  static bool PickSheetTabColor(TControl& C, int32_t AIndex) {
    TWorkbook* book = C.Workbook();
    const TWorksheet* sheet = book != nullptr ? book->GetSheet(AIndex) : nullptr;
    if (sheet == nullptr || !C.CanModifyStructure()) return false;
    uint32_t bgr = 0xFFFFFF;
    if (sheet->HasTabColor && sheet->TabColor.ThemeIndex < 0) {
      const uint32_t argb = sheet->TabColor.ARGB;
      bgr = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
    }
    if (!CorvanitePickColor(bgr)) return false;
    const uint32_t argb = 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    C.SetSheetTabColor(AIndex, true, TColorRef::FromARGB(argb));
    return true;
  }

  // The selection (pwSelection), the active sheet or the workbook as CSV.
  static void ExportToCsv(const TControl& C, const std::u16string& AFileName, const TCsvExportOptions& AOptions) {
    TCsvExportOptions options = AOptions;
    if (options.What == pwSelection) options.Selection = JobSelection(C);
    TCsvIO::ExportWithOptions(C.Workbook(), AFileName, options, C.Workbook()->ActiveSheetIndex());
  }

  static void SetPrintAreaFromSelection(TControl& C) {
    TWorksheet* sheet = C.ActiveSheet();
    const TGridController* c = C.Controller();
    if (sheet == nullptr || c == nullptr || !c->Selection().HasSelection()) return;
    const TCellRange range = c->Selection().GetRange().Normalize();
    if (range.StartCol >= 1) sheet->PageSetup().SetPrintArea(range);
  }

  static void ClearPrintArea(TControl& C) {
    if (TWorksheet* sheet = C.ActiveSheet()) sheet->PageSetup().ClearPrintArea();
  }

  static void SetPrintTitlesFromSelection(TControl& C) {
    TWorksheet* sheet = C.ActiveSheet();
    const TGridController* c = C.Controller();
    if (sheet == nullptr || c == nullptr || !c->Selection().HasSelection()) return;
    CorvaniteSetPrintTitles(sheet->PageSetup(), c->Selection().GetRange(), sheet->UsedMaxCol(), sheet->UsedMaxRow());
  }
};

}  // namespace corvanite
