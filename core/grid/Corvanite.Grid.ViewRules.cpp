// The rules both grid views share.
#include "Corvanite.Grid.ViewRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Cell.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.NumberFormat.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// The first section of a number format without its quoted texts, escaped
// characters and brackets: what is left decides how the number is typed.
std::u16string FormatCodeLetters(std::u16string_view ACode) {
  std::u16string out;
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < ACode.size(); ++i) {
    const char16_t c = ACode[i];
    if (quoted) {
      quoted = c != u'"';
    } else if (bracket) {
      bracket = c != u']';
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u'[') {
      bracket = true;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (c == u';') {
      break;
    } else {
      out += c;
    }
  }
  return out;
}

// A number under a date, time or percentage format as the user types it, so
// that committing the text unchanged gives the same value and look; empty
// for other formats (the value's general form is typed then).
std::u16string TypedFormOfNumber(double AValue, std::u16string_view ACode, bool ADate1904) {
  if (!std::isfinite(AValue)) return {};
  if (IsDateTimeFormatCode(ACode)) {
    if (AValue < 0) return {};
    const std::u16string letters = FormatCodeLetters(ACode);
    bool hasDate = false, hasTime = false;
    for (const char16_t c : letters) {
      const char16_t l = static_cast<char16_t>(c | 0x20);
      if (l == u'y' || l == u'd') hasDate = true;
      if (l == u'h' || l == u's') hasTime = true;
    }
    // Elapsed hours, minutes or seconds ("[h]:mm") are time parts too.
    for (size_t i = 0; i + 1 < ACode.size(); ++i)
      if (ACode[i] == u'[' && std::u16string_view(u"hHmMsS").find(ACode[i + 1]) != std::u16string_view::npos)
        hasTime = true;
    // Whole seconds, so that a stored 14:29:59.9999 types as 14:30.
    const double seconds = std::round(AValue * 86400.0);
    const double day = std::floor(seconds / 86400.0);
    const double secondOfDay = seconds - day * 86400.0;
    const bool showDate = day >= 1 || !hasTime;
    const bool showTime = secondOfDay > 0 || !hasDate;
    const double serial = seconds / 86400.0;
    std::u16string text;
    if (showDate) text = FormatNumber(std::floor(serial), LocaleSettings().ShortDateFormat, ADate1904);
    if (showTime) {
      if (!text.empty()) text += u' ';
      const bool withSeconds = std::fmod(secondOfDay, 60.0) != 0;
      text += FormatNumber(serial, withSeconds ? u"h:mm:ss" : u"h:mm", ADate1904);
    }
    return text;
  }
  if (FormatCodeLetters(ACode).find(u'%') != std::u16string::npos) {
    // 15 significant digits drop what the scaling adds (0.145 * 100).
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", AValue * 100.0);
    return NumberToGeneralText(std::strtod(buffer, nullptr), 1) + u"%";
  }
  return {};
}

}  // namespace

bool GridCanStartEdit(TGridController* AController, bool AReadOnly, TObject* ASender,
                      const TCorvaniteBeforeEditEvent& AOnBeforeEdit) {
  if (AController == nullptr || AReadOnly) return false;
  const int32_t col = AController->Selection().ActiveCol(), row = AController->Selection().ActiveRow();
  if (!AController->CanEditCell(col, row)) return false;
  bool allowed = true;
  if (AOnBeforeEdit) AOnBeforeEdit(ASender, col, row, allowed);
  return allowed;
}

void GridApplyEnterMove(TGridController& AController, bool ABackward) {
  const int32_t step = ABackward ? -1 : 1;
  switch (AController.EnterMoves()) {
    case emDown: AController.MoveActive(0, step, false); break;
    case emRight: AController.MoveActive(step, 0, false); break;
    case emNone: return;
  }
  AController.EnsureActiveVisible();
}

void GridApplyTabMove(TGridController& AController, bool ABackward) {
  AController.MoveActive(ABackward ? -1 : 1, 0, false);
  AController.EnsureActiveVisible();
}

void GridScrollBarRanges(TGridController& AController, TGridScrollBarRange& AVertical,
                         TGridScrollBarRange& AHorizontal) {
  AController.ApplyScrollLimits();
  AController.Viewport().ClampScroll(AController.ActiveSheet());
  const TVisibleRange r = AController.GetScrollableVisibleRange();
  const auto range = [](int32_t AMax, int32_t AFirst, int32_t ALast) {
    TGridScrollBarRange bar;
    bar.Min = 1;
    bar.Max = std::max(1, AMax);
    bar.Page = std::max(1, ALast - AFirst + 1);
    bar.Value = std::max(bar.Min, std::min(std::max(bar.Min, bar.Max - bar.Page + 1), AFirst));
    return bar;
  };
  AVertical = range(AController.GetScrollExtentRow(), r.StartRow, r.EndRow);
  AHorizontal = range(AController.GetScrollExtentCol(), r.StartCol, r.EndCol);
}

void GridScrollToBarValue(TGridController& AController, bool AVertical, int32_t AValue) {
  TWorksheet* sheet = AController.ActiveSheet();
  TGridViewport& viewport = AController.Viewport();
  AController.ApplyScrollLimits();
  if (AVertical)
    viewport.SetScrollY(viewport.ScrollYForTopRow(AValue, sheet));
  else
    viewport.SetScrollX(viewport.ScrollXForLeftCol(AValue, sheet));
  viewport.ClampScroll(sheet);
}

std::u16string GridCellEditText(const TWorksheet& ASheet, const TWorkbook& ABook, int32_t ACol, int32_t ARow,
                                bool ATypedNumbers) {
  const TCell cell = ASheet.GetCellAt(ACol, ARow);
  if (cell.Value.Kind == cvkFormula) return cell.Value.Formula;
  std::u16string text;
  for (const TRichTextRun& run : cell.RichText) text += run.Text;
  if (text.empty() && ATypedNumbers && cell.Value.Kind == cvkNumber) {
    const TCellFormat format = ASheet.ResolveFormat(TCellAddress{ACol, ARow}, &ABook.StyleSheet());
    text = TypedFormOfNumber(cell.Value.Number, format.NumberFormat, ABook.Date1904());
  }
  if (text.empty()) text = cell.Value.ToDisplayString();
  if (text.empty()) text = ASheet.GetDisplayText(TCellAddress{ACol, ARow}, &ABook.StyleSheet());
  return text;
}

TSheetChartLegendPos NextChartLegendPos(TSheetChartLegendPos APos) noexcept {
  switch (APos) {
    case clpBottom: return clpRight;
    case clpRight: return clpTop;
    case clpTop: return clpLeft;
    case clpLeft: return clpBottom;
    case clpTopRight: return clpTop;
  }
  return clpBottom;
}

void GridStepChartLegend(TWorkbook& ABook, int32_t ASheetIndex, int32_t ADrawingIndex) {
  TWorksheet* sheet = ABook.GetSheet(ASheetIndex);
  if (sheet == nullptr || ADrawingIndex < 0 || ADrawingIndex >= sheet->Drawings().Count()) return;
  const TSheetDrawing& drawing = *sheet->Drawings().GetItem(ADrawingIndex);
  ABook.UndoManager().ExecuteCommand(std::make_shared<TDrawingLegendCommand>(
      &ABook, ASheetIndex, ADrawingIndex, drawing.LegendPos, NextChartLegendPos(drawing.LegendPos),
      drawing.ShowLegend, drawing.ShowLegend));
}

}  // namespace corvanite
