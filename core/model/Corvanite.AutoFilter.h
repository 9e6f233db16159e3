#pragma once
// A sheet's auto filter: the filtered range (its first row holds the
// drop-down buttons) and one criterion per filtered column, matched on the
// text each cell shows, or on its value, format or rank for the criteria of
// files. Applying it hides the data rows that fail and shows the others
// through the sheet's row sizing; nothing else changes. Reading a file
// applies nothing: the rows it hides stay as they are until the next apply.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TCorvaniteStyleSheet;
class TSheetTableList;

struct TAutoFilterColumn {
  int32_t Col = 0;
  bool Active = false;
  std::vector<std::u16string> Values;  // accepted display texts (when Contains is empty)
  std::u16string Contains;             // a text the cell must contain
  bool MatchCase = false;
  bool ExcludeBlanks = false;  // carried through copies and files; matching ignores it

  // Criteria of files, written back as they were read: up to two
  // comparisons ("greaterThan", "lessThanOrEqual", ... with a value; equal
  // and not equal take wildcards) joined by And or Or; a top or bottom count
  // or percent of the column's numbers; a dynamic filter ("aboveAverage",
  // "today", "thisQuarter", "M3", ..., taken about today when applied); a
  // cell or font colour.
  struct TComparison {
    std::u16string Operator;  // empty for "equal"
    std::u16string Value;
    friend bool operator==(const TComparison&, const TComparison&) = default;
  };
  std::vector<TComparison> Comparisons;
  bool ComparisonsAnd = false;
  bool HasTop10 = false;
  bool Top10Top = true;
  bool Top10Percent = false;
  double Top10Value = 10;
  std::u16string Top10FilterValue;  // the threshold the file computed, as written
  std::u16string DynamicType;
  std::u16string DynamicValue;
  std::u16string DynamicMaxValue;
  bool HasColor = false;
  bool ColorCellColor = true;  // else the font's colour
  bool HasColorValue = false;  // else the cells without a fill (or automatic font colour)
  TColorRef Color;
  [[nodiscard]] bool HasKeptCriteria() const noexcept {
    return !Comparisons.empty() || HasTop10 || !DynamicType.empty() || HasColor;
  }

  friend bool operator==(const TAutoFilterColumn&, const TAutoFilterColumn&) = default;
};

class TSheetAutoFilter : public TObject {
 public:
  TSheetAutoFilter();
  ~TSheetAutoFilter() override;

  [[nodiscard]] bool Active() const noexcept { return FActive; }
  [[nodiscard]] bool IsEnabled() const noexcept { return FActive; }
  [[nodiscard]] TCellRange Range() const noexcept { return FRange; }
  // The range's start row, also when the filter is off.
  [[nodiscard]] int32_t HeaderRow() const noexcept { return FRange.StartRow; }

  // Removes all criteria and turns the filter off; the range stays.
  void Clear();
  // Stores the normalised range without criteria; on when the range is valid.
  void Enable(const TCellRange& ARange);
  // Shows the data rows of the range when ASheet is a worksheet, then Clear.
  void Disable(TObject* ASheet);

  [[nodiscard]] bool IsFilterHeaderCell(int32_t ACol, int32_t ARow) const noexcept;
  [[nodiscard]] bool ColumnHasFilter(int32_t ACol) const noexcept;
  // The filter range (header included) without the totals row of the table
  // it sits on, when ATables is given.
  [[nodiscard]] TCellRange DataSortRange(const TSheetTableList* ATables) const;

  void SetColumnValues(int32_t ACol, const std::vector<std::u16string>& AValues, bool AMatchCase);
  void SetColumnContains(int32_t ACol, const std::u16string& AContains, bool AMatchCase);
  // Criteria the filter keeps for files (see TAutoFilterColumn); the column
  // is on, its values and contains text left empty.
  void SetColumnKept(const TAutoFilterColumn& AColumn);
  void ClearColumn(int32_t ACol);

  // ASheet is a general object: anything but a worksheet passes every row
  // (or makes the operation do nothing).
  [[nodiscard]] bool RowPasses(const TObject* ASheet, const TCorvaniteStyleSheet* AStyleSheet, int32_t ARow) const;
  void Apply(TObject* ASheet, const TCorvaniteStyleSheet* AStyleSheet) const;
  // The distinct display texts of the column's data rows, first form kept,
  // sorted ignoring case by collation.
  void CollectUniqueValues(const TObject* ASheet, const TCorvaniteStyleSheet* AStyleSheet, int32_t ACol,
                           std::vector<std::u16string>& AValues) const;

  void ShiftRows(int32_t AStartRow, int32_t ADelta);
  void ShiftColumns(int32_t AStartCol, int32_t ADelta);
  void MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart);
  void MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart);

  // Takes the range of the first table that shows its own buttons on the
  // filter's header row and columns.
  void SyncToTables(const TSheetTableList* ATables);

  // The criteria come out in ascending column order.
  void CopyState(bool& AActive, TCellRange& ARange, std::vector<TAutoFilterColumn>& AColumns) const;
  void RestoreState(bool AActive, const TCellRange& ARange, const std::vector<TAutoFilterColumn>& AColumns);

 private:
  void SetRangeChecked(const TCellRange& ARange);
  // A new stamp after every change of the range or the criteria.
  void Touch() noexcept;

  // The matcher RowPasses built last, with what it was built for.
  struct TMatcherCache;
  mutable std::shared_ptr<TMatcherCache> FCache;
  uint64_t FStamp = 0;
  bool FActive = false;
  TCellRange FRange = TCellRange::Create(1, 1, 1, 1);
  std::map<int32_t, TAutoFilterColumn> FColumns;
};

}  // namespace corvanite
