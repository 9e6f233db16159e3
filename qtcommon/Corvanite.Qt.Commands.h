#pragma once
// The toolkit-free rules of the Qt controls' editing and sheet commands:
// where the active cell goes after rows or columns are shifted, the one
// undo step that clears or formats a selection, and the print titles taken
// from a selection.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.CellFormat.h"
#include "Corvanite.Qt.Export.h"
#include "Corvanite.Types.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

class TGridSelection;
class TPageSetup;
class TWorkbook;
class TWorksheet;

// Format parts of ApplyFormatToSelection.
inline constexpr int32_t kCorvaniteFormatFont = cfpFont;
inline constexpr int32_t kCorvaniteFormatFill = cfpFill;
inline constexpr int32_t kCorvaniteFormatBorder = cfpBorder;
inline constexpr int32_t kCorvaniteFormatAlignment = cfpAlignment;
inline constexpr int32_t kCorvaniteFormatNumber = cfpNumberFormat;

// The active line after ACount lines from AStart were inserted or deleted:
// lines before the block stay, later ones move with it, and a deleted one
// goes to the block's start (where the first line after it now stands).
[[nodiscard]] CORVANITE_QT_API int32_t CorvaniteLineAfterShift(int32_t APosition, bool AIsRows, bool AIsDelete,
                                                               int32_t AStart, int32_t ACount);

// The range normalised, with whole columns cut to the used rows and whole
// rows to the used columns; a bounded range stays whole.
[[nodiscard]] CORVANITE_QT_API TCellRange CorvaniteBoundWholeLines(const TCellRange& ARange, const TWorksheet& ASheet);

// The one step that clears a selection: its ranges cut to the used area
// (ARanges, for the caller's repaint), the command null when no cell would
// change. Values go with rich text and cached results; formats with styles.
[[nodiscard]] CORVANITE_QT_API std::shared_ptr<TRangeEditCommand> CorvaniteClearCommand(
    TWorkbook& ABook, const TWorksheet& ASheet, const TGridSelection& ASelection, bool AValues, bool AFormats,
    std::vector<TCellRange>& ARanges);

// The one step that copies the format parts AParts (kCorvaniteFormat*) of
// AFormat into every selected cell, resolving a cell's style first: bounded
// ranges whole, whole lines cut to the used area (ARanges); null without a cell.
[[nodiscard]] CORVANITE_QT_API std::shared_ptr<TRangeEditCommand> CorvaniteFormatCommand(
    TWorkbook& ABook, const TWorksheet& ASheet, const TGridSelection& ASelection, const TCellFormat& AFormat,
    int32_t AParts, std::vector<TCellRange>& ARanges);

// Print titles from a selection: its rows when it spans the used columns
// from column 1, else its columns when it spans the used rows from row 1,
// else both.
CORVANITE_QT_API void CorvaniteSetPrintTitles(TPageSetup& APageSetup, const TCellRange& ASelection,
                                              int32_t AUsedMaxCol, int32_t AUsedMaxRow);

}  // namespace corvanite
