#pragma once
// The authoring API: light references to a cell (TSheetCellRef) or a block
// (TSheetRangeRef) through which code builds and formats sheets without the
// grid, the rich-text run builders, and the undoable module routines that add
// charts and pictures and sort ranges.
//
// Cell and range references read and write the model directly: no undo
// history, one OnChange per stored cell, no recalculation. A reference holds
// no copy of the cell; the sheet must outlive it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Corvanite.Cell.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.HtmlRichText.h"  // HtmlToRichText, RichTextToHtml
#include "Corvanite.SheetAPI.Colors.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TWorkbook;
class TWorksheet;
class TCorvaniteStyleSheet;

// ---- Values ----

// A variant that holds nothing (SetValue of it empties the cell).
struct TSheetEmpty {
  friend constexpr bool operator==(TSheetEmpty, TSheetEmpty) noexcept = default;
};
// What GetValue answers for an empty cell.
struct TSheetNull {
  friend constexpr bool operator==(TSheetNull, TSheetNull) noexcept = default;
};

// A date (and time of day) as a date serial: days from 30 December 1899.
// Written to a cell it becomes that number with a date number format.
struct TSheetDate {
  double Serial = 0;

  // Raises "Invalid date" for a day that does not exist or a time outside the day.
  [[nodiscard]] static TSheetDate FromDate(int32_t AYear, int32_t AMonth, int32_t ADay);
  [[nodiscard]] static TSheetDate FromDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour,
                                               int32_t AMinute, int32_t ASecond = 0);
  [[nodiscard]] static constexpr TSheetDate FromSerial(double ASerial) noexcept { return TSheetDate{ASerial}; }
  [[nodiscard]] bool HasTime() const noexcept;
  friend constexpr bool operator==(const TSheetDate&, const TSheetDate&) = default;
};

// Empty, null, Boolean, integer, floating-point, string and date. String
// values are always stored as text, never as formulas or numbers.
using TSheetValue = std::variant<TSheetEmpty, TSheetNull, bool, int64_t, double, std::u16string, TSheetDate>;

// The number formats a date value gets when its cell shows no date format yet.
inline constexpr char16_t kSheetDateFormat[] = u"yyyy-mm-dd";
inline constexpr char16_t kSheetDateTimeFormat[] = u"yyyy-mm-dd hh:mm:ss";

// ---- Rich-text runs ----

enum TRichFlag : uint8_t { rfBold, rfItalic, rfUnderline, rfStrikeout };

// A set of TRichFlag values: TRichFlags{rfBold, rfItalic}.
class TRichFlags {
 public:
  constexpr TRichFlags() noexcept = default;
  constexpr TRichFlags(std::initializer_list<TRichFlag> AFlags) noexcept {
    for (const TRichFlag f : AFlags) FBits = static_cast<uint8_t>(FBits | (1u << f));
  }
  [[nodiscard]] constexpr bool Contains(TRichFlag AFlag) const noexcept { return (FBits >> AFlag) & 1u; }
  friend constexpr bool operator==(TRichFlags, TRichFlags) noexcept = default;

 private:
  uint8_t FBits = 0;
};

enum TBorderSideKind : uint8_t { bsLeft, bsTop, bsRight, bsBottom };

// TCellFontInfo::Default with the name (also when empty), size, bold, italic
// and, unless clDefault, the colour.
[[nodiscard]] TCellFontInfo RichFont(std::u16string AName, float ASize, bool ABold, bool AItalic,
                                     TColor AColor = clDefault);
// A run in the default font with the flags; the name when not empty, the size
// when above 0 and the colour unless clDefault.
[[nodiscard]] TRichTextRun RichRun(std::u16string AText, TRichFlags AFlags = {}, TColor AColor = clDefault,
                                   std::u16string_view AFontName = {}, float ASize = 0);
[[nodiscard]] TRichTextRun RichRun(std::u16string AText, const TCellFontInfo& AFont);

// ---- TSheetCellRef ----

class TSheetCellRef {
 public:
  // Raises "Invalid cell address: %s" for text that is not a cell address.
  // With a style sheet, the first format setter on a styled cell starts the
  // cell's own format from its style; without one, from the default format.
  [[nodiscard]] static TSheetCellRef Create(TWorksheet* ASheet, std::u16string_view A1,
                                            const TCorvaniteStyleSheet* AStyles = nullptr);
  // No check: writes to an invalid address are ignored, reads give the empty cell.
  [[nodiscard]] static TSheetCellRef CreateAddr(TWorksheet* ASheet, const TCellAddress& AAddr,
                                                const TCorvaniteStyleSheet* AStyles = nullptr) noexcept {
    return TSheetCellRef(ASheet, AAddr, AStyles);
  }

  [[nodiscard]] TWorksheet* Sheet() const noexcept { return FSheet; }
  [[nodiscard]] const TCellAddress& Address() const noexcept { return FAddr; }

  // Values: a formula with a result reads as its result; empty as TSheetNull;
  // errors as their text; a formula without result as its text.
  [[nodiscard]] TSheetValue GetValue() const;
  void SetValue(const TSheetValue& AValue) const;
  // Trimmed; "=" put in front when missing.
  [[nodiscard]] std::u16string GetFormula() const;
  void SetFormula(std::u16string_view AFormula) const;
  [[nodiscard]] std::u16string GetText() const { return GetPlainText(); }
  // Always a text value, even when it looks like a number.
  void SetText(std::u16string AText) const { SetValue(TSheetValue(std::move(AText))); }
  // The number, or a numeric cached result, else 0.
  [[nodiscard]] double GetAsNumber() const;
  void SetAsNumber(double AValue) const { SetValue(TSheetValue(AValue)); }
  // True only for the Boolean true itself (a formula's result is not read).
  [[nodiscard]] bool GetAsBoolean() const;
  void SetAsBoolean(bool AValue) const { SetValue(TSheetValue(AValue)); }
  // Rich-text runs' texts, else the value as text (general number format,
  // "TRUE"/"FALSE", formulas with "="; errors and empty give "").
  [[nodiscard]] std::u16string GetPlainText() const;
  [[nodiscard]] bool GetHasRichText() const;

  // Format getters read the cell's own format only (never its style); a cell
  // without one reads the default format's values (fill: clDefault).
  [[nodiscard]] std::u16string GetNumberFormat() const;
  void SetNumberFormat(std::u16string AValue) const;
  [[nodiscard]] std::u16string GetFontName() const;
  void SetFontName(std::u16string AValue) const;
  [[nodiscard]] float GetFontSize() const;
  void SetFontSize(float AValue) const;
  [[nodiscard]] bool GetFontBold() const;
  void SetFontBold(bool AValue) const;
  [[nodiscard]] bool GetFontItalic() const;
  void SetFontItalic(bool AValue) const;
  [[nodiscard]] bool GetFontUnderline() const;
  void SetFontUnderline(bool AValue) const;
  [[nodiscard]] TColor GetFontColor() const;
  void SetFontColor(TColor AValue) const;
  [[nodiscard]] TColor GetFillColor() const;
  void SetFillColor(TColor AValue) const;
  [[nodiscard]] THorizontalAlignment GetHAlign() const;
  void SetHAlign(THorizontalAlignment AValue) const;
  [[nodiscard]] TVerticalAlignment GetVAlign() const;
  void SetVAlign(TVerticalAlignment AValue) const;
  [[nodiscard]] bool GetWrapText() const;
  void SetWrapText(bool AValue) const;
  [[nodiscard]] int32_t GetStyleIndex() const;
  // The own format, if any, stays and still applies.
  void SetStyleIndex(int32_t AValue) const;

  // Removes the cell entirely.
  void Clear() const;
  // Value, runs and cached result; style and own format stay.
  void ClearContents() const;
  // Own format and style index; value and runs stay.
  void ClearFormats() const;
  void ClearFill() const;
  void ApplyFormat(const TCellFormat& AFormat) const;
  // clDefault gives opaque black.
  void SetBorder(TBorderSideKind ASide, TBorderLineStyle AStyle, TColor AColor = clDefault) const;
  // Left, top, right, bottom: four stores.
  void BorderAround(TBorderLineStyle AStyle, TColor AColor = clDefault) const;
  void FontColorTheme(int32_t AThemeIndex, double ATint) const;
  void FillThemeColor(int32_t AThemeIndex, double ATint) const;

  // Rich text: the value is always the concatenation of the runs' texts.
  void SetRichText(const TRichTextRuns& ARuns) const;
  // Without runs the escaped plain text, else the runs as HTML.
  [[nodiscard]] std::u16string GetHtml() const;
  // A fragment without formatting beyond the cell's font becomes plain text.
  void SetHtml(std::u16string_view AHtml) const;
  // Appends a run; a cell without runs starts a new list (its old value goes).
  void AddRun(std::u16string AText, TRichFlags AFlags = {}, TColor AColor = clDefault,
              std::u16string_view AFontName = {}, float ASize = 0) const;
  void AddRun(std::u16string AText, const TCellFontInfo& AFont) const;
  // Removes the runs; the value, already their text, stays.
  void ClearRichText() const;

 private:
  TSheetCellRef(TWorksheet* ASheet, const TCellAddress& AAddr, const TCorvaniteStyleSheet* AStyles) noexcept
      : FSheet(ASheet), FAddr(AAddr), FStyles(AStyles) {}
  [[nodiscard]] TCell Load() const;
  void Store(const TCell& ACell) const;
  // Gives the cell an own format (from its style when known) when it has none.
  void EnsureFormat(TCell& ACell) const;
  // Load, ensure the own format, change it, store.
  void EditFormat(const std::function<void(TCellFormat&)>& AEdit) const;
  [[nodiscard]] const TCellFormat* OwnFormat(const TCell& ACell) const noexcept;

  TWorksheet* FSheet = nullptr;
  TCellAddress FAddr;
  const TCorvaniteStyleSheet* FStyles = nullptr;
};

// ---- TSheetRangeRef ----

// A block of cells: getters read the top-left cell, setters change every
// cell of the block. A block of more than kSheetRangeDenseLimit cells (a whole
// column, "A1:XFD1048576") is walked over its stored cells only, so a setter
// on it costs what the sheet holds, not what the block spans.
inline constexpr int64_t kSheetRangeDenseLimit = 1 << 20;

class TSheetRangeRef {
 public:
  // Raises "Invalid range: %s" when the normalised start is not a valid position.
  [[nodiscard]] static TSheetRangeRef Create(TWorksheet* ASheet, std::u16string_view A1,
                                             const TCorvaniteStyleSheet* AStyles = nullptr);

  [[nodiscard]] TWorksheet* Sheet() const noexcept { return FSheet; }
  [[nodiscard]] const TCellRange& Range() const noexcept { return FRange; }
  [[nodiscard]] TSheetCellRef TopLeft() const noexcept {
    return TSheetCellRef::CreateAddr(FSheet, TCellAddress{FRange.StartCol, FRange.StartRow}, FStyles);
  }

  // Row by row, left to right (stored cells only for a block beyond the dense limit).
  void ForEachCell(const std::function<void(const TSheetCellRef&)>& AProc) const;

  [[nodiscard]] TSheetValue GetValue() const { return TopLeft().GetValue(); }
  [[nodiscard]] std::u16string GetFormula() const { return TopLeft().GetFormula(); }
  [[nodiscard]] std::u16string GetNumberFormat() const { return TopLeft().GetNumberFormat(); }
  [[nodiscard]] std::u16string GetFontName() const { return TopLeft().GetFontName(); }
  [[nodiscard]] float GetFontSize() const { return TopLeft().GetFontSize(); }
  [[nodiscard]] bool GetFontBold() const { return TopLeft().GetFontBold(); }
  [[nodiscard]] bool GetFontItalic() const { return TopLeft().GetFontItalic(); }
  [[nodiscard]] bool GetFontUnderline() const { return TopLeft().GetFontUnderline(); }
  [[nodiscard]] TColor GetFontColor() const { return TopLeft().GetFontColor(); }
  [[nodiscard]] TColor GetFillColor() const { return TopLeft().GetFillColor(); }
  [[nodiscard]] THorizontalAlignment GetHAlign() const { return TopLeft().GetHAlign(); }
  [[nodiscard]] TVerticalAlignment GetVAlign() const { return TopLeft().GetVAlign(); }
  [[nodiscard]] bool GetWrapText() const { return TopLeft().GetWrapText(); }

  void SetValue(const TSheetValue& AValue) const;
  // The same text in every cell; references are not adjusted.
  void SetFormula(std::u16string_view AFormula) const;
  void SetNumberFormat(const std::u16string& AValue) const;
  void SetFontName(const std::u16string& AValue) const;
  void SetFontSize(float AValue) const;
  void SetFontBold(bool AValue) const;
  void SetFontItalic(bool AValue) const;
  void SetFontUnderline(bool AValue) const;
  void SetFontColor(TColor AValue) const;
  void SetFillColor(TColor AValue) const;
  void SetHAlign(THorizontalAlignment AValue) const;
  void SetVAlign(TVerticalAlignment AValue) const;
  void SetWrapText(bool AValue) const;
  void Clear() const;
  void ClearContents() const;
  void ClearFormats() const;
  void ApplyFormat(const TCellFormat& AFormat) const;
  void SetBorder(TBorderSideKind ASide, TBorderLineStyle AStyle, TColor AColor = clDefault) const;
  void FontColorTheme(int32_t AThemeIndex, double ATint) const;
  void FillThemeColor(int32_t AThemeIndex, double ATint) const;

  // Element c of row r to (start column + c, start row + r); what falls
  // outside the block is ignored, cells without an element stay.
  void SetValues(const std::vector<std::vector<TSheetValue>>& AValues) const;
  void SetFormulas(const std::vector<std::vector<std::u16string>>& AFormulas) const;
  // The outline: left on the start column, right on the end column, top on
  // the start row, bottom on the end row.
  void BorderAround(TBorderLineStyle AStyle, TColor AColor = clDefault) const;
  // The inner lines as right and bottom sides of the cells before each line.
  void BorderInside(TBorderLineStyle AStyle, TColor AColor = clDefault) const;
  void Merge() const;
  // Removes the merged range containing the top-left cell.
  void Unmerge() const;

 private:
  TSheetRangeRef(TWorksheet* ASheet, const TCellRange& ARange, const TCorvaniteStyleSheet* AStyles) noexcept
      : FSheet(ASheet), FRange(ARange), FStyles(AStyles) {}
  [[nodiscard]] bool IsDense() const noexcept;

  TWorksheet* FSheet = nullptr;
  TCellRange FRange;
  const TCorvaniteStyleSheet* FStyles = nullptr;
};

// A range reference when A1 contains ":", else a cell reference.
void ApplyNumberFormat(TWorksheet* ASheet, std::u16string_view A1, const std::u16string& AFormat);
// On one cell (a range text raises "Invalid cell address: %s"): two stores.
void ApplyCellAlignment(TWorksheet* ASheet, std::u16string_view A1, THorizontalAlignment AHorizontal,
                        TVerticalAlignment AVertical);
void SetCellWrapText(TWorksheet* ASheet, std::u16string_view A1, bool AWrap);

// ---- Charts, pictures and sorting (undoable) ----

struct TSheetSortKey {
  // An absolute column inside the range, else a 1-based position within it,
  // else the range's first column.
  int32_t Col = 1;
  bool Ascending = true;
};

// The sheet's index in the workbook by identity; -1 when either is null or it is not there.
[[nodiscard]] int32_t CorvaniteSheetIndexOf(const TWorkbook* AWorkbook, const TWorksheet* ASheet) noexcept;

// Adds a two-cell chart of at least 4 columns by 8 rows (anchored right of
// the used area when the anchor text is empty, at F2 when it is invalid) as
// one undo step. Raises "AddChart: missing workbook/sheet" and "AddChart:
// sheet not in workbook" before creating anything.
TSheetDrawing* CorvaniteAddChart(TWorkbook* AWorkbook, TWorksheet* ASheet, const std::u16string& ATitle,
                                 TSheetChartType AChartType, std::vector<TSheetChartSeries> ASeries,
                                 std::u16string_view AAnchor, int32_t AWidthCols, int32_t AHeightRows);
// Adds a one-cell picture (240 x 180 pixels for sizes below 1, anchored at A1
// for an empty or invalid anchor) as one undo step. Raises "AddPicture:
// missing workbook/sheet", "AddPicture: empty image data" and "AddPicture:
// sheet not in workbook".
TSheetDrawing* CorvaniteAddPictureBytes(TWorkbook* AWorkbook, TWorksheet* ASheet, std::vector<uint8_t> ABytes,
                                        std::u16string AContentType, std::u16string_view AAnchor, int32_t AWidthPx,
                                        int32_t AHeightPx);
// Sorts the data rows of the range (after the header row, when there is one)
// by the keys as one undo step, stable for rows that tie. Whole cells move
// within the range's columns; formulas of moved rows follow their row.
// Raises "SortRange: missing workbook/sheet", "SortRange: no sort keys" and
// "SortRange: sheet not in workbook".
void CorvaniteSortRange(TWorkbook* AWorkbook, TWorksheet* ASheet, std::u16string_view ARange,
                        std::span<const TSheetSortKey> AKeys, bool AHasHeader);

[[nodiscard]] int32_t CountDrawingsOfKind(const TWorksheet* ASheet, TSheetDrawingKind AKind) noexcept;
// The index-th (0-based) drawing of the kind in list order, or null.
[[nodiscard]] TSheetDrawing* FindDrawingOfKind(const TWorksheet* ASheet, TSheetDrawingKind AKind, int32_t AIndex);
// Deletes it (an undo step when the sheet is in the workbook); nothing when there is none.
void DeleteDrawingOfKind(TWorkbook* AWorkbook, TWorksheet* ASheet, TSheetDrawingKind AKind, int32_t AIndex);

}  // namespace corvanite
