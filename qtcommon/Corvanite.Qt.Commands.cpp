// The toolkit-free rules of the Qt controls' commands.
#include "Corvanite.Qt.Commands.h"

#include <algorithm>

#include "Corvanite.Grid.Selection.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

int32_t CorvaniteLineAfterShift(int32_t APosition, bool AIsRows, bool AIsDelete, int32_t AStart, int32_t ACount) {
  if (APosition < AStart) return APosition;
  int32_t position = APosition;
  if (!AIsDelete)
    position += ACount;
  else if (position >= AStart + ACount)
    position -= ACount;
  else
    position = AStart;
  return std::clamp(position, 1, AxisLimit(AIsRows));
}

TCellRange CorvaniteBoundWholeLines(const TCellRange& ARange, const TWorksheet& ASheet) {
  TCellRange r = ARange.Normalize();
  if (r.StartRow <= 1 && r.EndRow >= kMaxRows) r.EndRow = std::max(r.StartRow, std::min(r.EndRow, ASheet.UsedMaxRow()));
  if (r.StartCol <= 1 && r.EndCol >= kMaxCols) r.EndCol = std::max(r.StartCol, std::min(r.EndCol, ASheet.UsedMaxCol()));
  return r;
}

std::shared_ptr<TRangeEditCommand> CorvaniteClearCommand(TWorkbook& ABook, const TWorksheet& ASheet,
                                                         const TGridSelection& ASelection, bool AValues,
                                                         bool AFormats, std::vector<TCellRange>& ARanges) {
  ARanges.clear();
  bool changes = false;
  for (const TCellRange& range : ASelection.GetAllRanges()) {
    const TCellRange r = TGridSelection::ClampToUsed(range, ASheet.UsedMaxCol(), ASheet.UsedMaxRow());
    ARanges.push_back(r);
    changes = changes || ASheet.HasClearableCells(r, AValues, AFormats);
  }
  if (!changes) return nullptr;
  return TRangeEditCommand::Clear(&ABook, ABook.ActiveSheetIndex(), ARanges, AValues, AFormats, u"Clear");
}

std::shared_ptr<TRangeEditCommand> CorvaniteFormatCommand(TWorkbook& ABook, const TWorksheet& ASheet,
                                                          const TGridSelection& ASelection, const TCellFormat& AFormat,
                                                          int32_t AParts, std::vector<TCellRange>& ARanges) {
  ARanges.clear();
  for (const TCellRange& range : ASelection.GetAllRanges()) {
    const TCellRange r = CorvaniteBoundWholeLines(range, ASheet);
    if (r.Width() > 0 && r.Height() > 0) ARanges.push_back(r);
  }
  if (ARanges.empty()) return nullptr;
  return TRangeEditCommand::Format(&ABook, ABook.ActiveSheetIndex(), ARanges, AFormat, static_cast<uint32_t>(AParts),
                                   u"Format cells");
}

void CorvaniteSetPrintTitles(TPageSetup& APageSetup, const TCellRange& ASelection, int32_t AUsedMaxCol,
                             int32_t AUsedMaxRow) {
  const TCellRange r = ASelection.Normalize();
  if (r.StartCol == 1 && r.EndCol >= AUsedMaxCol) {
    APageSetup.SetTitleRows(r.StartRow, r.EndRow);
  } else if (r.StartRow == 1 && r.EndRow >= AUsedMaxRow) {
    APageSetup.SetTitleCols(r.StartCol, r.EndCol);
  } else {
    APageSetup.SetTitleRows(r.StartRow, r.EndRow);
    APageSetup.SetTitleCols(r.StartCol, r.EndCol);
  }
}

}  // namespace corvanite
