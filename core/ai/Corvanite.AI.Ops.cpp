/*
 * Carries out the assistant's requests on a workbook or worksheet and answers each with a short
 * text for the model. A typical operation checks its pointers, parses the A1 text, changes or
 * reads the sheet's own lists, and describes the outcome; refusals return before anything is
 * touched. Filling goes through CorvaniteApplyFill, and picture deletion and legend changes run as
 * commands on the workbook's undo manager, which is why these take the workbook and sheet index
 * besides the sheet. The helpers at the top hold the shared rules for ranges, clamping, overlap
 * and link targets.
 */
#include "Corvanite.AI.Ops.h"

#include "Corvanite.AI.Actions.h"
#include "Corvanite.AI.Host.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.CellStore.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Fill.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Types.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

#include <algorithm>
#include <memory>

namespace corvanite {

namespace {

constexpr std::u16string_view kOpsCrLf = u"\r\n";
constexpr std::u16string_view kOpsNoSheet = u"Error: no sheet";
constexpr std::u16string_view kOpsInvalidRange = u"Error: invalid range";
constexpr std::u16string_view kOpsInvalidAddress = u"Error: invalid address";
constexpr std::u16string_view kOpsNoWorkbook = u"Error: no workbook";
constexpr std::u16string_view kOpsIndexOutOfRange = u"Error: sheet index out of range";

std::u16string OpsQuoted(std::u16string_view AText) { return u"\"" + std::u16string(AText) + u"\""; }

// The normalised range; false when its start is not on the sheet.
bool OpsReadRange(std::u16string_view AText, TCellRange& ARange) {
  // Text that cannot be read as a range is expected to come back with a start below 1, which the
  // next line tests. Normalising first puts the corners in order, so "B3:A1" is handled as A1:B3
  // and callers can rely on start not exceeding end.
  ARange = TCellRange::FromA1(AText).Normalize();
  return ARange.StartCol >= 1 && ARange.StartRow >= 1;
}

std::u16string OpsRangesText(const std::vector<TCellRange>& ARanges) {
  std::u16string text;
  for (const TCellRange& r : ARanges) {
    if (!text.empty()) text += u',';
    text += r.ToA1();
  }
  return text;
}

// Applies AProc to the ends clamped to 1..ALimit, in order.
template <typename TProc>
void OpsForClamped(int32_t AFirst, int32_t ALast, int32_t ALimit, TProc&& AProc) {
  const int32_t first = std::clamp(AFirst, 1, ALimit);
  const int32_t last = std::clamp(ALast, 1, ALimit);
  // Clamping alone would turn a span that lies wholly before the sheet into row or column 1: -3 to
  // 0 becomes 1 to 1. This test stops that, while -2 to 3 still runs over 1, 2 and 3.
  if (ALast < 1) return;
  for (int32_t i = first; i <= last; ++i) AProc(i);
}

// Two ranges overlap when each starts no later than the other ends, on both axes. The ends are
// inclusive, so A1:B2 and B2:C3 overlap in B2, while A1:B2 and C1:D2 do not, because column 3 lies
// past column 2.
bool OpsOverlaps(const TCellRange& A, const TCellRange& B) {
  const TCellRange a = A.Normalize();
  const TCellRange b = B.Normalize();
  return a.StartCol <= b.EndCol && b.StartCol <= a.EndCol && a.StartRow <= b.EndRow && b.StartRow <= a.EndRow;
}

// http, https or mailto addresses and references inside the workbook.
bool OpsHyperlinkTargetAllowed(std::u16string_view ATarget) {
  // Control characters are looked for in the raw text, before trimming, so a target with a
  // trailing line break is refused and not quietly shortened. This matters because the caller
  // stores the target as it was given.
  for (const char16_t c : ATarget)
    if (c < 0x20 || c == 0x7F) return false;
  const std::u16string_view target = TrimView(ATarget);
  if (target.empty()) return false;
  for (const std::u16string_view scheme : {u"http://", u"https://", u"mailto:"})
    if (target.size() > scheme.size() && StartsWithAscii(target, scheme)) return true;
  // A reference: an optional "#", a sheet name (quoted, or without ":", "/" and "\\"), "!" and a cell or range.
  std::u16string_view ref = target;
  if (ref.front() == u'#') ref.remove_prefix(1);
  // The last "!" is the separator, because a quoted sheet name may contain one: 'A!B'!C3 splits
  // into the sheet 'A!B' and the cell C3. A target with no "!", or with nothing before it, is not
  // a reference.
  const size_t bang = ref.rfind(u'!');
  if (bang == std::u16string_view::npos || bang == 0) return false;
  const std::u16string_view sheet = ref.substr(0, bang);
  if (!(sheet.size() >= 2 && sheet.front() == u'\'' && sheet.back() == u'\'') &&
      sheet.find_first_of(u":/\\") != std::u16string_view::npos)
    return false;
  // What follows the sheet name must read as a cell or range. "#Sheet2!B4" loses its "#", splits
  // into Sheet2 and B4, and passes. Whether the sheet exists is not checked.
  const TCellRange range = TCellRange::FromA1(ref.substr(bang + 1));
  return range.StartCol >= 1 && range.StartRow >= 1;
}

}  // namespace

// ---- Fill, hiding and outlines ----

std::u16string CorvaniteAIFillRange(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                    std::u16string_view ARangeA1, std::u16string_view ADirection) {
  if (AWorkbook == nullptr || ASheet == nullptr) return std::u16string(kOpsNoSheet);
  TCellRange range;
  if (!OpsReadRange(ARangeA1, range)) return std::u16string(kOpsInvalidRange);
  // The product is taken in 64 bits because the cell count of a very large range may not fit in
  // 32. The limit is inclusive: 50 by 50 cells is 2500 and passes, 51 by 50 is 2550 and is
  // refused.
  if (static_cast<int64_t>(range.Width()) * range.Height() > 2500) return u"Error: range too large";
  const std::u16string direction = AsciiLowerCase(TrimView(ADirection));
  // The source is the edge strip the fill starts from, cut out of the full range. For B2:D5, "up"
  // copies from B5:D5, "right" from B2:B5 and "left" from D2:D5; any other word, an empty one
  // included, fills down from B2:D2.
  TCellRange source = range;
  if (direction == u"up")
    source.StartRow = range.EndRow;
  else if (direction == u"right")
    source.EndCol = range.StartCol;
  else if (direction == u"left")
    source.StartCol = range.EndCol;
  else
    source.EndRow = range.StartRow;
  // A false result means the fill had nothing to do, which is reported as a plain answer and not
  // as an error.
  if (!CorvaniteApplyFill(AWorkbook, ASheetIndex, ASheet, source, range, true, u"AI fill")) return u"Nothing to fill";
  return u"Filled " + range.ToA1() + u" " + direction;
}

std::u16string CorvaniteAIHideRows(TWorksheet* ASheet, int32_t AFirst, int32_t ALast, bool AHidden) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  // The ends may come in either order. Swapping first keeps the loop from running zero times and
  // makes the reply name the lower row first.
  if (ALast < AFirst) std::swap(AFirst, ALast);
  OpsForClamped(AFirst, ALast, kMaxRows, [&](int32_t ARow) { ASheet->Sizing().SetRowHidden(ARow, AHidden); });
  return std::u16string(AHidden ? u"Hidden" : u"Unhid") + u" rows " + IntToText(AFirst) + u":" + IntToText(ALast);
}

std::u16string CorvaniteAIHideCols(TWorksheet* ASheet, int32_t AFirst, int32_t ALast, bool AHidden) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  if (ALast < AFirst) std::swap(AFirst, ALast);
  // Same steps as for rows, but limited by kMaxCols, and the reply shows letters: columns 2 to 4
  // are reported as B:D.
  OpsForClamped(AFirst, ALast, kMaxCols, [&](int32_t ACol) { ASheet->Sizing().SetColHidden(ACol, AHidden); });
  return std::u16string(AHidden ? u"Hidden" : u"Unhid") + u" columns " + ColToLetters(AFirst) + u":" +
         ColToLetters(ALast);
}

std::u16string CorvaniteAISetOutlineLevel(TWorksheet* ASheet, bool AIsRows, int32_t AFirst, int32_t ALast,
                                          int32_t ALevel) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const int32_t first = std::min(AFirst, ALast);
  const int32_t last = std::max(AFirst, ALast);
  // Outline levels run from 0, meaning no grouping, to 7. A request for 9 is stored as 7, and the
  // reply names the clamped level, so the model learns what was really set.
  const int32_t level = std::clamp(ALevel, 0, 7);
  OpsForClamped(first, last, AIsRows ? kMaxRows : kMaxCols, [&](int32_t AIndex) {
    if (AIsRows)
      ASheet->Sizing().SetRowOutlineLevel(AIndex, level);
    else
      ASheet->Sizing().SetColOutlineLevel(AIndex, level);
  });
  return u"Set " + std::u16string(AIsRows ? u"rows " : u"columns ") + IntToText(first) + u":" + IntToText(last) +
         u" outline level to " + IntToText(level);
}

// The sizing object decides what to show or hide for the level. Its result is dropped on purpose,
// and the level is passed on as given, without the clamp used when levels are set.
std::u16string CorvaniteAIShowOutlineLevel(TWorksheet* ASheet, bool AIsRows, int32_t ALevel) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  if (AIsRows)
    (void)ASheet->Sizing().ShowRowOutlineLevel(ALevel);
  else
    (void)ASheet->Sizing().ShowColOutlineLevel(ALevel);
  return u"Show " + std::u16string(AIsRows ? u"row" : u"column") + u" outline level " + IntToText(ALevel);
}

// ---- Validations and hyperlinks ----

std::u16string CorvaniteAIListValidations(const TWorksheet* ASheet) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const TDataValidationList& list = ASheet->Validations();
  if (list.Count() == 0) return u"No data validations on the active sheet.";
  std::u16string lines;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TDataValidationRule& rule = list.Rules()[static_cast<size_t>(i)];
    // The number in brackets is the rule's 0-based position in the list, so it can change once
    // rules are added or removed. A rule may cover several ranges, printed with commas between
    // them.
    lines += u"[" + IntToText(i) + u"] type=" + IntToText(rule.ValidationType) + u" ranges=" +
             OpsRangesText(rule.Ranges) + u" formula1=" + OpsQuoted(rule.Formula1) + u" prompt=" +
             OpsQuoted(rule.Prompt);
    lines += kOpsCrLf;
  }
  return IntToText(list.Count()) + u" validation(s):" + std::u16string(kOpsCrLf) + lines;
}

std::u16string CorvaniteAISetListValidation(TWorksheet* ASheet, std::u16string_view ARangeA1,
                                            std::u16string_view ASource, const std::u16string& APrompt,
                                            const std::u16string& AError) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  TCellRange range;
  if (!OpsReadRange(ARangeA1, range)) return std::u16string(kOpsInvalidRange);
  std::u16string source = Trim(ASource);
  if (source.empty()) return u"Error: list or formula required";
  // A literal list must be quoted to be told apart from a reference. Yes,No has a comma and no
  // "!", so it becomes "Yes,No" with quotes; Sheet1!A1:A5 stays as it is, and so does text that
  // already starts with a quote.
  if (source.front() != u'"' && source.find(u',') != std::u16string::npos && source.find(u'!') == std::u16string::npos)
    source = u"\"" + source + u"\"";
  TDataValidationRule rule;
  rule.Ranges = {range};
  rule.ValidationType = dvtList;
  rule.Formula1 = source;
  rule.AllowBlank = true;
  rule.PromptTitle = u"Input";
  rule.Prompt = APrompt;
  // A prompt or error text of blanks only leaves its flag off, so no empty message box is asked
  // for. The titles are set either way.
  rule.ShowInputMessage = !TrimView(APrompt).empty();
  rule.ErrorTitle = u"Invalid";
  rule.Error = AError;
  rule.ShowErrorMessage = !TrimView(AError).empty();
  // The rule uses the warning style, not the one that stops the entry.
  rule.ErrorStyle = dvesWarning;
  ASheet->Validations().AddRule(rule);
  return u"Added list validation on " + range.ToA1() + u" (" + source + u")";
}

std::u16string CorvaniteAIClearValidations(TWorksheet* ASheet, std::u16string_view ARangeA1) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  TDataValidationList& list = ASheet->Validations();
  if (TrimView(ARangeA1).empty()) {
    // The count has to be read before Clear, or the reply would always report 0.
    const int32_t count = list.Count();
    list.Clear();
    return u"Cleared " + IntToText(count) + u" validation(s)";
  }
  const TCellRange range = TCellRange::FromA1(ARangeA1).Normalize();
  // This must stay a copy. The list is emptied below and then refilled from it, so a reference
  // into the list would have nothing left to walk.
  const std::vector<TDataValidationRule> rules = list.Rules();
  int32_t removed = 0;
  list.Clear();
  for (const TDataValidationRule& rule : rules) {
    // One overlapping range is enough to drop the whole rule. A rule on A1:A5 and C1:C5 goes
    // entirely when A3 is cleared, and its part on C1:C5 is not kept. The other rules are added
    // back in their old order.
    const bool overlaps =
        std::any_of(rule.Ranges.begin(), rule.Ranges.end(), [&](const TCellRange& R) { return OpsOverlaps(R, range); });
    if (overlaps)
      ++removed;
    else
      list.AddRule(rule);
  }
  return u"Removed " + IntToText(removed) + u" validation(s) overlapping " + range.ToA1();
}

std::u16string CorvaniteAISetHyperlink(TWorksheet* ASheet, std::u16string_view AAddress, const std::u16string& ATarget) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const TCellAddress at = TCellAddress::FromA1(TrimView(AAddress));
  if (!at.IsValid()) return std::u16string(kOpsInvalidAddress);
  // A link the model sets must not start a local program when followed.
  if (!OpsHyperlinkTargetAllowed(ATarget)) return u"Error: unsupported hyperlink target";
  // The address is parsed and checked, but the target is stored exactly as received, since the
  // test above only judges it.
  ASheet->SetHyperlink(at.Col, at.Row, ATarget);
  return u"Set hyperlink on " + at.ToA1() + u" \u2192 " + ATarget;
}

std::u16string CorvaniteAIClearHyperlink(TWorksheet* ASheet, std::u16string_view AAddress) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const TCellAddress at = TCellAddress::FromA1(TrimView(AAddress));
  if (!at.IsValid()) return std::u16string(kOpsInvalidAddress);
  ASheet->ClearHyperlink(at.Col, at.Row);
  return u"Cleared hyperlink on " + at.ToA1();
}

std::u16string CorvaniteAIListNamedRanges(ICorvaniteAIHost* AHost) {
  // Works through the host and not through a worksheet, because the names and their formulas come
  // from the host's own calls.
  if (AHost == nullptr) return u"Error: no host";
  const std::vector<std::u16string> names = AHost->GetNamedRangeNames();
  if (names.empty()) return u"No named ranges.";
  std::u16string lines;
  for (const std::u16string& name : names) {
    lines += name + u" = " + AHost->GetNamedRangeFormula(name);
    lines += kOpsCrLf;
  }
  return IntToText(static_cast<int64_t>(names.size())) + u" named range(s):" + std::u16string(kOpsCrLf) + lines;
}

// ---- Counting and formula errors ----

int32_t CorvaniteAISheetNonemptyCount(const TWorksheet* ASheet) {
  if (ASheet == nullptr) return 0;
  int32_t count = 0;
  // ForEachInRect takes rows before columns, while its callback receives the column before the
  // row. Cells of the empty kind are skipped, so the count covers only cells with a value or a
  // formula. The delete check below depends on this number.
  ASheet->Cells().ForEachInRect(1, ASheet->UsedMaxRow(), 1, ASheet->UsedMaxCol(),
                                [&](int32_t, int32_t, const TCellView& ACell) {
                                  if (ACell.Kind() != cvkEmpty) ++count;
                                  return true;
                                });
  return count;
}

std::u16string CorvaniteAIListFormulaErrors(const TWorksheet* ASheet, const TCorvaniteStyleSheet*,
                                            std::u16string_view ARangeA1) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  // A blank range means the used area. TCellRange is filled as start column, start row, end
  // column, end row, and the max calls keep the range at A1 or larger when the sheet is empty.
  const TCellRange range = TrimView(ARangeA1).empty()
                               ? TCellRange{1, 1, std::max(1, ASheet->UsedMaxCol()), std::max(1, ASheet->UsedMaxRow())}
                               : TCellRange::FromA1(ARangeA1).Normalize();
  int32_t count = 0;
  std::u16string lines;
  ASheet->Cells().ForEachInRect(range.StartRow, range.EndRow, range.StartCol, range.EndCol,
                                [&](int32_t ACol, int32_t ARow, const TCellView& ACell) {
                                  // Two kinds of cell count as errors: one that holds an error
                                  // value itself, and a formula whose cached result is an error.
                                  // Nothing is calculated here, so a formula without a cached
                                  // value is passed over. A plain error cell has no formula, and
                                  // its brackets stay empty.
                                  TCellErrorCode code = ceNone;
                                  std::u16string formula;
                                  if (ACell.Kind() == cvkError) {
                                    code = ACell.ErrorCode();
                                  } else if (ACell.Kind() == cvkFormula && ACell.HasCachedValue() &&
                                             ACell.CachedKind() == cvkError) {
                                    code = ACell.CachedValue().ErrorCode;
                                    formula = ACell.Formula();
                                  } else {
                                    return true;
                                  }
                                  // Each error is counted but only the first 50 are written out,
                                  // which keeps the reply short. With 60 errors the heading says
                                  // 60 and 50 lines follow.
                                  if (++count <= 50) {
                                    lines += TCellAddress{ACol, ARow}.ToA1() + u" " + ErrorCodeToString(code) + u" (" +
                                             formula + u")";
                                    lines += kOpsCrLf;
                                  }
                                  return true;
                                });
  if (count == 0) return u"No formula errors in range";
  return IntToText(count) + u" error(s):" + std::u16string(kOpsCrLf) + lines;
}

// ---- Pictures ----

std::u16string CorvaniteAIListPictures(const TWorksheet* ASheet) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const TSheetDrawingList& list = ASheet->Drawings();
  std::u16string lines;
  int32_t pictures = 0;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TSheetDrawing& d = *list.GetItem(i);
    if (d.Kind != sdkPicture) continue;
    // Two numbers are printed because they differ once other drawings are present. In a list of
    // chart, picture, picture, the pictures have picture_index 0 and 1 but drawing_index 1 and 2.
    // Deletion expects the first of these.
    lines += u"picture_index=" + IntToText(pictures++) + u" drawing_index=" + IntToText(i) + u" name=" +
             OpsQuoted(d.Name) + u" anchor=" +
             TCellAddress{std::max(1, d.Anchor.FromCol), std::max(1, d.Anchor.FromRow)}.ToA1();
    lines += kOpsCrLf;
  }
  if (pictures == 0) return u"No pictures on the active sheet.";
  return IntToText(pictures) + u" picture(s):" + std::u16string(kOpsCrLf) + lines;
}

std::u16string CorvaniteAIDeletePicture(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                        int32_t APictureIndex) {
  if (AWorkbook == nullptr || ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const TSheetDrawingList& list = ASheet->Drawings();
  int32_t pictures = 0;
  for (int32_t i = 0; i < list.Count(); ++i) {
    // The order of the two tests matters: the counter moves only for pictures, because a drawing
    // of another kind ends the condition early. For chart, picture, picture and index 1, drawing 1
    // raises the counter from 0 to 1 and drawing 2 matches. A negative index matches nothing.
    if (list.GetItem(i)->Kind != sdkPicture || pictures++ != APictureIndex) continue;
    // The reply is built before the command runs, because the drawing whose name it quotes is then
    // removed from the list. The command gets the drawing's position i, not the picture index.
    std::u16string text = u"Deleted picture_index=" + IntToText(APictureIndex) + u" name=" + OpsQuoted(list.GetItem(i)->Name);
    AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TDrawingDeleteCommand>(AWorkbook, ASheetIndex, i));
    AWorkbook->MarkModified();
    return text;
  }
  return u"Error: picture_index " + IntToText(APictureIndex) + u" not found";
}

// ---- Sheets ----

bool CorvaniteAICheckDeleteSheet(const TWorkbook* AWorkbook, int32_t ASheetIndex, std::u16string& AMessage) {
  // The message is emptied first, so it is blank exactly when the result is true. The index is
  // checked before the sheet is fetched, as the sheet pointer is used further down without another
  // test.
  AMessage.clear();
  if (AWorkbook == nullptr) {
    AMessage = kOpsNoWorkbook;
    return false;
  }
  if (ASheetIndex < 0 || ASheetIndex >= AWorkbook->SheetCount()) {
    AMessage = kOpsIndexOutOfRange;
    return false;
  }
  if (AWorkbook->SheetCount() < 2) {
    AMessage = u"Error: cannot delete the only sheet";
    return false;
  }
  const TWorksheet* sheet = AWorkbook->GetSheet(ASheetIndex);
  const int32_t count = CorvaniteAISheetNonemptyCount(sheet);
  // A sheet with up to 5 non-empty cells may be deleted; from 6 on it is treated as holding real
  // data. The refusal gives the cell count and the used size and tells the model what to do next.
  if (count >= 6) {
    AMessage = u"Error: refusing to delete sheet [" + IntToText(ASheetIndex) + u"] " + OpsQuoted(sheet->Name) + u" (" +
               IntToText(count) + u" non-empty cells, used ~" + IntToText(sheet->UsedMaxRow()) + u"x" +
               IntToText(sheet->UsedMaxCol()) +
               u"). Call get_workbook_overview and delete only an empty duplicate sheet.";
    return false;
  }
  return true;
}

std::u16string CorvaniteAIMoveSheet(TWorkbook* AWorkbook, int32_t AFromIndex, int32_t AToIndex) {
  if (AWorkbook == nullptr) return std::u16string(kOpsNoWorkbook);
  const int32_t count = AWorkbook->SheetCount();
  if (AFromIndex < 0 || AFromIndex >= count || AToIndex < 0 || AToIndex >= count)
    return std::u16string(kOpsIndexOutOfRange);
  // Nothing moves, so the workbook is not marked as modified.
  if (AFromIndex == AToIndex) return u"Sheet already at target index";
  const TWorksheet* active = AWorkbook->ActiveSheet();
  // The active sheet is remembered by name, since moving shifts the indexes. Moving sheet 0 to
  // index 2 puts the former sheet 1 at index 0, so an active index kept as a number could point to
  // another sheet. After the move the name is looked up and made active again.
  const std::u16string activeName = active != nullptr ? active->Name : std::u16string();
  AWorkbook->MoveSheet(AFromIndex, AToIndex);
  for (int32_t i = 0; i < AWorkbook->SheetCount(); ++i)
    if (SameTextAscii(AWorkbook->GetSheet(i)->Name, activeName)) {
      AWorkbook->SetActiveSheetIndex(i);
      break;
    }
  AWorkbook->MarkModified();
  return u"Moved sheet to index " + IntToText(AToIndex);
}

std::u16string CorvaniteAIDuplicateSheet(TWorkbook* AWorkbook, int32_t ASheetIndex, std::u16string_view ANewName) {
  if (AWorkbook == nullptr) return std::u16string(kOpsNoWorkbook);
  const TWorksheet* source = AWorkbook->GetSheet(ASheetIndex);
  // No range check comes before this: GetSheet is relied on to return null for an index that does
  // not exist.
  if (source == nullptr) return std::u16string(kOpsIndexOutOfRange);
  std::u16string name = Trim(ANewName);
  // Without a new name, Data is copied as "Data Copy". Asking again in the same way is refused
  // while that sheet exists, because the name test below runs on the default name too. It runs
  // before AddSheet, so a refusal leaves no half-made sheet.
  if (name.empty()) name = source->Name + u" Copy";
  for (int32_t i = 0; i < AWorkbook->SheetCount(); ++i)
    if (SameTextAscii(AWorkbook->GetSheet(i)->Name, name)) return u"Error: sheet name exists: " + name;
  TWorksheet* copy = AWorkbook->AddSheet(name);
  copy->SetFrozenRows(source->FrozenRows());
  copy->SetFrozenCols(source->FrozenCols());
  copy->Zoom = source->Zoom;
  copy->ShowGridLines = source->ShowGridLines;
  copy->ShowHeaders = source->ShowHeaders;
  copy->RightToLeft = source->RightToLeft;
  // The cells are first gathered as snapshots and written only after the walk has ended, so no
  // cell is set while ForEach is still running over the store.
  std::vector<TCellSnapshot> cells;
  source->Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& ACell) {
    cells.push_back({TCellAddress{ACol, ARow}, ACell.ToCell()});
  });
  for (const TCellSnapshot& cell : cells) copy->SetCell(cell.Address, cell.Cell);
  AWorkbook->MarkModified();
  // The reported index is the last one, which relies on AddSheet placing the new sheet at the end.
  return u"Duplicated " + OpsQuoted(source->Name) + u" as " + OpsQuoted(name) + u" (index " +
         IntToText(AWorkbook->SheetCount() - 1) + u")";
}

// ---- Chart legends and the print area ----

TSheetChartLegendPos CorvaniteAIParseLegendPos(std::u16string_view AText) {
  const std::u16string word = AsciiLowerCase(TrimView(AText));
  if (word == u"top" || word == u"t") return clpTop;
  if (word == u"left" || word == u"l") return clpLeft;
  if (word == u"right" || word == u"r") return clpRight;
  if (word == u"topright" || word == u"tr") return clpTopRight;
  // Bottom is the answer for "bottom" itself as well as for an empty or unknown word, so parsing
  // does not fail.
  return clpBottom;
}

std::u16string CorvaniteAISetChartLegend(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                         int32_t AChartIndex, bool AShow, std::u16string_view APosText, bool ASetShow,
                                         bool ASetPos) {
  if (AWorkbook == nullptr || ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const int32_t index = ChartDrawingIndex(ASheet, AChartIndex);
  if (index < 0) return u"Error: chart_index " + IntToText(AChartIndex) + u" not found";
  const TSheetDrawing& chart = *ASheet->Drawings().GetItem(index);
  // A part the caller did not set keeps the chart's present value, so changing only the position
  // leaves the visibility as it was.
  const bool show = ASetShow ? AShow : chart.ShowLegend;
  const TSheetChartLegendPos pos = ASetPos ? CorvaniteAIParseLegendPos(APosText) : chart.LegendPos;
  // The command receives the old and new values of both settings, which gives it what it needs to
  // restore the legend on undo. The old ones must be read from the chart before the command runs.
  AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TDrawingLegendCommand>(
      AWorkbook, ASheetIndex, index, chart.LegendPos, pos, chart.ShowLegend, show));
  AWorkbook->MarkModified();
  return u"Updated chart_index=" + IntToText(AChartIndex) + u" legend show=" +
         std::u16string(CorvaniteAIBoolText(show)) + u" pos=" + std::u16string(APosText);
}

std::u16string CorvaniteAISetPrintArea(TWorksheet* ASheet, std::u16string_view ARangeA1, bool AClear) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  // The area is cleared either on request or when the range is blank. AClear wins over a range
  // given with it.
  if (!AClear && !TrimView(ARangeA1).empty()) {
    // An unreadable range would clear the area while reporting it set.
    TCellRange range;
    if (!OpsReadRange(ARangeA1, range)) return std::u16string(u"Error: invalid range");
    ASheet->PageSetup().SetPrintArea(range);
    return u"Set print area to " + std::u16string(ARangeA1);
  }
  ASheet->PageSetup().ClearPrintArea();
  return u"Cleared print area";
}

// ---- Conditional formats ----

std::u16string CorvaniteAIAddConditionalFormat(TWorksheet* ASheet, std::u16string_view ARangeA1,
                                               std::u16string_view AOperator, const std::u16string& AFormula1,
                                               const std::u16string& AFormula2, std::u16string_view AFillColor,
                                               std::u16string_view AFontColor, bool ABold, bool ASetBold) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  // A rule over cell 0,0 would be written into files.
  TCellRange range;
  if (!OpsReadRange(ARangeA1, range)) return std::u16string(kOpsInvalidRange);
  TConditionalFormatRule rule;
  rule.Ranges = {range};
  rule.Operator_ = ParseCfOperator(AOperator);
  rule.Formula1 = AFormula1;
  rule.Formula2 = AFormula2;
  rule.StopIfTrue = true;
  // One variable serves both colours, because it is used only right after a successful parse. A
  // colour text that CorvaniteAIParseARGB does not accept leaves its part of the format off
  // without an error.
  uint32_t argb = 0;
  if (CorvaniteAIParseARGB(AFillColor, argb)) {
    rule.HasFill = true;
    rule.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(argb));
  }
  if (CorvaniteAIParseARGB(AFontColor, argb)) {
    rule.HasFontColor = true;
    rule.FontColor = TColorRef::FromARGB(argb);
  }
  // Setting bold to false still counts as a format of its own, so it also prevents the default
  // fill below.
  if (ASetBold) {
    rule.HasBold = true;
    rule.Bold = ABold;
  }
  // A rule without any format would match cells but show nothing, so it gets an opaque yellow
  // fill: alpha, red and green at FF, blue at 00.
  if (!rule.HasFill && !rule.HasFontColor && !rule.HasBold) {
    rule.HasFill = true;
    rule.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFFF00u));
  }
  ASheet->ConditionalFormats().AddRule(rule);
  return u"Added conditional format on " + range.ToA1() + u" (" + CfOperatorName(rule.Operator_) + u" " + AFormula1 +
         u")";
}

std::u16string CorvaniteAIClearConditionalFormats(TWorksheet* ASheet, std::u16string_view ARangeA1) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  // Blank text clears the whole sheet; otherwise the list itself removes the rules that touch the
  // range.
  if (TrimView(ARangeA1).empty()) {
    ASheet->ConditionalFormats().Clear();
    return u"Cleared all conditional formats";
  }
  ASheet->ConditionalFormats().ClearOverlapping(TCellRange::FromA1(ARangeA1).Normalize());
  return u"Cleared conditional formats overlapping " + std::u16string(ARangeA1);
}

std::u16string CorvaniteAIListConditionalFormats(const TWorksheet* ASheet) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const TConditionalFormatList& list = ASheet->ConditionalFormats();
  if (list.Count() == 0) return u"No conditional formats";
  std::u16string lines;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TConditionalFormatRule& rule = list.Rules()[static_cast<size_t>(i)];
    // The second formula is printed only when present, so a rule with the bounds 1 and 10 ends in
    // "1 .. 10" and a rule with one operand ends after it.
    lines += u"[" + IntToText(i) + u"] " + OpsRangesText(rule.Ranges) + u" " + CfOperatorName(rule.Operator_) + u" " +
             rule.Formula1 + (rule.Formula2.empty() ? u"" : u" .. " + rule.Formula2);
    lines += kOpsCrLf;
  }
  return lines;
}

// ---- Comments ----

std::u16string CorvaniteAISetComment(TWorksheet* ASheet, std::u16string_view AAddress, const std::u16string& AText,
                                     const std::u16string& AAuthor) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const TCellAddress at = TCellAddress::FromA1(TrimView(AAddress));
  if (!at.IsValid()) return std::u16string(kOpsInvalidAddress);
  // Author goes before text here, the reverse of this function's parameters. Both are strings, so
  // the compiler would not notice a swap.
  ASheet->Comments().SetComment(at.Col, at.Row, AAuthor, AText);
  return u"Set comment on " + at.ToA1();
}

std::u16string CorvaniteAIGetComment(const TWorksheet* ASheet, std::u16string_view AAddress) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const TCellAddress at = TCellAddress::FromA1(TrimView(AAddress));
  TCellComment comment;
  // An invalid address is not looked up and gets the same answer as a cell without a comment,
  // where setting a comment reports an error.
  if (at.IsValid() && ASheet->Comments().TryGet(at.Col, at.Row, comment))
    return u"Author: " + comment.Author + std::u16string(kOpsCrLf) + comment.Text;
  return u"No comment at " + std::u16string(AAddress);
}

std::u16string CorvaniteAIClearComment(TWorksheet* ASheet, std::u16string_view AAddress) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const TCellAddress at = TCellAddress::FromA1(TrimView(AAddress));
  ASheet->Comments().ClearComment(at.Col, at.Row);
  return u"Cleared comment at " + at.ToA1();
}

std::u16string CorvaniteAIListComments(const TWorksheet* ASheet) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  const TCellCommentList& list = ASheet->Comments();
  if (list.Count() == 0) return u"No comments";
  std::u16string lines;
  for (const std::u16string& key : list.GetKeys()) {
    TCellComment comment;
    // A key that yields no comment is skipped, so the lines hold only comments that could be read.
    if (!list.GetCommentByKey(key, comment)) continue;
    lines += TCellAddress::FromKey(key).ToA1() + u" [" + comment.Author + u"]: " + comment.Text;
    lines += kOpsCrLf;
  }
  return lines;
}

// ---- The AutoFilter ----

std::u16string CorvaniteAISetAutoFilter(TWorksheet* ASheet, const TCorvaniteStyleSheet* AStyleSheet,
                                        std::u16string_view ARangeA1) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  // A filter over row 0 would be applied.
  TCellRange range;
  if (!OpsReadRange(ARangeA1, range)) return std::u16string(kOpsInvalidRange);
  // Enable only records the range; Apply then brings the rows into line with it, so the order
  // matters. The first row of the range is the header, as the reply tells the model.
  ASheet->AutoFilter().Enable(range);
  ASheet->AutoFilter().Apply(ASheet, AStyleSheet);
  return u"AutoFilter enabled on " + range.ToA1() + u" (header row " + IntToText(range.StartRow) + u")";
}

std::u16string CorvaniteAIClearAutoFilter(TWorksheet* ASheet) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  // The filter gets the sheet as an argument, as Apply does, since it keeps no pointer to it that
  // this code could rely on.
  ASheet->AutoFilter().Disable(ASheet);
  return u"AutoFilter cleared";
}

std::u16string CorvaniteAISetAutoFilterColumn(TWorksheet* ASheet, const TCorvaniteStyleSheet* AStyleSheet,
                                              int32_t ACol, const std::u16string& AMatch,
                                              std::u16string_view AValuesCsv, bool AContains, bool AMatchCase) {
  if (ASheet == nullptr) return std::u16string(kOpsNoSheet);
  TSheetAutoFilter& filter = ASheet->AutoFilter();
  // Column criteria need a range to belong to, so the refusal names the tool that has to run
  // first.
  if (!filter.IsEnabled()) return u"Error: enable AutoFilter first (set_autofilter)";
  const TCellRange range = filter.Range().Normalize();
  // ACol may be a sheet column or a position within the filter, and the sheet column is tried
  // first. For a filter on C1:F20, 4 means column D, while 2 lies outside 3 to 6 and gives 3 + 2 -
  // 1 = 4, also D. A number that fits neither, such as 9, falls back to the first column, C.
  int32_t col = range.StartCol;
  if (ACol >= range.StartCol && ACol <= range.EndCol)
    col = ACol;
  else if (ACol >= 1 && ACol <= range.Width())
    col = range.StartCol + ACol - 1;
  if (!TrimView(AValuesCsv).empty()) {
    std::vector<std::u16string> values;
    size_t start = 0;
    // The loop runs one step past the end so that the last piece, which has no comma after it, is
    // also stored. "a, b,,c" gives a, b, an empty value and c: pieces are trimmed, but empty ones
    // are kept.
    for (size_t i = 0; i <= AValuesCsv.size(); ++i) {
      if (i < AValuesCsv.size() && AValuesCsv[i] != u',') continue;
      values.emplace_back(TrimView(AValuesCsv.substr(start, i - start)));
      start = i + 1;
    }
    // A list of values takes precedence over AMatch and AContains, which are then ignored.
    filter.SetColumnValues(col, values, AMatchCase);
  } else if (AContains || !AMatch.empty()) {
    filter.SetColumnContains(col, AMatch, AMatchCase);
  } else {
    // With no values, no match text and AContains off, the request means removing this column's
    // criterion; the filter itself stays enabled.
    filter.ClearColumn(col);
  }
  // Setting or clearing a criterion is followed by one Apply for all three cases, so the rows
  // match the new criteria before the reply is given.
  filter.Apply(ASheet, AStyleSheet);
  return u"AutoFilter column " + ColToLetters(col) + u" updated";
}

}  // namespace corvanite
