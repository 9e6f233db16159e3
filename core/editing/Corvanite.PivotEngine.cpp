// Cache rebuilds and the rendering of a pivot table into its sheet's cells.
#include "Corvanite.PivotEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.Olap.h"
#include "Corvanite.PivotEngine.Values.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// The initializer installs the refresh hook during static initialization, so no explicit call is
// needed; the constant exists only to carry it. The hook goes through RefreshOrRaise, so its
// callers get an exception when the output is blocked.
[[maybe_unused]] const bool kPivotRefreshHookInstalled = [] {
  CorvanitePivotRefresh() = [](TWorkbook* ABook, TWorksheet* ASheet, TPivotTable* APivot) {
    TPivotEngine::RefreshOrRaise(ABook, ASheet, APivot);
  };
  return true;
}();

// ---- cache sources ----

bool PivotSameValue(const TCellValue& A, const TCellValue& B) noexcept {
  if (A.Kind != B.Kind) return false;
  switch (A.Kind) {
    case cvkEmpty: return true;
    case cvkText: return A.Text == B.Text;
    // Comparing bits makes a NaN equal to itself, so an unchanged NaN doesn't force a rebuild. In
    // return 0.0 and -0.0 count as different.
    case cvkNumber: return std::bit_cast<uint64_t>(A.Number) == std::bit_cast<uint64_t>(B.Number);
    case cvkBoolean: return A.BooleanValue == B.BooleanValue;
    case cvkError: return A.ErrorCode == B.ErrorCode;
    default: return A.Formula == B.Formula && A.Text == B.Text;
  }
}

// GetEffectiveValue(col, row) equals AValue, read without copying the cell.
bool PivotSameEffective(const TWorksheet& ASheet, int32_t ACol, int32_t ARow, const TCellValue& AValue) {
  // Must follow the same rules as GetEffectiveValue, which fills the records. If the two drift
  // apart, RebuildFromSheetRange either keeps stale records or rebuilds on each refresh.
  const TCellView cell = ASheet.FindCell(ACol, ARow);
  switch (cell.Kind()) {
    case cvkNumber:
      return AValue.Kind == cvkNumber && std::bit_cast<uint64_t>(cell.Number()) == std::bit_cast<uint64_t>(AValue.Number);
    case cvkText: return AValue.Kind == cvkText && cell.Text() == AValue.Text;
    // An empty cell may lie inside the spill of a formula elsewhere; then the spilled value is the
    // one to compare.
    case cvkEmpty: {
      const TCellValue* spilled = ASheet.Spills().FindValue(ACol, ARow);
      return spilled != nullptr ? PivotSameValue(*spilled, AValue) : AValue.Kind == cvkEmpty;
    }
    case cvkFormula:
      // A formula that has no cached result yet counts as empty.
      if (!cell.HasCachedValue()) return AValue.Kind == cvkEmpty;
      if (cell.CachedKind() == cvkNumber)
        return AValue.Kind == cvkNumber &&
               std::bit_cast<uint64_t>(cell.CachedNumber()) == std::bit_cast<uint64_t>(AValue.Number);
      if (cell.CachedKind() == cvkText) return AValue.Kind == cvkText && cell.CachedText() == AValue.Text;
      return PivotSameValue(cell.CachedValue(), AValue);
    default: return PivotSameValue(cell.Value(), AValue);
  }
}

// Reads the first row as field names and each later row as a record. A source sheet that can't be
// found is replaced by the active sheet; with neither, the cache stays as it is.
void RebuildFromSheetRange(TWorkbook& ABook, TPivotCache& ACache) {
  TWorksheet* sheet = ABook.FindSheet(ACache.SourceSheet);
  if (sheet == nullptr) sheet = ABook.ActiveSheet();
  if (sheet == nullptr) return;
  const TCellRange range = ACache.SourceRange.Normalize();
  const int32_t width = range.Width();
  std::vector<std::u16string> names;
  names.reserve(static_cast<size_t>(width));
  for (int32_t k = 0; k < width; ++k) {
    std::u16string name = sheet->FindCell(range.StartCol + k, range.StartRow).Value().ToDisplayString();
    // Every field needs a name for captions and formulas, so the third column without a header
    // becomes "Field3".
    if (name.empty()) name = u"Field" + IntToText(k + 1);
    names.push_back(std::move(name));
  }
  // Rows past the used area hold only empty records.
  const int32_t lastRow = std::min(range.EndRow, sheet->UsedMaxRow());
  // The header row is not a record. A range over rows 1 to 10 on a sheet used down to row 6 gives
  // 6 - 1 = 5 records; a range with nothing below its header gives 0.
  const size_t count = lastRow > range.StartRow ? static_cast<size_t>(lastRow - range.StartRow) : 0;
  // Unchanged source: the records already held stay.
  bool same = names == ACache.FieldNames() && ACache.Rows.size() == count;
  for (size_t i = 0; same && i < count; ++i) {
    const std::vector<TCellValue>& record = ACache.Rows[i];
    // A record of another width ends the comparison before the inner loop could index past its
    // end.
    if (record.size() != static_cast<size_t>(width)) same = false;
    for (int32_t k = 0; same && k < width; ++k)
      same = PivotSameEffective(*sheet, range.StartCol + k, range.StartRow + 1 + static_cast<int32_t>(i),
                                record[static_cast<size_t>(k)]);
  }
  if (same) return;
  // The new records are built aside, and names and rows are replaced together at the end, so the
  // cache doesn't hold names of one state with rows of another.
  std::vector<std::vector<TCellValue>> rows(count);
  for (size_t i = 0; i < count; ++i) {
    rows[i].reserve(static_cast<size_t>(width));
    for (int32_t k = 0; k < width; ++k)
      rows[i].push_back(sheet->GetEffectiveValue(
          TCellAddress{range.StartCol + k, range.StartRow + 1 + static_cast<int32_t>(i)}));
  }
  ACache.SetFieldNames(std::move(names));
  ACache.Rows = std::move(rows);
}

// Flattens each cross table into records of four fields: range label, row heading, column heading
// and value. A range of 3 rows by 4 columns gives 2 * 3 = 6 records, empty cells included. Unlike
// the sheet range path, this one rebuilds without comparing first.
void RebuildFromConsolidation(TWorkbook& ABook, TPivotCache& ACache) {
  std::vector<std::vector<TCellValue>> rows;
  for (size_t i = 0; i < ACache.MultiRanges.size(); ++i) {
    const std::u16string& text = ACache.MultiRanges[i];
    // A range text without "!" refers to the cache's own source sheet.
    std::u16string sheetName = ACache.SourceSheet;
    std::u16string_view rangeText = text;
    const size_t bang = text.find(u'!');
    if (bang != std::u16string::npos) {
      sheetName = text.substr(0, bang);
      // Takes off the quotes around a sheet name: 'My Sheet'!A1:C5 looks up My Sheet.
      if (sheetName.size() >= 2 && sheetName[0] == u'\'') sheetName = sheetName.substr(1, sheetName.size() - 2);
      rangeText = std::u16string_view(text).substr(bang + 1);
    }
    const TWorksheet* sheet = ABook.FindSheet(sheetName);
    // A range whose sheet is missing adds no records, but the labels still follow the position in
    // the list: if the first is skipped, the second remains "Range2".
    if (sheet == nullptr) continue;
    const TCellRange range = TCellRange::FromA1(rangeText).Normalize();
    const TCellValue label = TCellValue::FromText(u"Range" + IntToText(static_cast<int64_t>(i) + 1));
    const int32_t lastRow = std::min(range.EndRow, sheet->UsedMaxRow());
    for (int32_t r = range.StartRow + 1; r <= lastRow; ++r)
      for (int32_t c = range.StartCol + 1; c <= range.EndCol; ++c)
        rows.push_back({label, sheet->GetEffectiveValue(TCellAddress{range.StartCol, r}),
                        sheet->GetEffectiveValue(TCellAddress{c, range.StartRow}),
                        sheet->GetEffectiveValue(TCellAddress{c, r})});
  }
  ACache.SetFieldNames({u"Page", u"Row", u"Column", u"Value"});
  ACache.Rows = std::move(rows);
}

// ---- the rendering plan ----

// The distinct items of one row or column level; ASCII case does not tell
// items apart, and an item keeps the caption of its first record.
struct TPivotTextHash {
  using is_transparent = void;
  // Lookup with a string view, without building a string for each record, works only if the hash
  // and the equality both declare is_transparent.
  size_t operator()(std::u16string_view AText) const noexcept { return std::hash<std::u16string_view>{}(AText); }
};
struct TPivotTextEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view A, std::u16string_view B) const noexcept { return A == B; }
};

// Interning has two stages. The exact text or bits are tried first, which is cheap for repeated
// values; only a value not seen before goes through the lower-cased item key in Ids. Several exact
// forms can thus lead to one id.
struct TPivotLevelItems {
  std::unordered_map<std::u16string, int32_t> Ids;  // by item key
  std::vector<std::u16string> Captions;
  // Texts and numbers already seen, by their exact text or bits.
  std::unordered_map<std::u16string, int32_t, TPivotTextHash, TPivotTextEqual> ByText;
  std::unordered_map<uint64_t, int32_t> ByNumber;

  int32_t Intern(const TCellValue& AValue) {
    // "East" and "EAST" get two entries in ByText but one id, and the caption stays "East" if that
    // came first.
    if (AValue.Kind == cvkText) {
      if (const auto it = ByText.find(std::u16string_view(AValue.Text)); it != ByText.end()) return it->second;
      return ByText.emplace(AValue.Text, InternKey(AValue)).first->second;
    }
    if (AValue.Kind == cvkNumber) {
      // Numbers with different bits may still share an id, because InternKey compares their
      // 15-digit form.
      const uint64_t bits = std::bit_cast<uint64_t>(AValue.Number);
      if (const auto it = ByNumber.find(bits); it != ByNumber.end()) return it->second;
      return ByNumber.emplace(bits, InternKey(AValue)).first->second;
    }
    return InternKey(AValue);
  }
  int32_t InternKey(const TCellValue& AValue) {
    // The id is the number of captions so far, taken before the new caption is appended, so ids
    // run from 0 without gaps and index Captions directly.
    auto [it, added] = Ids.try_emplace(AsciiLowerCase(PivotItemKey(AValue)), static_cast<int32_t>(Captions.size()));
    if (added) Captions.push_back(PivotItemCaption(AValue));
    return it->second;
  }
};

// The row (or column) items as a tree: the root stands for every record, a
// node at depth d for the records whose first d items are its path. The
// nodes at the full depth are the row (column) keys.
struct TPivotItemTree {
  // Nodes refer to one another by index, not by pointer, because the vector moves its elements as
  // it grows. The defaults describe the root at index 0; its Parent of -1 ends each climb.
  struct TNode {
    int32_t Parent = -1;
    int32_t Depth = 0;
    int32_t Item = -1;  // at level Depth - 1
  };
  std::vector<TNode> Nodes{TNode{}};
  std::unordered_map<uint64_t, int32_t> Children;
  std::vector<int32_t> Keys;  // full-depth nodes in order of first appearance
  std::vector<TPivotLevelItems> Levels;

  explicit TPivotItemTree(size_t ADepth) : Levels(ADepth) {
    // Without levels no child is ever added, so the root itself must serve as the single key.
    if (ADepth == 0) Keys.push_back(0);
  }

  int32_t Child(int32_t AParent, int32_t AItem) {
    // Packs parent and item into one map key, the parent in the upper half. Going through uint32_t
    // keeps a negative index from spreading its sign bits over the other half.
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(AParent)) << 32) | static_cast<uint32_t>(AItem);
    auto [it, added] = Children.try_emplace(key, static_cast<int32_t>(Nodes.size()));
    if (added) {
      const int32_t depth = Nodes[static_cast<size_t>(AParent)].Depth + 1;
      Nodes.push_back(TNode{AParent, depth, AItem});
      // A node is created once, so its key is listed once, at the first record that reaches full
      // depth by this path.
      if (static_cast<size_t>(depth) == Levels.size()) Keys.push_back(it->second);
    }
    return it->second;
  }
  // The caption of the node's path at a level (empty above its depth).
  [[nodiscard]] std::u16string Caption(int32_t ANode, int32_t ALevel) const {
    // ALevel counts from 0 while depth counts from 1 below the root. For a node at depth 2 and
    // level 0, the climb stops at its parent. The root has no caption, so the result is empty for
    // it.
    int32_t n = ANode;
    while (n > 0 && Nodes[static_cast<size_t>(n)].Depth > ALevel + 1) n = Nodes[static_cast<size_t>(n)].Parent;
    if (n <= 0 || Nodes[static_cast<size_t>(n)].Depth != ALevel + 1) return {};
    return Levels[static_cast<size_t>(ALevel)].Captions[static_cast<size_t>(Nodes[static_cast<size_t>(n)].Item)];
  }
};

// One line of the body below the headers. Node points into the row tree and is the key under which
// the line's figures are looked up. Text stays empty in the tabular layout, where the captions
// come from the tree.
struct TPivotEmitRow {
  std::u16string Text;
  int32_t Indent = 0;
  int32_t Kind = 0;  // 0 a row key, 1 a group
  int32_t Node = 0;
};

// Zero is free for this purpose because column nodes are stored with 1 added.
constexpr uint32_t kAllColumns = 0;

// Performs one rendering and is then discarded. Collect fills the trees and buckets, SortRowKeys
// orders the row keys, PlanRows turns them into lines, and ComputeRanks compares those lines. Only
// then is the target area checked, cleared and written. Workbook, sheet, table and cache are held
// by reference and must outlive the object; the field lists are copies.
class TPivotRender {
 public:
  TPivotRender(TWorkbook& ABook, TWorksheet& ASheet, TPivotTable& APivot, TPivotCache& ACache)
      : FBook(ABook),
        FSheet(ASheet),
        FPivot(APivot),
        FCache(ACache),
        FRowFields(APivot.FieldsFor(pfrRow)),
        FColFields(APivot.FieldsFor(pfrColumn)),
        FValueFields(APivot.FieldsFor(pfrValue)),
        FFilterFields(APivot.FieldsFor(pfrFilter)),
        FRows(FRowFields.size()),
        FCols(FColFields.size()) {}

  bool Run(TCellAddress* ABlocked);

 private:
  void Collect();
  void AddToBuckets(int32_t ARowLeaf, int32_t AColumn, const std::vector<const double*>& ANumbers);
  [[nodiscard]] const TAggBucket* Bucket(int32_t ANode, uint32_t AColumn, size_t AValue) const;
  [[nodiscard]] double Aggregate(int32_t ANode, uint32_t AColumn, size_t AValue) const;
  void SortRowKeys();
  void PlanRows();
  void PlanUnder(int32_t ANode, const std::vector<std::vector<int32_t>>& AChildren);
  void ComputeRanks();
  [[nodiscard]] bool FindBlocked(TCellAddress& ABlocked) const;
  [[nodiscard]] bool IsOwnFilterRow(int32_t ARow) const;
  void ClearOldOutput();
  void WriteText(int32_t ACol, int32_t ARow, const std::u16string& AText) const;
  void WriteValue(int32_t ACol, int32_t ARow, size_t AValue, double AX, double AGrand, double ARowTotal,
                  double AColTotal, int32_t ARank, bool ATotal) const;
  void WriteHeaders() const;
  void WriteBody() const;
  void WriteFilterArea() const;
  [[nodiscard]] std::u16string CacheFieldName(int32_t AIndex) const {
    return AIndex >= 0 && AIndex < FCache.FieldCount() ? FCache.FieldNames()[static_cast<size_t>(AIndex)]
                                                       : std::u16string();
  }
  [[nodiscard]] bool IsCacheField(int32_t AIndex) const { return AIndex >= 0 && AIndex < FCache.FieldCount(); }

  TWorkbook& FBook;
  TWorksheet& FSheet;
  TPivotTable& FPivot;
  TPivotCache& FCache;
  std::vector<TPivotFieldRef> FRowFields, FColFields, FValueFields, FFilterFields;
  TPivotItemTree FRows, FCols;
  std::unordered_map<uint64_t, uint32_t> FBucketIndex;  // (row node, column + 1 or 0) -> first bucket
  std::vector<TAggBucket> FBuckets;                      // V per entry
  // (row key, column node) -> the first buckets of every node on the row key's path.
  std::unordered_map<uint64_t, std::vector<uint32_t>> FPathBuckets;
  std::vector<TPivotEmitRow> FPlan;
  std::vector<std::vector<int32_t>> FRanks;  // per planned row, per column key and value field
  // All set in Run: C0 and R0 are the destination's column and row, L the label columns, H the
  // header rows, V the value fields, K the column keys, E the planned lines and F the filter
  // fields.
  int32_t C0 = 0, R0 = 0, L = 1, H = 1, V = 0, K = 0, E = 0, F = 0;
  bool FColTotal = false;
  TCellRange FNewBody;
};

// Walks the cache once. Each record that passes the filters finds its row leaf and column leaf,
// creating nodes on the way, and adds its numbers to the buckets of that pair.
void TPivotRender::Collect() {
  const std::vector<std::u16string>& names = FCache.FieldNames();
  const bool extend = !FPivot.CalcFields().empty();
  std::vector<TCellValue> extended;
  std::vector<const double*> numbers(FValueFields.size());
  // Sized once before the loop, since numbers holds pointers into it. Each pointer is good for the
  // current record only; the next record overwrites the reading.
  std::vector<double> readings(FValueFields.size());
  // Stands in for any field index outside the record. It lives outside the lambda because valueAt
  // returns a reference.
  const TCellValue empty;
  auto valueAt = [&](const std::vector<TCellValue>& ARecord, int32_t AIndex) -> const TCellValue& {
    return AIndex >= 0 && static_cast<size_t>(AIndex) < ARecord.size() ? ARecord[static_cast<size_t>(AIndex)] : empty;
  };
  // Asked once per field rather than once per record, so that fields without a group definition
  // skip PivotGroupValue and its copy of the value.
  auto grouped = [&](int32_t AField) {
    return std::any_of(FPivot.Groups().begin(), FPivot.Groups().end(),
                       [&](const TPivotGroupDef& AGroup) { return AGroup.FieldIndex == AField; });
  };
  std::vector<char> rowGrouped, colGrouped;
  for (const TPivotFieldRef& f : FRowFields) rowGrouped.push_back(grouped(f.CacheFieldIndex));
  for (const TPivotFieldRef& f : FColFields) colGrouped.push_back(grouped(f.CacheFieldIndex));
  auto item = [&](TPivotLevelItems& ALevel, bool AGrouped, const std::vector<TCellValue>& ARecord, int32_t AField) {
    const TCellValue& raw = valueAt(ARecord, AField);
    return AGrouped ? ALevel.Intern(PivotGroupValue(FPivot, AField, raw)) : ALevel.Intern(raw);
  };
  for (const std::vector<TCellValue>& raw : FCache.Rows) {
    // Slicers and filters look at the raw record, before calculated fields and grouping. A
    // rejected record creates no item, so its captions don't appear in the output.
    if (!FCache.RowPassesSlicers(raw) || !PivotPassesOwnFilters(FPivot, raw)) continue;
    if (extend) extended = PivotExtendRecord(FPivot, names, raw);
    const std::vector<TCellValue>& record = extend ? extended : raw;
    // Starts at the root and goes down one level per row field: for Region and Product the record
    // East, Pen leads from the root to East and on to Pen. Without row fields the leaf is the
    // root.
    int32_t rowNode = 0;
    for (size_t l = 0; l < FRowFields.size(); ++l)
      rowNode = FRows.Child(rowNode, item(FRows.Levels[l], rowGrouped[l], record, FRowFields[l].CacheFieldIndex));
    int32_t colNode = 0;
    for (size_t l = 0; l < FColFields.size(); ++l)
      colNode = FCols.Child(colNode, item(FCols.Levels[l], colGrouped[l], record, FColFields[l].CacheFieldIndex));
    for (size_t v = 0; v < FValueFields.size(); ++v) {
      // The null pointer marks a value without a numeric reading; the bucket still counts the
      // record.
      numbers[v] = PivotNumericReading(valueAt(record, FValueFields[v].CacheFieldIndex), readings[v]) ? &readings[v]
                                                                                                      : nullptr;
    }
    AddToBuckets(rowNode, colNode, numbers);
  }
}

// Every tree node on the row key's path, each with the record's column key
// and with all columns: totals aggregate the records themselves.
void TPivotRender::AddToBuckets(int32_t ARowLeaf, int32_t AColNode, const std::vector<const double*>& ANumbers) {
  const size_t v = ANumbers.size();
  const uint64_t pathKey = (static_cast<uint64_t>(static_cast<uint32_t>(ARowLeaf)) << 32) | static_cast<uint32_t>(AColNode);
  // The buckets of a pair of leaves are worked out once and remembered, so later records with the
  // same pair go straight to the additions.
  auto [path, newPath] = FPathBuckets.try_emplace(pathKey);
  if (newPath)
    for (int32_t node = ARowLeaf; node >= 0; node = FRows.Nodes[static_cast<size_t>(node)].Parent)
      for (const uint32_t column : {static_cast<uint32_t>(AColNode) + 1, kAllColumns}) {
        // With two row fields the path has three nodes, each with two columns, which makes six
        // entries. Since each level receives the records, averages come out right: Pen with 1, 2,
        // 3 and Ink with 10 give East 16 / 4 = 4, not the mean 6 of the two averages.
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(node)) << 32) | column;
        auto [it, added] = FBucketIndex.try_emplace(key, static_cast<uint32_t>(FBuckets.size()));
        // Growing the vector may move the buckets, so only indexes are kept. The index stored
        // above is the size before this growth, the first of the v new buckets.
        if (added) FBuckets.resize(FBuckets.size() + v);
        path->second.push_back(it->second);
      }
  for (const uint32_t first : path->second)
    for (size_t i = 0; i < v; ++i) FBuckets[first + i].Add(ANumbers[i], PivotAggKeepsNumbers(FValueFields[i].Agg));
}

// AColumn: a column-tree node + 1, or kAllColumns.
const TAggBucket* TPivotRender::Bucket(int32_t ANode, uint32_t AColumn, size_t AValue) const {
  const auto it = FBucketIndex.find((static_cast<uint64_t>(static_cast<uint32_t>(ANode)) << 32) | AColumn);
  // The pointer is good only as long as no bucket is added, that is, after Collect has finished.
  return it == FBucketIndex.end() ? nullptr : &FBuckets[it->second + AValue];
}

double TPivotRender::Aggregate(int32_t ANode, uint32_t AColumn, size_t AValue) const {
  const TAggBucket* bucket = Bucket(ANode, AColumn, AValue);
  // A combination that no record reached has no bucket and shows 0, whatever the aggregation.
  return bucket == nullptr ? 0 : bucket->Result(FValueFields[AValue].Agg);
}

// The exchange sort of the row keys: for each position, every later key
// that compares below it is swapped in. Without ties any sort gives its
// result; with ties the loop runs over precomputed ranks.
void TPivotRender::SortRowKeys() {
  std::vector<int32_t>& keys = FRows.Keys;
  const int32_t ordinal = FPivot.SortValueOrdinal;
  const int32_t sortField = FPivot.SortFieldIndex;
  if (keys.size() < 2 || (ordinal < 0 && sortField < 0)) return;
  // An ordinal beyond the value fields doesn't sort by value; the sort field is used if there is
  // one.
  const bool byValue = ordinal >= 0 && ordinal < V;
  if (!byValue && sortField < 0) return;
  const int sign = FPivot.SortAscending ? 1 : -1;
  const size_t n = keys.size();
  std::vector<double> totals;
  std::vector<std::u16string> captions;
  bool anyNaN = false;
  if (byValue) {
    totals.resize(n);
    for (size_t i = 0; i < n; ++i) {
      totals[i] = Aggregate(keys[i], kAllColumns, static_cast<size_t>(ordinal));
      // NaN compares as equal to each total while the other totals still differ among themselves.
      // That is no valid ordering for std::stable_sort, so a single NaN sends the keys through the
      // plain loop instead.
      anyNaN = anyNaN || std::isnan(totals[i]);
    }
  } else {
    // A sort field that isn't among the row fields leaves level 0, the outermost captions.
    int32_t level = 0;
    for (size_t l = 0; l < FRowFields.size(); ++l)
      if (FRowFields[l].CacheFieldIndex == sortField) {
        level = static_cast<int32_t>(l);
        break;
      }
    captions.resize(n);
    for (size_t i = 0; i < n; ++i) captions[i] = FRows.Caption(keys[i], level);
  }
  // Compares positions of the original key list.
  auto compare = [&](size_t A, size_t B) -> int {
    int c = 0;
    if (byValue) {
      const double d = totals[A] - totals[B];
      c = (d > 0) - (d < 0);
    } else {
      const int t = CompareTextAscii(captions[A], captions[B]);
      c = (t > 0) - (t < 0);
    }
    // The sign turns the order around for a descending sort; ties remain 0 either way.
    return c * sign;
  };
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::vector<int32_t> rank(n);
  bool ties = anyNaN;
  if (!anyNaN) {
    std::stable_sort(order.begin(), order.end(), [&](size_t A, size_t B) { return compare(A, B) < 0; });
    for (size_t i = 1; i < n; ++i) {
      const bool tied = compare(order[i - 1], order[i]) == 0;
      ties = ties || tied;
      // Tied keys share the rank of the first of them: the totals 5, 5, 9 get ranks 0, 0, 2.
      // Comparing ranks then stands in for comparing totals or captions.
      rank[order[i]] = tied ? rank[order[i - 1]] : static_cast<int32_t>(i);
    }
  }
  std::vector<int32_t> sorted(n);
  if (!ties) {
    for (size_t i = 0; i < n; ++i) sorted[i] = keys[order[i]];
  } else {
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // Ties make the result depend on the swaps. Keys a, b, c with totals 2, 2, 1 end as c, b, a,
    // since c trades places with a, whereas a stable sort would give c, a, b. Replacing this loop
    // by a library sort would therefore change the output.
    for (size_t i = 0; i + 1 < n; ++i)
      for (size_t j = i + 1; j < n; ++j) {
        // The ranks are not filled when a NaN is present, so this case has to compare the totals
        // themselves.
        const bool greater = anyNaN ? compare(order[i], order[j]) > 0 : rank[order[i]] > rank[order[j]];
        if (greater) std::swap(order[i], order[j]);
      }
    for (size_t i = 0; i < n; ++i) sorted[i] = keys[order[i]];
  }
  keys = std::move(sorted);
}

void TPivotRender::PlanRows() {
  const size_t depth = FRowFields.size();
  // Without row fields there is one line for the root, with no label; it carries the figures of
  // all records.
  if (depth == 0) {
    FPlan.push_back(TPivotEmitRow{{}, 0, 0, 0});
    return;
  }
  // One line per key is enough when there are no group lines. If no record passed, there are no
  // keys and so no lines.
  if (FPivot.LayoutForm == plfTabular || depth == 1) {
    for (int32_t key : FRows.Keys)
      FPlan.push_back(
          TPivotEmitRow{FPivot.LayoutForm == plfTabular ? std::u16string() : FRows.Caption(key, 0), 0, 0, key});
    return;
  }
  // Children in the order of the (sorted) row keys under them.
  std::vector<std::vector<int32_t>> children(FRows.Nodes.size());
  // Marks the nodes already placed under their parent, so a group shared by several keys is listed
  // once.
  std::vector<char> seen(FRows.Nodes.size(), 0);
  std::vector<int32_t> path;
  for (int32_t key : FRows.Keys) {
    path.clear();
    // Climbs from the key to the first node already placed or to the root. The loop below goes
    // back down, so a parent enters its list before its children do.
    for (int32_t n = key; n > 0 && !seen[static_cast<size_t>(n)]; n = FRows.Nodes[static_cast<size_t>(n)].Parent)
      path.push_back(n);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      seen[static_cast<size_t>(*it)] = 1;
      // A group takes the position of its first sorted key and keeps its members together. Keys in
      // the order East/Pen, West/Pen, East/Ink give East with Pen and Ink, then West with Pen.
      children[static_cast<size_t>(FRows.Nodes[static_cast<size_t>(*it)].Parent)].push_back(*it);
    }
  }
  PlanUnder(0, children);
}

// Writes a group's line before the lines below it, so subtotals stand above their details. The
// recursion goes no deeper than the number of row fields.
void TPivotRender::PlanUnder(int32_t ANode, const std::vector<std::vector<int32_t>>& AChildren) {
  const int32_t last = static_cast<int32_t>(FRowFields.size()) - 1;
  for (int32_t child : AChildren[static_cast<size_t>(ANode)]) {
    const int32_t level = FRows.Nodes[static_cast<size_t>(child)].Depth - 1;
    FPlan.push_back(TPivotEmitRow{FRows.Caption(child, level), level, level < last ? 1 : 0, child});
    if (level < last) PlanUnder(child, AChildren);
  }
}

// Rank of a row's value among the values of its siblings (same parent) in
// the same column, largest first; equal values share a rank.
void TPivotRender::ComputeRanks() {
  const bool any = std::any_of(FValueFields.begin(), FValueFields.end(),
                               [](const TPivotFieldRef& AField) { return AField.ShowAs == psaRank; });
  if (!any) return;
  const size_t columns = static_cast<size_t>(K) * static_cast<size_t>(V);
  // Stays empty when no value field shows ranks; WriteBody then passes 0.
  FRanks.assign(FPlan.size(), std::vector<int32_t>(columns, 0));
  std::unordered_map<int32_t, std::vector<size_t>> siblings;
  // Groups the planned lines by parent, so each line competes only with lines of its own level and
  // group. The root's line has no parent and gets the key -1.
  for (size_t e = 0; e < FPlan.size(); ++e)
    siblings[FPlan[e].Node == 0 ? -1 : FRows.Nodes[static_cast<size_t>(FPlan[e].Node)].Parent].push_back(e);
  std::vector<double> values;
  for (const auto& [parent, rows] : siblings)
    for (int32_t k = 0; k < K; ++k)
      for (size_t v = 0; v < FValueFields.size(); ++v) {
        if (FValueFields[v].ShowAs != psaRank) continue;
        const uint32_t column = static_cast<uint32_t>(FCols.Keys[static_cast<size_t>(k)]) + 1;
        values.clear();
        for (size_t e : rows) values.push_back(Aggregate(FPlan[e].Node, column, v));
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        for (size_t i = 0; i < rows.size(); ++i) {
          // In descending order this finds the first value that isn't larger, so its position is
          // the number of larger values. For 9, 7, 7, 3 the ranks are 1, 2, 2, 4.
          const auto greater = std::lower_bound(sorted.begin(), sorted.end(), values[i], std::greater<>());
          // WriteBody reads the rank with the same formula, column key times value fields plus
          // value field; the two must change together.
          FRanks[rows[i]][static_cast<size_t>(k) * FValueFields.size() + v] =
              static_cast<int32_t>(greater - sorted.begin()) + 1;
        }
      }
}

// A filter-area row written by an earlier rendering: its label is a field name.
bool TPivotRender::IsOwnFilterRow(int32_t ARow) const {
  const TCellView label = FSheet.FindCell(C0, ARow);
  if (label.Kind() != cvkText) return false;
  // This is the label WriteFilterArea uses for a field that the cache doesn't have.
  if (label.Text() == u"Filter") return true;
  return std::find(FCache.FieldNames().begin(), FCache.FieldNames().end(), label.Text()) != FCache.FieldNames().end();
}

bool TPivotRender::FindBlocked(TCellAddress& ABlocked) const {
  // Cells inside the last body are the table's own output and may be overwritten. Any other
  // non-empty cell in the new area blocks the rendering.
  const TCellRange old = FPivot.LastBody.Normalize();
  bool blocked = false;
  auto check = [&](int32_t ACol, int32_t ARow, const TCellView& ACell) {
    if (old.Contains(ACol, ARow) || ACell.Kind() == cvkEmpty) return true;
    ABlocked = TCellAddress{ACol, ARow};
    blocked = true;
    return false;
  };
  FSheet.Cells().ForEachInRect(FNewBody.StartRow, FNewBody.EndRow, FNewBody.StartCol, FNewBody.EndCol, check);
  if (blocked || F == 0) return blocked;
  // The filter area takes one row per filter field and a blank row before the body: for R0 = 6 and
  // F = 2 that is rows 3 to 5. The lower bound of 1 keeps the walk on the sheet.
  for (int32_t row = std::max(1, R0 - F - 1); row <= R0 - 1 && !blocked; ++row)
    if (!IsOwnFilterRow(row)) FSheet.Cells().ForEachInRect(row, row, C0, C0 + 1, check);
  return blocked;
}

// Relies on LastBody still describing the previous output, so it has to run before Run stores the
// new range, and after FindBlocked has accepted the area.
void TPivotRender::ClearOldOutput() {
  const TCellRange old = FPivot.LastBody.Normalize();
  // The addresses are gathered first because clearing cells during the walk would change the store
  // being walked.
  std::vector<TCellAddress> stored;
  auto collect = [&](int32_t ACol, int32_t ARow, const TCellView&) {
    stored.push_back(TCellAddress{ACol, ARow});
    return true;
  };
  FSheet.Cells().ForEachInRect(old.StartRow, old.EndRow, old.StartCol, old.EndCol, collect);
  if (F > 0) FSheet.Cells().ForEachInRect(std::max(1, R0 - F - 1), R0 - 1, C0, C0 + 1, collect);
  for (const TCellAddress& a : stored) FSheet.ClearCell(a);
}

void TPivotRender::WriteText(int32_t ACol, int32_t ARow, const std::u16string& AText) const {
  TCell cell = TCell::CreateEmpty();
  cell.Value = TCellValue::FromText(AText);
  FSheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

void TPivotRender::WriteValue(int32_t ACol, int32_t ARow, size_t AValue, double AX, double AGrand, double ARowTotal,
                              double AColTotal, int32_t ARank, bool ATotal) const {
  const TPivotFieldRef& field = FValueFields[AValue];
  if (field.ShowAs == psaRank && ATotal) return;  // totals have no rank
  TCell cell = TCell::CreateEmpty();
  // A mode the renderer doesn't compute shows #N/A rather than a plain value that could be
  // mistaken for the requested figure.
  if (!PivotShowAsSupported(field.ShowAs))
    cell.Value = TCellValue::FromError(ceNA);
  else
    cell.Value = TCellValue::FromNumber(PivotShowAsValue(AX, AGrand, ARowTotal, AColTotal, field.ShowAs, ARank));
  const std::u16string_view code = TrimView(field.NumberFormat);
  // An empty code or "General" needs no override, so the cell gets none from the field.
  if (!code.empty() && !SameTextAscii(code, u"General")) {
    cell.FormatOverride = TCellFormat::Default();
    cell.FormatOverride.NumberFormat = std::u16string(code);
    cell.HasFormatOverride = true;
  }
  FSheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

// Reads the captions from LastValueFields, so Run has to refresh that list first. With column
// fields, the first header row holds "Column Labels", each field's captions follow in a row of
// their own, and two or more value fields add a row for their names.
void TPivotRender::WriteHeaders() const {
  const bool hasCols = !FColFields.empty();
  if (hasCols) {
    // A single value field has no caption row of its own when there are column fields, so its name
    // goes into the corner.
    if (V == 1) WriteText(C0, R0, FPivot.LastValueFields[0]);
    WriteText(C0 + L, R0, u"Column Labels");
  }
  std::u16string rowLabel = u"Row Labels";
  if (FPivot.LayoutForm == plfTabular && !FRowFields.empty() && IsCacheField(FRowFields[0].CacheFieldIndex))
    rowLabel = CacheFieldName(FRowFields[0].CacheFieldIndex);
  // The row labels stand in the last header row, directly above the first body line.
  WriteText(C0, R0 + H - 1, rowLabel);
  if (FPivot.LayoutForm == plfTabular)
    for (size_t j = 1; j < FRowFields.size(); ++j)
      if (IsCacheField(FRowFields[j].CacheFieldIndex))
        WriteText(C0 + static_cast<int32_t>(j), R0 + H - 1, CacheFieldName(FRowFields[j].CacheFieldIndex));
  for (int32_t k = 0; k < K; ++k) {
    // Each column key takes V adjacent columns. With C0 = 1, L = 1 and V = 2, the second key (k =
    // 1) starts at column 4.
    const int32_t col = C0 + L + k * V;
    if (hasCols)
      for (size_t l = 0; l < FColFields.size(); ++l) {
        // The column key that stands in when no record passed has no captions.
        const std::u16string caption = FCols.Caption(FCols.Keys[static_cast<size_t>(k)], static_cast<int32_t>(l));
        if (!caption.empty()) WriteText(col, R0 + 1 + static_cast<int32_t>(l), caption);
      }
    if (!hasCols || V >= 2)
      for (int32_t v = 0; v < V; ++v) WriteText(col + v, R0 + H - 1, FPivot.LastValueFields[static_cast<size_t>(v)]);
  }
  // The label covers the first of the V total columns only.
  if (FColTotal) WriteText(C0 + L + K * V, R0 + H - 1, u"Grand Total");
}

void TPivotRender::WriteBody() const {
  const size_t vCount = FValueFields.size();
  for (size_t e = 0; e < FPlan.size(); ++e) {
    const TPivotEmitRow& plan = FPlan[e];
    const int32_t row = R0 + H + static_cast<int32_t>(e);
    if (FPivot.LayoutForm == plfTabular && !FRowFields.empty()) {
      // The tabular layout repeats the captions of all row fields in each line.
      for (size_t l = 0; l < FRowFields.size(); ++l)
        WriteText(C0 + static_cast<int32_t>(l), row, FRows.Caption(plan.Node, static_cast<int32_t>(l)));
    } else if (!plan.Text.empty()) {
      TCell label = TCell::CreateEmpty();
      label.Value = TCellValue::FromText(plan.Text);
      // The indent equals the level, so the outermost items need no format override.
      if (plan.Indent > 0) {
        label.FormatOverride = TCellFormat::Default();
        label.FormatOverride.Alignment.Indent = plan.Indent;
        label.HasFormatOverride = true;
      }
      FSheet.SetCell(TCellAddress{C0, row}, label);
    }
    for (size_t v = 0; v < vCount; ++v) {
      // The root with all columns is the grand total, and the line's node with all columns is its
      // row total. Both come from buckets filled by the records, not from adding up displayed
      // cells.
      const double g = Aggregate(0, kAllColumns, v);
      const double t = Aggregate(plan.Node, kAllColumns, v);
      for (int32_t k = 0; k < K; ++k) {
        const uint32_t column = static_cast<uint32_t>(FCols.Keys[static_cast<size_t>(k)]) + 1;
        const int32_t rank = FRanks.empty() ? 0 : FRanks[e][static_cast<size_t>(k) * vCount + v];
        WriteValue(C0 + L + k * V + static_cast<int32_t>(v), row, v, Aggregate(plan.Node, column, v), g, t,
                   Aggregate(0, column, v), rank, false);
      }
      // For the total column, the column total is the grand total. A share of the row is therefore
      // t / t = 1, and a share of the column t / g.
      if (FColTotal) WriteValue(C0 + L + K * V + static_cast<int32_t>(v), row, v, t, g, t, g, 0, true);
    }
  }
  // RowGrandTotals governs the total row at the bottom; the total column at the right follows
  // FColTotal.
  if (!FPivot.RowGrandTotals) return;
  const int32_t row = R0 + H + E;
  WriteText(C0, row, u"Grand Total");
  for (size_t v = 0; v < vCount; ++v) {
    const double g = Aggregate(0, kAllColumns, v);
    for (int32_t k = 0; k < K; ++k) {
      const double c = Aggregate(0, static_cast<uint32_t>(FCols.Keys[static_cast<size_t>(k)]) + 1, v);
      // In the bottom row the row total is the grand total and the column total is the value
      // itself, so a share of the row is c / g and a share of the column 1.
      WriteValue(C0 + L + k * V + static_cast<int32_t>(v), row, v, c, g, g, c, 0, true);
    }
    if (FColTotal) WriteValue(C0 + L + K * V + static_cast<int32_t>(v), row, v, g, g, g, g, 0, true);
  }
}

void TPivotRender::WriteFilterArea() const {
  const int32_t top = R0 - F - 1;
  // If the rows above the body don't suffice for all filter fields and the blank row, no filter
  // area is written at all.
  if (F == 0 || top < 1) return;
  for (int32_t i = 0; i < F; ++i) {
    const int32_t field = FFilterFields[static_cast<size_t>(i)].CacheFieldIndex;
    WriteText(C0, top + i, IsCacheField(field) ? CacheFieldName(field) : u"Filter");
    const auto it = FPivot.FilterSelections().find(field);
    std::u16string shown = u"(All)";
    // One selected item is shown by its name, three as "(3 items)". No selection, or an empty one,
    // shows "(All)".
    if (it != FPivot.FilterSelections().end() && it->second.size() == 1) {
      shown = it->second[0];
    } else if (it != FPivot.FilterSelections().end() && it->second.size() > 1) {
      shown = u"(";
      shown += IntToText(static_cast<int64_t>(it->second.size()));
      shown += u" items)";
    }
    WriteText(C0 + 1, top + i, shown);
  }
}

// Returns false when a foreign cell stands in the way, and stores its address if ABlocked isn't
// null. Up to that point neither the sheet nor the table has been changed, so a refused rendering
// leaves the old output in place.
bool TPivotRender::Run(TCellAddress* ABlocked) {
  C0 = FPivot.Dest.Col;
  R0 = FPivot.Dest.Row;
  F = static_cast<int32_t>(FFilterFields.size());
  V = static_cast<int32_t>(FValueFields.size());
  // Without value fields the body shrinks to the destination cell. The old output still has to go,
  // and the same check for foreign cells applies.
  if (V == 0) {
    TCellAddress blocked;
    FNewBody = TCellRange{C0, R0, C0, R0};
    if (FindBlocked(blocked)) {
      if (ABlocked != nullptr) *ABlocked = blocked;
      return false;
    }
    ClearOldOutput();
    FPivot.LastBody = FNewBody;
    TPivotEngine::SyncPivotCharts(&FBook, &FSheet, &FPivot);
    return true;
  }
  Collect();
  // If column fields exist but no record passed, there is no column key. The root stands in, so
  // one block of value columns remains, without captions.
  if (FCols.Keys.empty()) FCols.Keys.push_back(0);
  L = FPivot.LayoutForm == plfTabular ? std::max<int32_t>(1, static_cast<int32_t>(FRowFields.size())) : 1;
  // Two column fields and two value fields give 2 + 1 + 1 = 4 header rows.
  H = FColFields.empty() ? 1 : static_cast<int32_t>(FColFields.size()) + 1 + (V >= 2 ? 1 : 0);
  K = static_cast<int32_t>(FCols.Keys.size());
  FColTotal = FPivot.ColGrandTotals && !FColFields.empty();
  // These steps depend on each other: the sort reads the buckets, the plan follows the sorted
  // keys, and the ranks are stored per planned line.
  SortRowKeys();
  PlanRows();
  E = static_cast<int32_t>(FPlan.size());
  ComputeRanks();
  const int32_t d = K * V + (FColTotal ? V : 0);
  const int32_t b = E + (FPivot.RowGrandTotals ? 1 : 0);
  // The extent must be known before anything is written. With C0 = 1, L = 1, K = 3, V = 2 and a
  // total column, d is 3 * 2 + 2 = 8 and the body ends at column 9. The stored range is held to
  // the sheet's limits.
  FNewBody = TCellRange{C0, R0, std::min(C0 + L + d - 1, kMaxCols), std::min(R0 + H + b - 1, kMaxRows)};
  TCellAddress blocked;
  if (FindBlocked(blocked)) {
    if (ABlocked != nullptr) *ABlocked = blocked;
    return false;
  }
  ClearOldOutput();
  FPivot.LastValueFields.clear();
  for (const TPivotFieldRef& field : FValueFields) FPivot.LastValueFields.push_back(PivotValueCaption(field, FCache));
  WriteHeaders();
  WriteBody();
  FPivot.HeaderRowCount = H;
  // Stored before the style and chart calls, which receive the table itself and so find the new
  // range in it. The next rendering uses it to tell its own cells from foreign ones.
  FPivot.LastBody = FNewBody;
  WriteFilterArea();
  TPivotEngine::ApplyVisualStyle(&FBook, &FSheet, &FPivot);
  TPivotEngine::SyncPivotCharts(&FBook, &FSheet, &FPivot);
  FBook.MarkModified();
  return true;
}

}  // namespace

// Brings the records up to date with their source before a rendering. If the connection of an OLAP
// or external cache isn't found, the records already held stay.
void TPivotEngine::RebuildCache(TWorkbook* AWorkbook, TPivotCache* ACache) {
  if (AWorkbook == nullptr || ACache == nullptr) return;
  switch (ACache->SourceKind) {
    case pcsMultiConsolidation: RebuildFromConsolidation(*AWorkbook, *ACache); break;
    case pcsOlap:
    case pcsExternal:
      if (const TOlapConnection* connection = AWorkbook->Connections().FindById(ACache->ConnectionId))
        TPivotOlap::MaterializeCache(connection, ACache);
      break;
    default: RebuildFromSheetRange(*AWorkbook, *ACache); break;
  }
}

// True means that nothing was blocked, which includes the cases with nothing to render: a null
// argument or an unknown cache id.
bool TPivotEngine::Refresh(TWorkbook* AWorkbook, TWorksheet* ASheet, TPivotTable* APivot, TCellAddress* ABlocked) {
  if (AWorkbook == nullptr || ASheet == nullptr || APivot == nullptr) return true;
  // Comes before the rendering because Collect asks the cache whether each record passes the
  // slicers.
  ApplySlicerFilters(AWorkbook, ASheet);
  TPivotCache* cache = AWorkbook->PivotCaches().FindById(APivot->CacheId);
  if (cache == nullptr) return true;
  // The cache is rebuilt before the area is checked, so it holds the new records even when the
  // rendering is then refused.
  RebuildCache(AWorkbook, cache);
  TPivotRender render(*AWorkbook, *ASheet, *APivot, *cache);
  return render.Run(ABlocked);
}

// Turns a refused rendering into an exception that names the table and the first cell reported,
// for callers that don't handle a result.
void TPivotEngine::RefreshOrRaise(TWorkbook* AWorkbook, TWorksheet* ASheet, TPivotTable* APivot) {
  TCellAddress blocked;
  if (!Refresh(AWorkbook, ASheet, APivot, &blocked))
    throw Exception(u"PivotTable " + APivot->Name + u" would overwrite the cell " + blocked.ToA1());
}

}  // namespace corvanite
