// The sheet's side of inserting, deleting and moving rows and columns: the
// cell store is re-keyed in place, then every sub-object follows in a fixed
// order; and the rewriting of the sheet's own formulas.
#include <algorithm>
#include <vector>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.Sparklines.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Structure.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// A count beyond the sheet acts as the whole sheet and keeps every sum in range.
int32_t ClampToSheet(int64_t AValue, bool AIsRows) noexcept {
  const int64_t limit = AxisLimit(AIsRows);
  return static_cast<int32_t>(std::clamp<int64_t>(AValue, -limit, limit));
}

// Keeps each table's column names and column details with their columns
// through a column shift or move: those of removed columns go, columns that
// arrive get "ColumnN".
// AColumnAfter maps an old column to its new one (0 when it is deleted).
template <typename TRangeAfter, typename TColumnAfter>
void RemapTableColumnNames(const TSheetTableList& ATables, TRangeAfter ARangeAfter, TColumnAfter AColumnAfter) {
  for (const auto& table : ATables.Items()) {
    const std::vector<std::u16string>& names = table->ColumnNames();
    if (names.empty() && table->ColumnInfo.empty()) continue;
    const TCellRange before = table->Ref.Normalize();
    TCellRange after;
    if (!ARangeAfter(before, after)) continue;  // the table goes
    const int32_t width = after.Width();
    std::vector<std::u16string> remapped(static_cast<size_t>(std::max(0, width)));
    std::vector<TTableColumnInfo> info(table->ColumnInfo.empty() ? 0 : remapped.size());
    std::vector<bool> filled(remapped.size(), false);
    const size_t known = std::max(names.size(), table->ColumnInfo.size());
    for (size_t i = 0; i < known && static_cast<int32_t>(i) < before.Width(); ++i) {
      const int32_t col = AColumnAfter(before.StartCol + static_cast<int32_t>(i));
      const int64_t at = static_cast<int64_t>(col) - after.StartCol;
      if (col < 1 || at < 0 || at >= width) continue;
      if (i < names.size()) {
        remapped[static_cast<size_t>(at)] = names[i];
        filled[static_cast<size_t>(at)] = true;
      }
      if (i < table->ColumnInfo.size()) info[static_cast<size_t>(at)] = table->ColumnInfo[i];
    }
    if (names.empty()) {
      table->ColumnInfo = std::move(info);
      continue;
    }
    for (size_t i = 0; i < remapped.size(); ++i)
      if (!filled[i]) remapped[i] = u"Column" + IntToText(static_cast<int64_t>(i) + 1);
    table->SetColumnNames(std::move(remapped));
    table->ColumnInfo = std::move(info);
  }
}

}  // namespace

void TWorksheet::InsertRows(int32_t AStartRow, int32_t ACount) {
  if (ACount >= 1) DoShift(true, AStartRow, ACount);
}

void TWorksheet::DeleteRows(int32_t AStartRow, int32_t ACount) {
  if (ACount >= 1) DoShift(true, AStartRow, -ACount);
}

void TWorksheet::InsertColumns(int32_t AStartCol, int32_t ACount) {
  if (ACount >= 1) DoShift(false, AStartCol, ACount);
}

void TWorksheet::DeleteColumns(int32_t AStartCol, int32_t ACount) {
  if (ACount >= 1) DoShift(false, AStartCol, -ACount);
}

void TWorksheet::RekeyHyperlinks(const std::function<bool(TCellAddress&)>& AMap) {
  const auto rekey = [&](std::map<std::u16string, std::u16string>& ALinks) {
    if (ALinks.empty()) return;
    std::map<std::u16string, std::u16string> rekeyed;
    for (auto& [key, target] : ALinks) {
      TCellAddress address = TCellAddress::FromKey(key);
      if (!address.IsValid() || !AMap(address) || !address.IsValid()) continue;
      rekeyed.insert_or_assign(address.ToKey(), std::move(target));
    }
    ALinks = std::move(rekeyed);
  };
  rekey(FHyperlinks);
  rekey(HyperlinkTooltips);
  rekey(HyperlinkDisplays);
}

namespace {

uint64_t SparkCellKey(const TCellAddress& AAddress) noexcept {
  return (static_cast<uint64_t>(static_cast<uint32_t>(AAddress.Row)) << 32) | static_cast<uint32_t>(AAddress.Col);
}

}  // namespace

std::unordered_map<uint64_t, TSparklineData> TWorksheet::GroupSparklinesShown() const {
  std::unordered_map<uint64_t, TSparklineData> shown;
  for (const TSparklineGroup& group : SparklineGroups)
    for (const TSparklineItem& item : group.Items)
      if (const TCellView cell = FindCell(item.Location.Col, item.Location.Row); cell && cell.HasSparkline())
        shown.try_emplace(SparkCellKey(item.Location), cell.Sparkline());
  return shown;
}

void TWorksheet::RestoreGroupSparklines(std::unordered_map<uint64_t, TSparklineData>& AShown,
                                        const TSparklineCellMoves& AMoved) {
  if (AShown.empty()) return;
  const TScopedValue<TWorksheetChangeEvent> detach(OnChange, nullptr);
  for (const auto& [before, after] : AMoved) {
    const auto it = AShown.find(SparkCellKey(before));
    if (it == AShown.end() || !after.IsValid()) continue;
    TCell cell = GetCellAt(after.Col, after.Row);
    cell.Sparkline = it->second;
    SetCell(after, cell);
  }
}

void TWorksheet::DoShift(bool AIsRows, int32_t AStart, int32_t ADelta) {
  ++FContentChanges;
  if (AStart < 1 || ADelta == 0 || AStart > AxisLimit(AIsRows)) return;
  const int32_t delta = ClampToSheet(ADelta, AIsRows);
  // A sparkline group's cell shows its sparkline whatever the change clears.
  std::unordered_map<uint64_t, TSparklineData> sparklines = GroupSparklinesShown();
  {
    const TScopedValue<TWorksheetChangeEvent> detach(OnChange, nullptr);
    FCells->ClearCachedResults();
    if (AIsRows)
      FCells->ShiftRows(AStart, delta);
    else
      FCells->ShiftColumns(AStart, delta);
  }
  RecalcUsedBounds();

  if (AIsRows) {
    FMerges->ShiftRows(AStart, delta);
    FSpills->ShiftRows(AStart, delta);
    FArrayFormulas->Shift(saRows, AStart, delta);
    FSizing->ShiftRows(AStart, delta);
    FTables->ShiftRows(AStart, delta);
    FPivotTables->ShiftRows(AStart, delta);
    FSlicers->ShiftRows(AStart, delta);
    FValidations->ShiftRows(AStart, delta);
    FConditionalFormats->ShiftRows(AStart, delta);
    FComments->ShiftRows(AStart, delta);
    FAutoFilter->ShiftRows(AStart, delta);
    FDrawings->ShiftRows(AStart, delta);
    FPageSetup->ShiftRows(AStart, delta);
  } else {
    FMerges->ShiftColumns(AStart, delta);
    FSpills->ShiftColumns(AStart, delta);
    FArrayFormulas->Shift(saColumns, AStart, delta);
    FSizing->ShiftColumns(AStart, delta);
    RemapTableColumnNames(
        *FTables,
        [&](const TCellRange& ABefore, TCellRange& AAfter) {
          bool deleted = false;
          AAfter = AdjustRange(ABefore, saColumns, AStart, delta, deleted);
          return !deleted;
        },
        [&](int32_t ACol) {
          bool deleted = false;
          const int32_t col = ShiftIndex(ACol, AStart, delta, deleted);
          return deleted ? 0 : col;
        });
    FTables->ShiftColumns(AStart, delta);
    FPivotTables->ShiftColumns(AStart, delta);
    FSlicers->ShiftColumns(AStart, delta);
    FValidations->ShiftColumns(AStart, delta);
    FConditionalFormats->ShiftColumns(AStart, delta);
    FComments->ShiftColumns(AStart, delta);
    FAutoFilter->ShiftColumns(AStart, delta);
    FDrawings->ShiftColumns(AStart, delta);
    FPageSetup->ShiftColumns(AStart, delta);
  }
  ShiftRuleRanges(IgnoredErrors, AIsRows ? saRows : saColumns, AStart, delta,
                  [](const TIgnoredErrors&) { return false; });
  TSparklineCellMoves sparklineMoves;
  ShiftSparklineCells(SparklineGroups, AIsRows, AStart, delta, &sparklineMoves);
  RestoreGroupSparklines(sparklines, sparklineMoves);
  RekeyHyperlinks([&](TCellAddress& AAddress) {
    bool deleted = false;
    int32_t& index = AIsRows ? AAddress.Row : AAddress.Col;
    index = ShiftIndex(index, AStart, delta, deleted);
    return !deleted;
  });

  // Frozen panes grow or shrink only for a change that starts inside them.
  if (AIsRows && FFrozenRows > 0 && AStart <= FFrozenRows)
    SetFrozenRows(ClampToSheet(static_cast<int64_t>(FFrozenRows) + delta, true));
  if (!AIsRows && FFrozenCols > 0 && AStart <= FFrozenCols)
    SetFrozenCols(ClampToSheet(static_cast<int64_t>(FFrozenCols) + delta, false));

  FAutoFilter->SyncToTables(FTables.get());
  if (!AIsRows) RefreshTableColumnNames();
}

void TWorksheet::DoMove(bool AIsRows, int32_t AStart, int32_t ACount, int32_t ADestBefore) {
  ++FContentChanges;
  int32_t finalStart = AStart;
  if (!NormalizeMoveDest(AStart, ACount, ADestBefore, finalStart)) return;
  const int32_t limit = AxisLimit(AIsRows);
  if (AStart > limit || finalStart > limit) return;
  // Beyond the sheet a block holds nothing: every index inside it maps the same.
  const int32_t count = std::min(ACount, limit);
  std::unordered_map<uint64_t, TSparklineData> sparklines = GroupSparklinesShown();
  {
    const TScopedValue<TWorksheetChangeEvent> detach(OnChange, nullptr);
    FCells->ClearCachedResults();
    if (AIsRows)
      FCells->MoveRows(AStart, count, finalStart);
    else
      FCells->MoveColumns(AStart, count, finalStart);
  }
  RecalcUsedBounds();

  if (AIsRows) {
    FMerges->MoveRows(AStart, count, finalStart);
    FSpills->ClearAll();
    FArrayFormulas->Move(saRows, AStart, count, finalStart);
    FSizing->MoveRows(AStart, count, finalStart);
    FTables->MoveRows(AStart, count, finalStart);
    FPivotTables->MoveRows(AStart, count, finalStart);
    FSlicers->MoveRows(AStart, count, finalStart);
    FValidations->MoveRows(AStart, count, finalStart);
    FConditionalFormats->MoveRows(AStart, count, finalStart);
    FComments->MoveRows(AStart, count, finalStart);
    FAutoFilter->MoveRows(AStart, count, finalStart);
    FDrawings->MoveRows(AStart, count, finalStart);
    FPageSetup->MoveRows(AStart, count, finalStart);
  } else {
    FMerges->MoveColumns(AStart, count, finalStart);
    FSpills->ClearAll();
    FArrayFormulas->Move(saColumns, AStart, count, finalStart);
    FSizing->MoveColumns(AStart, count, finalStart);
    RemapTableColumnNames(
        *FTables,
        [&](const TCellRange& ABefore, TCellRange& AAfter) {
          AAfter = AdjustRangeForMove(ABefore, saColumns, AStart, count, finalStart);
          return true;
        },
        [&](int32_t ACol) { return MoveIndex(ACol, AStart, count, finalStart); });
    FTables->MoveColumns(AStart, count, finalStart);
    FPivotTables->MoveColumns(AStart, count, finalStart);
    FSlicers->MoveColumns(AStart, count, finalStart);
    FValidations->MoveColumns(AStart, count, finalStart);
    FConditionalFormats->MoveColumns(AStart, count, finalStart);
    FComments->MoveColumns(AStart, count, finalStart);
    FAutoFilter->MoveColumns(AStart, count, finalStart);
    FDrawings->MoveColumns(AStart, count, finalStart);
    FPageSetup->MoveColumns(AStart, count, finalStart);
  }
  MoveRuleRanges(IgnoredErrors, AIsRows ? saRows : saColumns, AStart, count, finalStart,
                 [](const TIgnoredErrors&) { return false; });
  TSparklineCellMoves sparklineMoves;
  MoveSparklineCells(SparklineGroups, AIsRows, AStart, count, finalStart, &sparklineMoves);
  RestoreGroupSparklines(sparklines, sparklineMoves);
  RekeyHyperlinks([&](TCellAddress& AAddress) {
    int32_t& index = AIsRows ? AAddress.Row : AAddress.Col;
    index = MoveIndex(index, AStart, count, finalStart);
    return true;
  });

  FAutoFilter->SyncToTables(FTables.get());
  if (!AIsRows) RefreshTableColumnNames();
}

void TWorksheet::MoveRows(int32_t AStartRow, int32_t ACount, int32_t ADestBefore) {
  DoMove(true, AStartRow, ACount, ADestBefore);
}

void TWorksheet::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t ADestBefore) {
  DoMove(false, AStartCol, ACount, ADestBefore);
}

void TWorksheet::PropagateTableInsert(bool AIsRows, int32_t AStart, int32_t ACount) {
  if (ACount < 1 || AStart < 1) return;
  const int64_t blockEnd = static_cast<int64_t>(AStart) + ACount - 1;
  const int64_t after = blockEnd + 1;
  // Fills the target from the source; formulas only into inserted rows.
  const auto fill = [&](int32_t ACol, int32_t ARow, int32_t ASourceCol, int32_t ASourceRow) {
    TCell target = GetCellAt(ACol, ARow);
    const TCellView source = FindCell(ASourceCol, ASourceRow);
    bool changed = false;
    if (target.StyleIndex == 0 && source.StyleIndex() != 0) {
      target.StyleIndex = source.StyleIndex();
      changed = true;
    }
    if (!target.HasFormatOverride && source.HasFormatOverride()) {
      target.FormatOverride = source.FormatOverride();
      target.HasFormatOverride = true;
      changed = true;
    }
    if (AIsRows && target.Value.IsEmpty() && source.Kind() == cvkFormula && !source.Formula().empty()) {
      std::u16string formula = OffsetSharedFormula(source.Formula(), 0, ARow - ASourceRow);
      if (!formula.empty()) {
        target.Value = TCellValue::FromFormula(std::move(formula));
        target.ClearCachedResult();
        changed = true;
      }
    }
    if (changed) SetCell(TCellAddress{ACol, ARow}, target);
  };
  // Indexes, not iterators: the change handler may touch the list.
  for (int32_t t = 0; t < FTables->Count(); ++t) {
    const TSheetTable* table = FTables->GetItem(t);
    if (table == nullptr) continue;
    const TCellRange data = table->DataRange();
    const int32_t lo = AIsRows ? data.StartRow : data.StartCol;
    const int32_t hi = AIsRows ? data.EndRow : data.EndCol;
    for (int64_t i = std::max<int64_t>(AStart, lo); i <= std::min<int64_t>(blockEnd, hi); ++i) {
      int64_t source = i - 1;
      if (source < lo || (source >= AStart && source <= blockEnd)) source = after;
      if (source < lo || source > hi || source == i) continue;
      const auto index = static_cast<int32_t>(i);
      const auto from = static_cast<int32_t>(source);
      if (AIsRows) {
        for (int32_t c = data.StartCol; c <= data.EndCol; ++c) fill(c, index, c, from);
      } else {
        for (int32_t r = data.StartRow; r <= data.EndRow; ++r) fill(index, r, from, r);
      }
    }
  }
}

void TWorksheet::AdjustFormulas(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows, int32_t AStart,
                                int32_t ADelta) {
  if (ADelta == 0) return;
  ++FContentChanges;
  const TShiftAxis axis = AIsRows ? saRows : saColumns;
  {
    const TScopedValue<TWorksheetChangeEvent> detach(OnChange, nullptr);
    FCells->RewriteFormulas([&](const std::u16string& AFormula, std::u16string& ANew) {
      bool changed = false;
      ANew = AdjustFormula(AFormula, ATargetSheet, AOnTargetSheet, axis, AStart, ADelta, changed);
      return changed && ANew != AFormula;
    });
  }
  FValidations->AdjustFormulas(ATargetSheet, AOnTargetSheet, AIsRows, AStart, ADelta);
  FConditionalFormats->AdjustFormulas(ATargetSheet, AOnTargetSheet, AIsRows, AStart, ADelta);
  FDrawings->AdjustFormulas(ATargetSheet, AOnTargetSheet, AIsRows, AStart, ADelta);
  RewriteSparklineFormulas(SparklineGroups, [&](std::u16string_view AFormula) {
    return AdjustFormula(AFormula, ATargetSheet, AOnTargetSheet, axis, AStart, ADelta);
  });
}

void TWorksheet::AdjustFormulasForMove(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows,
                                       int32_t AStart, int32_t ACount, int32_t AFinalStart) {
  ++FContentChanges;
  if (ACount < 1 || AFinalStart == AStart) return;
  const TShiftAxis axis = AIsRows ? saRows : saColumns;
  {
    const TScopedValue<TWorksheetChangeEvent> detach(OnChange, nullptr);
    FCells->RewriteFormulas([&](const std::u16string& AFormula, std::u16string& ANew) {
      bool changed = false;
      ANew = AdjustFormulaForMove(AFormula, ATargetSheet, AOnTargetSheet, axis, AStart, ACount, AFinalStart, changed);
      return changed && ANew != AFormula;
    });
  }
  FValidations->AdjustFormulasForMove(ATargetSheet, AOnTargetSheet, AIsRows, AStart, ACount, AFinalStart);
  FConditionalFormats->AdjustFormulasForMove(ATargetSheet, AOnTargetSheet, AIsRows, AStart, ACount, AFinalStart);
  FDrawings->AdjustFormulasForMove(ATargetSheet, AOnTargetSheet, AIsRows, AStart, ACount, AFinalStart);
  RewriteSparklineFormulas(SparklineGroups, [&](std::u16string_view AFormula) {
    return AdjustFormulaForMove(AFormula, ATargetSheet, AOnTargetSheet, axis, AStart, ACount, AFinalStart);
  });
}

void TWorksheet::RewriteCellFormulas(const std::function<std::u16string(std::u16string_view, bool&)>& ARewrite) {
  ++FContentChanges;
  const TScopedValue<TWorksheetChangeEvent> detach(OnChange, nullptr);
  FCells->RewriteFormulas([&](const std::u16string& AFormula, std::u16string& ANew) {
    bool changed = false;
    ANew = ARewrite(AFormula, changed);
    return changed && ANew != AFormula;
  });
}

}  // namespace corvanite
