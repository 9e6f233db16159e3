#include "Corvanite.Grid.AutoRowHeight.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Corvanite.FontService.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

int32_t EffectiveDpi(int32_t ADpi) noexcept { return ADpi < 72 ? 96 : ADpi; }

const TCorvaniteStyleSheet* StylesOf(const TWorkbook* AWorkbook) noexcept {
  return AWorkbook != nullptr ? &AWorkbook->StyleSheet() : nullptr;
}

// The widest line of the cell's shown text in pixels, and its line count.
int32_t MeasureCellWidthPx(const TWorksheet& ASheet, const TCorvaniteStyleSheet* AStyles, const TCellAddress& A,
                           int32_t ADpi, int32_t* ALines = nullptr) {
  const std::u16string text = ASheet.GetDisplayText(A, AStyles);
  if (ALines != nullptr) *ALines = 0;
  if (text.empty()) return 0;
  const TCellFontInfo font = ASheet.ResolveFormat(A, AStyles).Font;
  int32_t widest = 0, lines = 0;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(u'\n', start), text.size());
    int32_t w = 0;
    if (TFontService::Shared().TextWidthPx(font.Name, font.Size, ADpi, font.Bold, font.Italic,
                                           std::u16string_view(text).substr(start, end - start), w))
      widest = std::max(widest, w);
    ++lines;
    start = end + 1;
  }
  if (ALines != nullptr) *ALines = lines;
  return widest;
}

}  // namespace

double TGridAutoRowHeight::ComputeColContentWidthChars(const TWorksheet* ASheet, const TWorkbook* AWorkbook,
                                                       int32_t ACol, int32_t ADpi) {
  if (ASheet == nullptr) return 8.43;
  const int32_t dpi = EffectiveDpi(ADpi);
  const TCorvaniteStyleSheet* styles = StylesOf(AWorkbook);
  const int32_t lastRow = std::max(1, ASheet->UsedMaxRow());
  int32_t widest = 0;
  for (int32_t r = 1; r <= lastRow; ++r) {
    if (!ASheet->HasCell(TCellAddress{ACol, r}) && ASheet->Spills().Count() == 0) continue;
    widest = std::max(widest, MeasureCellWidthPx(*ASheet, styles, TCellAddress{ACol, r}, dpi));
  }
  const TRowColSizing& sizing = ASheet->Sizing();
  if (widest < 1) return sizing.DefaultColWidth();
  const double digit = sizing.MaxDigitWidth() < 1 ? 7.0 : sizing.MaxDigitWidth();
  const double chars = (widest * 96.0 / dpi - 5.0) / digit;
  return std::clamp(chars, 1.0, 255.0);
}

double TGridAutoRowHeight::ComputeRowContentHeightPt(const TWorksheet* ASheet, const TWorkbook* AWorkbook,
                                                     int32_t ARow, int32_t ADpi) {
  if (ASheet == nullptr) return 15;
  const int32_t dpi = EffectiveDpi(ADpi);
  const TCorvaniteStyleSheet* styles = StylesOf(AWorkbook);
  int32_t tallest = 0;
  for (int32_t c = 1; c <= ASheet->UsedMaxCol(); ++c) {
    const TCellAddress a{c, ARow};
    if (!ASheet->HasCell(a) && ASheet->Spills().Count() == 0) continue;
    int32_t lines = 0;
    if (MeasureCellWidthPx(*ASheet, styles, a, dpi, &lines) < 1) continue;
    const TCellFontInfo font = ASheet->ResolveFormat(a, styles).Font;
    TFontMetricsPx metrics;
    if (TFontService::Shared().MetricsPx(font.Name, font.Size, dpi, font.Bold, font.Italic, metrics))
      tallest = std::max(tallest, metrics.Height * std::max(1, lines));
  }
  const double defaultHeight = ASheet->Sizing().DefaultRowHeight();
  if (tallest < 1) return defaultHeight;
  return std::max(defaultHeight, tallest * 72.0 / dpi);
}

}  // namespace corvanite
