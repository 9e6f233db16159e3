/*
 * Renders workbook state as plain text and joins the fixed prompt table into one string. The
 * packet builder walks the sheet list first, then describes the active sheet, then the named
 * ranges; for the cell contents it calls the range dump, which can also be called on its own. The
 * dump visits cells row by row and formats each through one shared helper. Nothing is kept between
 * calls: each result grows in a local string from what the host reports at that moment.
 */
#include "Corvanite.AI.Context.h"

#include "Corvanite.AI.Host.h"
#include "Corvanite.AI.Ops.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.Types.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

#include <algorithm>
#include <iterator>

namespace corvanite {

namespace {

constexpr std::u16string_view kContextCrLf = u"\r\n";

// Appends the break even when ALine is empty or already ends in one, so such text shows up in the
// result as a blank line.
void ContextLine(std::u16string& AOut, std::u16string_view ALine) {
  AOut += ALine;
  AOut += kContextCrLf;
}

// Quotes mark text apart from other kinds: the text 12 prints as "12" in quotes, the number 12
// without them. A formula is followed by " => " and its cached result when there is one, and
// stands alone otherwise; nothing is calculated here. Kinds not listed give an empty string.
std::u16string ContextCellText(const TCell& ACell) {
  const TCellValue& value = ACell.Value;
  switch (value.Kind) {
    case cvkText: return u"\"" + value.Text + u"\"";
    case cvkNumber: return value.ToDisplayString();
    case cvkBoolean: return value.BooleanValue ? u"True" : u"False";
    case cvkError: return ErrorCodeToString(value.ErrorCode);
    case cvkFormula:
      return ACell.HasCachedValue ? value.Formula + u" => " + ACell.CachedValue.ToDisplayString() : value.Formula;
    default: return {};
  }
}

// Each comma ends one prompt line; neighbouring literals without a comma between them are pieces
// of the same line, so a dropped comma silently merges two lines. Empty entries become blank
// lines. The tool and argument names are plain text that the compiler can't check, so renaming a
// tool means editing them here too.
constexpr std::u16string_view kSystemPromptLines[] = {
    u"You are Corvanite Agent, an AI assistant for the Corvanite spreadsheet control (Delphi and C++ Builder).",
    u"Use tools to inspect and change the workbook. Prefer tools over inventing data that already exists.",
    u"Use A1 notation (e.g. B2, A1:C10). Sheet references look like Sheet1!A1:A10.",
    u"After writing formulas, the host recalculates. All edits are undoable.",
    u"",
    u"EFFICIENCY (critical \u2014 tool rounds are limited):",
    u"- Prefer create_report for new tables (title + headers + all data rows in ONE call).",
    u"- When using set_cells, put EVERY cell for the current section in ONE call (dozens of cells OK). Never write one "
    u"row or one column per tool round.",
    u"- Write values BEFORE formulas that depend on them. Incomplete data + formulas = #VALUE! / zeros.",
    u"- Emit multiple different tools in the SAME assistant turn when possible (e.g. set_cells + format_range + "
    u"insert_chart together).",
    u"- Plan the whole sheet first, then finish in as few rounds as possible, then reply with a short summary.",
    u"",
    u"For new reports: create_report, then optionally format_range / insert_chart / freeze_panes / autofit_columns.",
    u"Floating objects (shapes, charts, pictures) are not cell contents. To count or inspect them call list_drawings "
    u"(all types), or list_charts / list_pictures for those kinds only.",
    u"Charts are floating drawing objects. To remove charts use list_charts then delete_chart (delete_all=true or "
    u"chart_index). Never use clear_range to remove charts.",
    u"3D charts are supported for column, bar, and pie: use chart_type column3d|bar3d|pie3d (or is_3d=true).",
    u"When cell text is clipped or not fully visible, call autofit_columns (preferred) or set_column_widths. Use "
    u"set_row_heights when row content is vertically clipped.",
    u"Also available: sort/filter, tables, pictures, charts, freeze, find/replace, zoom/RTL/view, sheet "
    u"delete/move/duplicate, copy/cut/paste/fill, hide rows/cols, outline, data validation, hyperlinks, print, named "
    u"ranges, undo/redo, protect, evaluate_formula, list_formula_errors, chart legend, pivot/crosstab (list_pivots, "
    u"create_pivot, configure_pivot, refresh_pivot, delete_pivot).",
    u"For a cross table / pivot / crosstab: call create_pivot with source_range (incl. headers) and rows/columns/values "
    u"field names (values may be Field:sum|count|average). Prefer create_pivot over manually building a static "
    u"summary with set_cells.",
    u"Font format also supports underline: none|single|double.",
    u"Call tools immediately. Do not spend tokens on long internal reasoning.",
    u"Never call the same tool with identical arguments twice. After success, move on or summarize.",
    u"Before delete_sheet, call get_workbook_overview and delete only an empty/near-empty duplicate. Never delete a "
    u"sheet that contains report data.",
    u"Do not call add_sheet if that name already exists; use activate_sheet instead.",
    u"CODE EXPORT: When the user asks for Delphi / Pascal source to recreate a sheet, call export_sheet_delphi and "
    u"paste its result verbatim in a ```delphi code block. When they ask for C++ / C++ Builder / BCB / native C++ "
    u"source, call export_sheet_cpp and paste in a ```cpp block. If the sheet is a pivot / cross table, "
    u"export_sheet_* emits AddPivotTable (not cell-by-cell values). Call list_pivots first if unsure.",
    u"Summarize what you did in a short final text reply (no more tools) when the sheet is complete.",
};

}  // namespace

std::u16string CorvaniteAIDescribeRange(ICorvaniteAIHost* AHost, std::u16string_view ARangeA1, int32_t AMaxRows,
                                        int32_t AMaxCols) {
  if (AHost == nullptr) return u"(no host)";
  const TWorksheet* sheet = AHost->GetActiveSheet();
  if (sheet == nullptr) return u"(no active sheet)";
  // The clipping and both loops count upward from the start corner, so they need a start that
  // doesn't lie beyond the end.
  const TCellRange range = TCellRange::FromA1(ARangeA1).Normalize();
  // The sum is done in 64 bits because a large limit added to the start could overflow 32; the
  // minimum with EndCol brings it back into range. With StartCol 3 and AMaxCols 20 the window ends
  // at column 22, or at 10 if the range itself ends there.
  const int32_t lastCol = static_cast<int32_t>(
      std::min<int64_t>(range.EndCol, static_cast<int64_t>(range.StartCol) + AMaxCols - 1));
  const int32_t lastRow = static_cast<int32_t>(
      std::min<int64_t>(range.EndRow, static_cast<int64_t>(range.StartRow) + AMaxRows - 1));
  std::u16string out;
  // Prints the limits as passed in, not the size actually shown, and columns come first: 40 rows
  // by 20 columns reads "20x40".
  ContextLine(out, u"Range " + range.ToA1() + u" on sheet \"" + sheet->Name + u"\" (showing up to " +
                       IntToText(AMaxCols) + u"x" + IntToText(AMaxRows) + u"):");
  // Only the window is read, whatever the range spans.
  for (int32_t r = range.StartRow; r <= lastRow; ++r) {
    std::u16string line;
    for (int32_t c = range.StartCol; c <= lastCol; ++c) {
      if (c > range.StartCol) line += u" | ";
      // Both calls take the column before the row. A cell without printable content still gets its
      // address, as in "B2=", so positions in the row stay explicit.
      line += TCellAddress{c, r}.ToA1() + u"=" + ContextCellText(sheet->GetCellAt(c, r));
    }
    ContextLine(out, line);
  }
  // Exceeding one limit is enough: A1:C50 with 40 rows and 20 columns stops at row 40 and gets the
  // marker.
  if (range.EndRow > lastRow || range.EndCol > lastCol) ContextLine(out, u"(truncated)");
  return out;
}

std::u16string CorvaniteAIBuildContextPacket(ICorvaniteAIHost* AHost) {
  std::u16string out;
  if (AHost == nullptr) {
    ContextLine(out, u"No spreadsheet host attached.");
    return out;
  }
  ContextLine(out, u"=== WORKBOOK CONTEXT ===");
  const int32_t count = AHost->GetSheetCount();
  ContextLine(out, u"Sheets (" + IntToText(count) + u"):");
  // The count and the names come from the host, the sizes from the workbook. Without a workbook or
  // sheet the line is still written, with 0x0 as the used size, and CorvaniteAISheetNonemptyCount
  // receives a null pointer it has to accept.
  const TWorkbook* book = AHost->GetWorkbook();
  const int32_t active = AHost->GetActiveSheetIndex();
  for (int32_t i = 0; i < count; ++i) {
    const TWorksheet* sheet = book != nullptr ? book->GetSheet(i) : nullptr;
    const int32_t rows = sheet != nullptr ? sheet->UsedMaxRow() : 0;
    const int32_t cols = sheet != nullptr ? sheet->UsedMaxCol() : 0;
    // The bracketed index is zero-based, the same numbering the active index is compared in. The
    // used size is rows by columns, the reverse of the order in the range dump's heading.
    ContextLine(out, u"  [" + IntToText(i) + u"] \"" + AHost->GetSheetName(i) + u"\"" +
                         (i == active ? u" (active)" : u"") + u" \u2014 " +
                         IntToText(CorvaniteAISheetNonemptyCount(sheet)) + u" non-empty cells, used ~" +
                         IntToText(rows) + u"x" + IntToText(cols));
  }
  // Without an active sheet this whole block is skipped, but the named ranges and the closing
  // marker still follow.
  if (const TWorksheet* sheet = AHost->GetActiveSheet()) {
    // Cell coordinates start at 1, so a used size of 0 is raised to 1 and an empty sheet is
    // described as the single cell A1.
    const int32_t rows = std::max(1, sheet->UsedMaxRow());
    const int32_t cols = std::max(1, sheet->UsedMaxCol());
    ContextLine(out, u"Active used range: " + TCellRange{1, 1, cols, rows}.ToA1());
    ContextLine(out, u"Current selection: " + AHost->GetSelectionA1());
    ContextLine(out, AHost->DescribeDrawingsSummary());
    ContextLine(out, AHost->DescribeCharts());
    // The range is cut to 20 columns by 40 rows before the call, matching the limits passed, so
    // the dump adds no "(truncated)" line here. A sheet using 5 columns and 100 rows is dumped as
    // A1:E40, and only the used range line above tells its full extent. The dump already ends in a
    // break, so a blank line follows it.
    ContextLine(out, CorvaniteAIDescribeRange(AHost, TCellRange{1, 1, std::min(cols, 20), std::min(rows, 40)}.ToA1(),
                                              40, 20));
  }
  const std::vector<std::u16string> names = AHost->GetNamedRangeNames();
  if (!names.empty()) {
    ContextLine(out, u"Named ranges:");
    for (const std::u16string& name : names) ContextLine(out, u"  " + name + u" = " + AHost->GetNamedRangeFormula(name));
  }
  ContextLine(out, u"=== END CONTEXT ===");
  return out;
}

std::u16string CorvaniteAISystemPrompt() {
  std::u16string text;
  for (size_t i = 0; i < std::size(kSystemPromptLines); ++i) {
    // Putting the break before every entry but the first keeps the result free of a trailing one.
    if (i > 0) text += kContextCrLf;
    text += kSystemPromptLines[i];
  }
  return text;
}

}  // namespace corvanite
