// The parts of a worksheet read from its document (the cells cut out):
// views and panes, column sizes and outline settings, merges, hyperlinks,
// ignored errors and the auto filter's criteria.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.Reader.Steps.h"
#include "Corvanite.IO.Xlsx.SheetWriter.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::xlsx_reader {

namespace {

// Hyperlinked cells one sheet may receive from ranges; a hostile range over
// the whole grid would otherwise ask for 17 billion entries.
constexpr int64_t kMaxHyperlinkCells = 1 << 20;
constexpr int64_t kLargeHyperlinkRange = 1 << 16;

// A "*text*" pattern of a custom filter as the text it looks for ("~"
// escapes a wildcard character); false for any other pattern.
bool ContainsPatternText(std::u16string_view APattern, std::u16string& AText) {
  if (APattern.size() < 3 || APattern.front() != u'*' || APattern.back() != u'*') return false;
  AText.clear();
  const std::u16string_view inner = APattern.substr(1, APattern.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    char16_t c = inner[i];
    if (c == u'~' && i + 1 < inner.size()) c = inner[++i];
    else if (c == u'*' || c == u'?') return false;
    AText += c;
  }
  return !AText.empty();
}

bool HasWildcard(std::u16string_view AText) {
  return AText.find_first_of(u"*?~") != std::u16string_view::npos;
}

}  // namespace

void ReadSheetViews(TXmlNode ARoot, TWorksheet& ASheet) {
  for (const TXmlNode view : XlsxTolerantChild(ARoot, u"sheetViews").Children()) {
    if (!view.IsElement() || !XlsxLocalNameIs(view, u"sheetView")) continue;
    if (const std::u16string v = XlsxAttr(view, u"showGridLines", u""); !v.empty()) ASheet.ShowGridLines = !IsFalseText(v);
    if (const std::u16string v = XlsxAttr(view, u"showRowColHeaders", u""); !v.empty()) ASheet.ShowHeaders = !IsFalseText(v);
    if (view.Attribute(u"zoomScale")) ASheet.Zoom = XlsxAttrInt(view, u"zoomScale", ASheet.Zoom);
    if (const std::u16string v = XlsxAttr(view, u"rightToLeft", u""); !v.empty()) ASheet.RightToLeft = IsTrueText(v);
    const bool tabSelected = IsTrueText(XlsxAttr(view, u"tabSelected", u""));
    if (tabSelected) ASheet.SavedView().SetTabSelected(true);
    TCellAddress topLeft;
    if (const TXmlNode pane = XlsxTolerantChild(view, u"pane")) {
      const std::u16string state = XlsxAttr(pane, u"state", u"");
      if (SameTextAscii(state, u"frozen") || SameTextAscii(state, u"frozenSplit")) {
        const auto whole = [](double AValue) {
          return static_cast<int32_t>(std::clamp(AValue, 0.0, static_cast<double>(kMaxRows)));
        };
        ASheet.SetFrozenCols(whole(XlsxAttrFloat(pane, u"xSplit", 0)));
        ASheet.SetFrozenRows(whole(XlsxAttrFloat(pane, u"ySplit", 0)));
      } else {
        // A split window: its distances in twentieths of a point.
        const auto distance = [](double AValue) { return std::isfinite(AValue) ? std::clamp(AValue, 0.0, 1e9) : 0.0; };
        ASheet.SplitX = distance(XlsxAttrFloat(pane, u"xSplit", 0));
        ASheet.SplitY = distance(XlsxAttrFloat(pane, u"ySplit", 0));
        ASheet.SplitTopLeft = TCellAddress::FromA1(XlsxAttr(pane, u"topLeftCell", u""));
        ASheet.SplitActivePane = XlsxAttr(pane, u"activePane", u"");
      }
      if (const std::u16string cell = XlsxAttr(pane, u"topLeftCell", u""); !cell.empty())
        topLeft = TCellAddress::FromA1(cell);
    }
    std::vector<TCellRange> ranges;
    TCellAddress active;
    for (const TXmlNode selection : view.Children()) {
      if (!selection.IsElement() || !XlsxLocalNameIs(selection, u"selection")) continue;
      if (const std::u16string sqref = XlsxAttr(selection, u"sqref", u""); !sqref.empty())
        ranges = TSheetSavedView::ParseSqref(sqref);
      if (const std::u16string cell = XlsxAttr(selection, u"activeCell", u""); !cell.empty())
        active = TCellAddress::FromA1(cell);
    }
    if (active.Col < 1 || active.Row < 1) {
      active = ranges.empty() ? TCellAddress{1, 1} : TCellAddress{ranges[0].StartCol, ranges[0].StartRow};
    }
    if (ranges.empty() && topLeft.Col < 1 && topLeft.Row < 1 && !tabSelected) continue;
    ASheet.SavedView().AssignFrom(std::move(ranges), active.Col, active.Row, topLeft.Col, topLeft.Row,
                                  ASheet.SavedView().TabSelected());
  }
}

void ReadSizes(TXmlNode ARoot, TWorksheet& ASheet, int32_t AStyleCount) {
  TRowColSizing& sizing = ASheet.Sizing();
  if (const TXmlNode outline = XlsxTolerantChild(XlsxTolerantChild(ARoot, u"sheetPr"), u"outlinePr")) {
    const auto flag = [&](std::u16string_view AName) {
      const std::u16string v = AsciiLowerCase(XlsxAttr(outline, AName, u"true"));
      return !(v == u"0" || v == u"false" || v == u"off");
    };
    sizing.SetOutlineSummaryBelow(flag(u"summaryBelow"));
    sizing.SetOutlineSummaryRight(flag(u"summaryRight"));
    sizing.SetShowOutlineSymbols(flag(u"showOutlineSymbols"));
  }
  if (const TXmlNode format = XlsxNamedChild(ARoot, u"sheetFormatPr")) {
    sizing.SetZeroHeight(XlsxAttrBool(format, u"zeroHeight", false));
    if (format.Attribute(u"defaultColWidth")) sizing.SetDefaultColWidth(XlsxAttrFloat(format, u"defaultColWidth", 8.43));
    if (format.Attribute(u"defaultRowHeight"))
      sizing.SetDefaultRowHeight(XlsxAttrFloat(format, u"defaultRowHeight", 15.0));
  }
  for (const TXmlNode col : XlsxNamedChild(ARoot, u"cols").Children()) {
    if (!col.IsElement()) continue;
    // The span is clamped to the sheet's columns, whatever the file says.
    const int32_t first = std::max(1, XlsxAttrInt(col, u"min", 1));
    const int32_t last = std::min(kMaxCols, XlsxAttrInt(col, u"max", first));
    const double width = XlsxAttrFloat(col, u"width", 8.43);
    const bool hidden = IsTrueText(XlsxAttr(col, u"hidden", u""));
    const int32_t level = XlsxAttrInt(col, u"outlineLevel", 0);
    const bool collapsed = IsTrueText(XlsxAttr(col, u"collapsed", u""));
    int32_t style = XlsxAttrInt(col, u"style", 0);
    if (style < 0 || style >= AStyleCount) style = 0;
    for (int32_t c = first; c <= last; ++c) {
      if (style > 0) sizing.SetColStyle(c, style);
      sizing.SetColWidthChars(c, width);
      if (hidden) sizing.SetColHidden(c, true);
      if (level > 0) sizing.SetColOutlineLevel(c, level);
      if (collapsed) sizing.SetColCollapsed(c, true);
    }
  }
}

void ReadMerges(TXmlNode ARoot, TWorksheet& ASheet) {
  for (const TXmlNode merge : XlsxTolerantChild(ARoot, u"mergeCells").Children()) {
    if (!merge.IsElement() || !XlsxLocalNameIs(merge, u"mergeCell")) continue;
    const std::u16string ref = XlsxAttr(merge, u"ref", u"");
    if (ref.empty()) continue;
    const size_t colon = ref.find(u':');
    const TCellAddress a = TCellAddress::FromA1(std::u16string_view(ref).substr(0, colon));
    const TCellAddress b =
        colon == std::u16string::npos ? a : TCellAddress::FromA1(std::u16string_view(ref).substr(colon + 1));
    ASheet.Merges().Add(TMergedRange::Create(a.Col, a.Row, b.Col, b.Row));
  }
}

void ReadHyperlinks(TXmlNode ARoot, TWorksheet& ASheet, const TRelationships& ARelationships) {
  int64_t budget = kMaxHyperlinkCells;
  for (const TXmlNode link : XlsxTolerantChild(ARoot, u"hyperlinks").Children()) {
    if (!link.IsElement() || !XlsxLocalNameIs(link, u"hyperlink")) continue;
    const std::u16string ref = Trim(XlsxAttr(link, u"ref", u""));
    if (ref.empty()) continue;
    // Another file or a URL (the relationship's target) and a place in it
    // ("location") are kept as one target, "address#location".
    const std::u16string location = Trim(XlsxAttr(link, u"location", u""));
    std::u16string target;
    std::u16string id = XlsxAttr(link, u"id", u"");
    if (id.empty()) id = XlsxAttr(link, u"r:id", u"");
    if (!id.empty()) {
      const auto it = ARelationships.find(Utf16ToUtf8(id));
      if (it != ARelationships.end()) target = Trim(Utf8ToUtf16(it->second));
    }
    // A relationship's target is another file or a URL even where it looks
    // like a place here ("other.xlsx"): an empty location after "#" says so.
    if (target.empty()) target = location;
    else if (!location.empty()) target += u'#' + location;
    else if (!IsExternalLinkTarget(target) && target.find(u'#') == std::u16string::npos) target += u'#';
    if (target.empty()) continue;
    const std::u16string tooltip = XlsxAttr(link, u"tooltip", u"");
    const std::u16string display = XlsxAttr(link, u"display", u"");
    TCellRange range = TCellRange::FromA1(ref);
    if (range.StartCol < 1 || range.StartRow < 1) continue;
    // Clamped to the sheet; a large range also to the cells in use (its first cell kept).
    range.EndCol = std::min(range.EndCol, kMaxCols);
    range.EndRow = std::min(range.EndRow, kMaxRows);
    if (static_cast<int64_t>(range.Width()) * range.Height() > kLargeHyperlinkRange) {
      range.EndCol = std::min(range.EndCol, std::max(range.StartCol, ASheet.UsedMaxCol()));
      range.EndRow = std::min(range.EndRow, std::max(range.StartRow, ASheet.UsedMaxRow()));
    }
    for (int32_t r = range.StartRow; r <= range.EndRow && budget > 0; ++r)
      for (int32_t c = range.StartCol; c <= range.EndCol && budget > 0; ++c, --budget) {
        ASheet.SetHyperlink(c, r, target);
        if (!tooltip.empty()) ASheet.HyperlinkTooltips[TCellAddress{c, r}.ToKey()] = tooltip;
        if (!display.empty()) ASheet.HyperlinkDisplays[TCellAddress{c, r}.ToKey()] = display;
      }
  }
}

void ReadAutoFilterColumns(TXmlNode AFilter, TSheetAutoFilter& ATarget,
                           const std::vector<TConditionalFormatRule>* ADxfs) {
  if (!ATarget.IsEnabled()) return;
  const TCellRange range = ATarget.Range();
  for (const TXmlNode column : AFilter.Children()) {
    if (!column.IsElement() || !XlsxLocalNameIs(column, u"filterColumn")) continue;
    const int32_t colId = XlsxAttrInt(column, u"colId", -1);
    if (colId < 0 || colId >= range.Width()) continue;
    const int32_t col = range.StartCol + colId;
    if (const TXmlNode filters = XlsxTolerantChild(column, u"filters")) {
      std::vector<std::u16string> values;
      for (const TXmlNode item : filters.Children())
        if (item.IsElement() && XlsxLocalNameIs(item, u"filter")) values.push_back(XlsxAttr(item, u"val", u""));
      if (IsTrueText(XlsxAttr(filters, u"blank", u"")) &&
          std::find(values.begin(), values.end(), std::u16string()) == values.end())
        values.emplace_back();
      // Date groups alone are criteria the filter cannot hold.
      const bool onlyDateGroups = values.empty() && static_cast<bool>(XlsxTolerantChild(filters, u"dateGroupItem"));
      if (!onlyDateGroups) ATarget.SetColumnValues(col, values, false);
      continue;
    }
    // One "equal" custom criterion is a contains pattern or a single value;
    // comparisons, two criteria, top-10, dynamic and colour filters are kept
    // as the file gives them.
    TAutoFilterColumn kept;
    kept.Col = col;
    if (const TXmlNode custom = XlsxTolerantChild(column, u"customFilters")) {
      std::vector<TXmlNode> criteria;
      for (const TXmlNode item : custom.Children())
        if (item.IsElement() && XlsxLocalNameIs(item, u"customFilter")) criteria.push_back(item);
      if (criteria.size() == 1 && SameTextAscii(XlsxAttr(criteria[0], u"operator", u"equal"), u"equal")) {
        const std::u16string val = XlsxAttr(criteria[0], u"val", u"");
        std::u16string text;
        if (ContainsPatternText(val, text)) {
          ATarget.SetColumnContains(col, text, false);
          continue;
        }
        if (!HasWildcard(val)) {
          ATarget.SetColumnValues(col, {val}, false);
          continue;
        }
      }
      for (size_t i = 0; i < criteria.size() && i < 2; ++i) {
        std::u16string op = XlsxAttr(criteria[i], u"operator", u"");
        if (SameTextAscii(op, u"equal")) op.clear();
        kept.Comparisons.push_back({std::move(op), XlsxAttr(criteria[i], u"val", u"")});
      }
      kept.ComparisonsAnd = XlsxAttrBool(custom, u"and", false);
    } else if (const TXmlNode top = XlsxTolerantChild(column, u"top10")) {
      kept.HasTop10 = true;
      kept.Top10Top = XlsxAttrBool(top, u"top", true);
      kept.Top10Percent = XlsxAttrBool(top, u"percent", false);
      kept.Top10Value = XlsxAttrFloat(top, u"val", 10);
      kept.Top10FilterValue = XlsxAttr(top, u"filterVal", u"");
    } else if (const TXmlNode dynamic = XlsxTolerantChild(column, u"dynamicFilter")) {
      kept.DynamicType = XlsxAttr(dynamic, u"type", u"");
      kept.DynamicValue = XlsxAttr(dynamic, u"val", u"");
      kept.DynamicMaxValue = XlsxAttr(dynamic, u"maxVal", u"");
    } else if (const TXmlNode color = XlsxTolerantChild(column, u"colorFilter")) {
      kept.HasColor = true;
      kept.ColorCellColor = XlsxAttrBool(color, u"cellColor", true);
      const int32_t dxf = XlsxAttrInt(color, u"dxfId", -1);
      if (ADxfs != nullptr && dxf >= 0 && static_cast<size_t>(dxf) < ADxfs->size()) {
        const TConditionalFormatRule& style = (*ADxfs)[static_cast<size_t>(dxf)];
        kept.HasColorValue = kept.ColorCellColor ? style.HasFill : style.HasFontColor;
        kept.Color = kept.ColorCellColor ? style.Fill.ForegroundColor : style.FontColor;
      }
    }
    if (kept.HasKeptCriteria()) ATarget.SetColumnKept(kept);
  }
}

}  // namespace corvanite::xlsx_reader
