#pragma once
// A sheet's data validations: the rules restricting what may be typed into
// ranges of cells, with their input prompts and error texts; the check of an
// entered text against the rule of its cell; the reading of literal list
// sources; and the following of structural row and column changes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.RangeIndex.h"
#include "Corvanite.Types.h"

namespace corvanite {

enum TDataValidationType : uint8_t { dvtNone, dvtList, dvtWhole, dvtDecimal, dvtDate, dvtTextLength, dvtCustom };

enum TDataValidationOperator : uint8_t {
  dvoBetween,
  dvoNotBetween,
  dvoEqual,
  dvoNotEqual,
  dvoGreaterThan,
  dvoLessThan,
  dvoGreaterEqual,
  dvoLessEqual
};

enum TDataValidationErrorStyle : uint8_t { dvesStop, dvesWarning, dvesInformation };

struct TDataValidationRule {
  std::u16string Name;  // optional; looked up without regard to ASCII case
  std::vector<TCellRange> Ranges;
  std::u16string PromptTitle;
  std::u16string Prompt;
  bool ShowInputMessage = false;
  TDataValidationType ValidationType = dvtNone;
  TDataValidationOperator Operator_ = dvoBetween;
  std::u16string Formula1;  // first bound, or the list source
  std::u16string Formula2;  // second bound of the between operators
  bool AllowBlank = false;
  bool ShowErrorMessage = false;
  std::u16string ErrorTitle;
  std::u16string Error;
  TDataValidationErrorStyle ErrorStyle = dvesStop;

  friend bool operator==(const TDataValidationRule&, const TDataValidationRule&) = default;
};

// Raised by the controls when a committed text fails its cell's rule; the
// handler may accept the value or take over the message.
using TCorvaniteDataValidationEvent =
    std::function<void(TObject* ASender, int32_t ACol, int32_t ARow, const std::u16string& AValue,
                       const TDataValidationRule& ARule, const std::u16string& AErrorTitle,
                       const std::u16string& AErrorMessage, TDataValidationErrorStyle AErrorStyle, bool& Accept,
                       bool& Handled)>;

inline constexpr char16_t kDefaultValidationErrorTitle[] = u"Data Validation";
inline constexpr char16_t kDefaultValidationErrorMessage[] =
    u"This value doesn't match the data validation restrictions for this cell.";

// Reads a list source that names a range: trimmed, without a leading "="
// and "$" signs, optionally after a sheet name ("'My Sheet'!C3"), as an A1
// range, a single cell, or whole columns or rows ("A:C", "1:5"). ASheetName
// is empty when the source names no sheet.
[[nodiscard]] bool TryParseListRange(std::u16string_view AFormula1, std::u16string& ASheetName, TCellRange& ARange);

// Reads a date typed in the short-date order of the locale settings (with
// their date separator) or as ISO yyyy-mm-dd; the serial of the day.
[[nodiscard]] bool TryTextToDateSerial(std::u16string_view AText, double& ASerial);

class TDataValidationList : public TObject {
 public:
  TDataValidationList();
  ~TDataValidationList() override;

  void Clear();
  // Appends a copy; a named rule takes the name over from earlier rules.
  void AddRule(const TDataValidationRule& ARule);
  // Removes every rule with a range that overlaps ARange.
  void ClearOverlapping(const TCellRange& ARange);
  // Sets the prompt of the named rule, or adds a rule with only the name and
  // the prompt (type dvtNone, blanks allowed).
  void AddNamedPrompt(const std::u16string& AName, const std::u16string& APrompt, const std::u16string& ATitle,
                      bool AShow);
  // Adds a range to the named rule, creating it first when needed.
  void BindNameToRange(const std::u16string& AName, const TCellRange& ARange);

  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FRules.size()); }
  // A copy of the rule; raises "Argument out of range" outside the list.
  [[nodiscard]] TDataValidationRule GetRule(int32_t AIndex) const;
  [[nodiscard]] const std::vector<TDataValidationRule>& Rules() const noexcept { return FRules; }

  // The first rule in list order with a range holding the cell; false and an
  // empty rule when none.
  bool FindRuleAt(int32_t ACol, int32_t ARow, TDataValidationRule& ARule) const;
  bool FindPromptAt(int32_t ACol, int32_t ARow, std::u16string& ATitle, std::u16string& APrompt) const;

  // True when the text passes the rule of the cell. AListItems are the items
  // of a list rule whose source is not a literal list (the sheet resolves
  // them); on failure the error texts fall back to the defaults above.
  bool ValidateValue(int32_t ACol, int32_t ARow, std::u16string_view AText,
                     const std::vector<std::u16string>& AListItems, std::u16string& AErrorTitle,
                     std::u16string& AErrorMessage, TDataValidationErrorStyle& AErrorStyle) const;

  // Whether a list source names a range ("A1:A5", "=Sheet2!$B$1:$B$9").
  [[nodiscard]] static bool IsListRangeFormula(std::u16string_view AFormula1);
  // The items of a literal list source ("a,b;c", optionally in double
  // quotes); none for a range or a formula ("=Name").
  [[nodiscard]] static std::vector<std::u16string> ParseListItems(std::u16string_view AFormula1);
  // A source the list cannot resolve on its own: a range or a formula.
  [[nodiscard]] static bool IsListFormulaSource(std::u16string_view AFormula1);

  void ShiftRows(int32_t AStartRow, int32_t ADelta);
  void ShiftColumns(int32_t AStartCol, int32_t ADelta);
  void MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart);
  void MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart);

  // Rewrite every rule's Formula1 and Formula2 after rows or columns of
  // ATargetSheet changed (AOnTargetSheet: this list's sheet is that sheet).
  void AdjustFormulas(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows, int32_t AStart,
                      int32_t ADelta);
  void AdjustFormulasForMove(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows, int32_t AStart,
                             int32_t ACount, int32_t AFinalStart);

 private:
  [[nodiscard]] int32_t IndexOfName(std::u16string_view AName) const;
  [[nodiscard]] int32_t IndexOfRuleAt(int32_t ACol, int32_t ARow) const;
  void RebuildNameIndex();
  void Shift(int32_t AStart, int32_t ADelta, bool AColumns);
  void Move(int32_t AStart, int32_t ACount, int32_t AFinalStart, bool AColumns);
  void Changed() noexcept { FIndexValid = false; }

  std::vector<TDataValidationRule> FRules;
  std::unordered_map<std::u16string, int32_t> FNameIndex;  // upper-cased name to rule index
  // Rule ranges by row, rebuilt on the first lookup after a change; one list
  // is used from one thread at a time.
  mutable TRangeRowIndex FIndex;
  mutable bool FIndexValid = false;
};

}  // namespace corvanite
