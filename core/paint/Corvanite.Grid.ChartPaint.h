#pragma once
// Chart painting: the paint style every chart routine reads, series colours,
// markers and fill patterns, value scaling and tick texts, value axes and
// gridlines, the bar and column painter and the type dispatcher.
//
// Every routine reads one process-wide style record, CurrentChartPaintStyle(),
// which BuildChartPaintStyle fills from a chart drawing, the active theme and
// the DPI at the start of each chart paint and layout. Chart layout and paint
// are therefore not reentrant: run them on the user-interface thread, one
// chart at a time.
//
// Series values that are not finite (NaN, +-Inf) are missing points: they are
// never drawn, except that a NaN counts as 0 when the drawing shows blanks as
// zero. Finite values are held within +-1e300 before any arithmetic.
// Sizes in points become pixels at the style's DPI; colours are $00BBGGRR.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.ChartStyles.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Renderer.h"

namespace corvanite {

// The settings of one value or category axis beyond the primary value axis's
// own fields of TChartPaintStyle.
struct TChartAxisStyle {
  bool Deleted = false;
  bool Reversed = false;  // maximum at the start (top or left)
  TSheetChartTickLblPos TickLblPos = ctlpNextTo;
  TSheetChartTickMark MajorTick = ctmOut;
  TSheetChartTickMark MinorTick = ctmNone;
  bool HasMinorGrid = false;
  uint32_t MinorGridColor = 0;
  float MinorGridWidth = 1.0f;
  bool HasMin = false;
  bool HasMax = false;
  bool HasMajorUnit = false;
  bool HasMinorUnit = false;
  double MinVal = 0;
  double MaxVal = 0;
  double MajorUnitVal = 0;
  double MinorUnitVal = 0;
  double LogBase = 0;  // above 1: a logarithmic axis
  std::u16string NumFmt;
  std::u16string AxPos;    // "l", "r", "t", "b" or empty
  std::u16string Crosses;  // "autoZero", "min", "max" or empty
  std::u16string Title;
};

// Sizes of chart texts that give none.
inline constexpr float kChartTitleDefaultPt = 18.0f;
inline constexpr float kChartLabelDefaultPt = 10.0f;
// The chart area's border when the file gives no line.
inline constexpr uint32_t kChartAreaBorderDefault = 0x868686;

struct TChartPaintStyle {
  std::u16string FontName;
  float TitlePt = 0;
  uint32_t TitleColor = kChartColorUnset;
  bool TitleBold = false;
  float LabelPt = 0;
  uint32_t LabelColor = kChartColorUnset;
  float LegendPt = 0;
  uint32_t LegendColor = kChartColorUnset;
  bool HasGrid = true;
  uint32_t GridColor = 0;
  float GridWidth = 1.0f;
  bool HasBaseline = true;
  uint32_t BaselineColor = 0;
  float BaselineWidth = 1.0f;
  uint32_t AreaFill = 0;
  bool HasAreaBorder = true;
  uint32_t AreaBorder = 0;
  bool HasMin = false;
  bool HasMax = false;
  bool HasMajorUnit = false;
  double MinVal = 0;
  double MaxVal = 0;
  double MajorUnitVal = 0;
  int32_t HolePct = 75;
  int32_t FirstSliceAng = 0;
  std::vector<uint32_t> Palette;
  bool HasCrossBetween = false;
  bool CrossBetweenMidCat = false;
  bool HasVertGrid = false;
  TSheetChartTickMark ValTick = ctmOut;
  TSheetChartTickMark CatTick = ctmOut;
  uint32_t AxisColor = 0;
  bool LockValueAxis = false;
  double LockMin = 0;
  double LockMax = 0;
  bool RadarFilled = false;
  bool RadarMarkers = false;
  std::u16string NumFmt;
  float DPI = 96;

  // What the workbook's chart adds: the axes' further settings, the secondary
  // value axis, percent stacking, varied colours and how blanks show.
  TChartAxisStyle ValueAxis;
  TChartAxisStyle CategoryAxis;
  TChartAxisStyle ValueAxis2;
  bool HasSecondaryAxis = false;
  bool PercentStacked = false;
  bool VaryColors = false;
  bool BlanksAsZero = false;
  bool BlanksAsSpan = false;  // a line joins over a missing point
  TSheetChartScatterStyle ScatterStyle = cssLineMarker;
  bool HasDropLines = false;
  bool HasHiLowLines = false;
  bool HasUpDownBars = false;
  TSheetChartDataLabels PlotLabels;
  TSheetChartType ChartType = sctUnknown;
  // The secondary axis's lock, set with LockValueAxis by combination charts.
  bool LockValueAxis2 = false;
  double LockMin2 = 0;
  double LockMax2 = 0;
  // Of-pie charts: the drawing's second plot and split.
  TSheetChartOfPieType OfPieType = coptPie;
  TSheetChartSplitType OfPieSplitType = cstAuto;
  bool HasOfPieSplitPos = false;
  double OfPieSplitPos = 0;
  std::vector<int32_t> OfPieCustomSplit;
  int32_t OfPieSecondSize = 75;
  // The chart's built-in style, and the plot area's own fill (unset: none).
  TChartStyleLook Look;
  uint32_t PlotFill = kChartColorUnset;
  // The file's own fills of the plot and chart areas (gradients and patterns).
  TSheetChartFill PlotAreaFill;
  TSheetChartFill ChartAreaFill;
  // The chart-wide index of the painted series' first (a combination chart's subplot).
  int32_t SeriesIndexBase = 0;
  // The plot as the last value axis painted left it (its labels taken off).
  bool HasPaintedPlot = false;
  TGridRect PaintedPlot;
};

// The one style record of chart painting, and its reset to a fresh record.
[[nodiscard]] TChartPaintStyle& CurrentChartPaintStyle();
void ResetChartPaintStyle();

// Fills AStyle from the drawing (may be null), the active theme and the DPI
// (96 below 1).
void BuildChartPaintStyle(const TSheetDrawing* ADrawing, int32_t ADPI, TChartPaintStyle& AStyle);
// Overrides the targets from an assigned font: name when given, size above 0,
// colour when set, bold always.
void ApplyChartFont(const TSheetChartFont& AFont, std::u16string& AName, float& ASizePt, uint32_t& AColor,
                    bool& ABold);
// True when the font service's match for the family carries the family's own
// name (substitutes and aliases do not count). Answers are kept per process.
// Whether a chart text is bold: the font's own weight when it gives one, else ADefault.
[[nodiscard]] bool ChartFontBold(const TSheetChartFont& AFont, bool ADefault);
[[nodiscard]] bool ResolveInstalledFontFace(std::u16string_view AName);
// The requested face when installed, else "Calibri" or "Aptos Narrow" when
// installed, else "Calibri".
[[nodiscard]] std::u16string ChartFontFace(std::u16string_view ARequested);
// The current style's face, "Calibri" when empty.
[[nodiscard]] std::u16string_view DefaultChartFontName();
[[nodiscard]] float ChartPtToPx(float APt);
[[nodiscard]] float ChartGapSmall();
[[nodiscard]] float ChartGapLarge();
[[nodiscard]] float ChartTitlePt();
[[nodiscard]] float ChartLabelPt();
[[nodiscard]] float ChartLegendPt();
[[nodiscard]] uint32_t ChartTitleColor();
[[nodiscard]] uint32_t ChartLabelColor();
[[nodiscard]] uint32_t ChartLegendColor();
// The fill of a data point: its solid point fill, else its point colour, else
// the palette colour of the point index.
[[nodiscard]] uint32_t PointFillColor(const TSheetChartSeries& ASeries, int32_t AIndex);
// True when the point (or, past the point strokes, the series line) has a
// solid outline; its width is 0.75 pt when not given.
bool PointStroke(const TSheetChartSeries& ASeries, int32_t AIndex, uint32_t& AColor, float& AWidthPt);
// Whether point APoint's fill is switched off (its own, else the series'),
// its line is left to the painter or switched off, and its colour comes from
// the palette (no fill, point colour or solid line of the file's).
[[nodiscard]] bool PointFillHidden(const TSheetChartSeries& ASeries, int32_t APoint);
[[nodiscard]] bool PointLineDefault(const TSheetChartSeries& ASeries, int32_t APoint);
[[nodiscard]] bool PointLineNone(const TSheetChartSeries& ASeries, int32_t APoint);
[[nodiscard]] bool PointFillFromStyle(const TSheetChartSeries& ASeries, int32_t APoint);
// The plot area's own fill (the file's, else the chart style's) over APlot, when it has one.
void PaintPlotAreaFill(IGridCanvas& ACanvas, const TGridRect& APlot);

// Series colours, markers and fill patterns.
[[nodiscard]] uint32_t SeriesPaletteColor(int32_t AIndex);
[[nodiscard]] uint32_t SeriesFillColor(const TSheetChartSeries& ASeries, int32_t AIndex);
[[nodiscard]] uint32_t SeriesBaseFillColor(const TSheetChartSeries& ASeries, int32_t AIndex);
[[nodiscard]] uint32_t SeriesLineColor(const TSheetChartSeries& ASeries, int32_t AIndex);
[[nodiscard]] float SeriesLineWidthPt(const TSheetChartSeries& ASeries);
[[nodiscard]] bool SeriesLineVisible(const TSheetChartSeries& ASeries);
[[nodiscard]] uint32_t MarkerFillColor(const TSheetChartSeries& ASeries, int32_t AIndex);
// Half the marker size in points; 0 for no marker.
[[nodiscard]] float MarkerRadius(const TSheetChartSeries& ASeries, bool AForce);
// The series' own marker, else the automatic one of its chart-wide index.
[[nodiscard]] TSheetChartMarkerSymbol MarkerSymbolFor(const TSheetChartSeries& ASeries, TSheetChartType AChartType,
                                                      int32_t AIndex);
// The automatic marker of series AIndex: diamond, square, triangle, x, star,
// circle and plus in turn.
[[nodiscard]] TSheetChartMarkerSymbol AutoMarkerSymbol(int32_t AIndex);
// True when the series marks its points in a chart of AChartType: a marker
// of its own, or automatic markers on lines, on scatter styles with markers
// and on radars of the marker style.
[[nodiscard]] bool SeriesShowsMarkers(const TSheetChartSeries& ASeries, TSheetChartType AChartType);
// One marker centred on (AX, AY): square, diamond, triangle, circle, dot and
// dash filled; x, star and plus stroked as those shapes.
void PaintMarker(IGridCanvas& ACanvas, float AX, float AY, float ARadius, uint32_t AColor,
                 TSheetChartMarkerSymbol ASymbol);
// One marker of series AIndex with the marker fill (none: hollow) and
// outline the series gives.
void PaintSeriesMarker(IGridCanvas& ACanvas, const TSheetChartSeries& ASeries, int32_t AIndex, float AX, float AY,
                       float ARadius, TSheetChartMarkerSymbol ASymbol);
// One bar in the series' colour with its fill pattern.
void PaintBarRect(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom,
                  const TSheetChartSeries& ASeries, int32_t AIndex);
// One bar of data point APoint: its own colour (point fills, point colours,
// varied colours) and, for a negative value of a series that inverts, a white
// inside outlined in the colour.
void PaintBarPoint(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom,
                   const TSheetChartSeries& ASeries, int32_t AIndex, int32_t APoint, bool ANegative);
void PaintFillPattern(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom,
                      const TSheetChartFill& AFill);
// A fill with a preset pattern (Preset above 0) as its own 8 x 8 tile at whole
// pixels in the fore- and background colours; false for other fills.
bool PaintPresetPattern(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom,
                        const TSheetChartFill& AFill);
// The colour (and transparency) of a gradient at AT (0..1, held); a fill
// without stops gives its colour.
[[nodiscard]] uint32_t GradientColorAt(const TSheetChartFill& AFill, double AT, uint8_t& AAlpha);
// A gradient fill over the rectangle in bands; false for a fill without one.
bool PaintGradientRect(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom,
                       const TSheetChartFill& AFill);
// The same over a polygon (a slice), laid over the polygon's bounds; false
// for a fill without a gradient.
bool PaintGradientPolygon(IGridCanvas& ACanvas, std::span<const float> AXs, std::span<const float> AYs,
                          const TSheetChartFill& AFill);
// The file's fill of a rectangular part: gradient, preset pattern, solid with
// its coarse pattern; a fill switched off paints nothing. False (and nothing
// painted) when the fill is left to the painter.
bool PaintShapeFill(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom,
                    const TSheetChartFill& AFill);
void DrawClippedLine(IGridCanvas& ACanvas, float AX1, float AY1, float AX2, float AY2, float AClipLeft,
                     float AClipTop, float AClipRight, float AClipBottom, uint32_t AColor, float AWidth);
// Liang-Barsky clipping of a segment in place; false when nothing is left.
bool ClipSegmentToRect(float& AX1, float& AY1, float& AX2, float& AY2, float ALeft, float ATop, float ARight,
                       float ABottom);
// Clips a segment in place to a convex four-sided face given corner by corner
// (clockwise on screen); false when nothing is left.
bool ClipSegmentToQuad(float& AX1, float& AY1, float& AX2, float& AY2, float AQX1, float AQY1, float AQX2,
                       float AQY2, float AQX3, float AQY3, float AQX4, float AQY4);
// Hatches a convex four-sided face with diagonals of the fill's pattern
// (upward for the light upward diagonal, downward for every other pattern).
void PaintQuadHatch(IGridCanvas& ACanvas, float AX1, float AY1, float AX2, float AY2, float AX3, float AY3, float AX4,
                    float AY4, const TSheetChartFill& AFill);
[[nodiscard]] bool SeriesIsLineLike(const TSheetChartSeries& ASeries, TSheetChartType AChartType);
// A scatter series drawn with a line (by the scatter style) is keyed by its line and marker.
[[nodiscard]] bool ScatterKeyHasLine(const TSheetChartSeries& ASeries, TSheetChartType AChartType);
[[nodiscard]] float LegendKeyWidth(const TSheetChartSeries& ASeries, TSheetChartType AChartType);
[[nodiscard]] int32_t LegendKeyStyle(const TSheetChartSeries& ASeries, TSheetChartType AChartType);

// Value scaling and tick texts. A range produced here always has Min < Max.
// The value of point AIndex when it is drawn: false for a missing point.
[[nodiscard]] bool ChartPointValue(const TSheetChartSeries& ASeries, size_t AIndex, double& AValue);
void SeriesValueRange(std::span<const TSheetChartSeries> ASeries, double& AMin, double& AMax);
void SeriesXYRange(std::span<const TSheetChartSeries> ASeries, double& AXMin, double& AXMax, double& AYMin,
                   double& AYMax);
void IncludeZeroInRange(double& AMin, double& AMax);
[[nodiscard]] double NiceNumber(double AX, bool ANearest);
void AutoValueTicks(double AMin, double AMax, int32_t ATargetCount, std::vector<double>& ATicks);
// Ticks honouring the primary value axis's minimum, maximum and major unit.
void ComputeValueTicks(double AMin, double AMax, int32_t ATargetCount, std::vector<double>& ATicks);
// The most major intervals an axis shows when its length is not given.
inline constexpr int32_t kDefaultAxisIntervals = 9;
// The scale of a value axis over the data AMin..AMax: about 5 % of headroom
// beyond the data, zero on the axis unless the data keep far from it, the
// smallest unit of 1, 2 or 5 times a power of ten giving at most
// AMaxIntervals intervals (below 1: kDefaultAxisIntervals), ends on multiples
// of the unit; the axis's fixed ends, unit and logarithmic base win.
void ComputeAxisTicks(const TChartAxisStyle& AAxis, double AMin, double AMax, int32_t AMaxIntervals,
                      std::vector<double>& ATicks);
// The interval limit of an axis ALengthPx long (fewer on a small chart).
[[nodiscard]] int32_t AxisIntervalLimit(float ALengthPx, bool AHorizontal);
void RadarValueTicks(double AMin, double AMax, std::vector<double>& ATicks);
[[nodiscard]] bool IsPercentFormat(std::u16string_view AFmt);
[[nodiscard]] bool CategoriesOnTicks(TSheetChartType AChartType);
// The value's General text.
[[nodiscard]] std::u16string DefaultTickText(double AValue);
// Under the primary value axis's number format, else the General text.
[[nodiscard]] std::u16string FormatTickValue(double AValue, double AAxisMax);
[[nodiscard]] std::u16string FormatTickValueAs(double AValue, std::u16string_view AFmt);

void PaintChartPlaceholder(IGridCanvas& ACanvas, const TGridRect& ARect, std::u16string_view ACaption);
void PaintChartByType(IGridCanvas& ACanvas, TSheetChartType AChartType, bool AStacked,
                      std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect, int32_t AGapWidth,
                      int32_t AOverlap, bool AIs3D, int32_t ARotX, int32_t ARotY);

// Axes and gridlines.
[[nodiscard]] float AxisTickLength();
[[nodiscard]] float AxisLineWidth();
void PaintVerticalAxisTick(IGridCanvas& ACanvas, float AX, float AY, float ALen, TSheetChartTickMark AKind,
                           uint32_t AColor);
void PaintHorizontalAxisTick(IGridCanvas& ACanvas, float AX, float AY, float ALen, TSheetChartTickMark AKind,
                             uint32_t AColor);
[[nodiscard]] float ValueLabelWidth(IGridCanvas& ACanvas, std::span<const double> ATicks);
[[nodiscard]] float ValueLabelHalfWidth(IGridCanvas* ACanvas, std::span<const double> ATicks);
[[nodiscard]] float CategoryLabelWidth(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing);
// Ticks and range of a value axis over the series (stacks keep their sign;
// percent stacks run over fractions of 1).
void ValueAxisRange(std::span<const TSheetChartSeries> ASeries, bool AStacked, std::vector<double>& ATicks,
                    double& AMin, double& AMax, int32_t AMaxIntervals = 0);
// The vertical value axis at the plot's left edge (right edge for a value
// axis crossing at the maximum): gridlines, ticks and labels; narrows the plot
// and returns the axis range.
void PaintValueAxis(IGridCanvas& ACanvas, TGridRect& APlot, double& AMin, double& AMax);
void PaintHorizontalValueAxis(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& ARect,
                              float ALabelTop, float ALabelBottom);
void PaintHorizontalValueLabels(IGridCanvas& ACanvas, const TGridRect& ARect, double AMin, double AMax,
                                std::span<const double> ATicks, float ALabelTop, float ALabelBottom);
void PaintVerticalGridlines(IGridCanvas& ACanvas, const TGridRect& ARect, double AMin, double AMax,
                            std::span<const double> ATicks);
void PaintVerticalCategoryLabels(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& APlot,
                                 const TGridRect& ALabelRect);

// Flat bar (horizontal) and column charts, clustered or stacked.
void PaintBarChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                   bool AHorizontal, bool AStacked, int32_t AGapWidth, int32_t AOverlap);

// Pie and doughnut charts. A pie draws the first series, a doughnut one ring
// per series (the first innermost); slices are pulled out by the series'
// explosion. An of-pie chart (AOfPie) draws its last third of points in a
// second pie joined to their slice by two lines.
void PaintPieChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                   bool ADoughnut, bool AOfPie = false);
// Brightness 0..255 of a $00BBGGRR colour.
[[nodiscard]] uint32_t ColorLuminance(uint32_t AColor);
// Which points of an of-pie series go to the second plot, by the style's
// split (without one: the last third by position).
[[nodiscard]] std::vector<bool> OfPieSecondPlotPoints(const TSheetChartSeries& ASeries);

// Radar, bubble and stock charts.
void PaintRadarChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect);
void PaintBubbleChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect);
void PaintStockChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect);
// The colour as seen at opacity AAlpha/255 over white (opaque).
[[nodiscard]] uint32_t BlendOverWhite(uint32_t AColor, uint8_t AAlpha);

// Three-dimensional charts in an oblique projection. Angles in degrees: the
// tilt RotX and the turn RotY (a turn above 180 counts as negative).
// The depth vector of a box of depth ADepth (ADY never positive).
void DepthOffset(int32_t ARotX, int32_t ARotY, float ADepth, float& ADX, float& ADY);
// Each channel multiplied by AFactor, rounded and held within 0..255.
[[nodiscard]] uint32_t ShadeColor(uint32_t AColor, double AFactor);
void FillQuad(IGridCanvas& ACanvas, float AX1, float AY1, float AX2, float AY2, float AX3, float AY3, float AX4,
              float AY4, uint32_t AColor);
// A box: side and top faces (shaded, hatched when patterned), then the front.
void Paint3DBox(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom, float ADX, float ADY,
                uint32_t AColor, const TSheetChartFill& AFill);
// Narrows a plot by max(8, 5 %) at each side when that leaves room.
void InsetCategoryPlot(TGridRect& ARect);
void Paint3DBarChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                     bool AHorizontal, bool AStacked, int32_t AGapWidth, int32_t AOverlap, int32_t ARotX,
                     int32_t ARotY);
void Paint3DPieChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                     int32_t ARotX);
// Lines as ribbons and areas as slabs, one layer of depth per series (the
// first in front); stacked areas share one layer.
void Paint3DLineChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                      bool AStacked, int32_t ARotX, int32_t ARotY);
void Paint3DAreaChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                      bool AStacked, int32_t ARotX, int32_t ARotY);
// A surface: series are rows, categories columns, values heights. Seen from
// straight above (RotX 90 and more) a contour map, else a mesh of quads;
// both coloured by the value bands between the value axis's ticks.
void PaintSurfaceChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                       int32_t ARotX, int32_t ARotY);
// The band edges of a surface (at least two), and the colour of band ABand.
void SurfaceBandEdges(std::span<const TSheetChartSeries> ASeries, std::vector<double>& AEdges);
[[nodiscard]] uint32_t SurfaceBandColor(int32_t ABand);

// Chart layout: the areas of a chart drawing (Kind sdkChart) in its rectangle.
// A rectangle whose flag is false carries no meaning; no rectangle is ever
// inverted or non-finite (a band that does not fit hides its element).
struct TChartLayout {
  TGridRect Chart;
  TGridRect Title;
  TGridRect Legend;
  TGridRect DataTable;
  TGridRect Plot;
  TGridRect ValueAxis;
  TGridRect CategoryAxis;
  TGridRect ValueAxisTitle;
  TGridRect CategoryAxisTitle;
  bool HasTitle = false;
  bool HasLegend = false;
  bool HasDataTable = false;
  bool HasValueAxis = false;
  bool HasCategoryAxis = false;
  bool HasValueAxisTitle = false;
  bool HasCategoryAxisTitle = false;
  bool HasPlot = false;
  bool SwappedAxes = false;  // horizontal bars: categories at the left, values along the bottom
};

// Lays the chart out; measures texts on the canvas when given, else estimates
// them from the DPI (hit tests pass none). Rebuilds the current style.
void ComputeChartLayout(const TSheetDrawing* ADrawing, const TGridRect& ARect, IGridCanvas* ACanvas, int32_t ADPI,
                        TChartLayout& ALayout);
inline void ComputeChartLayout(const TSheetDrawing& ADrawing, const TGridRect& ARect, IGridCanvas* ACanvas,
                               int32_t ADPI, TChartLayout& ALayout) {
  ComputeChartLayout(&ADrawing, ARect, ACanvas, ADPI, ALayout);
}
[[nodiscard]] TChartLayout InitChartLayout(const TGridRect& ARect);
[[nodiscard]] TGridRect ApplyManualLayout(const TGridRect& AOuter, const TGridRect& AAuto,
                                          const TSheetChartManualLayout& AManual);
[[nodiscard]] bool IsXYChartType(TSheetChartType AChartType);
[[nodiscard]] bool IsAxisChartType(TSheetChartType AChartType);
// Text band heights; without a canvas, estimated from the style's DPI.
[[nodiscard]] float ChartLabelRowHeight(IGridCanvas* ACanvas);
[[nodiscard]] float ChartTitleBandHeight(IGridCanvas* ACanvas);
// One row of a data table.
[[nodiscard]] float DataTableRowHeight(IGridCanvas* ACanvas);
[[nodiscard]] float AxisFontSizePt(const TSheetChartFont& AFont);
[[nodiscard]] uint32_t AxisFontColor(const TSheetChartFont& AFont);
[[nodiscard]] int32_t AxisTitleRotation(const TSheetChartAxisInfo& AAxis, bool AVertical);
[[nodiscard]] float CategorySlotWidth(const TSheetDrawing& ADrawing, const TGridRect& APlot, int32_t ACount);
[[nodiscard]] bool CategoryLabelsCrowded(IGridCanvas* ACanvas, const TSheetDrawing& ADrawing, const TGridRect& APlot);
[[nodiscard]] int32_t CategoryLabelRotation(IGridCanvas* ACanvas, const TSheetDrawing& ADrawing,
                                            const TSheetChartAxisInfo& AAxis, const TGridRect& APlot,
                                            bool AAutoRotate);
[[nodiscard]] float CategoryLabelGap();
[[nodiscard]] float RotatedCategoryLabelsHeight(IGridCanvas* ACanvas, const TSheetDrawing& ADrawing,
                                                const TGridRect& APlot, int32_t AAngle);
[[nodiscard]] float VerticalAxisTitleWidth(IGridCanvas* ACanvas, const TSheetChartAxisInfo& AAxis, bool AVertical);
[[nodiscard]] float HorizontalAxisTitleHeight(IGridCanvas* ACanvas, const TSheetChartAxisInfo& AAxis,
                                              bool AVertical);

// Element names, selection chrome and hit testing on a layout.
[[nodiscard]] std::u16string ChartElementDisplayName(TChartElementKind AKind);
// The element under the point; never cekNone (the point lies on the chart).
[[nodiscard]] TChartElementKind HitTestChartElement(const TChartLayout& ALayout, float AX, float AY);
void PaintChartElementChrome(IGridCanvas* ACanvas, const TChartLayout& ALayout, TChartElementKind AKind);

// Titles, legend and data table.
void DrawChartText(IGridCanvas& ACanvas, std::u16string_view AText, float ALeft, float ATop, float ARight,
                   float ABottom, const TSheetChartFont& AFont, uint32_t ADefaultColor,
                   std::u16string_view ADefaultFontName, float ADefaultSizePt, bool ADefaultBold, int32_t AHAlign,
                   int32_t AVAlign);
void PaintChartTitle(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& ARect);
void PaintAxisTitle(IGridCanvas& ACanvas, const TSheetChartAxisInfo& AAxis, const TGridRect& ARect, bool AVertical);
[[nodiscard]] float LegendRowHeight(IGridCanvas& ACanvas);
[[nodiscard]] float LegendItemGap();
[[nodiscard]] float LegendKeyGap();
[[nodiscard]] bool LegendByCategory(const TSheetDrawing& ADrawing);
// A legend beside the plot lists the series bottom-up as they stand on
// screen: stacked columns, lines and areas and clustered horizontal bars.
[[nodiscard]] bool LegendListsBottomUp(const TSheetDrawing& ADrawing);
[[nodiscard]] int32_t LegendEntryCount(const TSheetDrawing& ADrawing, bool AByCategory);
[[nodiscard]] std::u16string LegendEntryText(const TSheetDrawing& ADrawing, int32_t AIndex, bool AByCategory);
[[nodiscard]] std::vector<float> MeasureLegendEntries(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing,
                                                      bool AByCategory, int32_t ACount);
[[nodiscard]] float LegendRowWidth(std::span<const float> AWidths, int32_t AStart, int32_t ACount, float AGap);
void PackLegendRows(std::span<const float> AWidths, int32_t ACount, float AMaxWidth, float AGap,
                    std::vector<int32_t>& AStarts, std::vector<int32_t>& ACounts, int32_t& ARowCount);
[[nodiscard]] float TopBottomLegendHeight(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, float AAvailWidth);
[[nodiscard]] float SideLegendWidth(IGridCanvas* ACanvas, const TSheetDrawing* ADrawing);
// The pitch of a legend's rows beside the plot (wider than a row above or below it).
[[nodiscard]] float SideLegendRowHeight(IGridCanvas& ACanvas);
void LegendTextBaseline(IGridCanvas& ACanvas, float ARowTop, float& ABaseline, float& AKeyCenterY);
void PaintLegendKey(IGridCanvas& ACanvas, float AX, float ACenterY, float ASize, uint32_t AColor, bool AIsLine,
                    float ALineWidth, int32_t AMarker);
// The colour of legend entry AIndex's key.
[[nodiscard]] uint32_t LegendKeyColor(const TSheetDrawing& ADrawing, int32_t AIndex, bool AByCategory);
void PaintLegend(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& ALegendRect, float ATop,
                 float ABottom, bool AHorizontal);
void PaintDataTable(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& APlot,
                    const TGridRect& ATableRect);

// Category labels under the plot of column, line, area and combination charts.
void PaintCategoryAxis(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& APlot, float ALabelTop,
                       float ALabelBottom);

// A date category axis: each point in the slot of its date, one slot per
// base unit (day, month, year) from the first date (or the axis minimum) to
// the last (or the maximum), labels every major unit.
struct TDateAxisPlan {
  int32_t Slots = 0;
  double First = 0;                  // the date of slot 0
  std::u16string Unit;               // "days", "months" or "years"
  std::vector<int32_t> PointSlots;   // per point of the first series; -1 off the axis
  std::vector<int32_t> LabelSlots;   // rising
  std::vector<std::u16string> Labels;
};
// False unless the category axis is a date axis over numeric categories of a
// line, column or area chart (or a combination of them) without a data table.
bool BuildDateAxisPlan(const TSheetDrawing& ADrawing, TDateAxisPlan& APlan);
// The series with its points moved to their slots (the others missing) and
// the labels as its categories.
[[nodiscard]] TSheetChartSeries SpreadOverDates(const TSheetChartSeries& ASeries, const TDateAxisPlan& APlan);
void PaintDateAxisLabels(IGridCanvas& ACanvas, const TDateAxisPlan& APlan, const TGridRect& APlot, float ALabelTop,
                         float ALabelBottom, bool AOnTicks);

// The chart paint entry: area, layout, title, series with their axes, labels,
// axis titles, data table and legend.
void PaintChart(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& ARect, int32_t ADPI);
void PaintChartArea(IGridCanvas& ACanvas, const TGridRect& ARect, bool ARounded);

// Line, area and scatter charts. Stacking, smoothing, scatter styles, how
// blanks show and the line chart's drop, high-low and up-down lines come
// from the current style.
[[nodiscard]] float CategoryX(const TGridRect& ARect, int32_t AIndex, int32_t ACount, bool AOnEdges);
void PaintLineChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                    bool AStacked = false);
void PaintAreaChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                    bool AStacked = false);
void PaintScatterChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect);
// Samples a curve through every point (a Catmull-Rom spline, tension 0.5)
// into a polyline; fewer than three points are copied.
void SmoothPolyline(std::span<const float> AXs, std::span<const float> AYs, std::vector<float>& AOutXs,
                    std::vector<float>& AOutYs);

// Trendlines and error bars.
// Fits the series' trendline to the points (AXs[i], AYs[i]); false when it
// cannot be fitted. AEval gives y at x.
enum TChartTrendKind : uint8_t { ctkLinear, ctkExp, ctkLog, ctkPoly, ctkPower, ctkMovingAvg };
// The kind of a series' trendline type text; linear for an unknown text.
[[nodiscard]] TChartTrendKind TrendKindOf(std::u16string_view AType);
struct TChartTrendFit {
  TChartTrendKind Kind = ctkLinear;
  // linear: a + b x; polynomial: c0 + c1 u + c2 u^2 ... with u = (x - XShift) / XScale;
  // exponential: a e^(b x); logarithmic: a + b ln x; power: a x^b.
  std::vector<double> Coef;
  double XShift = 0;
  double XScale = 1;
  [[nodiscard]] double Eval(double AX) const;
};
[[nodiscard]] bool FitTrendline(TChartTrendKind AKind, int32_t AOrder, std::span<const double> AXs,
                                std::span<const double> AYs, TChartTrendFit& AFit);
// A trendline without a line of its own: thin and dark.
inline constexpr uint32_t kTrendlineDefaultColor = 0x000000;
// The trendline's line: the file's, else the default; false when it draws none.
bool TrendlineStroke(const TSheetChartSeries& ASeries, uint32_t& AColor, float& AWidthPx);
// A trendline's legend text: its own name, else its kind and the series,
// "Linear (Series1)", "Poly. (Sales)", "2 per. Mov. Avg. (Sales)".
[[nodiscard]] std::u16string TrendlineLegendText(const TSheetChartSeries& ASeries);
// A number of a trendline label: up to four decimals, scientific when tiny.
[[nodiscard]] std::u16string TrendNumberText(double AValue);
// "y = 2x + 1", "y = 0.5x² - 2x + 3", "y = 3ln(x) - 1", "y = 2e^(0.3x)", "y = 2x^1.5".
[[nodiscard]] std::u16string TrendEquationText(const TChartTrendFit& AFit);
// The coefficient of determination of the fit over the points (on ln y for
// exponential and power fits).
[[nodiscard]] double TrendRSquared(const TChartTrendFit& AFit, std::span<const double> AXs,
                                   std::span<const double> AYs);
// The low and high ends of a point's error bar (both equal to AValue for no bar).
void ErrorBarRange(const TSheetChartErrorBars& ABars, std::span<const double> AValues, size_t AIndex, double& ALow,
                   double& AHigh);

}  // namespace corvanite
