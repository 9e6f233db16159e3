#pragma once
// Cell addresses, ranges and values: the small value types every part of the
// system passes around, and the A1 text that is also the key of every table
// keyed by cell.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "Corvanite.Base.Object.h"

namespace corvanite {

inline constexpr int32_t kMaxCols = 16384;
inline constexpr int32_t kMaxRows = 1048576;
// The last row or column number.
[[nodiscard]] constexpr int32_t AxisLimit(bool AIsRows) noexcept { return AIsRows ? kMaxRows : kMaxCols; }

// Bijective base 26: 1 is "A", 27 is "AA", 16384 is "XFD"; empty below 1.
[[nodiscard]] std::u16string ColToLetters(int32_t ACol);
// The column of at most three letters (either case); 0 when not a valid column.
[[nodiscard]] int32_t LettersToCol(std::u16string_view ALetters) noexcept;

struct TCellAddress {
  int32_t Col = 0;
  int32_t Row = 0;

  [[nodiscard]] static constexpr TCellAddress Create(int32_t ACol, int32_t ARow) noexcept {
    return TCellAddress{ACol, ARow};
  }
  [[nodiscard]] constexpr bool IsValid() const noexcept {
    return Col >= 1 && Col <= kMaxCols && Row >= 1 && Row <= kMaxRows;
  }
  // Column letters then the row number, no "$": the key of cell tables.
  [[nodiscard]] std::u16string ToKey() const;
  [[nodiscard]] std::u16string ToA1() const { return ToKey(); }
  // Reads A1 text ("$B$3", "b3" and "B 3" all work); (0, 0) when it does not parse.
  [[nodiscard]] static TCellAddress FromA1(std::u16string_view AText) noexcept;
  [[nodiscard]] static TCellAddress FromKey(std::u16string_view AKey) noexcept { return FromA1(AKey); }

  friend constexpr bool operator==(const TCellAddress&, const TCellAddress&) = default;
};

struct TCellRange {
  int32_t StartCol = 0;
  int32_t StartRow = 0;
  int32_t EndCol = 0;
  int32_t EndRow = 0;

  // Stores the corners as given, without normalising.
  [[nodiscard]] static constexpr TCellRange Create(int32_t AStartCol, int32_t AStartRow, int32_t AEndCol,
                                                   int32_t AEndRow) noexcept {
    return TCellRange{AStartCol, AStartRow, AEndCol, AEndRow};
  }
  // "A1:C3" or a single cell; normalised. A corner that does not parse is (0, 0).
  [[nodiscard]] static TCellRange FromA1(std::u16string_view AText) noexcept;
  [[nodiscard]] constexpr TCellRange Normalize() const noexcept {
    return TCellRange{StartCol < EndCol ? StartCol : EndCol, StartRow < EndRow ? StartRow : EndRow,
                      StartCol < EndCol ? EndCol : StartCol, StartRow < EndRow ? EndRow : StartRow};
  }
  [[nodiscard]] constexpr bool Contains(int32_t ACol, int32_t ARow) const noexcept {
    const TCellRange n = Normalize();
    return ACol >= n.StartCol && ACol <= n.EndCol && ARow >= n.StartRow && ARow <= n.EndRow;
  }
  [[nodiscard]] constexpr bool ContainsAddress(const TCellAddress& AAddress) const noexcept {
    return Contains(AAddress.Col, AAddress.Row);
  }
  [[nodiscard]] constexpr bool Intersects(const TCellRange& AOther) const noexcept {
    const TCellRange a = Normalize();
    const TCellRange b = AOther.Normalize();
    return !(a.StartCol > b.EndCol || a.EndCol < b.StartCol || a.StartRow > b.EndRow || a.EndRow < b.StartRow);
  }
  [[nodiscard]] constexpr int32_t Width() const noexcept {
    const TCellRange n = Normalize();
    return n.EndCol - n.StartCol + 1;
  }
  [[nodiscard]] constexpr int32_t Height() const noexcept {
    const TCellRange n = Normalize();
    return n.EndRow - n.StartRow + 1;
  }
  [[nodiscard]] std::u16string ToA1() const;

  friend constexpr bool operator==(const TCellRange&, const TCellRange&) = default;
};

enum TCellValueKind : uint8_t { cvkEmpty, cvkText, cvkNumber, cvkBoolean, cvkError, cvkFormula };

enum TCellErrorCode : uint8_t { ceNone, ceDiv0, ceNA, ceName, ceNull, ceNum, ceRef, ceValue, ceCirc, ceSpill, ceCalc };

// "#DIV/0!", "#N/A", ...; "#ERROR!" for ceNone and any unknown ordinal.
[[nodiscard]] std::u16string ErrorCodeToString(TCellErrorCode ACode);

struct TCellValue {
  TCellValueKind Kind = cvkEmpty;
  std::u16string Text;
  double Number = 0;
  bool BooleanValue = false;
  TCellErrorCode ErrorCode = ceNone;
  std::u16string Formula;

  // Copies and moves touch the texts only when they hold any: numbers,
  // logicals and errors pass through the evaluator as plain fields.
  TCellValue() noexcept = default;
  TCellValue(const TCellValue& A)
      : Kind(A.Kind), Text(A.Text.empty() ? std::u16string() : A.Text), Number(A.Number),
        BooleanValue(A.BooleanValue), ErrorCode(A.ErrorCode),
        Formula(A.Formula.empty() ? std::u16string() : A.Formula) {}
  TCellValue(TCellValue&& A) noexcept
      : Kind(A.Kind), Text(A.Text.empty() ? std::u16string() : std::move(A.Text)), Number(A.Number),
        BooleanValue(A.BooleanValue), ErrorCode(A.ErrorCode),
        Formula(A.Formula.empty() ? std::u16string() : std::move(A.Formula)) {}
  TCellValue& operator=(const TCellValue& A) {
    if (this != &A) {
      AssignText(Text, A.Text);
      AssignText(Formula, A.Formula);
      CopyScalars(A);
    }
    return *this;
  }
  TCellValue& operator=(TCellValue&& A) noexcept {
    if (this != &A) {
      MoveText(Text, A.Text);
      MoveText(Formula, A.Formula);
      CopyScalars(A);
    }
    return *this;
  }
  ~TCellValue() = default;

  [[nodiscard]] static TCellValue Empty() noexcept { return TCellValue{}; }
  [[nodiscard]] static TCellValue FromText(std::u16string AText);
  [[nodiscard]] static TCellValue FromNumber(double AValue) noexcept {
    TCellValue v;
    v.Kind = cvkNumber;
    v.Number = AValue;
    return v;
  }
  [[nodiscard]] static TCellValue FromBoolean(bool AValue) noexcept {
    TCellValue v;
    v.Kind = cvkBoolean;
    v.BooleanValue = AValue;
    return v;
  }
  [[nodiscard]] static TCellValue FromError(TCellErrorCode ACode) noexcept {
    TCellValue v;
    v.Kind = cvkError;
    v.ErrorCode = ACode;
    return v;
  }
  // A non-empty text without a leading "=" gets one; the empty text stays empty.
  [[nodiscard]] static TCellValue FromFormula(std::u16string AFormula);

  [[nodiscard]] bool IsEmpty() const noexcept { return Kind == cvkEmpty; }
  // The value as text without a number format (numbers in the short General form).
  [[nodiscard]] std::u16string ToDisplayString() const;

 private:
  static void AssignText(std::u16string& ATo, const std::u16string& AFrom) {
    if (AFrom.empty())
      ATo.clear();
    else
      ATo = AFrom;
  }
  static void MoveText(std::u16string& ATo, std::u16string& AFrom) noexcept {
    if (AFrom.empty())
      ATo.clear();
    else
      ATo = std::move(AFrom);
  }
  void CopyScalars(const TCellValue& A) noexcept {
    Kind = A.Kind;
    Number = A.Number;
    BooleanValue = A.BooleanValue;
    ErrorCode = A.ErrorCode;
  }
};

// The decimal digits of a positive finite magnitude rounded to 15
// significant digits (half to even on its exact value), trailing zeros
// dropped: value = d1.d2d3...dn * 10^AExp10. Writes at most 15 digits to
// ADigits and returns how many; 0 for zero and values that are not finite.
int DecimalDigits15(double AMagnitude, char* ADigits, int& AExp10) noexcept;

// An AScale from 0 to 22 for which AMagnitude * 10^AScale, as a double, is a
// whole number below 10^15, and that number in AWhole: then it is
// AMagnitude's 15-digit rounding, scaled. False when none is found quickly;
// it is found for decimals of up to 15 digits from 10^-8 on that are not too
// far off their double.
bool TryScaledWhole(double AMagnitude, uint64_t& AWhole, int& AScale) noexcept;
// True when the decimal AWhole * 10^-AScale reads back as AMagnitude. Then,
// with AWhole below 10^15, no other decimal of 15 digits or fewer does (they
// lie further apart than doubles), so it is the shortest that reads back.
bool ScaledWholeReadsBack(double AMagnitude, uint64_t AWhole, int AScale) noexcept;
// The digits of AWhole * 10^-AScale as DecimalDigits15 gives them.
int WholeDigits(uint64_t AWhole, int AScale, char* ADigits, int& AExp10) noexcept;

// The General form of a number: rounded to 15 significant digits, trailing
// zeros dropped, fixed notation for decimal exponents -3 to 15 and otherwise
// "d.dddE+x" or "d.dddE-x" with at least AMinExponentDigits exponent digits. Uses the
// locale's decimal separator. Non-finite values give "#NUM!".
[[nodiscard]] std::u16string NumberToGeneralText(double AValue, int AMinExponentDigits = 1);
[[nodiscard]] std::u16string NumberToGeneralText(double AValue, int AMinExponentDigits, char16_t ADecimalSeparator);
// The same form appended to AOut.
void AppendNumberGeneralText(std::u16string& AOut, double AValue, int AMinExponentDigits, char16_t ADecimalSeparator);
// The General form, but numbers below 1 in magnitude in decimals down to
// 1E-15 ("0.000000000003"; 1E-20 stays "1E-20"), as the complex-number
// functions and VALUETOTEXT write them.
[[nodiscard]] std::u16string NumberToDecimalText(double AValue);

enum TSheetVisibility : uint8_t { svVisible, svHidden, svVeryHidden };

// A worksheet holds cells; a chart sheet holds no cells and shows one chart alone.
enum TSheetKind : uint8_t { skWorksheet, skChartSheet };

enum TCorvaniteFileFormat : uint8_t { ffAuto, ffCvn, ffXlsx, ffOds, ffCsv };

// By the extension of the name (after the last path separator), any case.
[[nodiscard]] TCorvaniteFileFormat FileFormatFromExtension(std::u16string_view AFileName);

// Whether a sheet name can stand unquoted before "!" or ".": an ASCII letter
// or "_", then ASCII letters, digits or "_".
[[nodiscard]] bool IsPlainSheetName(std::u16string_view AName) noexcept;
// The name in apostrophes, inner apostrophes doubled.
[[nodiscard]] std::u16string QuoteSheetName(std::u16string_view AName);
// The name as written in a reference: plain names as they are, others quoted;
// the empty name stays empty.
[[nodiscard]] std::u16string QuoteSheetNameIfNeeded(std::u16string_view AName);

// The controls' cell-changed notification; a handler may replace ANewValue.
using TCellChangedEvent = std::function<void(TObject* ASender, int32_t ASheetIndex, const TCellAddress& AAddress,
                                             const TCellValue& AOldValue, TCellValue& ANewValue)>;

}  // namespace corvanite
