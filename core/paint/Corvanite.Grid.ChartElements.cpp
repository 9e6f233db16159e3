#include "Corvanite.Grid.ChartElements.h"

#include <algorithm>

#include "Corvanite.UiTheme.h"

namespace corvanite {
namespace {

bool IsAxisChart(TSheetChartType AType) noexcept {
  switch (AType) {
    case sctBar:
    case sctColumn:
    case sctLine:
    case sctArea:
    case sctScatter:
    case sctBubble:
    case sctCombo:
      return true;
    default:
      return false;
  }
}

bool Shown(const TGridRect& R) noexcept { return R.Right > R.Left && R.Bottom > R.Top; }

}  // namespace

void ComputeChartLayout(const TSheetDrawing& ADrawing, const TGridRect& ARect, IGridCanvas*, int32_t ADPI,
                        TChartLayout& ALayout) {
  ALayout = TChartLayout{};
  ALayout.Chart = ARect;
  const float px = static_cast<float>(std::max(1, ADPI)) / 96.0f;
  TGridRect rest{ARect.Left + 6 * px, ARect.Top + 6 * px, ARect.Right - 6 * px, ARect.Bottom - 6 * px};
  if (!ADrawing.Title.empty()) {
    const float band = std::max(16.0f, 14.0f * static_cast<float>(std::max(1, ADPI)) / 72.0f) + 12;
    ALayout.Title = TGridRect{ARect.Left, ARect.Top, ARect.Right, std::min(ARect.Bottom, ARect.Top + band)};
    ALayout.HasTitle = Shown(ALayout.Title);
    rest.Top = std::max(rest.Top, ALayout.Title.Bottom);
  }
  if (ADrawing.ShowLegend && !ADrawing.Series().empty()) {
    const float side = std::min(120 * px, rest.Width() / 3);
    const float band = 24 * px;
    TGridRect& L = ALayout.Legend;
    switch (ADrawing.LegendPos) {
      case clpLeft:
        L = TGridRect{rest.Left, rest.Top, rest.Left + side, rest.Bottom};
        rest.Left = L.Right;
        break;
      case clpRight:
      case clpTopRight:
        L = TGridRect{rest.Right - side, rest.Top, rest.Right, rest.Bottom};
        rest.Right = L.Left;
        break;
      case clpTop:
        L = TGridRect{rest.Left, rest.Top, rest.Right, rest.Top + band};
        rest.Top = L.Bottom;
        break;
      case clpBottom:
        L = TGridRect{rest.Left, rest.Bottom - band, rest.Right, rest.Bottom};
        rest.Bottom = L.Top;
        break;
    }
    ALayout.HasLegend = Shown(L);
  }
  ALayout.SwappedAxes = ADrawing.ChartType == sctBar;
  if (IsAxisChart(ADrawing.ChartType)) {
    const float valueBand = 40 * px, categoryBand = 20 * px;
    ALayout.ValueAxis = TGridRect{rest.Left, rest.Top, rest.Left + valueBand, rest.Bottom - categoryBand};
    ALayout.CategoryAxis = TGridRect{rest.Left + valueBand, rest.Bottom - categoryBand, rest.Right, rest.Bottom};
    if (ALayout.SwappedAxes) std::swap(ALayout.ValueAxis, ALayout.CategoryAxis);
    ALayout.HasValueAxis = Shown(ALayout.ValueAxis);
    ALayout.HasCategoryAxis = Shown(ALayout.CategoryAxis);
    rest.Left += valueBand;
    rest.Bottom -= categoryBand;
  }
  ALayout.Plot = rest;
  ALayout.HasPlot = rest.Width() > 4 && rest.Height() > 4;
}

TChartElementKind HitTestChartElement(const TChartLayout& L, float AX, float AY) {
  if (L.HasTitle && L.Title.Contains(AX, AY)) return cekTitle;
  if (L.HasLegend && L.Legend.Contains(AX, AY)) return cekLegend;
  if (L.HasValueAxis && L.ValueAxis.Contains(AX, AY)) return cekValueAxis;
  if (L.HasCategoryAxis && L.CategoryAxis.Contains(AX, AY)) return cekCategoryAxis;
  if (L.HasPlot && L.Plot.Contains(AX, AY)) return cekPlot;
  return cekChart;
}

void PaintChartElementChrome(IGridCanvas* ACanvas, const TChartLayout& L, TChartElementKind AElement) {
  if (ACanvas == nullptr) return;
  const TGridRect* r = nullptr;
  bool shown = false;
  switch (AElement) {
    case cekChart:
      r = &L.Chart;
      shown = true;
      break;
    case cekTitle:
      r = &L.Title;
      shown = L.HasTitle;
      break;
    case cekLegend:
      r = &L.Legend;
      shown = L.HasLegend;
      break;
    case cekPlot:
      r = &L.Plot;
      shown = L.HasPlot;
      break;
    case cekValueAxis:
      r = &L.ValueAxis;
      shown = L.HasValueAxis;
      break;
    case cekCategoryAxis:
      r = &L.CategoryAxis;
      shown = L.HasCategoryAxis;
      break;
    default:
      return;
  }
  if (!shown || r->Width() < 2 || r->Height() < 2) return;
  const TCorvaniteUiTheme& theme = ActiveUiTheme();
  ACanvas->DrawRect(r->Left, r->Top, r->Right, r->Bottom, theme.GetChartSelectionOuter(), 1.0f);
  ACanvas->DrawRect(r->Left + 1, r->Top + 1, r->Right - 1, r->Bottom - 1, theme.GetChartSelectionInner(), 1.0f);
}

}  // namespace corvanite
