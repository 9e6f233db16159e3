#pragma once
// The toolkit-free rules of the Qt controls' editing and sheet commands:
// where the active cell goes after rows or columns are shifted,
// which cells a clear or a format visits and what it makes of them, and the
// print titles taken from a selection.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.CellFormat.h"
#include "Corvanite.Qt.Export.h"
#include "Corvanite.Types.h"
#include "Corvanite.UndoCommands.h"

namespace corvanite {

class TCorvaniteStyleSheet;
class TPageSetup;
class TWorkbook;
class TWorksheet;

// Format parts of ApplyFormatToSelection.
inline constexpr int32_t kCorvaniteFormatFont = 1;
inline constexpr int32_t kCorvaniteFormatFill = 2;
inline constexpr int32_t kCorvaniteFormatBorder = 4;
inline constexpr int32_t kCorvaniteFormatAlignment = 8;
inline constexpr int32_t kCorvaniteFormatNumber = 16;

// The active line after ACount lines from AStart were inserted or deleted:
// lines before the block stay, later ones move with it, and a deleted one
// goes to the block's start (where the first line after it now stands).
[[nodiscard]] CORVANITE_QT_API int32_t CorvaniteLineAfterShift(int32_t APosition, bool AIsRows, bool AIsDelete,
                                                               int32_t AStart, int32_t ACount);

// The range normalised, with whole columns cut to the used rows and whole
// rows to the used columns; a bounded range stays whole.
[[nodiscard]] CORVANITE_QT_API TCellRange CorvaniteBoundWholeLines(const TCellRange& ARange, const TWorksheet& ASheet);

// The stored cells of the range that a clear changes, before and after, row
// by row: values (with rich text and cached results) and/or own formats and styles.
CORVANITE_QT_API void CorvaniteClearSnapshots(const TWorksheet& ASheet, const TCellRange& ARange, bool AValues,
                                              bool AFormats, std::vector<TCellSnapshot>& ABefore,
                                              std::vector<TCellSnapshot>& AAfter);

// Every cell of the range before and after the format parts of AMask were
// copied from AFormat into its own format (resolved from its style first).
CORVANITE_QT_API void CorvaniteFormatSnapshots(const TWorksheet& ASheet, const TCorvaniteStyleSheet& AStyles,
                                               const TCellRange& ARange, const TCellFormat& AFormat, int32_t AMask,
                                               std::vector<TCellSnapshot>& ABefore,
                                               std::vector<TCellSnapshot>& AAfter);

// Print titles from a selection: its rows when it spans the used columns
// from column 1, else its columns when it spans the used rows from row 1,
// else both.
CORVANITE_QT_API void CorvaniteSetPrintTitles(TPageSetup& APageSetup, const TCellRange& ASelection,
                                              int32_t AUsedMaxCol, int32_t AUsedMaxRow);

}  // namespace corvanite
