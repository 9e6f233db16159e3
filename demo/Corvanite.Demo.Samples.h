#pragma once
// The demo's sample workbooks: the two-sheet sample built in code through the
// authoring API, and the feature showcase file that ships beside the program.

#include <filesystem>

class QImage;

namespace corvanite {

class TCorvanite;

// Replaces the control's workbook with the sample ("Demo" and "Settings").
// The logo goes to G1 of "Demo" when it holds a picture. Ends on "Demo" with
// A1 selected, recalculated, and every sheet printing its gridlines.
void BuildSampleWorkbook(TCorvanite& ASheet, const QImage& ALogo);

inline constexpr char16_t kFeatureShowcaseFileName[] = u"CorvaniteFeatureShowcase.xlsx";

// Where the showcase is found: in the folder, then in its samples/ folder;
// empty when in neither.
[[nodiscard]] std::filesystem::path FindFeatureShowcase(const std::filesystem::path& AProgramDir);

// Loads the showcase found from the program's folder into the control and
// returns its path. When there is none, a message box says so, the workbook
// stays and the result is empty. A file that does not load raises.
std::filesystem::path OpenFeatureShowcase(TCorvanite& ASheet, const std::filesystem::path& AProgramDir);

}  // namespace corvanite
