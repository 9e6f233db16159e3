#pragma once
// What the writer and the reader of the native workbook file share: the
// members of each object family, described once in the file's member order
// with their key, field, reader default and kind. The writer walks a
// description with a visitor that emits each member, the reader with one
// that reads each member from the parsed object (or gives its default).
//
// A visitor V offers, for a key K, a field F and a reader default D:
//   Bool, Int (32 or 64 bits), Real, RealF (a float), Text, Ordinal (an
//   enumeration as its ordinal), Color (an unsigned 32-bit colour), Byte;
//   Object (a nested family), ObjectIf (written and read only when a flag
//   says so), Objects (an array of a family), Reals, UInts, Strings (arrays
//   of numbers and texts), Base64If (bytes, written only when there are
//   any), OptionalInt (written only when not 0, default 0); and the drawing
//   members kept behind setters: Image, Ink, ChartLists, ChartSpace.
// The descriptions take the family as T, const for the writer.

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

#include "Corvanite.CellFormat.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Olap.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Types.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::cvn {

inline constexpr char kFormatVersion[] = "1.4";

// "visible", "hidden" or "veryHidden"; any other text (case aside) reads as visible.
[[nodiscard]] const char* VisibilityText(TSheetVisibility AVisibility) noexcept;
[[nodiscard]] TSheetVisibility VisibilityFromText(const std::u16string& AText);

// T is AFamily, const or not.
template <typename T, typename AFamily>
concept Of = std::same_as<std::remove_const_t<T>, AFamily>;

// --- shared objects -----------------------------------------------------------

template <typename V, Of<TColorRef> T>
void Members(V& v, T& c) {
  v.Color("argb", c.ARGB, 0xFF000000u);
  v.Int("theme", c.ThemeIndex, -1);
  v.Real("tint", c.Tint, 0);
}

template <typename V, Of<TCellFontInfo> T>
void Members(V& v, T& f) {
  v.Text("name", f.Name, u"Calibri");
  v.RealF("size", f.Size, 11);
  v.Bool("bold", f.Bold, false);
  v.Bool("italic", f.Italic, false);
  v.Ordinal("underline", f.Underline, usNone);
  v.Bool("strike", f.Strikethrough, false);
  v.Ordinal("script", f.Script, spNormal);
  v.Object("color", f.Color);
}

template <typename V, Of<TCellFillInfo> T>
void Members(V& v, T& f) {
  v.Int("pattern", f.PatternType, 0);
  v.Object("fg", f.ForegroundColor);
  v.Object("bg", f.BackgroundColor);
  v.Int("gradAngle", f.GradientAngle, 90);
}

template <typename V, Of<TBorderSide> T>
void Members(V& v, T& s) {
  v.Ordinal("style", s.Style, blsNone);
  v.Object("color", s.Color);
}

template <typename V, Of<TCellBorderInfo> T>
void Members(V& v, T& b) {
  v.Object("left", b.Left);
  v.Object("top", b.Top);
  v.Object("right", b.Right);
  v.Object("bottom", b.Bottom);
  v.Object("diagonal", b.Diagonal);
  v.Bool("diagonalUp", b.DiagonalUp, false);
  v.Bool("diagonalDown", b.DiagonalDown, false);
}

template <typename V, Of<TCellAlignmentInfo> T>
void Members(V& v, T& a) {
  v.Ordinal("h", a.Horizontal, haGeneral);
  v.Ordinal("v", a.Vertical, vaBottom);
  v.Bool("wrap", a.WrapText, false);
  v.Bool("shrink", a.ShrinkToFit, false);
  v.Int("indent", a.Indent, 0);
  v.Int("rotation", a.TextRotation, 0);
  v.Ordinal("readingOrder", a.ReadingOrder, roContext);
  v.Real("marginLeftCm", a.MarginLeftCm, 0);
  v.Real("marginRightCm", a.MarginRightCm, 0);
  v.Real("paddingLeftCm", a.PaddingLeftCm, 0);
  v.Real("paddingRightCm", a.PaddingRightCm, 0);
}

// The structured form; the reader also takes an older flat form.
template <typename V, Of<TCellFormat> T>
void Members(V& v, T& f) {
  v.Text("numberFormat", f.NumberFormat, u"General");
  v.Object("font", f.Font);
  v.Object("fill", f.Fill);
  v.Object("border", f.Border);
  v.Object("alignment", f.Alignment);
  v.Bool("locked", f.Locked, true);
  v.Bool("hidden", f.Hidden, false);
}

template <typename V, Of<TRichTextRun> T>
void Members(V& v, T& r) {
  v.Text("text", r.Text, u"");
  v.Object("font", r.Font);
}

// A missing member reads as 1, so a missing range is A1:A1.
template <typename V, Of<TCellRange> T>
void Members(V& v, T& r) {
  v.Int("sc", r.StartCol, 1);
  v.Int("sr", r.StartRow, 1);
  v.Int("ec", r.EndCol, 1);
  v.Int("er", r.EndRow, 1);
}

// --- sheets -------------------------------------------------------------------

// The flags before the frozen panes.
template <typename V, Of<TWorksheet> T>
void SheetFlagMembers(V& v, T& s) {
  v.Bool("showGridLines", s.ShowGridLines, true);
  v.Bool("showHeaders", s.ShowHeaders, true);
  v.Bool("showFormulas", s.ShowFormulas, false);
  v.Bool("showZeros", s.ShowZeros, true);
  v.Bool("r1c1", s.R1C1, false);
  v.Bool("protected", s.Protected, false);
}

// After the frozen panes.
template <typename V, Of<TWorksheet> T>
void SheetViewMembers(V& v, T& s) {
  v.Int("zoom", s.Zoom, 100);
  v.Bool("rightToLeft", s.RightToLeft, false);
  v.Bool("hasTabColor", s.HasTabColor, false);
  v.ObjectIf("tabColor", s.HasTabColor, s.TabColor);
  v.ObjectIf("protection", s.Protected, s.Protection);
  v.Objects("sparklineGroups", s.SparklineGroups);
  v.Real("splitX", s.SplitX, 0);
  v.Real("splitY", s.SplitY, 0);
  v.Int("splitTopLeftCol", s.SplitTopLeft.Col, 0);
  v.Int("splitTopLeftRow", s.SplitTopLeft.Row, 0);
  v.Text("splitActivePane", s.SplitActivePane, u"");
  v.Objects("ignoredErrors", s.IgnoredErrors);
  v.Bool("chartFitsWindow", s.ChartFitsWindow, false);
  v.Objects("formControls", s.FormControls);
}

template <typename V, Of<TFormControl> T>
void Members(V& v, T& c) {
  v.Text("objectType", c.ObjectType, u"");
  v.Text("shape", c.ShapeXml, u"");
  v.Text("shapeType", c.ShapeTypeXml, u"");
}

template <typename V, Of<TIgnoredErrors> T>
void Members(V& v, T& e) {
  v.Objects("ranges", e.Ranges);
  v.Bool("numberStoredAsText", e.NumberStoredAsText, false);
  v.Bool("evalError", e.EvalError, false);
  v.Bool("twoDigitTextYear", e.TwoDigitTextYear, false);
  v.Bool("formula", e.Formula, false);
  v.Bool("formulaRange", e.FormulaRange, false);
  v.Bool("unlockedFormula", e.UnlockedFormula, false);
  v.Bool("emptyCellReference", e.EmptyCellReference, false);
  v.Bool("listDataValidation", e.ListDataValidation, false);
  v.Bool("calculatedColumn", e.CalculatedColumn, false);
}

template <typename V, Of<TSparklineItem> T>
void Members(V& v, T& i) {
  v.Text("formula", i.Formula, u"");
  v.Int("col", i.Location.Col, 0);
  v.Int("row", i.Location.Row, 0);
}

template <typename V, Of<TSparklineGroup> T>
void Members(V& v, T& g) {
  v.Ordinal("kind", g.Kind, sgkLine);
  v.Object("seriesColor", g.SeriesColor);
  v.Object("negativeColor", g.NegativeColor);
  v.Object("axisColor", g.AxisColor);
  v.Object("markersColor", g.MarkersColor);
  v.Object("firstColor", g.FirstColor);
  v.Object("lastColor", g.LastColor);
  v.Object("highColor", g.HighColor);
  v.Object("lowColor", g.LowColor);
  v.Bool("markers", g.Markers, false);
  v.Bool("high", g.High, false);
  v.Bool("low", g.Low, false);
  v.Bool("first", g.First, false);
  v.Bool("last", g.Last, false);
  v.Bool("negative", g.Negative, false);
  v.Bool("displayXAxis", g.DisplayXAxis, false);
  v.Bool("displayHidden", g.DisplayHidden, false);
  v.Bool("rightToLeft", g.RightToLeft, false);
  v.Ordinal("emptyCells", g.EmptyCells, secZero);
  v.Real("lineWeight", g.LineWeight, 0.75);
  v.Ordinal("minScale", g.MinScale, sasIndividual);
  v.Ordinal("maxScale", g.MaxScale, sasIndividual);
  v.Real("manualMin", g.ManualMin, 0);
  v.Real("manualMax", g.ManualMax, 0);
  v.Text("dateAxis", g.DateAxisFormula, u"");
  v.Objects("items", g.Items);
}

template <typename V, Of<TCalcIteration> T>
void Members(V& v, T& i) {
  v.Bool("enabled", i.Enabled, false);
  v.Int("count", i.Count, 100);
  v.Real("delta", i.Delta, 0.001);
}

template <typename V, Of<TProtectionHash> T>
void Members(V& v, T& h) {
  v.Text("password", h.LegacyPassword, u"");
  v.Text("algorithmName", h.AlgorithmName, u"");
  v.Text("hashValue", h.HashValue, u"");
  v.Text("saltValue", h.SaltValue, u"");
  v.Int("spinCount", h.SpinCount, 0);
}

template <typename V, Of<TSheetProtection> T>
void Members(V& v, T& p) {
  v.Object("hash", p.Hash);
  v.Bool("objects", p.Objects, false);
  v.Bool("scenarios", p.Scenarios, false);
  v.Bool("formatCells", p.FormatCells, true);
  v.Bool("formatColumns", p.FormatColumns, true);
  v.Bool("formatRows", p.FormatRows, true);
  v.Bool("insertColumns", p.InsertColumns, true);
  v.Bool("insertRows", p.InsertRows, true);
  v.Bool("insertHyperlinks", p.InsertHyperlinks, true);
  v.Bool("deleteColumns", p.DeleteColumns, true);
  v.Bool("deleteRows", p.DeleteRows, true);
  v.Bool("selectLockedCells", p.SelectLockedCells, false);
  v.Bool("sort", p.Sort, true);
  v.Bool("autoFilter", p.AutoFilter, true);
  v.Bool("pivotTables", p.PivotTables, true);
  v.Bool("selectUnlockedCells", p.SelectUnlockedCells, false);
}

// --- sheet objects ------------------------------------------------------------

template <typename V, Of<TAutoFilterColumn> T>
void Members(V& v, T& c) {
  v.Int("col", c.Col, 1);
  v.Bool("active", c.Active, false);
  v.Strings("values", c.Values);
  v.Text("contains", c.Contains, u"");
  v.Bool("matchCase", c.MatchCase, false);
  v.Bool("excludeBlanks", c.ExcludeBlanks, false);
  v.Objects("comparisons", c.Comparisons);
  v.Bool("comparisonsAnd", c.ComparisonsAnd, false);
  v.Bool("hasTop10", c.HasTop10, false);
  v.Bool("top10Top", c.Top10Top, true);
  v.Bool("top10Percent", c.Top10Percent, false);
  v.Real("top10Value", c.Top10Value, 10);
  v.Text("top10FilterValue", c.Top10FilterValue, u"");
  v.Text("dynamicType", c.DynamicType, u"");
  v.Text("dynamicValue", c.DynamicValue, u"");
  v.Text("dynamicMaxValue", c.DynamicMaxValue, u"");
  v.Bool("hasColor", c.HasColor, false);
  v.Bool("colorCellColor", c.ColorCellColor, true);
  v.Bool("hasColorValue", c.HasColorValue, false);
  v.Object("color", c.Color);
}

template <typename V, Of<TAutoFilterColumn::TComparison> T>
void Members(V& v, T& c) {
  v.Text("operator", c.Operator, u"");
  v.Text("value", c.Value, u"");
}

template <typename V, Of<TTableStyleElement> T>
void Members(V& v, T& e) {
  v.Text("type", e.Type, u"wholeTable");
  v.Int("size", e.Size, 1);
  v.Object("style", e.Style);
}

template <typename V, Of<TCustomTableStyle> T>
void Members(V& v, T& s) {
  v.Text("name", s.Name, u"");
  v.Bool("forTables", s.ForTables, true);
  v.Bool("forPivots", s.ForPivots, true);
  v.Objects("elements", s.Elements);
}

template <typename V, Of<TTableColumnInfo> T>
void Members(V& v, T& c) {
  v.Text("totalsFunction", c.TotalsFunction, u"");
  v.Text("totalsLabel", c.TotalsLabel, u"");
  v.Text("totalsFormula", c.TotalsFormula, u"");
  v.Bool("totalsFormulaArray", c.TotalsFormulaArray, false);
  v.Text("calculatedFormula", c.CalculatedFormula, u"");
  v.Bool("calculatedFormulaArray", c.CalculatedFormulaArray, false);
}

// After "name", "displayName" and "ref", before "columnNames".
template <typename V, Of<TSheetTable> T>
void Members(V& v, T& t) {
  v.Bool("hasHeaderRow", t.HasHeaderRow, true);
  v.Bool("hasTotalsRow", t.HasTotalsRow, false);
  v.Bool("totalsRowShown", t.TotalsRowShown, true);
  v.Bool("showAutoFilter", t.ShowAutoFilter, true);
  v.Bool("showRowStripes", t.ShowRowStripes, true);
  v.Bool("showColumnStripes", t.ShowColumnStripes, false);
  v.Bool("showFirstColumn", t.ShowFirstColumn, false);
  v.Bool("showLastColumn", t.ShowLastColumn, false);
  v.Bool("hasStyleInfo", t.HasStyleInfo, true);
  v.Text("styleName", t.StyleName, u"");
  v.Objects("columnInfo", t.ColumnInfo);
}

template <typename V, Of<TDataValidationRule> T>
void Members(V& v, T& r) {
  v.Text("name", r.Name, u"");
  v.Objects("ranges", r.Ranges);
  v.Text("promptTitle", r.PromptTitle, u"");
  v.Text("prompt", r.Prompt, u"");
  v.Bool("showInputMessage", r.ShowInputMessage, false);
  v.Ordinal("type", r.ValidationType, dvtNone);
  v.Ordinal("operator", r.Operator_, dvoBetween);
  v.Text("formula1", r.Formula1, u"");
  v.Text("formula2", r.Formula2, u"");
  v.Bool("allowBlank", r.AllowBlank, true);
  v.Bool("showErrorMessage", r.ShowErrorMessage, false);
  v.Text("errorTitle", r.ErrorTitle, u"");
  v.Text("error", r.Error, u"");
  v.Ordinal("errorStyle", r.ErrorStyle, dvesStop);
}

template <typename V, Of<TCommentBox> T>
void Members(V& v, T& b) {
  v.Int("fromCol", b.FromCol, 0);
  v.Int("fromColOff", b.FromColOffPx, 0);
  v.Int("fromRow", b.FromRow, 0);
  v.Int("fromRowOff", b.FromRowOffPx, 0);
  v.Int("toCol", b.ToCol, 0);
  v.Int("toColOff", b.ToColOffPx, 0);
  v.Int("toRow", b.ToRow, 0);
  v.Int("toRowOff", b.ToRowOffPx, 0);
  v.Real("left", b.LeftPt, 0);
  v.Real("top", b.TopPt, 0);
  v.Real("width", b.WidthPt, 0);
  v.Real("height", b.HeightPt, 0);
}

template <typename V, Of<TCommentThreadEntry> T>
void Members(V& v, T& e) {
  v.Text("author", e.Author, u"");
  v.Text("text", e.Text, u"");
  v.Text("time", e.Time, u"");
  v.Text("id", e.Id, u"");
  v.Text("personId", e.PersonId, u"");
  v.Text("userId", e.PersonUserId, u"");
  v.Text("providerId", e.PersonProviderId, u"");
  v.Bool("done", e.Done, false);
}

template <typename V, Of<TCellComment> T>
void Members(V& v, T& c) {
  v.Text("author", c.Author, u"");
  v.Text("text", c.Text, u"");
  v.Objects("runs", c.Runs);
  v.Bool("visible", c.Visible, false);
  v.Bool("hasBox", c.HasBox, false);
  v.ObjectIf("box", c.HasBox, c.Box);
  v.Objects("thread", c.Thread);
}

template <typename V, Of<TCfValuePoint> T>
void Members(V& v, T& p) {
  v.Ordinal("kind", p.Kind, cfvMin);
  v.Text("value", p.Value, u"");
  v.Bool("gte", p.Gte, true);
  v.Object("color", p.Color);
}

template <typename V, Of<TCfDataBar> T>
void Members(V& v, T& b) {
  v.Object("min", b.Min);
  v.Object("max", b.Max);
  v.Object("color", b.Color);
  v.Int("minLength", b.MinLength, 10);
  v.Int("maxLength", b.MaxLength, 90);
  v.Bool("gradient", b.Gradient, true);
  v.Bool("border", b.Border, false);
  v.Object("borderColor", b.BorderColor);
  v.Bool("negativeSameAsPositive", b.NegativeSameAsPositive, false);
  v.Object("negativeColor", b.NegativeColor);
  v.Bool("negativeBorderSameAsPositive", b.NegativeBorderSameAsPositive, true);
  v.Object("negativeBorderColor", b.NegativeBorderColor);
  v.Ordinal("axis", b.Axis, cbaAutomatic);
  v.Object("axisColor", b.AxisColor);
  v.Ordinal("direction", b.Direction, cbdContext);
  v.Bool("extended", b.Extended, false);
}

template <typename V, Of<TCfIcon> T>
void Members(V& v, T& i) {
  v.Ordinal("set", i.Set, cis3TrafficLights1);
  v.Int("index", i.Index, 0);
}

template <typename V, Of<TCfIconSet> T>
void Members(V& v, T& s) {
  v.Ordinal("set", s.Set, cis3TrafficLights1);
  v.Bool("reverse", s.Reverse, false);
  v.Objects("thresholds", s.Thresholds);
  v.Objects("customIcons", s.CustomIcons);
}

template <typename V, Of<TConditionalFormatRule> T>
void Members(V& v, T& r) {
  v.Objects("ranges", r.Ranges);
  v.Ordinal("operator", r.Operator_, cfoCellValue);
  v.Text("formula1", r.Formula1, u"");
  v.Text("formula2", r.Formula2, u"");
  v.Bool("stopIfTrue", r.StopIfTrue, false);
  v.Bool("hasFill", r.HasFill, false);
  v.ObjectIf("fill", r.HasFill, r.Fill);
  v.Bool("hasFontColor", r.HasFontColor, false);
  v.ObjectIf("fontColor", r.HasFontColor, r.FontColor);
  v.Bool("hasBold", r.HasBold, false);
  v.Bool("bold", r.Bold, false);
  v.Bool("hasItalic", r.HasItalic, false);
  v.Bool("italic", r.Italic, false);
  v.Ordinal("kind", r.Kind, cfkCellValue);
  v.Strings("formulas", r.Formulas);
  v.Int("rank", r.Rank, 10);
  v.Bool("percent", r.Percent, false);
  v.Bool("bottom", r.Bottom, false);
  v.Bool("aboveAverage", r.AboveAverage, true);
  v.Bool("equalAverage", r.EqualAverage, false);
  v.Int("stdDev", r.StdDev, 0);
  v.Text("timePeriod", r.TimePeriod, u"");
  v.Bool("hasUnderline", r.HasUnderline, false);
  v.Ordinal("underline", r.Underline, usNone);
  v.Bool("hasStrike", r.HasStrike, false);
  v.Bool("strike", r.Strike, false);
  v.Bool("hasBorder", r.HasBorder, false);
  v.ObjectIf("border", r.HasBorder, r.Border);
  v.Bool("hasNumberFormat", r.HasNumberFormat, false);
  v.Text("numberFormat", r.NumberFormat, u"");
  v.Objects("colorScale", r.ColorScale);
  v.ObjectIf("dataBar", r.Kind == cfkDataBar, r.DataBar);
  v.ObjectIf("iconSet", r.Kind == cfkIconSet, r.IconSet);
  v.Bool("showValue", r.ShowValue, true);
}

template <typename V, Of<THeaderFooterSection> T>
void Members(V& v, T& s) {
  v.Text("left", s.Left, u"");
  v.Text("center", s.Center, u"");
  v.Text("right", s.Right, u"");
}

// After the paper's size, before the print area.
template <typename V, Of<TPageSetup> T>
void PageLayoutMembers(V& v, T& p) {
  v.Int("scalePercent", p.ScalePercent, 100);
  v.Bool("fitToPage", p.FitToPage, false);
  v.Int("fitToWidth", p.FitToWidth, 1);
  v.Int("fitToHeight", p.FitToHeight, 1);
  v.Int("firstPageNumber", p.FirstPageNumber, 0);
  v.Bool("blackAndWhite", p.BlackAndWhite, false);
  v.Bool("draftQuality", p.DraftQuality, false);
  v.Real("marginLeft", p.MarginLeft, 0.7);
  v.Real("marginRight", p.MarginRight, 0.7);
  v.Real("marginTop", p.MarginTop, 0.75);
  v.Real("marginBottom", p.MarginBottom, 0.75);
  v.Real("marginHeader", p.MarginHeader, 0.3);
  v.Real("marginFooter", p.MarginFooter, 0.3);
  v.Bool("centerHorizontally", p.CenterHorizontally, false);
  v.Bool("centerVertically", p.CenterVertically, false);
  v.Object("header", p.Header);
  v.Object("footer", p.Footer);
  v.Object("evenHeader", p.EvenHeader);
  v.Object("evenFooter", p.EvenFooter);
  v.Object("firstHeader", p.FirstHeader);
  v.Object("firstFooter", p.FirstFooter);
  v.Bool("differentOddEven", p.DifferentOddEven, false);
  v.Bool("differentFirst", p.DifferentFirst, false);
  v.Bool("scaleWithDoc", p.ScaleWithDoc, true);
  v.Bool("alignWithMargins", p.AlignWithMargins, true);
  v.Bool("hasPageSetup", p.HasPageSetup, true);
}

// After the print titles, before the page breaks.
template <typename V, Of<TPageSetup> T>
void PagePrintMembers(V& v, T& p) {
  v.Bool("printGridlines", p.PrintGridlines, false);
  v.Bool("printHeadings", p.PrintHeadings, false);
  v.Ordinal("pageOrder", p.PageOrder, poDownThenOver);
  v.Ordinal("commentsMode", p.CommentsMode, pcmNone);
  v.Ordinal("errorsMode", p.ErrorsMode, pemDisplayed);
}

// --- pivots, slicers and connections -----------------------------------------

// After "id", before "fieldNames".
template <typename V, Of<TPivotCache> T>
void Members(V& v, T& c) {
  v.Ordinal("sourceKind", c.SourceKind, pcsWorksheet);
  v.Text("sourceSheet", c.SourceSheet, u"");
  v.Object("sourceRange", c.SourceRange);
  v.Text("connectionId", c.ConnectionId, u"");
}

// After "id".
template <typename V, Of<TOlapConnection> T>
void Members(V& v, T& c) {
  v.Text("provider", c.Provider, u"mock");
  v.Text("connectionString", c.ConnectionString, u"");
  v.Text("catalog", c.Catalog, u"");
  v.Text("cube", c.Cube, u"");
}

// After "name", "cacheId" and "dest", before "fields".
template <typename V, Of<TPivotTable> T>
void Members(V& v, T& t) {
  v.Bool("rowGrandTotals", t.RowGrandTotals, true);
  v.Bool("colGrandTotals", t.ColGrandTotals, true);
  v.Ordinal("layoutForm", t.LayoutForm, plfCompact);
  v.Text("styleName", t.StyleName, u"PivotStyleMedium2");
  v.Int("headerRowCount", t.HeaderRowCount, 1);
}

// After "name" to "anchor", before "selected".
template <typename V, Of<TSheetSlicer> T>
void Members(V& v, T& s) {
  v.Int("widthCols", s.WidthCols, 3);
  v.Int("heightRows", s.HeightRows, 8);
  v.Ordinal("timelineLevel", s.TimelineLevel, stlMonths);
}

// --- drawings and chart members ------------------------------------------------

template <typename V, Of<TSheetChartGradientStop> T>
void Members(V& v, T& g) {
  v.Real("pos", g.Pos, 0);
  v.Color("color", g.Color, 0);
  v.Byte("alpha", g.Alpha, 255);
}

template <typename V, Of<TSheetChartFill> T>
void Members(V& v, T& f) {
  v.Ordinal("mode", f.Mode, cpmDefault);
  v.Color("color", f.Color, 0);
  v.Byte("alpha", f.Alpha, 0);
  v.Ordinal("pattern", f.Pattern, scfpNone);
  v.Color("backColor", f.BackColor, 0);
  v.Byte("preset", f.Preset, 0);
  v.Ordinal("gradient", f.GradientKind, cgkNone);
  v.Real("gradientAngle", f.GradientAngle, 0);
  v.Objects("stops", f.Stops);
}

template <typename V, Of<TSheetChartStroke> T>
void Members(V& v, T& s) {
  v.Ordinal("mode", s.Mode, cpmDefault);
  v.Color("color", s.Color, 0);
  v.RealF("widthPt", s.WidthPt, 0);
}

template <typename V, Of<TSheetChartFont> T>
void Members(V& v, T& f) {
  v.Bool("assigned", f.Assigned, false);
  v.Text("name", f.Name, u"");
  v.RealF("sizePt", f.SizePt, 0);
  v.Color("color", f.Color, 0);
  v.Bool("bold", f.Bold, false);
  v.Bool("hasBold", f.HasBold, false);
  v.Bool("italic", f.Italic, false);
  v.Object("outline", f.Outline);
  v.Color("shadowColor", f.ShadowColor, 0);
  v.RealF("shadowDistPt", f.ShadowDistPt, 0);
  v.Ordinal("fillPattern", f.FillPattern, scfpNone);
  v.Color("fillBackColor", f.FillBackColor, 0);
}

template <typename V, Of<TSheetChartTextRun> T>
void Members(V& v, T& r) {
  v.Text("text", r.Text, u"");
  v.Object("font", r.Font);
}

template <typename V, Of<TSheetChartManualLayout> T>
void Members(V& v, T& l) {
  v.Bool("overlay", l.Overlay, false);
  v.Bool("hasX", l.HasX, false);
  v.Bool("hasY", l.HasY, false);
  v.Bool("hasW", l.HasW, false);
  v.Bool("hasH", l.HasH, false);
  v.Real("x", l.X, 0);
  v.Real("y", l.Y, 0);
  v.Real("w", l.W, 0);
  v.Real("h", l.H, 0);
  v.Ordinal("xMode", l.XMode, clmFactor);
  v.Ordinal("yMode", l.YMode, clmFactor);
  v.Ordinal("wMode", l.WMode, clmFactor);
  v.Ordinal("hMode", l.HMode, clmFactor);
  v.Ordinal("target", l.Target, cltOuter);
}

template <typename V, Of<TSheetChartPointLabel> T>
void Members(V& v, T& l) {
  v.Int("idx", l.Idx, 0);
  v.Bool("deleted", l.Deleted, false);
  v.Objects("runs", l.Runs);
  v.Text("textFormula", l.TextFormula, u"");
  v.Text("textCache", l.TextCache, u"");
  v.Bool("hasParts", l.HasParts, false);
  v.Bool("showVal", l.ShowVal, false);
  v.Bool("showCatName", l.ShowCatName, false);
  v.Bool("showSerName", l.ShowSerName, false);
  v.Bool("showPercent", l.ShowPercent, false);
  v.Text("position", l.Position, u"");
  v.Object("font", l.Font);
  v.Object("fill", l.Fill);
  v.Object("line", l.Line);
}

template <typename V, Of<TSheetChartDataLabels> T>
void Members(V& v, T& l) {
  v.Bool("assigned", l.Assigned, false);
  v.Bool("showLegendKey", l.ShowLegendKey, false);
  v.Bool("showVal", l.ShowVal, false);
  v.Bool("showCatName", l.ShowCatName, false);
  v.Bool("showSerName", l.ShowSerName, false);
  v.Bool("showPercent", l.ShowPercent, false);
  v.Bool("showBubbleSize", l.ShowBubbleSize, false);
  v.Bool("showLeaderLines", l.ShowLeaderLines, false);
  v.Object("font", l.Font);
  v.Bool("hasRotation", l.HasRotation, false);
  v.Int("rotation", l.Rotation, 0);
  v.Object("fill", l.Fill);
  v.Object("line", l.Line);
  v.Text("numFmt", l.NumFmt, u"");
  v.Bool("hasSeparator", l.HasSeparator, false);
  v.Text("separator", l.Separator, u"");
  v.Text("position", l.Position, u"");
  v.Objects("points", l.Points);
  v.Text("rangeFormula", l.RangeFormula, u"");
  v.Strings("rangeCache", l.RangeCache);
  v.Bool("showRange", l.ShowRange, false);
}

template <typename V, Of<TSheetChartErrorBars> T>
void Members(V& v, T& e) {
  v.Ordinal("valType", e.ValType, cebFixed);
  v.Ordinal("direction", e.Direction, cebdBoth);
  v.Real("value", e.Value, 1);
  v.Bool("noEndCap", e.NoEndCap, false);
}

template <typename V, Of<TSheetChartAxisInfo> T>
void Members(V& v, T& a) {
  v.Bool("deleted", a.Deleted, false);
  v.Object("line", a.Line);
  v.Bool("majorGridlines", a.MajorGridlines, false);
  v.Object("majorGridStroke", a.MajorGridStroke);
  v.Bool("minorGridlines", a.MinorGridlines, false);
  v.Object("minorGridStroke", a.MinorGridStroke);
  v.Ordinal("majorTickMark", a.MajorTickMark, ctmOut);
  v.Ordinal("minorTickMark", a.MinorTickMark, ctmNone);
  v.Bool("hasMin", a.HasMin, false);
  v.Bool("hasMax", a.HasMax, false);
  v.Bool("hasMajorUnit", a.HasMajorUnit, false);
  v.Real("minVal", a.MinVal, 0);
  v.Real("maxVal", a.MaxVal, 0);
  v.Real("majorUnitVal", a.MajorUnitVal, 0);
  v.Object("font", a.Font);
  v.Text("numFmt", a.NumFmt, u"");
  v.Bool("hasCrossBetween", a.HasCrossBetween, false);
  v.Bool("crossBetweenMidCat", a.CrossBetweenMidCat, false);
  v.Text("title", a.Title, u"");
  v.Object("titleFont", a.TitleFont);
  v.Bool("hasTitleRotation", a.HasTitleRotation, false);
  v.Int("titleRotation", a.TitleRotation, 0);
  v.Bool("hasTickLabelRotation", a.HasTickLabelRotation, false);
  v.Int("tickLabelRotation", a.TickLabelRotation, 0);
  v.Ordinal("tickLblPos", a.TickLblPos, ctlpNextTo);
  v.Text("axPos", a.AxPos, u"");
  v.Text("crosses", a.Crosses, u"");
  v.Bool("hasMinorUnit", a.HasMinorUnit, false);
  v.Real("minorUnitVal", a.MinorUnitVal, 0);
  v.Object("layout", a.Layout);
  v.Bool("orientationMaxMin", a.OrientationMaxMin, false);
  v.Bool("isDateAxis", a.IsDateAxis, false);
  v.Text("baseTimeUnit", a.BaseTimeUnit, u"");
  v.Text("majorTimeUnit", a.MajorTimeUnit, u"");
}

template <typename V, Of<TSheetChartSeriesStyle> T>
void Members(V& v, T& s) {
  v.Object("fill", s.Fill);
  v.Object("line", s.Line);
  v.Ordinal("marker", s.Marker, cmsAuto);
  v.RealF("markerSizePt", s.MarkerSizePt, 0);
  v.Object("markerFill", s.MarkerFill);
  v.Object("markerLine", s.MarkerLine);
  v.Bool("smooth", s.Smooth, false);
  v.Objects("pointFills", s.PointFills);
  v.Objects("pointStrokes", s.PointStrokes);
}

template <typename V, Of<TSheetChartSeries> T>
void Members(V& v, T& s) {
  v.Text("title", s.Title, u"");
  v.Strings("categories", s.Categories);
  v.Reals("values", s.Values);
  v.Reals("categoryNumbers", s.CategoryNumbers);
  v.Reals("xValues", s.XValues);
  v.Reals("sizes", s.Sizes);
  v.UInts("pointColors", s.PointColors);
  v.Bool("showDataLabels", s.ShowDataLabels, false);
  v.Object("labels", s.Labels);
  v.Ordinal("plotKind", s.PlotKind, sctUnknown);
  v.Text("valuesFormula", s.ValuesFormula, u"");
  v.Text("categoriesFormula", s.CategoriesFormula, u"");
  v.Text("xValuesFormula", s.XValuesFormula, u"");
  v.Text("sizesFormula", s.SizesFormula, u"");
  v.Object("style", s.Style);
  v.Int("explosion", s.Explosion, 0);
  v.Ints("pointExplosions", s.PointExplosions);
  v.Bool("invertIfNegative", s.InvertIfNegative, false);
  v.Int("axisGroup", s.AxisGroup, 0);
  v.Int("idx", s.Idx, 0);
  v.Int("order", s.Order, 0);
  v.Bool("hasTrendline", s.HasTrendline, false);
  v.Text("trendlineType", s.TrendlineType, u"");
  v.Int("trendlineOrder", s.TrendlineOrder, 2);
  v.Int("trendlinePeriod", s.TrendlinePeriod, 2);
  v.Bool("hasErrorBars", s.HasErrorBars, false);
  v.Object("errorBars", s.ErrorBars);
  v.Bool("defaultTitle", s.DefaultTitle, false);
  v.Text("trendlineName", s.TrendlineName, u"");
  v.Object("trendlineLine", s.TrendlineLine);
  v.Bool("trendlineDispEq", s.TrendlineDispEq, false);
  v.Bool("trendlineDispRSqr", s.TrendlineDispRSqr, false);
  v.Object("errorBarsLine", s.ErrorBarsLine);
}

template <typename V, Of<TSheetChartSubplot> T>
void Members(V& v, T& s) {
  v.Ordinal("chartType", s.ChartType, sctUnknown);
  v.Bool("stacked", s.Stacked, false);
  v.Bool("percentStacked", s.PercentStacked, false);
  v.Objects("series", s.Series);
  v.Int("gapWidth", s.GapWidth, 150);
  v.Int("overlap", s.Overlap, 0);
  v.Bool("varyColors", s.VaryColors, false);
  v.Ordinal("radarStyle", s.RadarStyle, crsMarker);
  v.Ordinal("scatterStyle", s.ScatterStyle, cssLineMarker);
  v.Ordinal("grouping", s.Grouping, cgrpClustered);
  v.Bool("hasDropLines", s.HasDropLines, false);
  v.Bool("hasHiLowLines", s.HasHiLowLines, false);
  v.Bool("hasUpDownBars", s.HasUpDownBars, false);
  v.Int("firstSliceAng", s.FirstSliceAng, 0);
  v.Int("holePct", s.HolePct, 75);
}

template <typename V, Of<TDrawingAnchor> T>
void Members(V& v, T& a) {
  v.Ordinal("kind", a.Kind, dakTwoCell);
  v.Int("fromCol", a.FromCol, 1);
  v.Int("fromRow", a.FromRow, 1);
  v.Int("fromColOffEmu", a.FromColOffEmu, 0);
  v.Int("fromRowOffEmu", a.FromRowOffEmu, 0);
  v.Int("toCol", a.ToCol, 2);
  v.Int("toRow", a.ToRow, 2);
  v.Int("toColOffEmu", a.ToColOffEmu, 0);
  v.Int("toRowOffEmu", a.ToRowOffEmu, 0);
  v.Int("extCxEmu", a.ExtCxEmu, 0);
  v.Int("extCyEmu", a.ExtCyEmu, 0);
  v.Int("posXEmu", a.PosXEmu, 0);
  v.Int("posYEmu", a.PosYEmu, 0);
}

template <typename V, Of<TSheetDrawing> T>
void Members(V& v, T& d) {
  v.Ordinal("kind", d.Kind, sdkUnknown);
  v.Text("name", d.Name, u"");
  v.Bool("hidden", d.Hidden, false);
  v.Int("zOrder", d.ZOrder, 0);
  v.Object("anchor", d.Anchor);
  v.Image(d);  // "imageBase64" and "contentType"
  v.Byte("imageOpacity", d.ImageOpacity, 255);
  v.Ink(d);  // "inkMlBase64"
  v.Real("inkTipWidthCm", d.InkTipWidthCm, 0);
  v.Real("inkTipHeightCm", d.InkTipHeightCm, 0);
  v.Ordinal("chartType", d.ChartType, sctUnknown);
  v.Bool("stacked", d.Stacked, false);
  v.Text("title", d.Title, u"");
  v.Bool("showLegend", d.ShowLegend, true);
  v.Ordinal("legendPos", d.LegendPos, clpBottom);
  v.Int("gapWidth", d.GapWidth, 150);
  v.Int("overlap", d.Overlap, 0);
  v.Bool("chartIs3D", d.ChartIs3D, false);
  v.Int("viewRotX", d.ViewRotX, 15);
  v.Int("viewRotY", d.ViewRotY, 20);
  v.Int("viewPerspective", d.ViewPerspective, 30);
  v.Bool("viewRightAngleAxes", d.ViewRightAngleAxes, true);
  v.ChartLists(d);  // "series" and "subplots"
  v.Bool("roundedCorners", d.RoundedCorners, false);
  v.Int("chartStyleId", d.ChartStyleId, 2);
  v.Int("doughnutHolePct", d.DoughnutHolePct, 75);
  v.Int("firstSliceAng", d.FirstSliceAng, 0);
  v.Ordinal("ofPieType", d.OfPieType, coptPie);
  v.Ordinal("ofPieSplitType", d.OfPieSplitType, cstAuto);
  v.Bool("hasOfPieSplitPos", d.HasOfPieSplitPos, false);
  v.Real("ofPieSplitPos", d.OfPieSplitPos, 0);
  v.Ints("ofPieCustomSplit", d.OfPieCustomSplit);
  v.Int("ofPieSecondSize", d.OfPieSecondSize, 75);
  v.Text("dispBlanksAs", d.DispBlanksAs, u"gap");
  v.Bool("plotVisOnly", d.PlotVisOnly, true);
  v.Bool("plotVaryColors", d.PlotVaryColors, false);
  v.Ordinal("radarStyle", d.RadarStyle, crsMarker);
  v.Ordinal("scatterStyle", d.ScatterStyle, cssLineMarker);
  v.Bool("percentStacked", d.PercentStacked, false);
  v.Bool("hasDropLines", d.HasDropLines, false);
  v.Bool("hasHiLowLines", d.HasHiLowLines, false);
  v.Bool("hasUpDownBars", d.HasUpDownBars, false);
  v.Ordinal("styleMarker", d.StyleMarker, cmsDiamond);
  v.RealF("styleMarkerSizePt", d.StyleMarkerSizePt, 5);
  v.Bool("hasSecondaryValueAxis", d.HasSecondaryValueAxis, false);
  v.UInts("chartPalette", d.ChartPalette);
  v.Object("chartAreaFill", d.ChartAreaFill);
  v.Object("chartAreaLine", d.ChartAreaLine);
  v.Object("plotAreaFill", d.PlotAreaFill);
  v.Object("plotAreaLine", d.PlotAreaLine);
  v.Object("titleFont", d.ChartTitleFont);
  v.Objects("titleRuns", d.ChartTitleRuns);
  v.Object("legendFont", d.ChartLegendFont);
  v.Object("valueAxis", d.ChartValueAxis);
  v.Object("catAxis", d.ChartCatAxis);
  v.Object("valueAxis2", d.ChartValueAxis2);
  v.Object("titleLayout", d.TitleLayout);
  v.Object("legendLayout", d.LegendLayout);
  v.Object("plotLayout", d.PlotLayout);
  v.Object("plotLabels", d.PlotLabels);
  v.Ints("legendDeletedEntries", d.LegendDeletedEntries);
  v.ChartSpace(d);  // "chartSpaceXmlBase64"
  v.Base64If("chartStyleXmlBase64", d.ChartStyleXml);
  v.Base64If("chartColorsXmlBase64", d.ChartColorsXml);
  v.Text("presetGeom", d.PresetGeom, u"rect");
  v.Color("fillColor", d.FillColor, 0xFFFFFF);
  v.Bool("hasFill", d.HasFill, true);
  v.Color("lineColor", d.LineColor, 0);
  v.Bool("hasLine", d.HasLine, true);
  v.Int("lineWidthEmu", d.LineWidthEmu, kEmuPerPoint);
  v.Int("rotation", d.Rotation, 0);
  v.Bool("flipH", d.FlipH, false);
  v.Bool("flipV", d.FlipV, false);
  v.Text("text", d.Text, u"");
  v.Bool("textBold", d.TextBold, false);
  v.RealF("textSize", d.TextSize, 11);
  v.Color("textColor", d.TextColor, 0);
  v.Int("textHAlign", d.TextHAlign, 0);
  v.Int("textVAlign", d.TextVAlign, 0);
  v.Bool("textWrap", d.TextWrap, true);
  v.Bool("isTextBox", d.IsTextBox, false);
  v.Int("textInsetLeftEmu", d.TextInsetLeftEmu, 91440);
  v.Int("textInsetTopEmu", d.TextInsetTopEmu, 45720);
  v.Int("textInsetRightEmu", d.TextInsetRightEmu, 91440);
  v.Int("textInsetBottomEmu", d.TextInsetBottomEmu, 45720);
  v.Int("geomAdj1", d.GeomAdj1, 0);
  v.Base64If("rawAnchorXmlBase64", d.RawAnchorXml);
  v.OptionalInt("groupId", d.GroupId);
}

}  // namespace corvanite::cvn
