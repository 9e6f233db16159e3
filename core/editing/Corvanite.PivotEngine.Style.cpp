// The fixed pivot style, slicer selections as cache filters, and pivot charts.
#include <algorithm>
#include <set>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.Chart.Data.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr uint32_t kPivotHeaderFill = 0xFF5B9BD5;
constexpr uint32_t kPivotGrandTotalFill = 0xFFBDD7EE;
constexpr uint32_t kPivotGroupFill = 0xFFDDEBF7;
constexpr uint32_t kPivotBandFill = 0xFFF2F2F2;
constexpr uint32_t kPivotBorder = 0xFF8EA9DB;

enum class TPivotStyleRow { Header, GrandTotal, Group, Data };

}  // namespace

void TPivotEngine::ApplyVisualStyle(TWorkbook* AWorkbook, TWorksheet* ASheet, TPivotTable* APivot) {
  if (AWorkbook == nullptr || ASheet == nullptr || APivot == nullptr) return;
  const TCellRange body = APivot->LastBody.Normalize();
  if (body.StartCol < 1 || body.StartRow < 1 || body.Width() < 1 || body.Height() < 1) return;
  const TCorvaniteStyleSheet* styles = &AWorkbook->StyleSheet();
  const int32_t s = body.StartCol;
  const int32_t h = std::max(1, APivot->HeaderRowCount);
  const std::vector<TPivotFieldRef> rowFields = APivot->FieldsFor(pfrRow);
  const std::vector<TPivotFieldRef> valueFields = APivot->FieldsFor(pfrValue);
  const bool tabular = APivot->LayoutForm == plfTabular;
  const int32_t l = tabular ? std::max<int32_t>(1, static_cast<int32_t>(rowFields.size())) : 1;
  const int32_t v = static_cast<int32_t>(valueFields.size());
  const TBorderSide border{blsThin, TColorRef::FromARGB(kPivotBorder)};
  for (int32_t row = body.StartRow; row <= body.EndRow; ++row) {
    const TCellAddress first{s, row};
    const std::u16string label = ASheet->FindCell(s, row).Value().ToDisplayString();
    const int32_t indent = ASheet->ResolveFormat(first, styles).Alignment.Indent;
    TPivotStyleRow kind = TPivotStyleRow::Data;
    if (row - body.StartRow < h)
      kind = TPivotStyleRow::Header;
    else if (SameTextAscii(label, u"Grand Total"))
      kind = TPivotStyleRow::GrandTotal;
    else if (indent == 0 && !label.empty() && !tabular && rowFields.size() > 1)
      kind = TPivotStyleRow::Group;
    for (int32_t col = s; col <= body.EndCol; ++col) {
      const TCellAddress at{col, row};
      TCell cell = ASheet->GetCell(at);
      if (kind != TPivotStyleRow::Header && col > s && cell.IsEmpty()) continue;
      TCellFormat format = ASheet->ResolveFormat(at, styles);
      format.Border.Left = border;
      format.Border.Top = border;
      format.Border.Right = border;
      format.Border.Bottom = border;
      switch (kind) {
        case TPivotStyleRow::Header:
          format.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(kPivotHeaderFill));
          format.Font.Bold = true;
          format.Font.Color = TColorRef::FromARGB(0xFFFFFFFF);
          break;
        case TPivotStyleRow::GrandTotal:
          format.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(kPivotGrandTotalFill));
          format.Font.Bold = true;
          break;
        case TPivotStyleRow::Group:
          format.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(kPivotGroupFill));
          format.Font.Bold = true;
          break;
        case TPivotStyleRow::Data:
          if ((row - body.StartRow - h) % 2 != 0) format.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(kPivotBandFill));
          break;
      }
      if (col == s && indent > 0) format.Alignment.Indent = indent;
      if (kind != TPivotStyleRow::Header && col >= s + l && v > 0) {
        const int32_t position = std::max(0, (col - s - l) % v);
        const std::u16string_view code = TrimView(valueFields[static_cast<size_t>(position)].NumberFormat);
        if (!code.empty() && !SameTextAscii(code, u"General")) format.NumberFormat = std::u16string(code);
      }
      cell.FormatOverride = std::move(format);
      cell.HasFormatOverride = true;
      ASheet->SetCell(at, cell);
    }
  }
}

void TPivotEngine::ApplyLoadedPivotStyles(TWorkbook* AWorkbook) {
  if (AWorkbook == nullptr) return;
  for (const auto& sheet : AWorkbook->Sheets())
    for (const auto& pivot : sheet->PivotTables().Items()) ApplyVisualStyle(AWorkbook, sheet.get(), pivot.get());
}

void TPivotEngine::ApplySlicerFilters(TWorkbook* AWorkbook, TWorksheet* ASheet) {
  if (AWorkbook == nullptr || ASheet == nullptr) return;
  TPivotCacheList& caches = AWorkbook->PivotCaches();
  std::set<TPivotCache*> cleared;
  for (const auto& slicer : ASheet->Slicers().Items())
    if (TPivotCache* cache = caches.FindById(slicer->CacheId); cache != nullptr && cleared.insert(cache).second)
      cache->ClearAllSlicerFilters();
  for (const auto& slicer : ASheet->Slicers().Items()) {
    TPivotCache* cache = caches.FindById(slicer->CacheId);
    if (cache == nullptr) continue;
    if (!slicer->Selected().empty())
      cache->SetSlicerFilter(slicer->FieldIndex, slicer->Selected());
    else
      cache->ClearSlicerFilter(slicer->FieldIndex);
  }
}

void TPivotEngine::SyncPivotCharts(TWorkbook* AWorkbook, TWorksheet* ASheet, TPivotTable* APivot) {
  if (ASheet == nullptr || APivot == nullptr) return;
  const TCellRange body = APivot->LastBody.Normalize();
  if (body.Width() < 2) return;
  // Quoted when the name needs it, so that the chart can read the range back.
  const std::u16string prefix = QuoteSheetNameIfNeeded(ASheet->Name) + u"!";
  const std::u16string values =
      prefix + TCellRange{body.StartCol + 1, body.StartRow + 1, body.EndCol, body.EndRow}.ToA1();
  const std::u16string categories =
      prefix + TCellRange{body.StartCol, body.StartRow + 1, body.StartCol, body.EndRow}.ToA1();
  TSheetDrawingList& drawings = ASheet->Drawings();
  for (int32_t i = 0; i < drawings.Count(); ++i) {
    TSheetDrawing* chart = drawings.GetItem(i);
    if (chart->Kind != sdkChart || !SameTextAscii(chart->LinkedPivotName, APivot->Name)) continue;
    std::vector<TSheetChartSeries> series = chart->Series();
    if (series.empty()) {
      TSheetChartSeries first;
      first.Title = APivot->Name;
      series.push_back(std::move(first));
    }
    series[0].ValuesFormula = values;
    series[0].CategoriesFormula = categories;
    chart->SetSeries(std::move(series));
    if (AWorkbook != nullptr) RefreshDrawingCharts(chart, AWorkbook);
  }
}

}  // namespace corvanite
