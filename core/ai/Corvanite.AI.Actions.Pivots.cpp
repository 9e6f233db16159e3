/*
 * Builds formatted report sheets through the host, and lists, creates, lays out, refreshes and
 * deletes pivot tables for an assistant. Field lists arrive as text: they are split, each item is
 * resolved against the pivot's cache, and the result is added to the table in a role. A table
 * refers to its cache by id, so the cache has to be found before names can be resolved or printed.
 * Pivot functions answer with text, including for failures, while the report function raises when
 * the host or the headers are missing.
 */
#include "Corvanite.AI.Actions.h"

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

#include <algorithm>

namespace corvanite {

namespace {

constexpr std::u16string_view kPivotCrLf = u"\r\n";
constexpr std::u16string_view kPivotNoActiveSheet = u"Error: no active sheet";
constexpr std::u16string_view kPivotNoWorkbook = u"Error: no workbook";

std::u16string PivotQuoted(std::u16string_view AText) { return u"\"" + std::u16string(AText) + u"\""; }

std::u16string PivotJoin(const std::vector<std::u16string>& AItems) {
  std::u16string text;
  for (const std::u16string& item : AItems) text += (text.empty() ? u"" : u", ") + item;
  return text;
}

// Splits at commas and semicolons, trims the items and drops blank ones: "Region; ,Sales:avg"
// gives "Region" and "Sales:avg". A field whose name holds a separator can't be written here by
// name, but its number works.
std::vector<std::u16string> SplitFieldList(std::u16string_view AText) {
  std::vector<std::u16string> items;
  size_t start = 0;
  // Runs one step past the end so that the last item is closed without a separator behind it.
  for (size_t i = 0; i <= AText.size(); ++i) {
    if (i < AText.size() && AText[i] != u',' && AText[i] != u';') continue;
    const std::u16string_view item = TrimView(AText.substr(start, i - start));
    if (!item.empty()) items.emplace_back(item);
    start = i + 1;
  }
  return items;
}

// An unknown or empty word means sum. The word "sum" has no entry and gets its result through that
// same fallback.
TPivotAgg ParsePivotAgg(std::u16string_view AWord) {
  const std::u16string word = AsciiLowerCase(TrimView(AWord));
  static const struct {
    std::u16string_view Word;
    TPivotAgg Agg;
  } kAggs[] = {
      {u"count", paCount},        {u"cnt", paCount},        {u"countnums", paCountNums}, {u"count_nums", paCountNums},
      {u"average", paAverage},    {u"avg", paAverage},      {u"mean", paAverage},        {u"min", paMin},
      {u"max", paMax},            {u"product", paProduct},  {u"prod", paProduct},        {u"stdev", paStdDev},
      {u"stddev", paStdDev},      {u"stdevp", paStdDevp},   {u"var", paVar},             {u"varp", paVarp},
  };
  for (const auto& entry : kAggs)
    if (word == entry.Word) return entry.Agg;
  return paSum;
}

// Gives one word per aggregation, and ParsePivotAgg reads each of them back to the same value.
std::u16string_view PivotAggName(TPivotAgg AAgg) {
  switch (AAgg) {
    case paCount: return u"count";
    case paCountNums: return u"countnums";
    case paAverage: return u"average";
    case paMin: return u"min";
    case paMax: return u"max";
    case paProduct: return u"product";
    case paStdDev: return u"stdev";
    case paStdDevp: return u"stdevp";
    case paVar: return u"var";
    case paVarp: return u"varp";
    default: return u"sum";
  }
}

std::u16string_view PivotRoleName(TPivotFieldRole ARole) {
  switch (ARole) {
    case pfrFilter: return u"filter";
    case pfrRow: return u"row";
    case pfrColumn: return u"column";
    case pfrValue: return u"value";
    default: return u"unused";
  }
}

// The field and aggregation an item names; false with the refusal in AError.
bool ResolvePivotField(const TPivotCache& ACache, std::u16string_view AItem, int32_t& AField, TPivotAgg& AAgg,
                       std::u16string& AError) {
  // Reads "name" or "name:aggregation", splitting at the first colon. "Sales:avg" gives the field
  // Sales with average; "Sales" and "Sales:" both give sum.
  std::u16string_view item = TrimView(AItem);
  AAgg = paSum;
  if (const size_t colon = item.find(u':'); colon != std::u16string_view::npos) {
    AAgg = ParsePivotAgg(item.substr(colon + 1));
    item = TrimView(item.substr(0, colon));
  }
  if (item.empty()) {
    AError = u"Error: empty field name";
    return false;
  }
  // Names are tried before numbers, so a column headed "2024" is found by its header and not taken
  // as a position.
  if (const int32_t index = ACache.FieldIndex(item); index >= 0) {
    AField = index;
    return true;
  }
  // Digits with an optional leading sign count as a position; a sign alone does not. "-1" is thus
  // reported as out of range, while "3.5" is treated as an unknown name.
  bool digits = true;
  for (size_t i = 0; i < item.size(); ++i)
    if (!IsAsciiDigit(item[i]) && !(i == 0 && (item[i] == u'-' || item[i] == u'+') && item.size() > 1)) digits = false;
  if (digits) {
    double number = 0;
    // The range is tested on the double, before the cast, so a huge number can't overflow the
    // integer. Positions in the text start at 1 and cache indexes at 0: "3" gives index 2.
    if (TryTextToNumber(item, u'.', number) && number >= 1 && number <= ACache.FieldCount()) {
      AField = static_cast<int32_t>(number) - 1;
      return true;
    }
    AError = u"Error: field index out of range: " + std::u16string(item);
    return false;
  }
  // The reply lists the known names, so the caller can correct the request in one go.
  AError = u"Error: unknown pivot field " + PivotQuoted(item) + u". Available: " + PivotJoin(ACache.FieldNames());
  return false;
}

// Appends the list's fields in the role; the first failure's text, or empty.
std::u16string AddPivotFields(TPivotTable& ATable, const TPivotCache& ACache, std::u16string_view AList,
                              TPivotFieldRole ARole) {
  // Stops at the first item that can't be resolved. Fields added before it stay in the table.
  for (const std::u16string& item : SplitFieldList(AList)) {
    int32_t field = 0;
    TPivotAgg agg = paSum;
    std::u16string error;
    if (!ResolvePivotField(ACache, item, field, agg, error)) return error;
    // An aggregation written on a filter, row or column field is accepted but dropped.
    TPivotFieldRef ref = TPivotFieldRef::Create(field, ARole, ARole == pfrValue ? agg : paSum);
    // A value field takes over the number format the cache holds for its source column.
    if (ARole == pfrValue) ref.NumberFormat = ACache.FieldNumberFormat(field);
    ATable.AddField(ref);
  }
  return {};
}

std::u16string AddPivotLayout(TPivotTable& ATable, const TPivotCache& ACache, std::u16string_view ARows,
                              std::u16string_view AColumns, std::u16string_view AValues, std::u16string_view AFilters) {
  // This order, filters, rows, columns, values, is the order in which fields enter the table. A
  // failing group ends the work and leaves the earlier groups in place.
  const struct {
    std::u16string_view List;
    TPivotFieldRole Role;
  } groups[] = {{AFilters, pfrFilter}, {ARows, pfrRow}, {AColumns, pfrColumn}, {AValues, pfrValue}};
  for (const auto& group : groups)
    if (std::u16string error = AddPivotFields(ATable, ACache, group.List, group.Role); !error.empty()) return error;
  return {};
}

// The named pivot of the sheet (the first one for a blank name); null with the refusal in AError.
TPivotTable* FindPivotOnSheet(const TWorksheet* ASheet, std::u16string_view AName, std::u16string& AError) {
  // The returned table still belongs to the sheet's list, so the caller must not free it or use it
  // after the pivot is deleted.
  if (ASheet == nullptr) {
    AError = kPivotNoActiveSheet;
    return nullptr;
  }
  const std::u16string_view name = TrimView(AName);
  TSheetPivotTableList& pivots = ASheet->PivotTables();
  TPivotTable* table = name.empty() ? (pivots.Count() > 0 ? pivots.GetItem(0) : nullptr) : pivots.FindByName(name);
  if (table == nullptr)
    AError = name.empty() ? u"Error: no pivot tables on the active sheet"
                          : u"Error: pivot table not found: " + std::u16string(name);
  return table;
}

// Callers must be ready for null: the workbook can be missing or hold no cache with the table's
// id.
TPivotCache* PivotCacheOf(const TWorkbook* AWorkbook, const TPivotTable& ATable) {
  return AWorkbook == nullptr ? nullptr : AWorkbook->PivotCaches().FindById(ATable.CacheId);
}

// Produces text such as "row:Region; value:Sales(sum);". Trailing blanks are removed but the last
// semicolon stays.
std::u16string DescribePivotLayout(const TWorkbook* AWorkbook, const TPivotTable& ATable) {
  const TPivotCache* cache = PivotCacheOf(AWorkbook, ATable);
  std::u16string text;
  for (const TPivotFieldRef& ref : ATable.Fields()) {
    // An index outside the cache's fields, or a missing cache, is printed as "#" plus the stored
    // index, so a table that lost its source can still be described.
    const std::u16string name = cache != nullptr && ref.CacheFieldIndex >= 0 && ref.CacheFieldIndex < cache->FieldCount()
                                    ? cache->FieldNames()[static_cast<size_t>(ref.CacheFieldIndex)]
                                    : u"#" + IntToText(ref.CacheFieldIndex);
    text += std::u16string(PivotRoleName(ref.Role)) + u":" + name;
    if (ref.Role == pfrValue) text += u"(" + std::u16string(PivotAggName(ref.Agg)) + u")";
    text += u"; ";
  }
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

// A missing cache gives empty text, not an error, because this is one part of a longer reply.
std::u16string PivotFieldNames(const TWorkbook* AWorkbook, const TPivotTable& ATable) {
  const TPivotCache* cache = PivotCacheOf(AWorkbook, ATable);
  return cache == nullptr ? std::u16string() : PivotJoin(cache->FieldNames());
}

// ---- Report ----

TCorvaniteAICellWrite ReportWrite(std::u16string AAddress, std::u16string_view AText) {
  // Picks the cell kind from the text: "=B3*2" is a formula, "12" a number, "North" a text. An
  // equals sign further inside, as in "a=b", makes it text without trying to read a number.
  TCorvaniteAICellWrite write;
  write.Address = std::move(AAddress);
  double number = 0;
  if (!AText.empty() && AText.front() == u'=') {
    write.ValueKind = u"formula";
    write.Text = AText;
  } else if (AText.find(u'=') == std::u16string_view::npos && TryTextToNumber(AText, number)) {
    write.ValueKind = u"number";
    write.Number = number;
  } else {
    write.ValueKind = u"text";
    write.Text = AText;
  }
  return write;
}

// Used for the title, the headers and the total label, which must stay text: through ReportWrite a
// header "2024" would turn into a number and a title starting with "=" into a formula.
TCorvaniteAICellWrite ReportText(std::u16string AAddress, std::u16string_view AText) {
  TCorvaniteAICellWrite write;
  write.Address = std::move(AAddress);
  write.ValueKind = u"text";
  write.Text = AText;
  return write;
}

}  // namespace

// Row 1 holds the title, row 2 the headers, and data starts in row 3. With 3 headers and 4 rows
// the data fills A3:C6 and the totals stand in row 7.
std::u16string CorvaniteAICreateReport(ICorvaniteAIHost* AHost, const std::u16string& ASheetName,
                                       const std::u16string& ATitle, const std::vector<std::u16string>& AHeaders,
                                       const std::vector<std::vector<std::u16string>>& ARows, bool AAddTotals) {
  if (AHost == nullptr) throw Exception(u"create_report: host is nil");
  if (AHeaders.empty()) throw Exception(u"create_report: headers required");
  const int32_t n = static_cast<int32_t>(AHeaders.size());
  const int32_t r = static_cast<int32_t>(ARows.size());
  // A host that refuses to change the structure adds nothing: writing on
  // would overwrite the last sheet's cells and formats.
  const int32_t sheets = AHost->GetSheetCount();
  // Success is judged by the sheet count, not by the returned index, so the count has to be taken
  // before the call.
  const int32_t index = AHost->AddSheet(ASheetName);
  if (AHost->GetSheetCount() <= sheets) return u"Error: could not add sheet";
  // The host calls that follow name cells without a sheet, so the new sheet must be the active one
  // first.
  AHost->ActivateSheet(index);
  TWorksheet* sheet = AHost->GetActiveSheet();
  if (sheet == nullptr) return u"Error: could not add sheet";

  std::vector<TCorvaniteAICellWrite> writes;
  writes.push_back(ReportText(u"A1", ATitle));
  for (int32_t c = 0; c < n; ++c) writes.push_back(ReportText(ColToLetters(c + 1) + u"2", AHeaders[static_cast<size_t>(c)]));
  for (int32_t i = 0; i < r; ++i) {
    const std::vector<std::u16string>& row = ARows[static_cast<size_t>(i)];
    // The headers set the width: missing cells of a short row are passed as empty text, and cells
    // beyond the last header are dropped.
    for (int32_t c = 0; c < n; ++c) {
      const std::u16string address = ColToLetters(c + 1) + IntToText(i + 3);
      writes.push_back(ReportWrite(address, c < static_cast<int32_t>(row.size()) ? row[static_cast<size_t>(c)] : u""));
    }
  }
  // Without data rows there are no totals, as the sum would run backwards from row 3 to row 2.
  if (AAddTotals && r > 0) {
    writes.push_back(ReportText(u"A" + IntToText(r + 3), u"Total"));
    // Column A carries the label, so sums start at column B. For 4 rows column B gets
    // "=SUM(B3:B6)". A report with one column shows the label alone.
    for (int32_t c = 2; c <= n; ++c) {
      const std::u16string letters = ColToLetters(c);
      TCorvaniteAICellWrite total;
      total.Address = letters + IntToText(r + 3);
      total.ValueKind = u"formula";
      total.Text = u"=SUM(" + letters + u"3:" + letters + IntToText(r + 2) + u")";
      writes.push_back(std::move(total));
    }
  }
  // The cells go to the host in one batch, before the formats are applied.
  AHost->SetCells(writes);

  TCorvaniteAIFormatSpec title;
  title.HasFont = true;
  title.Font.Name = u"Calibri";
  title.Font.Size = 16;
  title.Font.Bold = true;
  title.Font.Color = TColorRef::FromARGB(0xFF000000u);
  AHost->FormatRange(u"A1", title);
  TCorvaniteAIFormatSpec header;
  header.HasFont = true;
  header.Font.Name = u"Calibri";
  header.Font.Size = 11;
  header.Font.Bold = true;
  header.Font.Color = TColorRef::FromARGB(0xFFFFFFFFu);
  // The white header font needs this dark fill behind it to be readable, so change the two
  // together.
  header.HasFill = true;
  header.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFF4472C4u));
  header.HasAlignment = true;
  header.Alignment.Horizontal = haCenter;
  AHost->FormatRange(u"A2:" + ColToLetters(n) + u"2", header);
  if (r > 0) {
    TCorvaniteAIFormatSpec border;
    border.HasBorder = true;
    const TBorderSide thin{blsThin, TColorRef::FromARGB(0xFF000000u)};
    border.Border.Left = border.Border.Top = border.Border.Right = border.Border.Bottom = thin;
    // The grid ends at the last data row, r + 2; the total row lies below it. With no rows the
    // range would reach back into the header, hence the test above.
    AHost->FormatRange(u"A3:" + ColToLetters(n) + IntToText(r + 2), border);
  }
  AHost->Recalculate();
  AHost->SelectRangeA1(u"A1");
  // The name is read back from the sheet, so the reply shows the one in use even where it differs
  // from the requested name.
  TWorksheet* active = AHost->GetActiveSheet();
  return u"Created report sheet " + PivotQuoted(active != nullptr ? active->Name : ASheetName) + u" with title " +
         PivotQuoted(ATitle) + u", " + IntToText(n) + u" columns, " + IntToText(r) + u" data rows";
}

// ---- Pivots ----

std::u16string CorvaniteAIListPivots(TWorkbook* AWorkbook, TWorksheet* ASheet) {
  // The workbook may be null here: tables are still listed, with an empty source and fields shown
  // by index.
  if (ASheet == nullptr) return std::u16string(kPivotNoActiveSheet);
  const TSheetPivotTableList& pivots = ASheet->PivotTables();
  if (pivots.Count() == 0) return u"No pivot tables (cross tables) on the active sheet.";
  std::u16string lines;
  for (int32_t i = 0; i < pivots.Count(); ++i) {
    const TPivotTable& table = *pivots.GetItem(i);
    const TPivotCache* cache = PivotCacheOf(AWorkbook, table);
    std::u16string source;
    // The sheet prefix is left off when the cache names no source sheet. The prefix is printed
    // without quotes, for reading and not as a formula reference.
    if (cache != nullptr)
      source = cache->SourceSheet.empty() ? cache->SourceRange.ToA1()
                                          : cache->SourceSheet + u"!" + cache->SourceRange.ToA1();
    lines += u"[" + IntToText(i) + u"] name=" + PivotQuoted(table.Name) + u" dest=" + table.Dest.ToA1() + u" source=" +
             source + u" fields=[" + DescribePivotLayout(AWorkbook, table) + u"]";
    lines += kPivotCrLf;
    if (cache != nullptr && cache->FieldCount() > 0) {
      lines += u"    available_fields: " + PivotJoin(cache->FieldNames());
      lines += kPivotCrLf;
    }
  }
  return IntToText(pivots.Count()) + u" pivot table(s):" + std::u16string(kPivotCrLf) + lines;
}

std::u16string CorvaniteAICreatePivot(TWorkbook* AWorkbook, TWorksheet* ASheet, const std::u16string& AName,
                                      std::u16string_view ASourceA1, std::u16string_view ADestA1,
                                      std::u16string_view ARows, std::u16string_view AColumns,
                                      std::u16string_view AValues, std::u16string_view AFilters, bool ARefresh) {
  // Creation runs in steps: check the range, add an empty pivot, resolve the fields against its
  // new cache, then refresh. Names can't be checked earlier, as the cache comes into being with
  // the pivot.
  if (AWorkbook == nullptr || ASheet == nullptr) return std::u16string(kPivotNoActiveSheet);
  if (TrimView(ASourceA1).empty()) return u"Error: source_range required (include header row)";
  // The reader never raises: an unreadable text gives a start below 1.
  const TCellRange source = TCellRange::FromA1(ASourceA1).Normalize();
  if (source.StartCol < 1 || source.StartRow < 1) return u"Error: invalid source_range " + std::u16string(ASourceA1);
  // One row would be headers alone, with nothing to summarise.
  if (source.Height() < 2) return u"Error: source_range needs a header row plus at least one data row";
  std::u16string dest(TrimView(ADestA1));
  // The default place leaves one free column to the right of the source, level with its first row:
  // A1:D20 gives column 4 + 2 = 6, which is F1.
  if (dest.empty()) dest = TCellAddress{source.EndCol + 2, source.StartRow}.ToA1();

  TPivotTable* table = nullptr;
  const TAuthoringSheet authoring = TAuthoringSheet::Create(AWorkbook, ASheet);
  try {
    // The normalised range is passed on, so "D20:A1" reaches the authoring call as A1:D20.
    table = authoring.AddPivotTable(AName, source.ToA1(), dest);
  } catch (const Exception& e) {
    return u"Error: " + e.Message();
  }
  const TPivotCache* cache = PivotCacheOf(AWorkbook, *table);
  if (cache == nullptr) return u"Error: pivot cache missing after create";
  // Without fields no name could be resolved, so the layout is skipped. The pivot itself stays on
  // the sheet.
  if (cache->FieldCount() == 0)
    return u"Created pivot " + PivotQuoted(table->Name) + u" at " + table->Dest.ToA1() +
           u" but cache has no fields \u2014 check source headers.";
  // By now the pivot exists. A bad field returns its error and leaves the table in place, where
  // CorvaniteAIConfigurePivot can finish the layout.
  if (std::u16string error = AddPivotLayout(*table, *cache, ARows, AColumns, AValues, AFilters); !error.empty())
    return error;
  // A pivot created without fields isn't refreshed; the reply then shows an empty layout and the
  // names to choose from.
  if (ARefresh && !table->Fields().empty()) {
    try {
      authoring.RefreshPivotTable(table->Name);
    } catch (const Exception& e) {
      // Worded differently from the other failures, because the pivot has been created and can be
      // refreshed again.
      return u"Created pivot " + PivotQuoted(table->Name) + u" but refresh failed: " + e.Message();
    }
  }
  return u"Created pivot/crosstab " + PivotQuoted(table->Name) + u" at " + table->Dest.ToA1() + u" from " +
         source.ToA1() + u". Layout: [" + DescribePivotLayout(AWorkbook, *table) +
         u"]. Available fields: " + PivotFieldNames(AWorkbook, *table);
}

// A blank name means the first pivot of the sheet. The given fields are added to the present
// layout unless AClearFirst is set.
std::u16string CorvaniteAIConfigurePivot(TWorkbook* AWorkbook, TWorksheet* ASheet, std::u16string_view AName,
                                         std::u16string_view ARows, std::u16string_view AColumns,
                                         std::u16string_view AValues, std::u16string_view AFilters, bool AClearFirst,
                                         bool ARefresh) {
  std::u16string error;
  TPivotTable* table = FindPivotOnSheet(ASheet, AName, error);
  if (table == nullptr) return error;
  if (AWorkbook == nullptr) return std::u16string(kPivotNoWorkbook);
  TPivotCache* cache = PivotCacheOf(AWorkbook, *table);
  if (cache == nullptr) return u"Error: pivot cache not found";
  // Must come before the fields are resolved, since names and positions are looked up in this
  // cache.
  TPivotEngine::RebuildCache(AWorkbook, cache);
  // Clearing comes before the new fields are checked, so after an error the old layout is gone and
  // the table holds what was added up to the failing item.
  if (AClearFirst) table->ClearLayout();
  if (error = AddPivotLayout(*table, *cache, ARows, AColumns, AValues, AFilters); !error.empty()) return error;
  if (ARefresh) {
    try {
      TAuthoringSheet::Create(AWorkbook, ASheet).RefreshPivotTable(table->Name);
    } catch (const Exception& e) {
      return u"Error: " + e.Message();
    }
  }
  return u"Configured pivot " + PivotQuoted(table->Name) + u". Layout: [" + DescribePivotLayout(AWorkbook, *table) +
         u"]";
}

// Unlike CorvaniteAIConfigurePivot, this leaves the layout as it is and hands the work to the
// authoring sheet. An Exception raised there is returned as text.
std::u16string CorvaniteAIRefreshPivot(TWorkbook* AWorkbook, TWorksheet* ASheet, std::u16string_view AName) {
  std::u16string error;
  TPivotTable* table = FindPivotOnSheet(ASheet, AName, error);
  if (table == nullptr) return error;
  if (AWorkbook == nullptr) return std::u16string(kPivotNoWorkbook);
  try {
    TAuthoringSheet::Create(AWorkbook, ASheet).RefreshPivotTable(table->Name);
  } catch (const Exception& e) {
    return u"Error: " + e.Message();
  }
  return u"Refreshed pivot " + PivotQuoted(table->Name) + u" at " + table->Dest.ToA1();
}

std::u16string CorvaniteAIDeletePivot(TWorkbook* AWorkbook, TWorksheet* ASheet, std::u16string_view AName) {
  std::u16string error;
  TPivotTable* table = FindPivotOnSheet(ASheet, AName, error);
  if (table == nullptr) return error;
  if (AWorkbook == nullptr) return std::u16string(kPivotNoWorkbook);
  // The name is copied first, because table must not be read once the pivot is deleted and the
  // reply still needs it.
  const std::u16string name = table->Name;
  try {
    TAuthoringSheet::Create(AWorkbook, ASheet).DeletePivotTable(name);
  } catch (const Exception& e) {
    return u"Error: " + e.Message();
  }
  return u"Deleted pivot " + PivotQuoted(name);
}

}  // namespace corvanite
