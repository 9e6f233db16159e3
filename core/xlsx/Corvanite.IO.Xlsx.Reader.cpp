#include "Corvanite.IO.Xlsx.Reader.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Chart.Data.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Xlsx.Chartsheets.h"
#include "Corvanite.IO.Xlsx.Comments.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.Drawings.h"
#include "Corvanite.IO.Xlsx.FormulaPrefixes.h"
#include "Corvanite.IO.Xlsx.Pivots.h"
#include "Corvanite.IO.Xlsx.RichErrors.h"
#include "Corvanite.IO.Xlsx.SheetProps.h"
#include "Corvanite.IO.Xlsx.Sparklines.h"
#include "Corvanite.IO.Xlsx.Reader.Steps.h"
#include "Corvanite.IO.Xlsx.SharedStrings.h"
#include "Corvanite.IO.Xlsx.Styles.h"
#include "Corvanite.IO.Xml.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace xlsx_reader {

bool IsTrueText(std::u16string_view AValue) noexcept { return AValue == u"1" || SameTextAscii(AValue, u"true"); }
bool IsFalseText(std::u16string_view AValue) noexcept { return AValue == u"0" || SameTextAscii(AValue, u"false"); }

TRelationships ReadRelationshipTargets(TZipReader& AArchive, const std::string& APartName) {
  const std::string relsName = XlsxRelationshipsPartName(APartName);
  if (relsName.empty()) return {};
  return ParseRelationshipTargets(AArchive.ReadPart(relsName));
}

TRelationships ParseRelationshipTargets(std::vector<uint8_t> ABytes) {
  TRelationships targets;
  if (ABytes.empty()) return targets;
  const TXmlDocumentPtr document = LoadXmlDocumentInPlace(std::move(ABytes), xwsSingle);
  for (const TXmlNode child : document->DocumentElement().Children()) {
    if (!child.IsElement()) continue;
    const std::u16string id = XlsxAttr(child, u"Id", u"");
    const std::u16string target = XlsxAttr(child, u"Target", u"");
    if (!id.empty() && !target.empty()) targets[Utf16ToUtf8(id)] = Utf16ToUtf8(target);
  }
  return targets;
}

// --- page setup ----------------------------------------------------------

namespace {

constexpr char16_t kLoadOutOfMemory[] = u"Not enough memory to load the workbook";

THeaderFooterSection SplitHeaderFooterText(std::u16string_view AText) {
  THeaderFooterSection section;
  const size_t l = AText.find(u"&L");
  const size_t c = AText.find(u"&C");
  const size_t r = AText.find(u"&R");
  if (l != std::u16string_view::npos) section.Left = std::u16string(AText.substr(l + 2));
  if (c != std::u16string_view::npos) {
    if (!section.Left.empty()) section.Left = c > l ? std::u16string(AText.substr(l + 2, c - l - 2)) : std::u16string();
    section.Center = std::u16string(AText.substr(c + 2));
  }
  if (r != std::u16string_view::npos) {
    const size_t inCenter = section.Center.find(u"&R");
    const size_t inLeft = section.Left.find(u"&R");
    if (!section.Center.empty() && inCenter != std::u16string::npos) {
      section.Center.resize(inCenter);
    } else if (!section.Left.empty() && inLeft != std::u16string::npos && section.Center.empty()) {
      section.Left.resize(inLeft);
    }
    section.Right = std::u16string(AText.substr(r + 2));
  }
  if (section.Left.empty() && section.Center.empty() && section.Right.empty()) section.Center = std::u16string(AText);
  return section;
}

// A flag attribute that is not empty: true for "1" or "true", false otherwise.
void ReadFlag(TXmlNode ANode, std::u16string_view AName, bool& AFlag) {
  const std::u16string value = XlsxAttr(ANode, AName, u"");
  if (!value.empty()) AFlag = IsTrueText(value);
}

}  // namespace

void ReadPageSetup(TXmlNode ARoot, TWorksheet& ASheet) {
  TPageSetup& setup = ASheet.PageSetup();
  if (const TXmlNode fit = XlsxTolerantChild(XlsxTolerantChild(ARoot, u"sheetPr"), u"pageSetUpPr");
      fit && IsTrueText(XlsxAttr(fit, u"fitToPage", u""))) {
    setup.FitToPage = true;
    setup.FitToWidth = 1;
    setup.FitToHeight = 1;
  }
  if (const TXmlNode margins = XlsxTolerantChild(ARoot, u"pageMargins")) {
    setup.MarginLeft = XlsxAttrFloat(margins, u"left", setup.MarginLeft);
    setup.MarginRight = XlsxAttrFloat(margins, u"right", setup.MarginRight);
    setup.MarginTop = XlsxAttrFloat(margins, u"top", setup.MarginTop);
    setup.MarginBottom = XlsxAttrFloat(margins, u"bottom", setup.MarginBottom);
    setup.MarginHeader = XlsxAttrFloat(margins, u"header", setup.MarginHeader);
    setup.MarginFooter = XlsxAttrFloat(margins, u"footer", setup.MarginFooter);
  }
  const TXmlNode pageSetup = XlsxTolerantChild(ARoot, u"pageSetup");
  setup.HasPageSetup = static_cast<bool>(pageSetup);
  if (const TXmlNode page = pageSetup) {
    setup.SetPaperSize(PaperSizeFromOOXML(XlsxAttrInt(page, u"paperSize", 1)));
    if (setup.PaperSize() == psCustom) {
      // Universal measures ("210mm", "8.5in") as well as plain twips.
      const auto readLength = [&](std::u16string_view AName, double ACurrent) {
        const std::u16string text(TrimView(XlsxAttr(page, AName, u"")));
        double value = 0;
        if (TryTextToNumber(text, u'.', value)) return value / 1440.0;
        static constexpr struct {
          std::u16string_view Unit;
          double PerInch;
        } kUnits[] = {{u"mm", 25.4}, {u"cm", 2.54}, {u"in", 1.0}, {u"pt", 72.0}, {u"pc", 6.0}, {u"pi", 6.0}};
        for (const auto& unit : kUnits) {
          if (text.size() > unit.Unit.size() && text.ends_with(unit.Unit) &&
              TryTextToNumber(std::u16string_view(text).substr(0, text.size() - unit.Unit.size()), u'.', value))
            return value / unit.PerInch;
        }
        return ACurrent;
      };
      setup.SetPaperWidthInches(readLength(u"paperWidth", setup.GetPaperWidthInches()));
      setup.SetPaperHeightInches(readLength(u"paperHeight", setup.GetPaperHeightInches()));
    }
    const std::u16string orientation = AsciiLowerCase(XlsxAttr(page, u"orientation", u""));
    if (orientation == u"landscape") setup.Orientation = poLandscape;
    if (orientation == u"portrait") setup.Orientation = poPortrait;
    if (page.Attribute(u"scale")) setup.ScalePercent = XlsxAttrInt(page, u"scale", 100);
    // The counts alone do not switch fitting on (the sheet's flag does).
    if (page.Attribute(u"fitToWidth") || page.Attribute(u"fitToHeight")) {
      setup.FitToWidth = XlsxAttrInt(page, u"fitToWidth", 1);
      setup.FitToHeight = XlsxAttrInt(page, u"fitToHeight", 1);
    }
    if (page.Attribute(u"firstPageNumber")) setup.FirstPageNumber = XlsxAttrInt(page, u"firstPageNumber", 0);
    setup.PageOrder =
        SameTextAscii(XlsxAttr(page, u"pageOrder", u""), u"overThenDown") ? poOverThenDown : poDownThenOver;
    ReadFlag(page, u"blackAndWhite", setup.BlackAndWhite);
    ReadFlag(page, u"draft", setup.DraftQuality);
    const std::u16string comments = AsciiLowerCase(XlsxAttr(page, u"cellComments", u""));
    setup.CommentsMode = comments == u"atend" ? pcmAtEnd : comments == u"asdisplayed" ? pcmAsDisplayed : pcmNone;
    const std::u16string errors = AsciiLowerCase(XlsxAttr(page, u"errors", u""));
    setup.ErrorsMode = errors == u"blank" ? pemBlank : errors == u"dash" ? pemDash : errors == u"na" ? pemNA : pemDisplayed;
  }
  if (const TXmlNode options = XlsxTolerantChild(ARoot, u"printOptions")) {
    ReadFlag(options, u"gridLines", setup.PrintGridlines);
    ReadFlag(options, u"headings", setup.PrintHeadings);
    ReadFlag(options, u"horizontalCentered", setup.CenterHorizontally);
    ReadFlag(options, u"verticalCentered", setup.CenterVertically);
  }
  if (const TXmlNode headerFooter = XlsxTolerantChild(ARoot, u"headerFooter")) {
    const struct {
      std::u16string_view Name;
      THeaderFooterSection TPageSetup::*Field;
    } parts[] = {{u"oddHeader", &TPageSetup::Header},         {u"oddFooter", &TPageSetup::Footer},
                 {u"evenHeader", &TPageSetup::EvenHeader},    {u"evenFooter", &TPageSetup::EvenFooter},
                 {u"firstHeader", &TPageSetup::FirstHeader},  {u"firstFooter", &TPageSetup::FirstFooter}};
    for (const auto& part : parts)
      if (const TXmlNode node = XlsxTolerantChild(headerFooter, part.Name))
        setup.*part.Field = SplitHeaderFooterText(XlsxNodeText(node));
    setup.DifferentOddEven = XlsxAttrBool(headerFooter, u"differentOddEven", false);
    setup.DifferentFirst = XlsxAttrBool(headerFooter, u"differentFirst", false);
    setup.ScaleWithDoc = XlsxAttrBool(headerFooter, u"scaleWithDoc", true);
    setup.AlignWithMargins = XlsxAttrBool(headerFooter, u"alignWithMargins", true);
  }
  // Break ids beyond the sheet are dropped; the model keeps the rest sorted.
  const auto readBreaks = [&](std::u16string_view AName, int32_t ALimit, auto AAdd) {
    for (const TXmlNode brk : XlsxTolerantChild(ARoot, AName).Children()) {
      if (!brk.IsElement() || !XlsxLocalNameIs(brk, u"brk")) continue;
      const int64_t id = static_cast<int64_t>(XlsxAttrInt(brk, u"id", 0)) + 1;
      if (id >= 2 && id <= ALimit) AAdd(static_cast<int32_t>(id));
    }
  };
  readBreaks(u"rowBreaks", kMaxRows, [&](int32_t AId) { setup.AddRowBreak(AId); });
  readBreaks(u"colBreaks", kMaxCols, [&](int32_t AId) { setup.AddColBreak(AId); });
}

// --- data validations and tables ----------------------------------------

namespace {

TDataValidationType ValidationTypeOf(std::u16string_view AText) {
  const std::u16string t = AsciiLowerCase(TrimView(AText));
  if (t == u"list") return dvtList;
  if (t == u"whole") return dvtWhole;
  if (t == u"decimal") return dvtDecimal;
  if (t == u"date") return dvtDate;
  if (t == u"textlength") return dvtTextLength;
  if (t == u"custom") return dvtCustom;
  return dvtNone;
}

TDataValidationOperator ValidationOperatorOf(std::u16string_view AText) {
  const std::u16string t = AsciiLowerCase(TrimView(AText));
  if (t == u"notbetween") return dvoNotBetween;
  if (t == u"equal") return dvoEqual;
  if (t == u"notequal") return dvoNotEqual;
  if (t == u"greaterthan") return dvoGreaterThan;
  if (t == u"lessthan") return dvoLessThan;
  if (t == u"greaterthanorequal") return dvoGreaterEqual;
  if (t == u"lessthanorequal") return dvoLessEqual;
  return dvoBetween;
}

// "0" or "false": flags that are on unless switched off accept both forms.

std::u16string ChildText(TXmlNode ANode, std::u16string_view AName) {
  const TXmlNode child = XlsxNamedChild(ANode, AName);
  return child ? Trim(child.Text()) : std::u16string();
}

void ReadTablePart(std::vector<uint8_t>&& ABytes, TWorksheet& ASheet) {
  if (ABytes.empty()) return;
  const TXmlDocumentPtr document = LoadXmlDocumentInPlace(std::move(ABytes), xwsSingle);
  const TXmlNode root = document->DocumentElement();
  if (!root) return;
  const std::u16string name = XlsxAttr(root, u"name", u"");
  const std::u16string ref = XlsxAttr(root, u"ref", u"");
  if (name.empty() || ref.empty()) return;
  auto table = std::make_unique<TSheetTable>(name, TCellRange::FromA1(ref));
  table->DisplayName = XlsxAttr(root, u"displayName", name);
  table->HasHeaderRow = XlsxAttrInt(root, u"headerRowCount", 1) > 0;
  table->HasTotalsRow = XlsxAttrInt(root, u"totalsRowCount", 0) > 0;
  table->TotalsRowShown = XlsxAttrBool(root, u"totalsRowShown", true);
  const TXmlNode filter = XlsxTolerantChild(root, u"autoFilter");
  table->ShowAutoFilter = static_cast<bool>(filter);
  const TXmlNode style = XlsxTolerantChild(root, u"tableStyleInfo");
  table->HasStyleInfo = static_cast<bool>(style);
  if (style) {
    table->StyleName = XlsxAttr(style, u"name", u"");
    table->ShowRowStripes = IsTrueText(XlsxAttr(style, u"showRowStripes", u""));
    table->ShowColumnStripes = IsTrueText(XlsxAttr(style, u"showColumnStripes", u""));
    table->ShowFirstColumn = IsTrueText(XlsxAttr(style, u"showFirstColumn", u""));
    table->ShowLastColumn = IsTrueText(XlsxAttr(style, u"showLastColumn", u""));
  }
  if (const TXmlNode columns = XlsxTolerantChild(root, u"tableColumns")) {
    std::vector<std::u16string> names;
    std::vector<TTableColumnInfo> info;
    bool anyInfo = false;
    const size_t limit = static_cast<size_t>(std::max(1, table->Ref.Width()));
    for (const TXmlNode column : columns.Children()) {
      if (!column.IsElement() || !XlsxLocalNameIs(column, u"tableColumn")) continue;
      if (names.size() >= limit) break;  // never more names than the range has columns
      names.push_back(XlsxAttr(column, u"name", u"Column" + IntToText(static_cast<int64_t>(names.size()) + 1)));
      TTableColumnInfo& c = info.emplace_back();
      c.TotalsFunction = XlsxAttr(column, u"totalsRowFunction", u"");
      if (c.TotalsFunction == u"none") c.TotalsFunction.clear();
      c.TotalsLabel = XlsxAttr(column, u"totalsRowLabel", u"");
      if (const TXmlNode f = XlsxNamedChild(column, u"calculatedColumnFormula")) {
        c.CalculatedFormula = f.Text();
        c.CalculatedFormulaArray = XlsxAttrBool(f, u"array", false);
      }
      if (const TXmlNode f = XlsxNamedChild(column, u"totalsRowFormula")) {
        c.TotalsFormula = f.Text();
        c.TotalsFormulaArray = XlsxAttrBool(f, u"array", false);
      }
      anyInfo = anyInfo || !c.Empty();
    }
    table->SetColumnNames(std::move(names));
    if (anyInfo) table->ColumnInfo = std::move(info);
  }
  const bool enableFilter = table->ShowAutoFilter && table->HasHeaderRow;
  TCellRange filterRange = table->Ref;
  if (const std::u16string filterRef = XlsxAttr(filter, u"ref", u""); !filterRef.empty()) {
    filterRange = TCellRange::FromA1(filterRef);
  } else if (table->HasTotalsRow && filterRange.Height() > 1) {
    filterRange.EndRow -= 1;
  }
  ASheet.Tables().Add(std::move(table));
  if (enableFilter) {
    ASheet.AutoFilter().Enable(filterRange.Normalize());
    ReadAutoFilterColumns(filter, ASheet.AutoFilter());
  }
}

}  // namespace

void ReadDataValidations(TXmlNode ARoot, TWorksheet& ASheet) {
  const TXmlNode list = XlsxNamedChild(ARoot, u"dataValidations");
  int32_t position = -1;
  for (const TXmlNode child : list.Children()) {
    ++position;
    if (!child.IsElement() || !XlsxLocalNameIs(child, u"dataValidation")) continue;
    const std::u16string sqref = XlsxAttr(child, u"sqref", u"");
    if (sqref.empty()) continue;
    TDataValidationRule rule;
    rule.Name = u"xlsx" + IntToText(position);
    rule.Prompt = XlsxAttr(child, u"prompt", u"");
    rule.PromptTitle = XlsxAttr(child, u"promptTitle", u"");
    rule.ShowInputMessage = !IsFalseText(XlsxAttr(child, u"showInputMessage", u"")) && !rule.Prompt.empty();
    rule.Formula1 = ChildText(child, u"formula1");
    rule.Formula2 = ChildText(child, u"formula2");
    rule.AllowBlank = !IsFalseText(XlsxAttr(child, u"allowBlank", u""));
    rule.Operator_ = ValidationOperatorOf(XlsxAttr(child, u"operator", u""));
    rule.ValidationType = ValidationTypeOf(XlsxAttr(child, u"type", u""));
    // A rule without a type only shows its input prompt; one without either does nothing.
    if (rule.ValidationType == dvtNone && rule.Prompt.empty() && rule.PromptTitle.empty()) continue;
    rule.ShowErrorMessage = !IsFalseText(XlsxAttr(child, u"showErrorMessage", u""));
    rule.ErrorTitle = XlsxAttr(child, u"errorTitle", u"");
    rule.Error = XlsxAttr(child, u"error", u"");
    const std::u16string style = AsciiLowerCase(TrimView(XlsxAttr(child, u"errorStyle", u"")));
    rule.ErrorStyle = style == u"warning" ? dvesWarning : style == u"information" ? dvesInformation : dvesStop;
    ASheet.Validations().AddRule(rule);
    size_t i = 0;
    while (i < sqref.size()) {
      while (i < sqref.size() && (sqref[i] == u' ' || sqref[i] == u',')) ++i;
      size_t j = i;
      while (j < sqref.size() && sqref[j] != u' ' && sqref[j] != u',') ++j;
      const std::u16string_view piece = TrimView(std::u16string_view(sqref).substr(i, j - i));
      if (!piece.empty()) ASheet.Validations().BindNameToRange(rule.Name, TCellRange::FromA1(piece));
      i = j;
    }
  }
}

void ReadSheetTableParts(TZipReader& AArchive, const std::string& AWorksheetPart, TWorksheet& ASheet) {
  const std::string relsName = XlsxRelationshipsPartName(AWorksheetPart);
  std::vector<uint8_t> bytes = relsName.empty() ? std::vector<uint8_t>() : AArchive.ReadPart(relsName);
  if (bytes.empty()) return;
  const TXmlDocumentPtr document = LoadXmlDocumentInPlace(std::move(bytes), xwsSingle);
  for (const TXmlNode child : document->DocumentElement().Children()) {
    if (!child.IsElement()) continue;
    const std::u16string type = AsciiLowerCase(XlsxAttr(child, u"Type", u""));
    const std::u16string target = XlsxAttr(child, u"Target", u"");
    if (type.find(u"/table") == std::u16string::npos || target.empty()) continue;
    const std::string part = XlsxResolvePartPath(AWorksheetPart, Utf16ToUtf8(target));
    if (!part.empty()) ReadTablePart(AArchive.ReadPart(part), ASheet);
  }
  if (ASheet.Tables().Count() > 0) ASheet.RefreshTableColumnNames();
}

}  // namespace xlsx_reader

// --- package ------------------------------------------------------------

std::string XlsxRelationshipsPartName(std::string_view APartName) {
  std::string name(APartName);
  std::replace(name.begin(), name.end(), '\\', '/');
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {};  // a part at the package root
  return name.substr(0, slash + 1) + "_rels/" + name.substr(slash + 1) + ".rels";
}

std::string XlsxResolvePartPath(std::string_view ASourcePart, std::string_view ATarget) {
  std::string source(ASourcePart);
  std::string target(ATarget);
  std::replace(source.begin(), source.end(), '\\', '/');
  std::replace(target.begin(), target.end(), '\\', '/');
  std::vector<std::string> segments;
  if (!target.empty() && target[0] == '/') {
    target.erase(0, 1);
  } else {
    const size_t slash = source.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : source.substr(0, slash);
    size_t start = 0;
    while (start <= folder.size()) {
      size_t end = folder.find('/', start);
      if (end == std::string::npos) end = folder.size();
      if (end > start) segments.push_back(folder.substr(start, end - start));
      start = end + 1;
    }
  }
  size_t start = 0;
  while (start <= target.size()) {
    size_t end = target.find('/', start);
    if (end == std::string::npos) end = target.size();
    const std::string segment = target.substr(start, end - start);
    if (segment == "..") {
      if (segments.empty()) return {};  // above the package root
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& segment : segments) {
    if (!result.empty()) result += '/';
    result += segment;
  }
  return result;
}

namespace {

using namespace xlsx_reader;

constexpr size_t kMaxSheetNameLength = 31;

void ReadThemePart(std::vector<uint8_t>&& ABytes, TCorvaniteTheme& ATheme) {
  std::string source(ABytes.begin(), ABytes.end());
  const TXmlDocumentPtr document = LoadXmlDocumentInPlace(std::move(ABytes), xwsSingle);
  const TXmlNode root = document->DocumentElement();
  if (!root) return;
  const TXmlNode elements = XlsxFindChild(root, u"themeElements");
  TXmlNode scheme = XlsxFindChild(elements, u"clrScheme");
  if (!scheme) scheme = XlsxFindChild(root, u"clrScheme");
  static constexpr std::u16string_view kEntries[] = {u"dk1",     u"lt1",     u"dk2",     u"lt2",
                                                     u"accent1", u"accent2", u"accent3", u"accent4",
                                                     u"accent5", u"accent6", u"hlink",   u"folHlink"};
  std::vector<uint32_t> colors;
  for (const TXmlNode entry : scheme.Children()) {
    if (!entry.IsElement()) continue;
    if (std::none_of(std::begin(kEntries), std::end(kEntries),
                     [&](std::u16string_view AName) { return XlsxLocalNameIs(entry, AName); }))
      continue;
    if (colors.size() >= std::size(kEntries)) break;
    uint32_t color = 0xFF000000;
    for (const TXmlNode value : entry.Children()) {
      if (!value.IsElement()) continue;
      std::u16string hex;
      if (XlsxLocalNameIs(value, u"srgbClr")) {
        hex = XlsxAttr(value, u"val", u"");
      } else if (XlsxLocalNameIs(value, u"sysClr")) {
        hex = XlsxAttr(value, u"lastClr", u"");
        if (hex.empty()) continue;
      } else {
        continue;
      }
      std::u16string_view text = TrimView(hex);
      if (text.size() > 6) text = text.substr(text.size() - 6);
      if (text.size() == 6) {
        // A value that is not hexadecimal reads as black rather than failing the load.
        uint32_t rgb = 0;
        bool ok = true;
        for (const char16_t c : text) {
          const int digit = (c >= u'0' && c <= u'9')   ? c - u'0'
                            : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                            : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                       : -1;
          if (digit < 0) ok = false;
          rgb = (rgb << 4) | static_cast<uint32_t>(digit < 0 ? 0 : digit);
        }
        color = ok ? 0xFF000000u | rgb : 0xFF000000u;
      }
      break;
    }
    colors.push_back(color);
  }
  if (colors.size() >= 4) {
    ATheme.ClearColors();
    for (const uint32_t color : colors) ATheme.AddColor(color);
  }
  TXmlNode fonts = XlsxFindChild(elements, u"fontScheme");
  if (!fonts) fonts = XlsxFindChild(root, u"fontScheme");
  const std::u16string major = XlsxAttr(XlsxFindChild(XlsxFindChild(fonts, u"majorFont"), u"latin"), u"typeface", u"");
  const std::u16string minor = XlsxAttr(XlsxFindChild(XlsxFindChild(fonts, u"minorFont"), u"latin"), u"typeface", u"");
  if (!major.empty()) ATheme.SetMajorFont(major);
  if (!minor.empty()) ATheme.SetMinorFont(minor);
  ATheme.KeepSource(std::move(source));
}

// Characters a sheet name cannot hold; the name is at most 31 characters,
// neither empty nor beginning or ending with an apostrophe.
std::u16string LegalSheetName(std::u16string_view AName) {
  std::u16string name;
  for (const char16_t c : AName) {
    if (c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']' || c < 32)
      name += u'_';
    else
      name += c;
  }
  while (!name.empty() && name.front() == u'\'') name.erase(0, 1);
  while (!name.empty() && name.back() == u'\'') name.pop_back();
  if (name.size() > kMaxSheetNameLength) name.resize(kMaxSheetNameLength);
  return name;
}

std::u16string UniqueSheetName(const TWorkbook& AWorkbook, std::u16string ABase) {
  if (ABase.empty()) ABase = u"Sheet";
  if (AWorkbook.FindSheet(ABase) == nullptr) return ABase;
  for (int32_t n = 2;; ++n) {
    const std::u16string suffix = u" (" + IntToText(n) + u")";
    std::u16string candidate = ABase.substr(0, kMaxSheetNameLength - std::min(kMaxSheetNameLength, suffix.size()));
    candidate += suffix;
    if (AWorkbook.FindSheet(candidate) == nullptr) return candidate;
  }
}

bool IsPrintName(std::u16string_view AName, std::u16string_view ABare) {
  return SameTextAscii(AName, ABare) || SameTextAscii(AName, u"_xlnm." + std::u16string(ABare));
}

void ApplyPrintName(TWorksheet& ASheet, bool AIsArea, std::u16string_view AExpr) {
  if (AIsArea)
    TPageSetupNamedRangeHelper::ApplyPrintAreaExpr(&ASheet.PageSetup(), ASheet.Name, AExpr);
  else
    TPageSetupNamedRangeHelper::ApplyPrintTitlesExpr(&ASheet.PageSetup(), ASheet.Name, AExpr);
}

void ReadDefinedNames(TXmlNode ARoot, TWorkbook& AWorkbook) {
  AWorkbook.ClearNamedFormulas();
  for (const TXmlNode name : XlsxFindChild(ARoot, u"definedNames").Children()) {
    if (!name.IsElement() || !XlsxLocalNameIs(name, u"definedName")) continue;
    const std::u16string text = XlsxAttr(name, u"name", u"");
    const std::u16string formula = XlsxFoldArgumentsToModel(Trim(XlsxNodeText(name)));
    if (text.empty() || formula.empty()) continue;
    const std::u16string local = XlsxAttr(name, u"localSheetId", u"");
    const int32_t sheetIndex = local.empty() ? -1 : XlsxAttrInt(name, u"localSheetId", -2);
    const bool isArea = IsPrintName(text, u"Print_Area");
    const bool isTitles = IsPrintName(text, u"Print_Titles");
    if (sheetIndex == -1) {
      AWorkbook.SetNamedFormula(text, formula);
      continue;
    }
    // A sheet-scoped name stays with its sheet; one naming no sheet is dropped.
    TWorksheet* sheet = AWorkbook.GetSheet(sheetIndex);
    if (sheet == nullptr) continue;
    if (isArea || isTitles) {
      const std::u16string_view expr = formula[0] == u'=' ? std::u16string_view(formula).substr(1) : formula;
      ApplyPrintName(*sheet, isArea, expr);
    } else {
      sheet->SetLocalName(text, formula);
    }
  }
  // Workbook-wide print names apply to the sheets they name.
  for (const auto& [key, formula] : AWorkbook.NamedFormulas()) {
    const bool isArea = IsPrintName(key, u"PRINT_AREA");
    const bool isTitles = IsPrintName(key, u"PRINT_TITLES");
    if (!isArea && !isTitles) continue;
    const std::u16string_view expr = formula[0] == u'=' ? std::u16string_view(formula).substr(1) : formula;
    for (const auto& sheet : AWorkbook.Sheets()) ApplyPrintName(*sheet, isArea, expr);
  }
}

void SelectActiveSheet(TXmlNode ARoot, TWorkbook& AWorkbook) {
  int32_t activeTab = -1;
  if (const TXmlNode view = XlsxFindChild(XlsxFindChild(ARoot, u"bookViews"), u"workbookView"))
    activeTab = XlsxAttrInt(view, u"activeTab", -1);
  int32_t selected = -1;
  for (int32_t i = 0; i < AWorkbook.SheetCount(); ++i)
    if (AWorkbook.GetSheet(i)->SavedView().TabSelected()) selected = i;
  AWorkbook.SetActiveSheetIndex(activeTab >= 0 && activeTab < AWorkbook.SheetCount() ? activeTab
                                                                                     : std::max(selected, 0));
  AWorkbook.EnsureActiveSheetVisible();
}

std::string WorksheetPartName(std::string_view ATarget) {
  std::string target(ATarget);
  std::replace(target.begin(), target.end(), '\\', '/');
  if (target.size() >= 4 && SameTextAscii(Utf8ToUtf16(target.substr(0, 4)), u"/xl/")) return XlsxResolvePartPath("", target);
  return XlsxResolvePartPath("xl/workbook.xml", target);
}

// The macro project's bytes as they stand, from the part the workbook relates
// to (its file name is vbaProject.bin by convention), kept for the writer.
void ReadMacroProject(TZipReader& AArchive, const TRelationships& AWorkbookRels, TWorkbook& AWorkbook) {
  std::string partName = "xl/vbaProject.bin";
  for (const auto& [id, target] : AWorkbookRels) {
    const size_t slash = target.find_last_of("/\\");
    const std::string_view file = std::string_view(target).substr(slash == std::string::npos ? 0 : slash + 1);
    if (SameTextAscii(Utf8ToUtf16(file), u"vbaProject.bin")) {
      partName = WorksheetPartName(target);
      break;
    }
  }
  if (!partName.empty() && AArchive.Contains(partName)) AWorkbook.MacroProject = AArchive.ReadPart(partName);
}

// Charts whose categories were saved without a cache (a range of two or more
// columns, say) read them from the cells once every sheet is loaded.
void RefreshUncachedChartCategories(const TWorkbook& AWorkbook) {
  const auto uncached = [](const TSheetChartSeries& ASeries) {
    return !ASeries.CategoriesFormula.empty() && ASeries.Categories.empty();
  };
  for (int32_t s = 0; s < AWorkbook.SheetCount(); ++s) {
    TWorksheet* sheet = AWorkbook.GetSheet(s);
    for (int32_t i = 0; sheet != nullptr && i < sheet->Drawings().Count(); ++i) {
      TSheetDrawing* drawing = sheet->Drawings().GetItem(i);
      if (drawing == nullptr || drawing->Kind != sdkChart) continue;
      bool missing = std::any_of(drawing->Series().begin(), drawing->Series().end(), uncached);
      for (const TSheetChartSubplot& plot : drawing->Subplots())
        missing = missing || std::any_of(plot.Series.begin(), plot.Series.end(), uncached);
      if (missing) RefreshDrawingCharts(drawing, &AWorkbook);
    }
  }
}

void LoadPackage(TWorkbook& AWorkbook, TZipReader& AArchive, std::vector<TXlsxLoadNote>* ANotes) {
  std::vector<uint8_t> bytes = AArchive.ReadPart("xl/theme/theme1.xml");
  if (bytes.empty()) bytes = AArchive.ReadPart("xl/theme/theme.xml");
  if (!bytes.empty()) ReadThemePart(std::move(bytes), AWorkbook.Theme());

  bytes = AArchive.ReadPart("xl/styles.xml");
  std::vector<TConditionalFormatRule> dxfs;
  if (!bytes.empty()) {
    AWorkbook.StyleSheet().Clear();
    TXlsxStylesReader styles(AWorkbook.StyleSheet(), &AWorkbook.Theme());
    styles.LoadFromBytes(bytes);
    dxfs = styles.Dxfs();
  }
  bytes = {};
  double digitWidth = 7.0;
  if (!AWorkbook.StyleSheet().Fonts().empty()) {
    const TCellFontInfo& font = AWorkbook.StyleSheet().Fonts().front();
    digitWidth = TRowColSizing::MeasureMaxDigitWidth(font.Name, font.Size, 96);
  }

  TSharedStringTable strings;
  ReadSharedStringsPartStream(AArchive, "xl/sharedStrings.xml", strings);
  bytes = AArchive.ReadPart("xl/workbook.xml");
  if (bytes.empty()) return;
  const TXmlDocumentPtr workbookDocument = LoadXmlDocumentInPlace(std::move(bytes), xwsSingle);
  const TXmlNode root = workbookDocument->DocumentElement();
  while (AWorkbook.SheetCount() > 0) AWorkbook.RemoveSheet(AWorkbook.SheetCount() - 1);
  AWorkbook.SetDate1904(IsTrueText(XlsxAttr(XlsxFindChild(root, u"workbookPr"), u"date1904", u"")));
  if (const TXmlNode calc = XlsxFindChild(root, u"calcPr"); !calc.IsNull()) {
    TCalcIteration& iteration = AWorkbook.Iteration;
    iteration.Enabled = IsTrueText(XlsxAttr(calc, u"iterate", u""));
    iteration.Count = std::clamp(XlsxAttrInt(calc, u"iterateCount", 100), 1, TCalcIteration::kMaxCount);
    const double delta = XlsxAttrFloat(calc, u"iterateDelta", 0.001);
    iteration.Delta = delta >= 0 ? delta : 0.001;
  }
  const TRelationships workbookRels = ReadRelationshipTargets(AArchive, "xl/workbook.xml");
  TSheetReadBuffer sheetBuffer;
  const TXlsxPersons persons = ReadXlsxPersons(AArchive);
  const std::vector<TCellErrorCode> richErrors = ReadXlsxRichErrors(AArchive);

  for (const TXmlNode entry : XlsxFindChild(root, u"sheets").Children()) {
    if (!entry.IsElement()) continue;
    TWorksheet* sheet =
        AWorkbook.AddSheet(UniqueSheetName(AWorkbook, LegalSheetName(XlsxAttr(entry, u"name", u"Sheet1"))));
    sheet->Sizing().SetMaxDigitWidth(digitWidth);
    const std::u16string state = AsciiLowerCase(XlsxAttr(entry, u"state", u"visible"));
    sheet->Visibility = state == u"hidden" ? svHidden : state == u"veryhidden" ? svVeryHidden : svVisible;
    std::u16string id = XlsxAttr(entry, u"id", u"");
    if (id.empty()) id = XlsxAttr(entry, u"r:id", u"");
    const auto target = workbookRels.find(Utf16ToUtf8(id));
    if (id.empty() || target == workbookRels.end()) continue;
    const std::string partName = WorksheetPartName(target->second);
    if (partName.empty()) continue;
    if (IsXlsxChartsheetPartName(partName) && AArchive.Contains(partName)) {
      const TXmlDocumentPtr chartsheet = LoadXmlDocumentInPlace(AArchive.ReadPart(partName), xwsSingle);
      if (XlsxLocalNameIs(chartsheet->DocumentElement(), u"chartsheet")) {
        ReadXlsxChartsheet(chartsheet->DocumentElement(), *sheet);
        LoadSheetDrawings(AArchive, partName, *sheet, &AWorkbook.Theme());
        continue;
      }
    }
    if (AArchive.Contains(partName)) {
      const TRelationships sheetRels = ReadRelationshipTargets(AArchive, partName);
      ReadSheetPartStream(AArchive, partName, *sheet, strings, AWorkbook.StyleSheet(), sheetRels, sheetBuffer, ANotes,
                          &dxfs);
      ApplyXlsxRichErrors(AArchive, partName, *sheet, richErrors);
    }
    ReadSheetTableParts(AArchive, partName, *sheet);
    LoadSheetDrawings(AArchive, partName, *sheet, &AWorkbook.Theme());
    LoadSheetComments(AArchive, partName, *sheet, persons, ANotes);
  }
  for (const auto& sheet : AWorkbook.Sheets()) ResolveXlsxSparklines(AWorkbook, *sheet, ANotes);
  if (AWorkbook.SheetCount() == 0) AWorkbook.AddSheet(u"Sheet1")->Sizing().SetMaxDigitWidth(digitWidth);
  RefreshUncachedChartCategories(AWorkbook);
  ReadMacroProject(AArchive, workbookRels, AWorkbook);
  SelectActiveSheet(root, AWorkbook);
  ReadDefinedNames(root, AWorkbook);
  ReadXlsxWorkbookProtection(root, AWorkbook, ANotes);
  ReadExcelPivotParts(AArchive, AWorkbook);
  ReadCorvanitePivotsPart(AArchive, AWorkbook);
}

// The stream names in the directory of an OLE compound file (empty for any
// other bytes or a damaged directory). Only the first 109 FAT sectors (those
// the header lists) are followed, which covers a directory in any file of
// up to 6.8 MB with 512-byte sectors and far more with 4096-byte ones.
std::vector<std::u16string> CompoundFileStreamNames(const std::vector<uint8_t>& ABytes) {
  static constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::vector<std::u16string> names;
  if (ABytes.size() < 512 || std::memcmp(ABytes.data(), kSignature, 8) != 0) return names;
  const auto u16 = [&](size_t AAt) { return static_cast<uint32_t>(ABytes[AAt] | (ABytes[AAt + 1] << 8)); };
  const auto u32 = [&](size_t AAt) { return u16(AAt) | (u16(AAt + 2) << 16); };
  const uint32_t shift = u16(30);
  if (shift != 9 && shift != 12) return names;
  const size_t sectorSize = size_t{1} << shift;
  const auto sectorAt = [&](uint32_t ASector) { return (static_cast<size_t>(ASector) + 1) * sectorSize; };
  // The FAT: the sectors the header's DIFAT names.
  std::vector<uint32_t> fat;
  for (size_t i = 0; i < 109; ++i) {
    const uint32_t sector = u32(76 + i * 4);
    if (sector >= 0xFFFFFFFA) break;
    const size_t at = sectorAt(sector);
    if (at + sectorSize > ABytes.size()) break;
    for (size_t k = 0; k < sectorSize; k += 4) fat.push_back(u32(at + k));
  }
  uint32_t sector = u32(48);
  for (size_t guard = 0; sector < 0xFFFFFFFA && guard < fat.size() + 1; ++guard) {
    const size_t at = sectorAt(sector);
    if (at + sectorSize > ABytes.size()) break;
    for (size_t e = at; e + 128 <= at + sectorSize; e += 128) {
      const uint32_t length = u16(e + 64);
      const uint8_t type = ABytes[e + 66];
      if (type == 0 || length < 2 || length > 64) continue;
      std::u16string name;
      for (size_t k = 0; k + 2 < length; k += 2) name += static_cast<char16_t>(u16(e + k));
      names.push_back(std::move(name));
    }
    sector = sector < fat.size() ? fat[sector] : 0xFFFFFFFE;
  }
  return names;
}

// Raises the message that says what a compound file holds where it is a
// workbook this reader cannot open: a password-protected package or a
// legacy binary workbook.
void RefuseCompoundFile(const std::vector<uint8_t>& ABytes) {
  const std::vector<std::u16string> names = CompoundFileStreamNames(ABytes);
  const auto has = [&](std::u16string_view AName) {
    return std::any_of(names.begin(), names.end(), [&](const std::u16string& N) { return SameTextAscii(N, AName); });
  };
  if (has(u"EncryptionInfo") || has(u"EncryptedPackage"))
    throw Exception(u"The workbook is encrypted; encrypted workbooks are not supported");
  if (has(u"Workbook") || has(u"Book")) throw Exception(u"The file is a legacy binary workbook (.xls); save it as .xlsx");
}

}  // namespace

void TXlsxReader::LoadFromBytes(TWorkbook& AWorkbook, std::vector<uint8_t> ABytes, const TZipLimits& ALimits,
                                std::vector<TXlsxLoadNote>* ANotes) {
  RefuseCompoundFile(ABytes);
  std::vector<TXlsxLoadNote> notes;
  TWorkbook loaded;
  try {
    std::unique_ptr<TZipReader> archive = TZipReader::OpenMemory(std::move(ABytes), ALimits);
    loaded.BeginUpdate();
    LoadPackage(loaded, *archive, &notes);
    archive.reset();
    loaded.ClearModified();
    loaded.EndUpdate();
  } catch (const std::bad_alloc&) {
    // The open workbook is not touched before the load is whole.
    throw Exception(kLoadOutOfMemory);
  }
  AWorkbook.TakeContentFrom(loaded);
  AWorkbook.ClearModified();
  if (ANotes != nullptr) *ANotes = std::move(notes);
}

void TXlsxReader::LoadFromStream(TWorkbook& AWorkbook, std::istream& AStream, const TZipLimits& ALimits,
                                 std::vector<TXlsxLoadNote>* ANotes) {
  AStream.clear();
  const std::streampos saved = AStream.tellg();
  AStream.seekg(0, std::ios::end);
  const std::streampos endPos = AStream.tellg();
  std::vector<uint8_t> bytes;
  if (endPos > 0) {
    try {
      bytes.resize(static_cast<size_t>(endPos));
    } catch (const std::bad_alloc&) {
      throw Exception(kLoadOutOfMemory);
    }
    AStream.seekg(0, std::ios::beg);
    AStream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(AStream.gcount()));
  }
  AStream.clear();
  AStream.seekg(saved);
  LoadFromBytes(AWorkbook, std::move(bytes), ALimits, ANotes);
}

void TXlsxReader::LoadFromFile(TWorkbook& AWorkbook, const std::u16string& AFileName, const TZipLimits& ALimits,
                               std::vector<TXlsxLoadNote>* ANotes) {
  TFileReadStreamPtr stream;
  bool isTempCopy = false;
  OpenSharedReadStream(AFileName, stream, isTempCopy);
  LoadFromStream(AWorkbook, *stream, ALimits, ANotes);
}

}  // namespace corvanite
