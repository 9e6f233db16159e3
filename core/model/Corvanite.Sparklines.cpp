#include "Corvanite.Sparklines.h"

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.Structure.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// The sheet and range of "Sheet!A1:E1", "'My sheet'!A1:E1" or "A1:E1" (the
// sheet itself); false for a sheet the workbook does not hold or no range.
bool ResolveRange(const TWorkbook& AWorkbook, const TWorksheet& AOwn, std::u16string_view AFormula,
                  const TWorksheet*& ASheet, TCellRange& ARange) {
  std::u16string_view f = TrimView(AFormula);
  if (!f.empty() && f.front() == u'=') f.remove_prefix(1);
  ASheet = &AOwn;
  const size_t bang = f.rfind(u'!');
  if (bang != std::u16string_view::npos) {
    std::u16string_view name = f.substr(0, bang);
    std::u16string unquoted;
    if (name.size() >= 2 && name.front() == u'\'' && name.back() == u'\'') {
      for (size_t i = 1; i + 1 < name.size(); ++i) {
        unquoted += name[i];
        if (name[i] == u'\'' && i + 2 < name.size() && name[i + 1] == u'\'') ++i;
      }
    } else {
      unquoted = std::u16string(name);
    }
    ASheet = AWorkbook.FindSheet(unquoted);
    f = f.substr(bang + 1);
  }
  if (ASheet == nullptr) return false;
  std::u16string plain;
  for (const char16_t c : f)
    if (c != u'$') plain += c;
  ARange = TCellRange::FromA1(plain).Normalize();
  return TCellAddress::Create(ARange.StartCol, ARange.StartRow).IsValid() &&
         TCellAddress::Create(ARange.EndCol, ARange.EndRow).IsValid();
}

uint32_t ToBgr(uint32_t AArgb) { return ((AArgb & 0xFF) << 16) | (AArgb & 0xFF00) | ((AArgb >> 16) & 0xFF); }

}  // namespace

void ApplySparklineGroups(TWorkbook& AWorkbook, TWorksheet& ASheet) {
  for (const TSparklineGroup& group : ASheet.SparklineGroups) {
    for (const TSparklineItem& item : group.Items) {
      if (!item.Location.IsValid()) continue;
      const TWorksheet* source = nullptr;
      TCellRange range;
      if (!ResolveRange(AWorkbook, ASheet, item.Formula, source, range)) continue;
      TSparklineData data;
      data.Kind = group.Kind == sgkColumn ? spkColumn : group.Kind == sgkWinLoss ? spkWinLoss : spkLine;
      data.Color = ToBgr(ResolveColor(group.SeriesColor, &AWorkbook.Theme()));
      // A range of more than a row's width of cells is no sparkline's data.
      if (static_cast<int64_t>(range.Width()) * range.Height() > kMaxCols) continue;
      for (int32_t r = range.StartRow; r <= range.EndRow; ++r)
        for (int32_t c = range.StartCol; c <= range.EndCol; ++c) {
          const TCell cell = source->GetCellAt(c, r);
          const TCellValue& v = cell.Value.Kind == cvkFormula ? cell.CachedValue : cell.Value;
          if (v.Kind == cvkNumber) data.Values.push_back(v.Number);
          else if (group.EmptyCells == secZero && v.Kind == cvkEmpty) data.Values.push_back(0);
        }
      if (data.Values.empty()) continue;
      data.Value = data.Values.back();
      if (group.MaxScale == sasCustom && group.ManualMax > 0) {
        data.MaxVal = group.ManualMax;
      } else {
        for (const double v : data.Values) data.MaxVal = std::max(data.MaxVal, std::fabs(v));
        if (data.MaxVal == 0) data.MaxVal = 1;
      }
      TCell cell = ASheet.GetCellAt(item.Location.Col, item.Location.Row);
      cell.Sparkline = std::move(data);
      ASheet.SetCell(item.Location, cell);
    }
  }
}

namespace {

// Each sparkline's row or column index through AMap (false: its cell is gone).
template <typename TMap>
void RemapSparklineCells(std::vector<TSparklineGroup>& AGroups, bool AIsRows, TSparklineCellMoves* AMoved,
                         TMap AMap) {
  for (TSparklineGroup& group : AGroups) {
    std::erase_if(group.Items, [&](TSparklineItem& AItem) {
      const TCellAddress before = AItem.Location;
      int32_t& index = AIsRows ? AItem.Location.Row : AItem.Location.Col;
      if (!AMap(index)) return true;
      if (AMoved != nullptr) AMoved->emplace_back(before, AItem.Location);
      return false;
    });
  }
  std::erase_if(AGroups, [](const TSparklineGroup& AGroup) { return AGroup.Items.empty(); });
}

}  // namespace

void ShiftSparklineCells(std::vector<TSparklineGroup>& AGroups, bool AIsRows, int32_t AStart, int32_t ADelta,
                         TSparklineCellMoves* AMoved) {
  RemapSparklineCells(AGroups, AIsRows, AMoved, [&](int32_t& AIndex) {
    bool deleted = false;
    AIndex = ShiftIndex(AIndex, AStart, ADelta, deleted);
    return !deleted && AIndex <= AxisLimit(AIsRows);  // pushed beyond the sheet
  });
}

void MoveSparklineCells(std::vector<TSparklineGroup>& AGroups, bool AIsRows, int32_t AStart, int32_t ACount,
                        int32_t AFinalStart, TSparklineCellMoves* AMoved) {
  RemapSparklineCells(AGroups, AIsRows, AMoved, [&](int32_t& AIndex) {
    AIndex = MoveIndex(AIndex, AStart, ACount, AFinalStart);
    return true;
  });
}

void RewriteSparklineFormulas(std::vector<TSparklineGroup>& AGroups,
                              const std::function<std::u16string(std::u16string_view)>& ARewrite) {
  for (TSparklineGroup& group : AGroups) {
    for (TSparklineItem& item : group.Items) item.Formula = ARewrite(item.Formula);
    if (!group.DateAxisFormula.empty()) group.DateAxisFormula = ARewrite(group.DateAxisFormula);
  }
}

}  // namespace corvanite
