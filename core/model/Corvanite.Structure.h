#pragma once
// Structural reference adjustment: the arithmetic that makes indexes, ranges
// and the references inside formula text follow inserted, deleted and moved
// rows or columns.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Types.h"

namespace corvanite {

enum TShiftAxis : uint8_t { saRows, saColumns };

// A shift inserts ACount indexes before APosition (ACount > 0) or deletes
// -ACount indexes from APosition on (ACount < 0). A deleted index gives 0 and
// sets ADeleted.
[[nodiscard]] int32_t ShiftIndex(int32_t AIndex, int32_t APosition, int32_t ACount, bool& ADeleted) noexcept;

// Turns a drop position into the block's final start. False when the move
// changes nothing (or an argument is below 1); AFinalStart is then AStart.
[[nodiscard]] bool NormalizeMoveDest(int32_t AStart, int32_t ACount, int32_t ADropPos, int32_t& AFinalStart) noexcept;

// The index after the block AStart..AStart+ACount-1 moved to AFinalStart.
[[nodiscard]] int32_t MoveIndex(int32_t AIndex, int32_t AStart, int32_t ACount, int32_t AFinalStart) noexcept;

// The shifted, normalised range; ADeleted when the range vanished (the range
// then comes back normalised but otherwise unchanged).
[[nodiscard]] TCellRange AdjustRange(const TCellRange& ARange, TShiftAxis AAxis, int32_t APosition, int32_t ACount,
                                     bool& ADeleted) noexcept;

// The moved, normalised range: both ends go through MoveIndex.
[[nodiscard]] TCellRange AdjustRangeForMove(const TCellRange& ARange, TShiftAxis AAxis, int32_t AStart,
                                            int32_t ACount, int32_t AFinalStart) noexcept;

// Cuts the range at the sheet's last row (column) on the axis; false when
// nothing of it is left on the sheet.
[[nodiscard]] bool ClampRangeToSheet(TCellRange& ARange, TShiftAxis AAxis) noexcept;

// ARange without ACut (which overlaps it), appended as up to four rectangles
// in reading order: the band above, the parts left and right of the cut, the
// band below.
void AppendRangeDifference(const TCellRange& ARange, const TCellRange& ACut, std::vector<TCellRange>& AOut);

// For lists of rules that stand on ranges (a Ranges vector per rule): every
// range goes through AMap, which changes it in place and answers false to
// drop it; a rule left without ranges is removed unless AKeepEmpty(rule).
template <typename TRule, typename TMap, typename TKeepEmpty>
void MapRuleRanges(std::vector<TRule>& ARules, TMap AMap, TKeepEmpty AKeepEmpty) {
  for (size_t i = ARules.size(); i-- > 0;) {
    TRule& rule = ARules[i];
    std::vector<TCellRange> kept;
    kept.reserve(rule.Ranges.size());
    for (TCellRange r : rule.Ranges)
      if (AMap(r)) kept.push_back(r);
    if (kept.empty() && !AKeepEmpty(rule))
      ARules.erase(ARules.begin() + static_cast<std::ptrdiff_t>(i));
    else
      rule.Ranges = std::move(kept);
  }
}

// The rule lists' structural steps: ranges follow a shift or a move, are cut
// at the sheet's edge, and go when nothing of them is left.
template <typename TRule, typename TKeepEmpty>
void ShiftRuleRanges(std::vector<TRule>& ARules, TShiftAxis AAxis, int32_t APosition, int32_t ACount,
                     TKeepEmpty AKeepEmpty) {
  MapRuleRanges(
      ARules,
      [&](TCellRange& ARange) {
        bool deleted = false;
        ARange = AdjustRange(ARange, AAxis, APosition, ACount, deleted);
        return !deleted && ClampRangeToSheet(ARange, AAxis);
      },
      AKeepEmpty);
}

template <typename TRule, typename TKeepEmpty>
void MoveRuleRanges(std::vector<TRule>& ARules, TShiftAxis AAxis, int32_t AStart, int32_t ACount, int32_t AFinalStart,
                    TKeepEmpty AKeepEmpty) {
  MapRuleRanges(
      ARules,
      [&](TCellRange& ARange) {
        ARange = AdjustRangeForMove(ARange, AAxis, AStart, ACount, AFinalStart);
        return ClampRangeToSheet(ARange, AAxis);
      },
      AKeepEmpty);
}

// Splits "Sheet!A1:B2" ("'It''s'!A1" unquoted) into sheet, first and second
// parts. True when a "!" was found and the first part is not empty.
[[nodiscard]] bool SplitSheetRefText(std::u16string_view AText, std::u16string& ASheetName, std::u16string& AFirst,
                                     std::u16string& ASecond);

// Formula rewrites. Only the reference tokens that change are replaced, by
// their spans; every other character of the text stays as written, and
// AChanged is true exactly when some reference changed. A reference that
// loses all its cells becomes "#REF!". Whole-column and whole-row references
// stay whole and keep their form.

// Rows or columns inserted (ACount > 0) or deleted (ACount < 0) at APosition
// on ATargetSheet. Qualified references follow when they name that sheet (any
// ASCII case); unqualified ones when AOnTargetSheet.
[[nodiscard]] std::u16string AdjustFormula(std::u16string_view AFormula, std::u16string_view ATargetSheet,
                                           bool AOnTargetSheet, TShiftAxis AAxis, int32_t APosition, int32_t ACount,
                                           bool& AChanged);
[[nodiscard]] std::u16string AdjustFormula(std::u16string_view AFormula, std::u16string_view ATargetSheet,
                                           bool AOnTargetSheet, TShiftAxis AAxis, int32_t APosition, int32_t ACount);

// The block AStart..AStart+ACount-1 moved to AFinalStart (see MoveIndex).
[[nodiscard]] std::u16string AdjustFormulaForMove(std::u16string_view AFormula, std::u16string_view ATargetSheet,
                                                  bool AOnTargetSheet, TShiftAxis AAxis, int32_t AStart,
                                                  int32_t ACount, int32_t AFinalStart, bool& AChanged);
[[nodiscard]] std::u16string AdjustFormulaForMove(std::u16string_view AFormula, std::u16string_view ATargetSheet,
                                                  bool AOnTargetSheet, TShiftAxis AAxis, int32_t AStart,
                                                  int32_t ACount, int32_t AFinalStart);

// The cells of ASource on ATargetSheet moved by the offsets (the whole block
// lies on the sheet before and after): a reference whose cells all lie in
// ASource moves with them, one whose cells all lie where the block lands (and
// not all in ASource) becomes "#REF!", any other stays.
[[nodiscard]] std::u16string AdjustFormulaForCellMove(std::u16string_view AFormula, std::u16string_view ATargetSheet,
                                                      bool AOnTargetSheet, const TCellRange& ASource,
                                                      int32_t AColOffset, int32_t ARowOffset, bool& AChanged);

// The cells of ASource on ASourceSheet moved to another sheet, ADestSheet,
// their top-left cell landing at ADestCol, ADestRow. AFormula lives on
// AHomeSheet; AMoves: it is one of the moved cells. A reference whose cells
// all lie in ASource names their new place; one whose cells all lie where the
// block lands becomes "#REF!"; a moved formula's references to cells left
// behind are qualified with their sheet.
[[nodiscard]] std::u16string AdjustFormulaForCellMoveToSheet(std::u16string_view AFormula,
                                                             std::u16string_view AHomeSheet, bool AMoves,
                                                             std::u16string_view ASourceSheet,
                                                             std::u16string_view ADestSheet, const TCellRange& ASource,
                                                             int32_t ADestCol, int32_t ADestRow, bool& AChanged);

// Renames: every qualified reference naming AOldName (any ASCII case), alone
// or as an end of a reference over several sheets, names ANewName.
[[nodiscard]] std::u16string RenameSheetInFormula(std::u16string_view AFormula, std::u16string_view AOldName,
                                                  std::u16string_view ANewName, bool& AChanged);
// The sheet ASheetNames[ARemoved] goes: a reference over several sheets with
// it as an end now ends at the next sheet inward (ASheetNames: the names in
// workbook order before the removal), one over it alone becomes "#REF!".
[[nodiscard]] std::u16string RemoveSheetFromSpans(std::u16string_view AFormula,
                                                  const std::vector<std::u16string>& ASheetNames, int32_t ARemoved,
                                                  bool& AChanged);
// Structured references to the table AOldName (any ASCII case), and its bare
// name, name ANewName.
[[nodiscard]] std::u16string RenameTableInFormula(std::u16string_view AFormula, std::u16string_view AOldName,
                                                  std::u16string_view ANewName, bool& AChanged);
// Structured references to AColumn of the table ATable (any case) become
// "#REF!": the column is gone.
[[nodiscard]] std::u16string RemoveTableColumnInFormula(std::u16string_view AFormula, std::u16string_view ATable,
                                                        std::u16string_view AColumn, bool& AChanged);
// The qualifier a reference is written with: the sheet name quoted when
// needed; for a reference over several sheets both ends, in one pair of
// quotes when either needs them ("Sheet1:Sheet3", "'Jan 1:Mar'").
[[nodiscard]] std::u16string SheetQualifierText(std::u16string_view ASheetName);

// Moves the relative parts of every reference by the offsets; "$" parts stay.
[[nodiscard]] std::u16string OffsetSharedFormula(std::u16string_view AFormula, int32_t AColOffset, int32_t ARowOffset,
                                                 bool& AChanged);
[[nodiscard]] std::u16string OffsetSharedFormula(std::u16string_view AFormula, int32_t AColOffset,
                                                 int32_t ARowOffset);

// A shared formula prepared once: its references are read when it is made,
// so offsetting it for each cell of the share reads no text again. Offset
// gives exactly what OffsetSharedFormula gives for the same offsets.
class TSharedFormulaOffsetter {
 public:
  explicit TSharedFormulaOffsetter(std::u16string AFormula);
  ~TSharedFormulaOffsetter();
  TSharedFormulaOffsetter(TSharedFormulaOffsetter&&) noexcept;
  TSharedFormulaOffsetter& operator=(TSharedFormulaOffsetter&&) noexcept;
  [[nodiscard]] const std::u16string& Formula() const noexcept;
  // The moved formula into AOut (its storage reused).
  void OffsetInto(int32_t AColOffset, int32_t ARowOffset, std::u16string& AOut) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace corvanite
