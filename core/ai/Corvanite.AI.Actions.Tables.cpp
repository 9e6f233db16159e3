/*
 * Carries out table, sort, filter and find/replace actions on a worksheet and reports each result
 * or refusal as a line of text. Ranges arrive as A1 text, are normalised by the shared helpers at
 * the top, and sorts, finds and replaces are refused above a cell limit. The multi-key sort and
 * the replace first collect before and after snapshots of the cells that change, then hand both
 * lists to the undo manager, whose command does the writing. Table and filter actions change the
 * sheet directly. With a missing sheet, those two snapshot actions throw, while the table, filter
 * and find actions return an error text.
 */
#include "Corvanite.AI.Actions.h"

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Base.Unicode.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetAPI.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Structure.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

#include <algorithm>
#include <memory>

namespace corvanite {

namespace {

constexpr std::u16string_view kTableCrLf = u"\r\n";
constexpr std::u16string_view kTableNoActiveSheet = u"Error: no active sheet";
constexpr std::u16string_view kTableInvalidRange = u"Error: invalid range";
// The checks use a strict greater-than, so 50 columns by 50 rows (2500) passes and 51 by 50 (2550)
// is refused. The multi-key sort counts data rows only; find and replace count the whole range.
constexpr int64_t kTableMaxCells = 2500;
// Limits only the lines listed by the find; matches beyond it are still counted.
constexpr int32_t kTableMaxListedMatches = 50;

// For messages only: quotes inside the text are not escaped.
std::u16string TableQuoted(std::u16string_view AText) { return u"\"" + std::u16string(AText) + u"\""; }

// The normalised range; false when its start is not on the sheet.
bool TableReadRange(std::u16string_view AText, TCellRange& ARange) {
  ARange = TCellRange::FromA1(AText).Normalize();
  return ARange.StartCol >= 1 && ARange.StartRow >= 1;
}

// A key or filter column: a sheet column inside the range, else a position
// within it, else the range's first column.
int32_t TableResolveColumn(const TCellRange& ARange, int32_t ACol) {
  // Order matters, since a small number can be read both ways. For C1:F9, 4 is sheet column D, 2
  // lies outside C to F and so becomes the second column, D (3 + 2 - 1 = 4), and 9 falls back to
  // C. A 3 means sheet column C, not the third column E.
  if (ACol >= ARange.StartCol && ACol <= ARange.EndCol) return ACol;
  if (ACol >= 1 && ACol <= ARange.Width()) return ARange.StartCol + ACol - 1;
  return ARange.StartCol;
}

// A blank search range is the used area from A1.
TCellRange TableSearchRange(const TWorksheet& ASheet, std::u16string_view AText) {
  // The floor of 1 keeps a one-cell range when the used area reports 0. A typed range is not
  // checked here as TableReadRange does, so the callers start their loops at row and column 1 at
  // the lowest.
  if (TrimView(AText).empty()) return TCellRange{1, 1, std::max(1, ASheet.UsedMaxCol()), std::max(1, ASheet.UsedMaxRow())};
  return TCellRange::FromA1(AText).Normalize();
}

// One factor is widened before multiplying, so 20,000 columns by 200,000 rows gives 4,000,000,000
// instead of overflowing 32 bits and slipping under the limit.
int64_t TableCellCount(const TCellRange& ARange) { return static_cast<int64_t>(ARange.Width()) * ARange.Height(); }

// ---- The multi-key sort's comparison ----

struct TSortCellKey {
  // Filled for every cell, numeric ones included, because a number needs its text when compared
  // with a cell that has none.
  std::u16string Text;
  // Meaningful only while HasNumber is true.
  double Number = 0;
  bool HasNumber = false;
};

// Takes the number from the cell itself or from a formula's cached result, so rounding in the
// display format does not affect the order. Everything else, including a formula without a numeric
// cached result, is tried as a number through its display text.
TSortCellKey SortKeyOf(const TWorksheet& ASheet, const TCorvaniteStyleSheet* AStyles, int32_t ACol, int32_t ARow) {
  TSortCellKey key;
  const TCellAddress address{ACol, ARow};
  key.Text = ASheet.GetDisplayText(address, AStyles);
  const TCellView cell = ASheet.FindCell(ACol, ARow);
  if (cell.Kind() == cvkNumber) {
    key.Number = cell.Number();
    key.HasNumber = true;
  } else if (cell.Kind() == cvkFormula && cell.HasCachedValue() && cell.CachedKind() == cvkNumber) {
    key.Number = cell.CachedNumber();
    key.HasNumber = true;
  } else {
    key.HasNumber = TryTextToNumber(key.Text, key.Number);
  }
  return key;
}

// Numbers are compared only when both sides have one: 9 sorts before 10. As soon as one side is
// text, both display texts are compared, so "10" comes before "9a".
int SortCompareKeys(const TSortCellKey& A, const TSortCellKey& B) {
  if (!A.HasNumber || !B.HasNumber) {
    const int c = CompareTextAscii(A.Text, B.Text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return A.Number < B.Number ? -1 : A.Number > B.Number ? 1 : 0;
}

// A merge sort: it reads only inside the list whatever the comparison
// answers (a number against a text compares as text, which is no strict
// weak ordering), and gives the sorted order for consistent data.
template <typename TLess>
void SortMerge(std::vector<int32_t>& AItems, TLess&& ALess) {
  // Works bottom up, merging sorted runs of 1, 2, 4 and so on from the list into the buffer, then
  // swapping the two after each pass.
  std::vector<int32_t> buffer(AItems.size());
  for (size_t width = 1; width < AItems.size(); width *= 2) {
    for (size_t lo = 0; lo < AItems.size(); lo += 2 * width) {
      // Both bounds are clamped for a short tail. With 5 items and width 2, the block at 4 gets
      // mid = hi = 5, so its single item is just copied across.
      const size_t mid = std::min(lo + width, AItems.size());
      const size_t hi = std::min(lo + 2 * width, AItems.size());
      // The right-hand item is taken only when strictly less, so equal items keep their original
      // order.
      size_t i = lo, j = mid, out = lo;
      while (i < mid && j < hi) buffer[out++] = ALess(AItems[j], AItems[i]) ? AItems[j++] : AItems[i++];
      while (i < mid) buffer[out++] = AItems[i++];
      while (j < hi) buffer[out++] = AItems[j++];
    }
    AItems.swap(buffer);
  }
}

// ---- Replace ----

// Every occurrence of AFind in AText replaced; without match case letters
// are compared lower-cased (by the locale's rules where the lengths allow).
std::u16string TableReplaceAll(const std::u16string& AText, std::u16string_view AFind, std::u16string_view AReplace,
                               bool AMatchCase) {
  // An empty needle is found at every position without moving the search forward, so the loop
  // below would never end.
  if (AFind.empty()) return AText;
  std::u16string haystack = AText;
  std::u16string needle(AFind);
  if (!AMatchCase) {
    haystack = UnicodeLowerCase(AText);
    needle = UnicodeLowerCase(AFind);
    // Positions found in the haystack are used to cut AText, so lower-casing must not change the
    // length. If either text changes length, both are folded again the ASCII way, so that they are
    // still compared under the same rule.
    if (haystack.size() != AText.size() || needle.size() != AFind.size()) {
      haystack = AsciiLowerCase(AText);
      needle = AsciiLowerCase(AFind);
    }
  }
  std::u16string out;
  size_t from = 0;
  // Matches do not overlap and inserted text is not searched again. Replacing "x" by "yy" in
  // "aXbx" without match case finds 1 and 3, copies "a" and "b" from the original around them, and
  // gives "ayybyy".
  for (size_t at = haystack.find(needle); at != std::u16string::npos; at = haystack.find(needle, from)) {
    out.append(AText, from, at - from);
    out += AReplace;
    from = at + needle.size();
  }
  out.append(AText, from, std::u16string::npos);
  return out;
}

}  // namespace

// ---- Tables ----

std::u16string CorvaniteAIListTables(const TWorksheet* ASheet) {
  if (ASheet == nullptr) return std::u16string(kTableNoActiveSheet);
  const TSheetTableList& tables = ASheet->Tables();
  if (tables.Count() == 0) return u"No tables on the active sheet.";
  std::u16string lines;
  for (int32_t i = 0; i < tables.Count(); ++i) {
    const TSheetTable& t = *tables.GetItem(i);
    // The number in brackets is the zero-based position in the list, while the heading gives the
    // count.
    lines += u"[" + IntToText(i) + u"] name=" + TableQuoted(t.Name) + u" ref=" + t.Ref.ToA1() + u" header=" +
             std::u16string(CorvaniteAIBoolText(t.HasHeaderRow)) + u" filter=" +
             std::u16string(CorvaniteAIBoolText(t.ShowAutoFilter)) + u" cols=" + IntToText(t.ColumnCount());
    lines += kTableCrLf;
  }
  return IntToText(tables.Count()) + u" table(s):" + std::u16string(kTableCrLf) + lines;
}

std::u16string CorvaniteAICreateTable(TWorksheet* ASheet, std::u16string_view AName, std::u16string_view ARangeA1,
                                      bool AHasHeader, bool AShowFilter) {
  if (ASheet == nullptr) return std::u16string(kTableNoActiveSheet);
  TCellRange range;
  if (!TableReadRange(ARangeA1, range)) return std::u16string(kTableInvalidRange);
  TSheetTableList& tables = ASheet->Tables();
  std::u16string name = Trim(AName);
  // The default name follows the current count: with two tables present the new one is "Table3".
  // It goes through the same duplicate check as a given name.
  if (name.empty()) name = u"Table" + IntToText(tables.Count() + 1);
  for (int32_t i = 0; i < tables.Count(); ++i)
    if (SameTextAscii(tables.GetItem(i)->Name, name)) return u"Error: table name already exists: " + name;
  auto table = std::make_unique<TSheetTable>(name, range);
  table->HasHeaderRow = AHasHeader;
  table->ShowAutoFilter = AShowFilter;
  // Taken before the move, which empties the pointer but leaves the table object where it is, so
  // the reference holds as long as the list keeps that object.
  const TSheetTable& added = *table;
  tables.Add(std::move(table));
  ASheet->RefreshTableColumnNames();
  if (AHasHeader && AShowFilter) {
    // A copy, so that leaving out the totals row shortens the filter only and not the table's own
    // range. A1:C10 with totals is filtered as A1:C9; a one-row range is left alone.
    TCellRange filter = added.Ref;
    if (added.HasTotalsRow && filter.Height() > 1) --filter.EndRow;
    ASheet->AutoFilter().Enable(filter);
  }
  return u"Created table " + TableQuoted(name) + u" at " + range.ToA1();
}

std::u16string CorvaniteAIDeleteTable(TWorksheet* ASheet, std::u16string_view AName) {
  if (ASheet == nullptr) return std::u16string(kTableNoActiveSheet);
  TSheetTableList& tables = ASheet->Tables();
  for (int32_t i = 0; i < tables.Count(); ++i) {
    const TSheetTable& t = *tables.GetItem(i);
    // Either name may match, and the first table that does is deleted. The function returns at
    // once, so the loop never goes on over the changed list.
    if (SameTextAscii(t.Name, AName) || SameTextAscii(t.DisplayName, AName)) {
      tables.Delete(i);
      return u"Deleted table " + TableQuoted(AName);
    }
  }
  return u"Error: table not found: " + std::u16string(AName);
}

// ---- Sorting ----

std::u16string CorvaniteAISortRangeKeys(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                        const TCorvaniteStyleSheet* AStyleSheet, std::u16string_view ARangeA1,
                                        const std::vector<TCorvaniteAISortKey>& AKeys, bool AHasHeader) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception(u"SortRange: missing workbook/sheet");
  TCellRange range;
  if (!TableReadRange(ARangeA1, range)) return std::u16string(kTableInvalidRange);
  // With a header, A1:C10 gives firstRow 2 and 9 data rows. A range holding only its header gives
  // 0 rows and is refused below.
  const int32_t firstRow = range.StartRow + (AHasHeader ? 1 : 0);
  const int32_t rows = range.EndRow - firstRow + 1;
  if (rows <= 0) return u"Error: no data rows to sort";
  if (static_cast<int64_t>(rows) * range.Width() > kTableMaxCells) return u"Error: range too large to sort";
  if (AKeys.empty()) return u"Error: no sort keys";

  // Each row's key texts and numbers are read once.
  const size_t keyCount = AKeys.size();
  std::vector<int32_t> keyCols(keyCount);
  for (size_t k = 0; k < keyCount; ++k) keyCols[k] = TableResolveColumn(range, AKeys[k].Col);
  // One flat list, row by row: key k of data row i sits at i * keyCount + k. The comparison relies
  // on the same layout.
  std::vector<TSortCellKey> keys(static_cast<size_t>(rows) * keyCount);
  for (int32_t i = 0; i < rows; ++i)
    for (size_t k = 0; k < keyCount; ++k)
      keys[static_cast<size_t>(i) * keyCount + k] = SortKeyOf(*ASheet, AStyleSheet, keyCols[k], firstRow + i);
  // Holds data row offsets from firstRow. After sorting, order[i] is the offset of the row whose
  // cells belong at position i.
  std::vector<int32_t> order(static_cast<size_t>(rows));
  for (int32_t i = 0; i < rows; ++i) order[static_cast<size_t>(i)] = i;
  SortMerge(order, [&](int32_t A, int32_t B) {
    for (size_t k = 0; k < keyCount; ++k) {
      int c = SortCompareKeys(keys[static_cast<size_t>(A) * keyCount + k], keys[static_cast<size_t>(B) * keyCount + k]);
      // Only the sign is turned, so ties stay ties: they pass to the next key, and rows equal in
      // all keys keep their order even when descending.
      if (!AKeys[k].Ascending) c = -c;
      if (c != 0) return c < 0;
    }
    return false;
  });

  // The sheet is not written before the step runs, so both snapshots are
  // read from it: the target's cell, and the source row's cell moved there.
  const int32_t cols = range.Width();
  std::vector<TCellSnapshot> before;
  std::vector<TCellSnapshot> after;
  before.reserve(static_cast<size_t>(rows) * cols);
  after.reserve(static_cast<size_t>(rows) * cols);
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t source = order[static_cast<size_t>(i)];
    // A row that stays in place needs no snapshot, which also keeps it out of the undo step.
    if (source == i) continue;
    for (int32_t c = 0; c < cols; ++c) {
      const TCellAddress at{range.StartCol + c, firstRow + i};
      TCell moved = ASheet->GetCellAt(at.Col, firstRow + source);
      if (moved.Value.Kind == cvkFormula) {
        // The formula is shifted by the distance its row travels: from offset 5 to offset 2 is -3
        // rows and no columns. The cached result belonged to the old position, so it is dropped.
        moved.Value.Formula = OffsetSharedFormula(moved.Value.Formula, 0, i - source);
        moved.ClearCachedResult();
      }
      before.push_back({at, ASheet->GetCell(at)});
      after.push_back({at, std::move(moved)});
    }
  }
  // Nothing moved, so no undo step is recorded and the workbook is not marked as modified.
  if (after.empty()) return u"Range already sorted";
  AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TMultiCellEditCommand>(
      AWorkbook, ASheetIndex, std::move(before), std::move(after), u"AI sort"));
  AWorkbook->MarkModified();
  return u"Sorted " + range.ToA1() + u" by " + IntToText(static_cast<int64_t>(keyCount)) + u" key(s), " +
         IntToText(rows) + u" data rows";
}

// Passes a single key to CorvaniteSortRange and turns its Exception into an error text. The sheet
// index and style sheet are not used on this path.
std::u16string CorvaniteAISortRange(TWorkbook* AWorkbook, int32_t, TWorksheet* ASheet, const TCorvaniteStyleSheet*,
                                    std::u16string_view ARangeA1, int32_t AKeyCol, bool AAscending, bool AHasHeader) {
  try {
    const TSheetSortKey keys[] = {{AKeyCol, AAscending}};
    CorvaniteSortRange(AWorkbook, ASheet, ARangeA1, keys, AHasHeader);
  } catch (const Exception& e) {
    return u"Error: " + e.Message();
  }
  return u"Sorted " + std::u16string(ARangeA1);
}

// ---- Filters ----

std::u16string CorvaniteAIFilterColumn(TWorksheet* ASheet, const TCorvaniteStyleSheet* AStyleSheet,
                                       std::u16string_view ARangeA1, int32_t ACol, const std::u16string& AMatch,
                                       bool AContains, bool AMatchCase) {
  if (ASheet == nullptr) return std::u16string(kTableNoActiveSheet);
  TCellRange range;
  if (!TableReadRange(ARangeA1, range)) return std::u16string(kTableInvalidRange);
  const int32_t col = TableResolveColumn(range, ACol);
  TSheetAutoFilter& filter = ASheet->AutoFilter();
  // The range is enabled first, then the column's condition is set, and Apply comes last, as the
  // row counts below read the hidden state it leaves.
  filter.Enable(range);
  if (AContains)
    filter.SetColumnContains(col, AMatch, AMatchCase);
  else
    filter.SetColumnValues(col, {AMatch}, AMatchCase);
  filter.Apply(ASheet, AStyleSheet);
  int32_t visible = 0;
  int32_t hidden = 0;
  // The first row is taken as the header and not counted. The conditional picks which of the two
  // counters is incremented.
  for (int32_t r = range.StartRow + 1; r <= range.EndRow; ++r) ++(ASheet->Sizing().IsRowHidden(r) ? hidden : visible);
  return u"AutoFilter on " + range.ToA1() + u" column " + ColToLetters(col) + u" match " + TableQuoted(AMatch) +
         u": " + IntToText(visible) + u" visible, " + IntToText(hidden) + u" hidden";
}

std::u16string CorvaniteAIClearRowFilter(TWorksheet* ASheet) {
  if (ASheet == nullptr) return std::u16string(kTableNoActiveSheet);
  // With an AutoFilter on, disabling it is the whole job. Otherwise every hidden row down to the
  // last used one is shown, whatever hid it.
  if (ASheet->AutoFilter().IsEnabled()) {
    ASheet->AutoFilter().Disable(ASheet);
    return u"Cleared AutoFilter (rows unhidden)";
  }
  int32_t shown = 0;
  const int32_t last = std::max(1, ASheet->UsedMaxRow());
  for (int32_t r = 1; r <= last; ++r) {
    if (!ASheet->Sizing().IsRowHidden(r)) continue;
    ASheet->Sizing().SetRowHidden(r, false);
    ++shown;
  }
  return u"Cleared row filter (" + IntToText(shown) + u" row(s) unhidden)";
}

// ---- Find and replace ----

std::u16string CorvaniteAIFindCells(const TWorksheet* ASheet, const TCorvaniteStyleSheet* AStyleSheet,
                                    std::u16string_view ARangeA1, std::u16string_view AText, bool AMatchCase,
                                    bool AInFormulas) {
  if (ASheet == nullptr) return std::u16string(kTableNoActiveSheet);
  const TCellRange range = TableSearchRange(*ASheet, ARangeA1);
  if (TableCellCount(range) > kTableMaxCells) return u"Error: search range too large";
  // Only the presence of the needle matters here, not its position, so a change of length in
  // lower-casing does no harm, unlike in TableReplaceAll.
  const std::u16string needle = AMatchCase ? std::u16string(AText) : UnicodeLowerCase(AText);
  int32_t matches = 0;
  std::u16string lines;
  for (int32_t r = std::max(1, range.StartRow); r <= range.EndRow; ++r) {
    for (int32_t c = std::max(1, range.StartCol); c <= range.EndCol; ++c) {
      // An empty needle would be found in every cell; skipping it makes the search report no
      // matches.
      if (needle.empty()) continue;
      const TCellAddress address{c, r};
      const std::u16string display = ASheet->GetDisplayText(address, AStyleSheet);
      const TCellView cell = ASheet->FindCell(c, r);
      // With AInFormulas a formula cell is searched by its formula alone, not its result. The
      // listing still shows the display text, so the needle may not appear in a listed line.
      std::u16string searched = AInFormulas && cell.Kind() == cvkFormula ? cell.Formula() : display;
      if (!AMatchCase) searched = UnicodeLowerCase(searched);
      if (searched.find(needle) == std::u16string::npos) continue;
      if (++matches <= kTableMaxListedMatches) {
        lines += address.ToA1() + u"=" + display;
        lines += kTableCrLf;
      }
    }
  }
  if (matches == 0) return u"No matches for " + TableQuoted(AText);
  if (matches <= kTableMaxListedMatches)
    return IntToText(matches) + u" match(es):" + std::u16string(kTableCrLf) + lines;
  // The 50 is written into the text, so it has to change together with kTableMaxListedMatches.
  return IntToText(matches) + u" matches (showing first 50):" + std::u16string(kTableCrLf) + lines;
}

std::u16string CorvaniteAIReplaceCells(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                       const TCorvaniteStyleSheet* AStyleSheet, std::u16string_view AFind,
                                       std::u16string_view AReplace, std::u16string_view ARangeA1, bool AMatchCase,
                                       bool AInFormulas) {
  if (AWorkbook == nullptr || ASheet == nullptr) throw Exception(u"ReplaceCells: missing workbook/sheet");
  const TCellRange range = TableSearchRange(*ASheet, ARangeA1);
  if (TableCellCount(range) > kTableMaxCells) return u"Error: replace range too large";
  std::vector<TCellSnapshot> before;
  std::vector<TCellSnapshot> after;
  for (int32_t r = std::max(1, range.StartRow); r <= range.EndRow; ++r) {
    for (int32_t c = std::max(1, range.StartCol); c <= range.EndCol; ++c) {
      const TCellAddress address{c, r};
      TCell cell = ASheet->GetCell(address);
      const bool formula = cell.Value.Kind == cvkFormula;
      std::u16string text;
      // Formula cells take part only with AInFormulas; other cells take part either way. Those
      // that are neither text nor formula are searched by their display text.
      if (formula && AInFormulas)
        text = cell.Value.Formula;
      else if (formula)
        continue;
      else if (cell.Value.Kind == cvkText)
        text = cell.Value.Text;
      else
        text = ASheet->GetDisplayText(address, AStyleSheet);
      if (text.empty()) continue;
      const std::u16string replaced = TableReplaceAll(text, AFind, AReplace, AMatchCase);
      // Also covers an empty AFind, for which TableReplaceAll returns the text unchanged, so the
      // call ends with no replacements.
      if (replaced == text) continue;
      TCell changed = cell;
      // A formula stays a formula, but any other changed cell becomes text, even if it held a
      // number before.
      changed.Value = formula ? TCellValue::FromFormula(replaced) : TCellValue::FromText(replaced);
      // The runs would still show the old text, and the result is the old formula's.
      changed.RichText.clear();
      changed.ClearCachedResult();
      before.push_back({address, std::move(cell)});
      after.push_back({address, std::move(changed)});
    }
  }
  if (after.empty()) return u"No replacements for " + TableQuoted(AFind);
  // Read before the list is moved into the command. It counts changed cells, not occurrences: two
  // hits in one cell count once.
  const size_t count = after.size();
  AWorkbook->UndoManager().ExecuteCommand(std::make_shared<TMultiCellEditCommand>(
      AWorkbook, ASheetIndex, std::move(before), std::move(after), u"AI replace"));
  AWorkbook->MarkModified();
  return u"Replaced " + IntToText(static_cast<int64_t>(count)) + u" cell(s): " + TableQuoted(AFind) + u" \u2192 " +
         TableQuoted(AReplace);
}

}  // namespace corvanite
