#pragma once
// The demo window's rules that need no window: number-format steps, the
// CSV delimiter answer, Save As names, freezing at the active cell, font
// size steps and the toolbar boxes' indexes.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanite {

// The format with one decimal more (ADelta +1) or fewer (-1); the currency
// sign and percent sign are kept.
[[nodiscard]] std::u16string ChangeDecimalsFormat(std::u16string_view AFormat, int32_t ADelta);
// "tab" or "t" (any case) give a tab, another answer its first character,
// an empty one ","; 0 when the first character is a double quote, CR or LF,
// which would break the quoting of the file.
[[nodiscard]] char16_t CsvDelimiterFromAnswer(std::u16string_view AAnswer) noexcept;
// The name with the chosen filter's extension when it has none (1 .cvn,
// 2 .xlsx, 3 .ods, 4 .csv; another index counts as 1).
[[nodiscard]] std::u16string SaveAsFileName(const std::u16string& AName, int32_t AFilterIndex);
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

inline constexpr int32_t kZoomBoxValues[] = {50, 75, 100, 125, 150, 200, 300, 400};

}  // namespace corvanite
