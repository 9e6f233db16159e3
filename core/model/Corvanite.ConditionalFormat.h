#pragma once
// A sheet's conditional formats: rules that change the fill, font colour,
// bold and italic of cells whose value meets a condition, the operator names
// used in files and tools, the evaluation of the rules for one cell, and the
// following of structural row and column changes (formulas are not rewritten).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.RangeIndex.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Types.h"

namespace corvanite {

enum TCfOperator : uint8_t {
  cfoCellValue,
  cfoEqual,
  cfoNotEqual,
  cfoGreaterThan,
  cfoLessThan,
  cfoGreaterEqual,
  cfoLessEqual,
  cfoBetween,
  cfoNotBetween,
  cfoContainsText,
  cfoNotContainsText,
  cfoBeginsWith,
  cfoEndsWith
};

// The operator for a name or symbol ("gte", ">=", "startsWith"), read trimmed
// and ignoring ASCII case; cfoCellValue for anything unknown.
[[nodiscard]] TCfOperator ParseCfOperator(std::u16string_view AText);
// "cellValue", "equal", ... "endsWith".
[[nodiscard]] std::u16string CfOperatorName(TCfOperator AOperator);

struct TConditionalFormatRule {
  std::vector<TCellRange> Ranges;
  TCfOperator Operator_ = cfoCellValue;
  std::u16string Formula1;  // a number, or a text for text conditions
  std::u16string Formula2;  // second operand of the between operators
  bool StopIfTrue = false;
  bool HasFill = false;
  TCellFillInfo Fill;
  bool HasFontColor = false;
  TColorRef FontColor;
  bool HasBold = false;
  bool Bold = false;
  bool HasItalic = false;
  bool Italic = false;

  friend bool operator==(const TConditionalFormatRule&, const TConditionalFormatRule&) = default;
};

class TConditionalFormatList : public TObject {
 public:
  TConditionalFormatList();
  ~TConditionalFormatList() override;

  void Clear();
  void AddRule(const TConditionalFormatRule& ARule);
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FRules.size()); }
  // A copy of the rule; raises "Argument out of range" outside the list.
  [[nodiscard]] TConditionalFormatRule GetRule(int32_t AIndex) const;
  [[nodiscard]] const std::vector<TConditionalFormatRule>& Rules() const noexcept { return FRules; }
  // An index outside the list is ignored.
  void DeleteRule(int32_t AIndex);
  // Cuts the range out of every rule's ranges, keeping the rest of each as
  // rectangles; a rule left without ranges is deleted.
  void ClearOverlapping(const TCellRange& ARange);

  // Applies the rules covering the cell whose condition holds, in list order
  // (the last match wins per property, StopIfTrue ends the walk); true when
  // any matched.
  bool Evaluate(int32_t ACol, int32_t ARow, std::u16string_view ADisplayText, bool AIsNumber, double ANumber,
                TCellFormat& AFmt) const;
  // Whether any rule covers the cell, so callers can skip building the
  // display text for cells no rule looks at.
  [[nodiscard]] bool AnyRuleAt(int32_t ACol, int32_t ARow) const;

  void ShiftRows(int32_t AStartRow, int32_t ADelta);
  void ShiftColumns(int32_t AStartCol, int32_t ADelta);
  void MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart);
  void MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart);

 private:
  // A rule's operands read as numbers once per change (and locale).
  struct TOperands {
    bool Has1 = false;
    bool Has2 = false;
    double N1 = 0;
    double N2 = 0;
  };
  void EnsureIndex() const;
  [[nodiscard]] bool ConditionHolds(const TConditionalFormatRule& ARule, const TOperands& AOperands,
                                    std::u16string_view AText, bool AIsNumber, double ANumber) const;
  void Shift(int32_t AStart, int32_t ADelta, bool AColumns);
  void Move(int32_t AStart, int32_t ACount, int32_t AFinalStart, bool AColumns);
  void Changed() noexcept { FIndexValid = false; }

  std::vector<TConditionalFormatRule> FRules;
  // Rebuilt on the first evaluation after a change: rule ranges by row and
  // the operands read as numbers. One list is used from one thread at a time.
  mutable TRangeRowIndex FIndex;
  mutable std::vector<TOperands> FOperands;
  mutable uint64_t FLocaleVersion = 0;
  mutable bool FIndexValid = false;
  mutable std::vector<int32_t> FScratch;
};

}  // namespace corvanite
