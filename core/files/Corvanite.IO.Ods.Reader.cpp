#include "Corvanite.IO.Ods.Reader.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Formula.Tokenizer.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Ods.Common.h"
#include "Corvanite.IO.Ods.Drawings.h"
#include "Corvanite.IO.Ods.Styles.h"
#include "Corvanite.IO.Xml.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// Cells and row settings copied into the further rows and columns of a repeat,
// for the whole load: a package of repeat counts cannot make the workbook grow
// without bound.
constexpr int64_t kMaxRepeatedCells = int64_t{1} << 20;
constexpr int64_t kMaxRepeatedRowSettings = int64_t{1} << 21;
// Nesting of row and column groups followed.
constexpr int kMaxGroupDepth = 16;
constexpr int32_t kMaxOutlineLevel = 7;

struct TLoadState {
  TWorkbook* Workbook = nullptr;
  const TOdsStyleRegistry* Styles = nullptr;
  TZipReader* Archive = nullptr;
  // Charts whose data lie in cells, filled once every sheet is read.
  TOdsPendingCharts PendingCharts;
  int64_t RepeatedCells = 0;
  int64_t RepeatedRowSettings = 0;
};

struct TTableState {
  TWorksheet* Sheet = nullptr;
  int32_t Col = 1;  // next column element's column
  int32_t Row = 0;  // last row read
  std::map<int32_t, std::u16string> ColumnDefaults;
  TOdsDrawingReadContext Drawings;
};

bool Named(TXmlNode ANode, std::u16string_view ALocal) {
  return ANode.IsElement() && OdsNodeHasLocalName(ANode, ALocal);
}

bool IsTrueOrOne(std::u16string_view AText) { return SameTextAscii(AText, u"true") || AText == u"1"; }

bool ParseNumber(const std::u16string& AText, double& AValue) { return OdsTryParseNumber(AText, AValue); }

bool IsGeneral(const std::u16string& ACode) { return ACode.empty() || SameTextAscii(ACode, u"General"); }

// Attributes of a cell read once.
struct TCellAttrs {
  std::u16string ValueType, Value, DateValue, TimeValue, BooleanValue, StringValue, Formula;
  // The calculated result's own type ("calcext:value-type"), "error" among them.
  std::u16string CalcValueType;
  bool HasStringValue = false;
  bool HasBooleanValue = false;
};

TCellAttrs ReadCellAttrs(TXmlNode ACell) {
  TCellAttrs a;
  for (const TXmlAttribute attr : ACell.Attributes()) {
    std::string_view name = attr.NameUtf8();
    std::string_view prefix;
    if (const size_t colon = name.rfind(':'); colon != std::string_view::npos) {
      prefix = name.substr(0, colon);
      name = name.substr(colon + 1);
    }
    auto set = [&](std::u16string& AField) {
      if (AField.empty()) AField = attr.Value();
    };
    if (name == "value-type" && prefix == "calcext") {
      set(a.CalcValueType);
    } else if (name == "value-type") {
      set(a.ValueType);
    } else if (name == "value") {
      set(a.Value);
    } else if (name == "date-value") {
      set(a.DateValue);
    } else if (name == "time-value") {
      set(a.TimeValue);
    } else if (name == "boolean-value") {
      set(a.BooleanValue);
      a.HasBooleanValue = true;
    } else if (name == "string-value") {
      set(a.StringValue);
      a.HasStringValue = true;
    } else if (name == "formula") {
      set(a.Formula);
    }
  }
  a.ValueType = AsciiLowerCase(a.ValueType);
  a.CalcValueType = AsciiLowerCase(a.CalcValueType);
  return a;
}

// ADateOffset: days from the file's null date to 30 December 1899 (a date
// becomes a serial of the workbook's date system).
bool ReadTemporal(const TCellAttrs& A, double& AValue, double ADateOffset) {
  if (A.ValueType == u"time") {
    const std::u16string& text = !A.TimeValue.empty() ? A.TimeValue : A.Value;
    if (OdsParseDuration(text, AValue)) return true;
    return OdsParseDateValue(text, AValue);
  }
  const std::u16string& text = !A.DateValue.empty() ? A.DateValue : (!A.TimeValue.empty() ? A.TimeValue : A.Value);
  if (OdsParseDateValue(text, AValue)) {
    AValue -= ADateOffset;
    return true;
  }
  return OdsParseDuration(text, AValue);
}

void ReadRuns(TXmlNode AElement, TCell& ACell, const TCellFontInfo& AFont, const TOdsStyleRegistry& AStyles,
              int ADepth) {
  if (ADepth > 64) return;
  auto add = [&](std::u16string AText, const TCellFontInfo& AFontInfo) {
    if (!AText.empty()) ACell.RichText.push_back(TRichTextRun{std::move(AText), AFontInfo});
  };
  for (const TXmlNode child : AElement.Children()) {
    const TXmlNodeType type = child.Type();
    if (type == xntText || type == xntCData) {
      add(child.Value(), AFont);
    } else if (type == xntElement) {
      if (Named(child, u"s")) {
        add(std::u16string(static_cast<size_t>(std::clamp(OdsAttrInt(child, u"c", 1), 1, 65535)), u' '), AFont);
      } else if (Named(child, u"tab")) {
        add(u"\t", AFont);
      } else if (Named(child, u"line-break")) {
        add(u"\r\n", AFont);
      } else if (Named(child, u"span")) {
        const std::u16string style = OdsAttr(child, u"style-name");
        ReadRuns(child, ACell, style.empty() ? AFont : AStyles.GetTextFont(style), AStyles, ADepth + 1);
      } else {
        ReadRuns(child, ACell, AFont, AStyles, ADepth + 1);
      }
    }
  }
}

void ReadCellValue(TXmlNode ANode, const TCellAttrs& A, TCell& ACell, const TOdsStyleRegistry& AStyles,
                   double ADateOffset) {
  const std::u16string& t = A.ValueType;
  const bool numeric = t == u"float" || t == u"currency" || t == u"percentage";
  const std::u16string formula = A.Formula.empty() ? std::u16string() : OdsFormulaToExcel(A.Formula);
  if (!formula.empty()) {
    ACell.Value = TCellValue::FromFormula(formula);
    double number = 0;
    if (A.CalcValueType == u"error") {
      // The paragraph shows the error; one outside the common set ("Err:502") reads as #VALUE!.
      const TCellErrorCode code = ErrorLiteralCode(TrimView(OdsParagraphText(ANode)));
      ACell.SetCachedResult(TCellValue::FromError(code == ceNone ? ceValue : code));
    } else if (numeric) {
      if (ParseNumber(A.Value, number)) ACell.SetCachedResult(TCellValue::FromNumber(number));
    } else if (t == u"boolean") {
      ACell.SetCachedResult(TCellValue::FromBoolean(IsTrueOrOne(A.HasBooleanValue ? A.BooleanValue : A.Value)));
    } else if (t == u"string" || t == u"text") {
      std::u16string text = A.HasStringValue ? A.StringValue : A.Value;
      if (text.empty() && !A.HasStringValue) text = OdsParagraphText(ANode);
      if (!text.empty() || A.HasStringValue) ACell.SetCachedResult(TCellValue::FromText(std::move(text)));
    } else if (t == u"date" || t == u"time") {
      if (ReadTemporal(A, number, ADateOffset)) ACell.SetCachedResult(TCellValue::FromNumber(number));
    } else if (!A.Value.empty()) {
      ACell.SetCachedResult(ParseNumber(A.Value, number) ? TCellValue::FromNumber(number)
                                                         : TCellValue::FromText(A.Value));
    }
    return;
  }
  double number = 0;
  if (numeric && ParseNumber(A.Value, number)) {
    ACell.Value = TCellValue::FromNumber(number);
    if (t == u"percentage" && ACell.HasFormatOverride && IsGeneral(ACell.FormatOverride.NumberFormat)) {
      ACell.FormatOverride.NumberFormat = u"0%";
    }
    return;
  }
  if ((t == u"date" || t == u"time") && ReadTemporal(A, number, ADateOffset)) {
    ACell.Value = TCellValue::FromNumber(number);
    if (ACell.HasFormatOverride && IsGeneral(ACell.FormatOverride.NumberFormat)) {
      const bool hasTime = number != static_cast<double>(static_cast<int64_t>(number));
      ACell.FormatOverride.NumberFormat = t == u"time" ? u"h:mm:ss" : hasTime ? u"m/d/yyyy h:mm:ss" : u"m/d/yyyy";
    }
    return;
  }
  if (t == u"boolean") {
    ACell.Value = TCellValue::FromBoolean(IsTrueOrOne(A.HasBooleanValue ? A.BooleanValue : A.Value));
    return;
  }
  bool hasSpan = false;
  for (const TXmlNode p : ANode.Children()) {
    if (!Named(p, u"p")) continue;
    for (const TXmlNode c : p.Children()) {
      if (Named(c, u"span")) hasSpan = true;
    }
  }
  if (hasSpan) {
    const TCellFontInfo base = ACell.HasFormatOverride ? ACell.FormatOverride.Font : TCellFontInfo::Default();
    ACell.RichText.clear();
    for (const TXmlNode p : ANode.Children()) {
      if (!Named(p, u"p")) continue;
      if (!ACell.RichText.empty()) ACell.RichText.push_back(TRichTextRun{u"\r\n", base});
      ReadRuns(p, ACell, base, AStyles, 0);
    }
    std::u16string text;
    for (const TRichTextRun& run : ACell.RichText) text += run.Text;
    ACell.Value = TCellValue::FromText(std::move(text));
    return;
  }
  if (A.HasStringValue) {
    ACell.Value = TCellValue::FromText(A.StringValue);
    return;
  }
  if (!A.Value.empty()) {
    ACell.Value = TCellValue::FromText(A.Value);
    return;
  }
  // Only the cell's paragraphs: an annotation, a picture or a text box in it is no value.
  std::u16string text = OdsParagraphText(ANode);
  if (!text.empty()) ACell.Value = TCellValue::FromText(std::move(text));
}

void ReadColumn(TXmlNode ANode, TTableState& AState, const TLoadState& ALoad, int32_t ALevel) {
  const std::u16string style = OdsAttr(ANode, u"style-name");
  const std::u16string defaultStyle = OdsAttr(ANode, u"default-cell-style-name");
  const std::u16string visibility = OdsAttr(ANode, u"visibility");
  const int32_t repeat = std::max(1, OdsAttrInt(ANode, u"number-columns-repeated", 1));
  double width = ALoad.Styles->GetColWidthCm(style);
  if (width <= 0) {
    const TXmlNode props = OdsFindChild(ANode, u"table-column-properties");
    std::u16string w = OdsAttr(props, u"column-width");
    if (w.empty()) w = OdsAttr(props, u"width");
    width = OdsParseLengthCm(w);
  }
  const bool hidden = SameTextAscii(visibility, u"collapse") || SameTextAscii(visibility, u"filter");
  TRowColSizing& sizing = AState.Sheet->Sizing();
  const int32_t count = std::min(repeat, 256);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t col = AState.Col + k;
    if (col > kMaxCols) break;
    if (width > 0) sizing.SetColWidthChars(col, OdsCmToColChars(width));
    if (!defaultStyle.empty()) AState.ColumnDefaults[col] = defaultStyle;
    if (hidden) sizing.SetColHidden(col, true);
    if (ALevel > 0) sizing.SetColOutlineLevel(col, std::min(ALevel, kMaxOutlineLevel));
  }
  AState.Col = static_cast<int32_t>(std::min<int64_t>(int64_t{AState.Col} + repeat, kMaxCols + 1));
}

struct TRowCell {
  int32_t Col;
  TCell Cell;
};

void ReadRow(TXmlNode ANode, TTableState& AState, TLoadState& ALoad, int32_t ALevel) {
  const int32_t firstRow = AState.Row + 1;
  const int32_t repeatAttr = std::max(1, OdsAttrInt(ANode, u"number-rows-repeated", 1));
  if (firstRow > kMaxRows) {
    AState.Row = kMaxRows;
    return;
  }
  const int32_t repeat = std::min(repeatAttr, kMaxRows - firstRow + 1);
  AState.Row = firstRow + repeat - 1;
  const TOdsStyleRegistry& styles = *ALoad.Styles;
  TWorksheet& sheet = *AState.Sheet;

  std::vector<TRowCell> cells;
  int32_t col = 0;  // last column read
  for (const TXmlNode child : ANode.Children()) {
    if (!child.IsElement()) continue;
    if (Named(child, u"covered-table-cell")) {
      col = static_cast<int32_t>(
          std::min<int64_t>(int64_t{col} + std::max(1, OdsAttrInt(child, u"number-columns-repeated", 1)), kMaxCols));
      continue;
    }
    if (!Named(child, u"table-cell")) continue;
    const int32_t cellCol = col + 1;
    const int32_t repeatCols = std::max(1, OdsAttrInt(child, u"number-columns-repeated", 1));
    col = static_cast<int32_t>(std::min<int64_t>(int64_t{col} + repeatCols, kMaxCols));
    if (cellCol > kMaxCols) continue;
    const int32_t spanCols = std::max(1, OdsAttrInt(child, u"number-columns-spanned", 1));
    const int32_t spanRows = std::max(1, OdsAttrInt(child, u"number-rows-spanned", 1));

    TCell cell;
    std::u16string styleName = OdsAttr(child, u"style-name");
    const bool ownStyle = !styleName.empty();
    if (!ownStyle) {
      if (const auto it = AState.ColumnDefaults.find(cellCol); it != AState.ColumnDefaults.end()) {
        styleName = it->second;
      }
    }
    if (!styleName.empty()) {
      cell.FormatOverride = styles.GetCellFormat(styleName);
      cell.HasFormatOverride = true;
    }
    const TCellAttrs attrs = ReadCellAttrs(child);
    ReadCellValue(child, attrs, cell, styles, AState.Sheet->Date1904() ? static_cast<double>(kDate1904Offset) : 0);
    ReadOdsCellDrawings(child, cellCol, firstRow, AState.Drawings);

    const std::u16string validation = OdsAttr(child, u"content-validation-name");
    if (!validation.empty()) {
      sheet.Validations().BindNameToRange(validation, TCellRange::Create(cellCol, firstRow, cellCol, firstRow));
    }
    // An empty cell styled only by its column's default adds nothing.
    const bool hasValue = !cell.Value.IsEmpty();
    const bool keep = hasValue || (ownStyle && cell.HasFormatOverride);
    if (keep) {
      const int32_t count = std::min(repeatCols, kMaxCols - cellCol + 1);
      for (int32_t k = 0; k < count; ++k) {
        if (k > 0) {
          if (ALoad.RepeatedCells >= kMaxRepeatedCells) break;
          ++ALoad.RepeatedCells;
        }
        cells.push_back(TRowCell{cellCol + k, cell});
      }
    }
    if (spanCols > 1 || spanRows > 1) {
      const int32_t endCol = std::min<int64_t>(int64_t{cellCol} + spanCols - 1, kMaxCols);
      const int32_t endRow = std::min<int64_t>(int64_t{firstRow} + spanRows - 1, kMaxRows);
      sheet.Merges().Add(TMergedRange::Create(cellCol, firstRow, endCol, endRow));
    }
  }

  // Row settings and cells go to every row of the repeat, within the budgets.
  const std::u16string rowStyle = OdsAttr(ANode, u"style-name");
  const double heightCm = styles.IsRowHeightOptimal(rowStyle) ? 0 : styles.GetRowHeightCm(rowStyle);
  const std::u16string visibility = OdsAttr(ANode, u"visibility");
  const bool hidden = SameTextAscii(visibility, u"collapse") || SameTextAscii(visibility, u"filter");
  const bool hasSettings = heightCm > 0 || hidden || ALevel > 0;
  TRowColSizing& sizing = sheet.Sizing();
  for (int32_t k = 0; k < repeat; ++k) {
    const int32_t row = firstRow + k;
    if (k > 0 && cells.empty() && !hasSettings) break;
    if (hasSettings && (k == 0 || ALoad.RepeatedRowSettings < kMaxRepeatedRowSettings)) {
      if (k > 0) ++ALoad.RepeatedRowSettings;
      if (heightCm > 0) sizing.SetRowHeightPt(row, heightCm / 2.54 * 72);
      if (hidden) sizing.SetRowHidden(row, true);
      if (ALevel > 0) sizing.SetRowOutlineLevel(row, std::min(ALevel, kMaxOutlineLevel));
    }
    if (k > 0) {
      if (ALoad.RepeatedCells + static_cast<int64_t>(cells.size()) > kMaxRepeatedCells) continue;
      ALoad.RepeatedCells += static_cast<int64_t>(cells.size());
    }
    for (const TRowCell& c : cells) sheet.SetCell(TCellAddress::Create(c.Col, row), c.Cell);
  }
}

// Columns and rows of a table or of a grouping container, in document order.
void ReadTableChildren(TXmlNode ANode, TTableState& AState, TLoadState& ALoad, int32_t ARowLevel,
                       int32_t AColLevel, int ADepth) {
  for (const TXmlNode child : ANode.Children()) {
    if (!child.IsElement()) continue;
    if (Named(child, u"table-column")) {
      ReadColumn(child, AState, ALoad, AColLevel);
    } else if (Named(child, u"table-row")) {
      ReadRow(child, AState, ALoad, ARowLevel);
    } else if (ADepth < kMaxGroupDepth) {
      if (Named(child, u"table-row-group")) {
        ReadTableChildren(child, AState, ALoad, ARowLevel + 1, AColLevel, ADepth + 1);
      } else if (Named(child, u"table-column-group")) {
        ReadTableChildren(child, AState, ALoad, ARowLevel, AColLevel + 1, ADepth + 1);
      } else if (Named(child, u"table-header-rows") || Named(child, u"table-rows") ||
                 Named(child, u"table-header-columns") || Named(child, u"table-columns")) {
        ReadTableChildren(child, AState, ALoad, ARowLevel, AColLevel, ADepth + 1);
      }
    }
  }
}

void ReadContentValidations(TXmlNode ANode, TWorkbook& AWorkbook, int ADepth) {
  if (ADepth > kMaxGroupDepth) return;
  for (const TXmlNode child : ANode.Children()) {
    if (!child.IsElement()) continue;
    if (Named(child, u"content-validation")) {
      const std::u16string name = OdsAttr(child, u"name");
      if (name.empty()) continue;
      const TXmlNode help = OdsFindChild(child, u"help-message");
      std::u16string display = u"true";
      std::u16string title;
      std::u16string message;
      if (!help.IsNull()) {
        display = OdsAttr(help, u"display", u"true");
        title = OdsAttr(help, u"title");
        const TXmlNode p = OdsFindChild(help, u"p");
        message = p.IsNull() ? OdsNodeText(help) : OdsCollectNodeText(p);
      }
      const bool shown = SameTextAscii(display, u"true") || display == u"1" || display.empty();
      for (const auto& sheet : AWorkbook.Sheets()) sheet->Validations().AddNamedPrompt(name, message, title, shown);
    } else if (Named(child, u"content-validations") || Named(child, u"spreadsheet") || Named(child, u"body")) {
      ReadContentValidations(child, AWorkbook, ADepth + 1);
    } else {
      bool holds = false;
      for (const TXmlNode c : child.Children()) {
        if (Named(c, u"content-validations") || Named(c, u"content-validation")) holds = true;
      }
      if (holds) ReadContentValidations(child, AWorkbook, ADepth + 1);
    }
  }
}

void ReadNamedExpressions(TXmlNode ANode, TWorkbook& AWorkbook, int ADepth) {
  if (ADepth > 4) return;
  for (const TXmlNode child : ANode.Children()) {
    if (!child.IsElement()) continue;
    if (Named(child, u"named-expression")) {
      const std::u16string name = OdsAttr(child, u"name");
      const std::u16string expression = OdsAttr(child, u"expression");
      if (!name.empty() && !expression.empty()) AWorkbook.SetNamedFormula(name, OdsFormulaToExcel(expression));
    } else if (Named(child, u"named-range")) {
      const std::u16string name = OdsAttr(child, u"name");
      std::u16string sheet;
      TCellRange range;
      if (name.empty() || !OdsParseSheetRangeAddress(OdsAttr(child, u"cell-range-address"), sheet, range)) continue;
      std::u16string formula = u"=";
      if (!sheet.empty()) formula += OdsExcelQuoteSheetName(sheet) + u"!";
      formula += range.ToA1();
      AWorkbook.SetNamedFormula(name, formula);
    } else if (Named(child, u"named-expressions") || Named(child, u"table") || Named(child, u"spreadsheet")) {
      ReadNamedExpressions(child, AWorkbook, ADepth + 1);
    }
  }
}

void ReadDatabaseRange(TXmlNode ANode, TWorkbook& AWorkbook) {
  std::u16string sheetName;
  TCellRange range;
  if (!OdsParseSheetRangeAddress(OdsAttr(ANode, u"target-range-address"), sheetName, range)) return;
  TWorksheet* sheet = nullptr;
  for (const auto& s : AWorkbook.Sheets()) {
    if (SameTextAscii(s->Name, sheetName)) {
      sheet = s.get();
      break;
    }
  }
  if (sheet == nullptr) sheet = AWorkbook.ActiveSheet();
  if (sheet == nullptr) return;
  std::u16string name = OdsAttr(ANode, u"name");
  if (name.empty()) name = u"Table" + IntToText(sheet->Tables().Count() + 1);
  auto table = std::make_unique<TSheetTable>(name, range);
  table->HasHeaderRow = true;
  table->ShowAutoFilter = SameTextAscii(OdsAttr(ANode, u"display-filter-buttons"), u"true");
  const bool filter = table->ShowAutoFilter;
  sheet->Tables().Add(std::move(table));
  if (filter) sheet->AutoFilter().Enable(range);
}

void ReadSpreadsheet(TXmlNode ARoot, TWorkbook& AWorkbook, TLoadState& ALoad) {
  const TXmlNode body = OdsFindChild(ARoot, u"body");
  const TXmlNode spreadsheet = OdsFindChild(body, u"spreadsheet");
  if (spreadsheet.IsNull()) return;
  while (AWorkbook.SheetCount() > 0) AWorkbook.RemoveSheet(AWorkbook.SheetCount() - 1);
  // The null date: day 0 of the serials; 1 January 1904 is the 1904 date system.
  const TXmlNode nullDate = OdsFindChild(OdsFindChild(spreadsheet, u"calculation-settings"), u"null-date");
  AWorkbook.SetDate1904(StartsWithAscii(OdsAttr(nullDate, u"date-value"), u"1904-01-01"));
  for (const TXmlNode child : spreadsheet.Children()) {
    if (!Named(child, u"table")) continue;
    std::u16string name = OdsAttr(child, u"name");
    if (name.empty()) name = u"Sheet" + IntToText(AWorkbook.SheetCount() + 1);
    TTableState state;
    state.Sheet = AWorkbook.AddSheet(std::move(name));
    state.Drawings.Sheet = state.Sheet;
    state.Drawings.Styles = ALoad.Styles;
    state.Drawings.Archive = ALoad.Archive;
    state.Drawings.Pending = &ALoad.PendingCharts;
    if (ALoad.Styles->IsTableHidden(OdsAttr(child, u"style-name"))) state.Sheet->Visibility = svHidden;
    ReadTableChildren(child, state, ALoad, 0, 0, 0);
  }
  if (AWorkbook.SheetCount() == 0) AWorkbook.AddSheet(u"Sheet1");
  ReadContentValidations(spreadsheet, AWorkbook, 0);
  AWorkbook.ClearNamedFormulas();
  ReadNamedExpressions(spreadsheet, AWorkbook, 0);
  // Chart ranges may name any sheet, so they are read once all exist.
  ResolveOdsPendingCharts(AWorkbook, ALoad.PendingCharts);
  for (const TXmlNode child : spreadsheet.Children()) {
    if (Named(child, u"database-range")) ReadDatabaseRange(child, AWorkbook);
    if (Named(child, u"database-ranges")) {
      for (const TXmlNode range : child.Children()) {
        if (Named(range, u"database-range")) ReadDatabaseRange(range, AWorkbook);
      }
    }
  }
  for (const auto& sheet : AWorkbook.Sheets()) sheet->RefreshTableColumnNames();
  AWorkbook.SetActiveSheetIndex(0);
  AWorkbook.EnsureActiveSheetVisible();
}

}  // namespace

void TOdsReader::LoadFromStream(TWorkbook& AWorkbook, std::istream& AStream) {
  TWorkbook fresh;
  fresh.NewWorkbook();
  fresh.BeginUpdate();
  {
    TOdsStyleRegistry styles;
    const std::unique_ptr<TZipReader> archive = TZipReader::OpenStream(AStream);
    const std::vector<uint8_t> stylesPart = OdsReadZipPart(*archive, "styles.xml");
    if (!stylesPart.empty()) styles.LoadFromBytes(stylesPart, false);
    std::vector<uint8_t> content = OdsReadZipPart(*archive, "content.xml");
    if (!content.empty()) {
      // One parse serves the automatic styles and the body.
      const TXmlDocumentPtr document = LoadXmlDocumentInPlace(std::move(content));
      styles.LoadFromDocument(document->DocumentElement(), !stylesPart.empty());
      TLoadState load;
      load.Workbook = &fresh;
      load.Styles = &styles;
      load.Archive = archive.get();
      ReadSpreadsheet(document->DocumentElement(), fresh, load);
    }
  }
  fresh.ClearModified();
  fresh.EndUpdate();
  AWorkbook.TakeContentFrom(fresh);
  AWorkbook.ClearModified();
}

void TOdsReader::LoadFromFile(TWorkbook& AWorkbook, const std::u16string& AFileName) {
  TFileReadStreamPtr stream;
  bool isCopy = false;
  OpenSharedReadStream(AFileName, stream, isCopy);
  LoadFromStream(AWorkbook, *stream);
}

}  // namespace corvanite
