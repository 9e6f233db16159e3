#include <cmath>
#include <memory>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.TextNumber.h"
#include "Corvanite.Grid.AutoRowHeight.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.NumberFormat.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// The format a cell shows with: its own, else its style's.
TCellFormat OwnOrStyleFormat(const TCell& ACell, const TWorkbook& ABook) {
  return ACell.HasFormatOverride ? ACell.FormatOverride : ABook.StyleSheet().GetCellXf(ACell.StyleIndex);
}

// A typed text as a value: a number (with the format it was written in) or a logical.
bool ReadTypedValue(std::u16string_view AText, const TWorkbook& ABook, TCellValue& AValue, std::u16string& AFormat) {
  const std::u16string_view trimmed = TrimView(AText);
  if (SameTextAscii(trimmed, u"TRUE") || SameTextAscii(trimmed, u"FALSE")) {
    AValue = TCellValue::FromBoolean(trimmed.size() == 4);
    return true;
  }
  double number = 0;
  TTextNumberForm form;
  bool read = false;
  {
    const TTextDateSystemScope dates(ABook.Date1904());
    read = TryFormulaTextToNumber(AText, number, form);
  }
  if (!read || !std::isfinite(number)) return false;
  AValue = TCellValue::FromNumber(number);
  AFormat = NumberFormatOfTextForm(form, true);
  return true;
}

}  // namespace

bool TGridController::CanEditCell(int32_t ACol, int32_t ARow) const {
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr || sheet->IsChartSheet()) return false;
  if (sheet->PivotTables().Count() > 0 && sheet->PivotTables().FindContaining(ACol, ARow) != nullptr) return false;
  if (const TCorvaniteCellEditBlockedFunc& blocked = CorvaniteCellEditBlocked();
      blocked && blocked(FWorkbook, sheet, ACol, ARow))
    return false;
  if (sheet->Protected) {
    const TCellView cell = sheet->FindCell(ACol, ARow);
    const bool locked =
        cell.HasFormatOverride() ? cell.FormatOverride().Locked : FWorkbook->StyleSheet().GetCellXf(cell.StyleIndex()).Locked;
    if (locked) return false;
  }
  return true;
}

void TGridController::StartEdit(TGridEditMode AMode) {
  const int32_t col = FSelection.ActiveCol(), row = FSelection.ActiveRow();
  if (!CanEditCell(col, row)) return;
  FEditState = esEditing;
  FEditMode = AMode;
  FEditCol = col;
  FEditRow = row;
  FPointMode = false;
  FFormulaEditText.clear();
}

void TGridController::CommitEdit(std::u16string_view AText) { CommitEdit(AText, TRichTextRuns{}, false); }

void TGridController::CommitEdit(std::u16string_view AText, const TRichTextRuns& ARuns, bool AHasRich) {
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  TCellAddress address{FEditCol, FEditRow};
  // An array formula's text in its braces, as the edit showed it, stays the
  // range's formula: it goes to the anchor, and the range is kept.
  if (AText.size() > 3 && AText.front() == u'{' && AText[1] == u'=' && AText.back() == u'}') {
    if (const TCellRange* array = sheet->ArrayFormulas().FindContaining(address.Col, address.Row)) {
      address = TCellAddress{array->StartCol, array->StartRow};
      AText = AText.substr(1, AText.size() - 2);
    }
  }
  const TCell old = sheet->GetCell(address);
  TCell cell = old;
  cell.CachedValue = TCellValue{};
  cell.HasCachedValue = false;
  cell.RichText.clear();
  std::u16string format;
  bool typedDateTime = false;
  if (!AText.empty() && AText.front() == u'=') {
    cell.Value = TCellValue::FromFormula(std::u16string(AText));
  } else if (AHasRich) {
    cell.Value = TCellValue::FromText(std::u16string(AText));
    cell.RichText = ARuns;
  } else if (AText.empty()) {
    cell.Value = TCellValue{};
  } else if (!ReadTypedValue(AText, *FWorkbook, cell.Value, format)) {
    cell.Value = TCellValue::FromText(std::u16string(AText));
  }
  if (!format.empty()) {
    TCellFormat shown = OwnOrStyleFormat(cell, *FWorkbook);
    typedDateTime = IsDateTimeFormatCode(format);
    if (SameTextAscii(shown.NumberFormat, u"General")) {
      shown.NumberFormat = std::move(format);
      cell.FormatOverride = std::move(shown);
      cell.HasFormatOverride = true;
    }
  }
  const int32_t sheetIndex = FWorkbook->ActiveSheetIndex();
  auto edit = std::make_shared<TCellEditCommand>(FWorkbook, sheetIndex, address, old, cell);
  if (!typedDateTime) {
    FWorkbook->UndoManager().ExecuteCommand(edit);
    CancelEdit();
    return;
  }
  // A typed date or time that a column of the default width cannot show
  // widens the column, in the same step, as the common programs do.
  auto step = std::make_shared<TCommandGroup>(edit, edit->Description());
  FWorkbook->UndoManager().ExecuteCommand(step);
  const TRowColSizing& sizing = sheet->Sizing();
  if (sizing.ColWidths().count(address.Col) == 0 && sheet->Merges().FindContaining(address.Col, address.Row) < 0) {
    const double old = sizing.GetColWidthChars(address.Col);
    const double fit = TGridAutoRowHeight::ComputeCellContentWidthChars(sheet, FWorkbook, address.Col, address.Row,
                                                                         FViewport.EffectiveDPI());
    if (fit > old + 0.01) {
      auto widen = std::make_shared<TColResizeCommand>(FWorkbook, sheetIndex, address.Col, old, fit);
      widen->Execute();
      step->AddDone(widen);
      DrawingGeometryChanged();
      if (OnColResized) {
        const TCorvaniteColResizedEvent handler = OnColResized;
        handler(this, sheetIndex, address.Col, old, fit);
      }
    }
  }
  CancelEdit();
}

void TGridController::CancelEdit() {
  FEditState = esNone;
  FEditMode = TGridEditMode::emNone;
  FPointMode = false;
  FFormulaEditText.clear();
}

void TGridController::BeginPointMode(int32_t ACol, int32_t ARow) {
  if (!IsEditing()) return;
  ResolveMergeAnchor(ACol, ARow);
  FPointMode = true;
  FPointStartCol = FPointEndCol = ACol;
  FPointStartRow = FPointEndRow = ARow;
}

void TGridController::UpdatePointMode(int32_t ACol, int32_t ARow) {
  if (!IsPointMode()) return;
  ResolveMergeAnchor(ACol, ARow);
  FPointEndCol = ACol;
  FPointEndRow = ARow;
}

std::u16string TGridController::PointRefA1() const {
  return TGridSelection::FormatRangeA1(TCellRange::Create(FPointStartCol, FPointStartRow, FPointEndCol, FPointEndRow));
}

bool TGridController::AdjustAutoRowHeightForRow(int32_t ARow, bool AAllowShrink) {
  TWorksheet* sheet = ActiveSheet();
  if (!FAutoRowHeight || sheet == nullptr) return false;
  const double before = sheet->Sizing().GetRowHeightPt(ARow);
  TGridAutoRowHeight::RefreshRow(sheet, FWorkbook, ARow, FViewport.EffectiveDPI(), AAllowShrink);
  if (std::fabs(sheet->Sizing().GetRowHeightPt(ARow) - before) <= 0.01) return false;
  EnsureActiveVisible();
  return true;
}

bool TGridController::AdjustAutoRowHeightForEditCell(const TRichTextRuns& ARuns, bool AAllowShrink) {
  TWorksheet* sheet = ActiveSheet();
  if (!FAutoRowHeight || sheet == nullptr || !IsEditing()) return false;
  const double before = sheet->Sizing().GetRowHeightPt(FEditRow);
  TGridAutoRowHeight::RefreshRowEditing(sheet, FWorkbook, FEditRow, FEditCol, FViewport.EffectiveDPI(), ARuns,
                                        AAllowShrink);
  if (std::fabs(sheet->Sizing().GetRowHeightPt(FEditRow) - before) <= 0.01) return false;
  EnsureActiveVisible();
  return true;
}

}  // namespace corvanite
