#pragma once
// Cell reading helpers of the demo's tests. The application (offscreen,
// Fusion, a pinned font) and the snapshots come from the widget tests'
// support, the scratch folders from the file tests'.

#include <string>
#include <string_view>

namespace corvanite {
class TWorksheet;
class TWorkbook;
}  // namespace corvanite

namespace corvanite::test {

// The text the cell shows through its number format.
[[nodiscard]] std::u16string Shown(const TWorkbook& ABook, const TWorksheet& ASheet, std::u16string_view AA1);
// The effective value as a number (0 for anything else).
[[nodiscard]] double NumberAt(const TWorksheet& ASheet, std::u16string_view AA1);
[[nodiscard]] std::u16string TextAt(const TWorksheet& ASheet, std::u16string_view AA1);

}  // namespace corvanite::test
