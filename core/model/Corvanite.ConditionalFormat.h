#pragma once
// A sheet's conditional formats: rules that change the fill, font colour,
// bold and italic of cells whose value meets a condition, the operator names
// used in files and tools, the evaluation of the rules for one cell, and the
// following of structural row and column changes (formulas are not rewritten).
//
// Rules read from files carry their kind (the file's rule types), the file's
// formulas, the further parts of their style (underline, strike, border,
// number format) and, for the drawn kinds, colour scales, data bars and icon
// sets, which EvaluateVisual turns into the colour, bar or icon of a cell
// from the values of the rule's whole range.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The rule types of the files. Evaluate tests the cell-value, text and blank
// kinds from the display text, and, given a TCfContext, the expression, rank,
// average, duplicate, period and error kinds; the drawn kinds are evaluated
// by EvaluateVisual.
enum TCfRuleKind : uint8_t {
  cfkCellValue,
  cfkExpression,
  cfkTop10,
  cfkAboveAverage,
  cfkDuplicateValues,
  cfkUniqueValues,
  cfkContainsText,
  cfkNotContainsText,
  cfkBeginsWith,
  cfkEndsWith,
  cfkTimePeriod,
  cfkContainsBlanks,
  cfkNotContainsBlanks,
  cfkContainsErrors,
  cfkNotContainsErrors,
  cfkColorScale,
  cfkDataBar,
  cfkIconSet
};

// How a point of a colour scale, data bar or icon set is found in the range:
// its lowest or highest number, a number, a percent of the way from lowest to
// highest, a percentile, a formula's result (a number given as text), or
// the lowest/highest with zero included (data bars).
enum TCfValueKind : uint8_t { cfvMin, cfvMax, cfvNumber, cfvPercent, cfvPercentile, cfvFormula, cfvAutoMin, cfvAutoMax };

struct TCfValuePoint {
  TCfValueKind Kind = cfvMin;
  std::u16string Value;  // the number, percent or formula as text
  bool Gte = true;       // icon thresholds: at or above (else strictly above)
  TColorRef Color;       // colour scales: the colour at this point
  friend bool operator==(const TCfValuePoint&, const TCfValuePoint&) = default;
};

enum TCfBarDirection : uint8_t { cbdContext, cbdLeftToRight, cbdRightToLeft };
enum TCfBarAxis : uint8_t { cbaAutomatic, cbaMiddle, cbaNone };

struct TCfDataBar {
  TCfValuePoint Min{cfvMin, {}, true, {}};
  TCfValuePoint Max{cfvMax, {}, true, {}};
  TColorRef Color = TColorRef::FromARGB(0xFF638EC6);
  // Bar lengths in percent of the cell's width at the low and high point.
  int32_t MinLength = 10;
  int32_t MaxLength = 90;
  bool Gradient = true;
  bool Border = false;
  TColorRef BorderColor = TColorRef::FromARGB(0xFF638EC6);
  bool NegativeSameAsPositive = false;
  TColorRef NegativeColor = TColorRef::FromARGB(0xFFFF0000);
  bool NegativeBorderSameAsPositive = true;
  TColorRef NegativeBorderColor = TColorRef::FromARGB(0xFFFF0000);
  TCfBarAxis Axis = cbaAutomatic;
  TColorRef AxisColor = TColorRef::FromARGB(0xFF000000);
  TCfBarDirection Direction = cbdContext;
  // The bar carries the properties of the later file form (negative colours,
  // axis, border, solid fill, direction), written in its extension.
  bool Extended = false;
  friend bool operator==(const TCfDataBar&, const TCfDataBar&) = default;
};

// The built-in icon sets, in the files' naming.
enum TCfIconSetKind : uint8_t {
  cis3Arrows,
  cis3ArrowsGray,
  cis3Flags,
  cis3TrafficLights1,
  cis3TrafficLights2,
  cis3Signs,
  cis3Symbols,
  cis3Symbols2,
  cis4Arrows,
  cis4ArrowsGray,
  cis4RedToBlack,
  cis4Rating,
  cis4TrafficLights,
  cis5Arrows,
  cis5ArrowsGray,
  cis5Rating,
  cis5Quarters,
  cis3Stars,
  cis3Triangles,
  cis5Boxes,
  cisNoIcons
};
// "3Arrows" ... "5Boxes", "NoIcons"; the number of icons a set has (0 for NoIcons).
[[nodiscard]] std::u16string_view CfIconSetName(TCfIconSetKind ASet) noexcept;
[[nodiscard]] bool ParseCfIconSet(std::u16string_view AName, TCfIconSetKind& ASet) noexcept;
[[nodiscard]] int32_t CfIconCount(TCfIconSetKind ASet) noexcept;

// One icon: the set it comes from and its place there (0 the lowest).
struct TCfIcon {
  TCfIconSetKind Set = cis3TrafficLights1;
  int32_t Index = 0;
  friend bool operator==(const TCfIcon&, const TCfIcon&) = default;
};

struct TCfIconSet {
  TCfIconSetKind Set = cis3TrafficLights1;
  bool Reverse = false;
  // One threshold per icon, lowest first (the first is the range's bottom).
  std::vector<TCfValuePoint> Thresholds;
  // Icons picked one by one (as many as thresholds); empty for the set's own.
  std::vector<TCfIcon> CustomIcons;
  friend bool operator==(const TCfIconSet&, const TCfIconSet&) = default;
};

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

  TCfRuleKind Kind = cfkCellValue;
  // The file's formulas as written (without "="): the expression, the
  // operands of a cell-value rule, the formula of a text or period rule.
  std::vector<std::u16string> Formulas;
  // Top and bottom rules: how many (or what percent) of the range.
  int32_t Rank = 10;
  bool Percent = false;
  bool Bottom = false;
  // Average rules: above (else below), or equal too, by so many standard deviations.
  bool AboveAverage = true;
  bool EqualAverage = false;
  int32_t StdDev = 0;
  // Period rules: "today", "lastMonth", ... as the files name them.
  std::u16string TimePeriod;
  bool HasUnderline = false;
  TUnderlineStyle Underline = usNone;
  bool HasStrike = false;
  bool Strike = false;
  bool HasBorder = false;
  TCellBorderInfo Border;
  bool HasNumberFormat = false;
  std::u16string NumberFormat;
  // Drawn kinds: the scale's points (2 or 3, lowest first), the bar, the icons.
  std::vector<TCfValuePoint> ColorScale;
  TCfDataBar DataBar;
  TCfIconSet IconSet;
  // Bars and icons: the cell's value is shown beside them.
  bool ShowValue = true;

  friend bool operator==(const TConditionalFormatRule&, const TConditionalFormatRule&) = default;
};

// What the drawn rules give a cell: a fill colour, a bar (its start and
// length as fractions of the cell's width from its left edge, the axis as a
// fraction, negative when <0 none) or an icon, and whether the value shows.
struct TCfVisual {
  bool HasColor = false;
  TColorRef Color;
  bool HasBar = false;
  double BarStart = 0;
  double BarLength = 0;
  bool BarNegative = false;
  TColorRef BarColor;
  bool BarGradient = true;
  bool BarBorder = false;
  TColorRef BarBorderColor;
  double AxisAt = -1;
  TColorRef AxisColor;
  bool HasIcon = false;
  TCfIcon Icon;
  bool ShowValue = true;
};

// The number in a cell, false for a cell without one (texts, blanks, errors).
using TCfNumberAt = std::function<bool(int32_t ACol, int32_t ARow, double& AValue)>;

// What Evaluate needs for the rules that look beyond the cell's text.
struct TCfContext {
  // The value any cell of the sheet shows (a formula's result). The ranges of
  // the rank, average and duplicate rules are read through it once per
  // ValuesVersion (pass the sheet's content version), up to the used bounds.
  std::function<TCellValue(int32_t ACol, int32_t ARow)> ValueAt;
  uint64_t ValuesVersion = 0;
  int32_t MaxCol = kMaxCols;
  int32_t MaxRow = kMaxRows;
  // An expression rule's formula, moved to the cell (no "="), computed on the
  // sheet; false when nothing can compute it.
  std::function<bool(std::u16string_view AFormula, TCellValue& AResult)> Formula;
  // Today's date serial and the sheet's date system, for the period rules.
  double Today = 0;
  bool Date1904 = false;
};

class TWorkbook;
// Computes a formula on a sheet of a workbook; the formula layer installs it.
using TCorvaniteCfFormulaFunc = std::function<bool(TWorkbook& AWorkbook, int32_t ASheetIndex,
                                                   std::u16string_view AFormula, TCellValue& AResult)>;
[[nodiscard]] TCorvaniteCfFormulaFunc& CorvaniteCfFormulaEvaluator();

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
  // any matched. Without AContext the rules that look beyond the cell's text
  // never hold.
  bool Evaluate(int32_t ACol, int32_t ARow, std::u16string_view ADisplayText, bool AIsNumber, double ANumber,
                TCellFormat& AFmt, const TCfContext* AContext = nullptr) const;
  // The colour scale, data bar and icon set that apply to the cell (the
  // first rule of each drawn kind, in list order); false when none does.
  // The numbers of each rule's range are read through ANumbers once per
  // AValuesVersion (pass the sheet's content version) and kept.
  // Theme colours of a scale are resolved through ATheme (their own RGB without one).
  bool EvaluateVisual(int32_t ACol, int32_t ARow, const TCfNumberAt& ANumbers, uint64_t AValuesVersion,
                      TCfVisual& AVisual, const TCorvaniteTheme* ATheme = nullptr) const;
  // Whether any rule covers the cell, so callers can skip building the
  // display text for cells no rule looks at.
  [[nodiscard]] bool AnyRuleAt(int32_t ACol, int32_t ARow) const;

  // Ranges follow rows or columns inserted, deleted or moved on the list's
  // sheet; a rule whose top left cell is deleted has its formulas seen from
  // the cell that becomes its top left.
  void ShiftRows(int32_t AStartRow, int32_t ADelta);
  void ShiftColumns(int32_t AStartCol, int32_t ADelta);
  void MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart);
  void MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart);
  // The rules' formulas (expressions, operands, formula points) rewritten
  // for a shift or move on ATargetSheet, as the sheet's cell formulas are.
  void AdjustFormulas(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows, int32_t AStart,
                      int32_t ADelta);
  void AdjustFormulasForMove(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows, int32_t AStart,
                             int32_t ACount, int32_t AFinalStart);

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
  // The rules that need the context: the range's values, a formula, the date.
  [[nodiscard]] bool ContextHolds(size_t ARule, int32_t ACol, int32_t ARow, const TCfContext& AContext) const;
  void Shift(int32_t AStart, int32_t ADelta, bool AColumns);
  // Every formula of every rule through ARewrite (a text without "=").
  void RewriteFormulas(const std::function<std::u16string(std::u16string_view)>& ARewrite);
  void Move(int32_t AStart, int32_t ACount, int32_t AFinalStart, bool AColumns);
  void Changed() noexcept {
    FIndexValid = false;
    FStats.clear();
  }
  // The sorted numbers of a drawn rule's ranges.
  struct TRangeStats {
    uint64_t Version = 0;
    bool Valid = false;
    std::vector<double> Sorted;
    // Duplicate rules: how often each value (by its key) stands in the range.
    bool HasCounts = false;
    std::unordered_map<std::u16string, int32_t> Counts;
  };
  const TRangeStats& StatsOf(size_t ARule, const TCfNumberAt& ANumbers, uint64_t AVersion,
                             int32_t AMaxCol = kMaxCols, int32_t AMaxRow = kMaxRows) const;

  std::vector<TConditionalFormatRule> FRules;
  // Rebuilt on the first evaluation after a change: rule ranges by row and
  // the operands read as numbers. One list is used from one thread at a time.
  mutable TRangeRowIndex FIndex;
  mutable std::vector<TOperands> FOperands;
  mutable uint64_t FLocaleVersion = 0;
  mutable bool FIndexValid = false;
  mutable std::vector<int32_t> FScratch;
  mutable std::vector<TRangeStats> FStats;
};

}  // namespace corvanite
