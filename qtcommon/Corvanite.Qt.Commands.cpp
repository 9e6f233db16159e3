// The toolkit-free rules of the Qt controls' commands.
#include "Corvanite.Qt.Commands.h"

#include <algorithm>

#include "Corvanite.PageSetup.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// Snapshot lists are sized ahead up to this many cells.
constexpr uint64_t kSnapshotReserveLimit = 4'000'000;

}  // namespace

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

void CorvaniteClearSnapshots(const TWorksheet& ASheet, const TCellRange& ARange, bool AValues, bool AFormats,
                             std::vector<TCellSnapshot>& ABefore, std::vector<TCellSnapshot>& AAfter) {
  // Only stored cells have anything to clear; they are visited row by row as the positions would be.
  std::vector<TCellAddress> stored;
  ASheet.Cells().ForEachInRect(ARange.StartRow, ARange.EndRow, ARange.StartCol, ARange.EndCol,
                               [&](int32_t ACol, int32_t ARow, auto&&) {
                                 stored.push_back(TCellAddress{ACol, ARow});
                                 return true;
                               });
  ABefore.reserve(ABefore.size() + stored.size());
  AAfter.reserve(AAfter.size() + stored.size());
  for (const TCellAddress& address : stored) {
    TCell cell = ASheet.GetCell(address);
    bool changed = false;
    TCell next = cell;
    if (AValues && !(cell.Value.IsEmpty() && cell.RichText.empty())) {
      next.Value = TCellValue();
      next.RichText.clear();
      next.ClearCachedResult();
      changed = true;
    }
    if (AFormats && (cell.HasFormatOverride || cell.StyleIndex != 0)) {
      next.FormatOverride = TCellFormat::Default();
      next.HasFormatOverride = false;
      next.StyleIndex = 0;
      changed = true;
    }
    if (!changed) continue;
    ABefore.push_back(TCellSnapshot{address, std::move(cell)});
    AAfter.push_back(TCellSnapshot{address, std::move(next)});
  }
}

void CorvaniteFormatSnapshots(const TWorksheet& ASheet, const TCorvaniteStyleSheet& AStyles, const TCellRange& ARange,
                              const TCellFormat& AFormat, int32_t AMask, std::vector<TCellSnapshot>& ABefore,
                              std::vector<TCellSnapshot>& AAfter) {
  const TCellRange r = ARange.Normalize();
  const uint64_t area = uint64_t(r.Width()) * uint64_t(r.Height());
  if (area <= kSnapshotReserveLimit) {
    ABefore.reserve(ABefore.size() + area);
    AAfter.reserve(AAfter.size() + area);
  }
  for (int32_t row = r.StartRow; row <= r.EndRow; ++row) {
    for (int32_t col = r.StartCol; col <= r.EndCol; ++col) {
      const TCellAddress address{col, row};
      TCell cell = ASheet.GetCell(address);
      TCell next = cell;
      if (!next.HasFormatOverride) {
        next.FormatOverride = AStyles.ResolveFormat(next.StyleIndex);
        next.HasFormatOverride = true;
      }
      TCellFormat& f = next.FormatOverride;
      if ((AMask & kCorvaniteFormatFont) != 0) f.Font = AFormat.Font;
      if ((AMask & kCorvaniteFormatFill) != 0) f.Fill = AFormat.Fill;
      if ((AMask & kCorvaniteFormatBorder) != 0) f.Border = AFormat.Border;
      if ((AMask & kCorvaniteFormatAlignment) != 0) f.Alignment = AFormat.Alignment;
      if ((AMask & kCorvaniteFormatNumber) != 0) f.NumberFormat = AFormat.NumberFormat;
      ABefore.push_back(TCellSnapshot{address, std::move(cell)});
      AAfter.push_back(TCellSnapshot{address, std::move(next)});
    }
  }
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
