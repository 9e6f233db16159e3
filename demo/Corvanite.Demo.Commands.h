#pragma once
// The demo window's rules that need no window: number-format steps, the
// CSV delimiter answer, Save As and export names, freezing at the active
// cell, font size steps, the toolbar boxes' indexes, and the borders and
// cell styles of the toolbar's menus.

#include <cstdint>
#include <string>
#include <string_view>

#include "Corvanite.CellFormat.h"

namespace corvanite {

// The format with one decimal more (ADelta +1) or fewer (-1); the currency
// sign and percent sign are kept.
[[nodiscard]] std::u16string ChangeDecimalsFormat(std::u16string_view AFormat, int32_t ADelta);
// "tab" or "t" (any case) give a tab, another answer its first character,
// an empty one ","; 0 when the first character is a double quote, CR or LF,
// which would break the quoting of the file, or lies outside the basic plane
// (one character of the file must be one UTF-16 unit).
[[nodiscard]] char16_t CsvDelimiterFromAnswer(std::u16string_view AAnswer) noexcept;
// The name with the chosen filter's extension when it has none (1 .cvn,
// 2 .xlsx, 3 .ods, 4 .csv; another index counts as 1).
[[nodiscard]] std::u16string SaveAsFileName(const std::u16string& AName, int32_t AFilterIndex);
// The name with its extension (from the last "." of the file name on)
// replaced by AExtension, or AExtension appended when it has none.
[[nodiscard]] std::u16string ChangeFileExtension(const std::u16string& AName, std::u16string_view AExtension);
// Frozen rows and columns for a 1-based active cell: one less, at least 0.
struct TFreezeAt {
  int32_t Rows = 0;
  int32_t Cols = 0;
  friend bool operator==(const TFreezeAt&, const TFreezeAt&) = default;
};
[[nodiscard]] TFreezeAt FreezeAtActiveCell(int32_t AActiveRow, int32_t AActiveCol) noexcept;
// One point smaller, never below 8.
[[nodiscard]] float ShrinkFontSize(float ASize) noexcept;
// The zoom box's item for a zoom (index 2, "100%", when it is not listed).
[[nodiscard]] int32_t ZoomBoxIndex(int32_t AZoom) noexcept;
// The number-format box's item: 0 General, 2 with "$", 7 with "%", else 1.
[[nodiscard]] int32_t NumberFormatBoxIndex(std::u16string_view AFormat) noexcept;

// The border menu's items by tag: 0 none, 1 all and 2 outside a thin black
// line on all four sides, 3 bottom, 4 top, 5 left, 6 right.
[[nodiscard]] TCellBorderInfo DemoBorderByTag(int32_t ATag);
// The style menu's cell styles by tag (0 Normal, 1 Bad, 2 Good, 3 Neutral,
// 7 Title, 8 Heading 1, 9 Input): font and fill from the defaults.
struct TDemoCellStyle {
  TCellFontInfo Font;
  TCellFillInfo Fill;
};
[[nodiscard]] TDemoCellStyle DemoCellStyleByTag(int32_t ATag);

inline constexpr int32_t kZoomBoxValues[] = {50, 75, 100, 125, 150, 200, 300, 400};

}  // namespace corvanite
