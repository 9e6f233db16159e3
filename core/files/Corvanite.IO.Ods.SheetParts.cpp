#include "Corvanite.IO.Ods.SheetParts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.IO.Ods.Styles.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.IO.Ods.Common.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr int kMaxDepth = 16;
// Cells a sheet's validations are written on at most.
constexpr int64_t kMaxValidationCells = int64_t{1} << 18;
constexpr std::u16string_view kAnonymousRange = u"__Anonymous_Sheet_DB__";

// An ODS formula fragment as engine text without the leading "=".
std::u16string BoundFormula(std::u16string_view AText) {
  std::u16string formula = OdsFormulaToExcel(TrimView(AText));
  if (!formula.empty() && formula.front() == u'=') formula.erase(0, 1);
  return formula;
}

// The text between the parentheses that open at AOpen, or false.
bool InnerArguments(std::u16string_view AText, size_t AOpen, std::u16string_view& AInner, size_t& AEnd) {
  int depth = 0;
  bool quoted = false;
  for (size_t i = AOpen; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'(') ++depth;
    if (c == u')' && --depth == 0) {
      AInner = AText.substr(AOpen + 1, i - AOpen - 1);
      AEnd = i + 1;
      return true;
    }
  }
  return false;
}

// The arguments split at "," or ";" outside quotes, brackets and parentheses.
std::vector<std::u16string_view> SplitArguments(std::u16string_view AText) {
  std::vector<std::u16string_view> parts;
  int depth = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'(' || c == u'[') ++depth;
    if (c == u')' || c == u']') --depth;
    if (depth == 0 && (c == u',' || c == u';')) {
      parts.push_back(AText.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(AText.substr(start));
  return parts;
}

struct TOperatorForm {
  std::u16string_view Text;
  TDataValidationOperator Operator;
};
constexpr TOperatorForm kOperators[] = {{u">=", dvoGreaterEqual}, {u"<=", dvoLessEqual}, {u"!=", dvoNotEqual},
                                        {u"<>", dvoNotEqual},     {u">", dvoGreaterThan}, {u"<", dvoLessThan},
                                        {u"=", dvoEqual}};

// "cell-content()>=5", "cell-content-is-between(1,10)" and the text-length
// forms, from APos on.
bool ReadComparison(std::u16string_view AText, std::u16string_view AStem, TDataValidationRule& ARule) {
  const std::u16string between = std::u16string(AStem) + u"-is-between";
  const std::u16string notBetween = std::u16string(AStem) + u"-is-not-between";
  for (const auto& [form, op] : {std::pair{std::u16string_view(notBetween), dvoNotBetween},
                                 std::pair{std::u16string_view(between), dvoBetween}}) {
    if (!StartsWithAscii(AText, form)) continue;
    std::u16string_view inner;
    size_t end = 0;
    if (!InnerArguments(AText, form.size(), inner, end)) return false;
    const std::vector<std::u16string_view> args = SplitArguments(inner);
    if (args.size() != 2) return false;
    ARule.Operator_ = op;
    ARule.Formula1 = BoundFormula(args[0]);
    ARule.Formula2 = BoundFormula(args[1]);
    return true;
  }
  const std::u16string call = std::u16string(AStem) + u"()";
  if (!StartsWithAscii(AText, call)) return false;
  const std::u16string_view rest = TrimView(AText.substr(call.size()));
  for (const TOperatorForm& o : kOperators) {
    if (!StartsWithAscii(rest, o.Text)) continue;
    ARule.Operator_ = o.Operator;
    ARule.Formula1 = BoundFormula(rest.substr(o.Text.size()));
    return true;
  }
  return false;
}

// A rule's fields as read from the "content-validation" element.
struct TReadValidation {
  TDataValidationRule Rule;
  bool HasCondition = false;
};

TReadValidation ReadValidationElement(TXmlNode ANode) {
  TReadValidation v;
  TDataValidationRule& r = v.Rule;
  r.Name = OdsAttr(ANode, u"name");
  v.HasCondition = OdsReadValidationCondition(OdsAttr(ANode, u"condition"), r);
  r.AllowBlank = !SameTextAscii(OdsAttr(ANode, u"allow-empty-cell", u"true"), u"false");
  auto shown = [](std::u16string_view ADisplay) {
    return SameTextAscii(ADisplay, u"true") || ADisplay == u"1" || ADisplay.empty();
  };
  const TXmlNode help = OdsFindChild(ANode, u"help-message");
  if (!help.IsNull()) {
    r.ShowInputMessage = shown(OdsAttr(help, u"display", u"true"));
    r.PromptTitle = OdsAttr(help, u"title");
    const TXmlNode p = OdsFindChild(help, u"p");
    r.Prompt = p.IsNull() ? OdsNodeText(help) : OdsCollectNodeText(p);
  } else {
    r.ShowInputMessage = true;
  }
  const TXmlNode error = OdsFindChild(ANode, u"error-message");
  if (!error.IsNull()) {
    r.ShowErrorMessage = shown(OdsAttr(error, u"display", u"true"));
    r.ErrorTitle = OdsAttr(error, u"title");
    const TXmlNode p = OdsFindChild(error, u"p");
    r.Error = p.IsNull() ? OdsNodeText(error) : OdsCollectNodeText(p);
    const std::u16string type = AsciiLowerCase(OdsAttr(error, u"message-type"));
    r.ErrorStyle = type == u"warning" ? dvesWarning : type == u"information" ? dvesInformation : dvesStop;
  }
  return v;
}

void CollectValidations(TXmlNode ANode, std::vector<TReadValidation>& AOut, int ADepth) {
  if (ADepth > kMaxDepth) return;
  for (const TXmlNode child : ANode.Children()) {
    if (!child.IsElement()) continue;
    if (OdsIsElement(child, u"content-validation")) {
      if (!OdsAttr(child, u"name").empty()) AOut.push_back(ReadValidationElement(child));
    } else if (OdsIsElement(child, u"content-validations") || OdsIsElement(child, u"spreadsheet") || OdsIsElement(child, u"body") ||
               OdsIsElement(child, u"table")) {
      CollectValidations(child, AOut, ADepth + 1);
    }
  }
}

TWorksheet* SheetNamed(TWorkbook& AWorkbook, std::u16string_view AName) {
  for (const auto& s : AWorkbook.Sheets()) {
    if (SameTextAscii(s->Name, AName)) return s.get();
  }
  return nullptr;
}

// "=Sheet1!A1:B2" (the sheet quoted as needed, no "$") of an address read.
std::u16string RangeFormula(std::u16string_view ASheet, const TCellRange& ARange) {
  std::u16string formula = u"=";
  if (!ASheet.empty()) {
    formula += OdsQuoteSheetName(ASheet);
    formula += u'!';
  }
  formula += ARange.ToA1();
  return formula;
}

// Whole rows ("$Names.$1:.$1") or whole columns of a print titles address.
bool ReadTitleSpan(std::u16string_view AAddress, bool ARows, int32_t& AStart, int32_t& AEnd) {
  std::u16string text(AAddress);
  text.erase(std::remove(text.begin(), text.end(), u'$'), text.end());
  const size_t colon = text.find(u':');
  auto part = [&](std::u16string_view APart) {
    const size_t dot = APart.rfind(u'.');
    return dot == std::u16string_view::npos ? APart : APart.substr(dot + 1);
  };
  const std::u16string_view first = part(std::u16string_view(text).substr(0, colon));
  const std::u16string_view last =
      colon == std::u16string::npos ? first : part(std::u16string_view(text).substr(colon + 1));
  if (ARows) {
    double a = 0;
    double b = 0;
    if (!OdsTryParseNumber(first, a) || !OdsTryParseNumber(last, b)) return false;
    AStart = static_cast<int32_t>(a);
    AEnd = static_cast<int32_t>(b);
    return AStart >= 1 && AEnd >= AStart && AEnd <= kMaxRows;
  }
  AStart = TCellAddress::FromA1(std::u16string(first) + u"1").Col;
  AEnd = TCellAddress::FromA1(std::u16string(last) + u"1").Col;
  return AStart >= 1 && AEnd >= AStart;
}

void ReadNames(TXmlNode ANode, TWorkbook& AWorkbook, TWorksheet* ASheet, int ADepth) {
  if (ADepth > 4) return;
  for (const TXmlNode child : ANode.Children()) {
    if (!child.IsElement()) continue;
    const bool expression = OdsIsElement(child, u"named-expression");
    if (expression || OdsIsElement(child, u"named-range")) {
      const std::u16string name = OdsAttr(child, u"name");
      if (name.empty()) continue;
      std::u16string formula;
      if (expression) {
        const std::u16string text = OdsAttr(child, u"expression");
        if (text.empty()) continue;
        formula = OdsFormulaToExcel(text);
      } else {
        const std::u16string address = OdsAttr(child, u"cell-range-address");
        std::u16string sheetName;
        TCellRange range;
        if (ASheet != nullptr && SameTextAscii(name, u"_xlnm.Print_Titles")) {
          int32_t start = 0;
          int32_t end = 0;
          if (ReadTitleSpan(address, true, start, end) && !ASheet->PageSetup().HasTitleRows())
            ASheet->PageSetup().SetTitleRows(start, end);
          else if (ReadTitleSpan(address, false, start, end) && !ASheet->PageSetup().HasTitleCols())
            ASheet->PageSetup().SetTitleCols(start, end);
          continue;
        }
        if (!OdsParseSheetRangeAddress(address, sheetName, range)) continue;
        if (ASheet != nullptr && SameTextAscii(name, u"_xlnm.Print_Area")) {
          if (!ASheet->PageSetup().HasPrintArea()) ASheet->PageSetup().SetPrintArea(range);
          continue;
        }
        formula = RangeFormula(sheetName, range);
      }
      if (ASheet != nullptr) {
        ASheet->SetLocalName(name, formula);
      } else {
        AWorkbook.SetNamedFormula(name, formula);
      }
    } else if (OdsIsElement(child, u"named-expressions")) {
      ReadNames(child, AWorkbook, ASheet, ADepth + 1);
    } else if (OdsIsElement(child, u"table") && ASheet == nullptr) {
      const int32_t index = OdsAttrInt(child, u"index", -1);
      ReadNames(child, AWorkbook, AWorkbook.GetSheet(index), ADepth + 1);
    }
  }
}

// Filter operators of files and the comparisons the autofilter keeps for
// them: the operator's name there, and the value's wildcards ("*" for any
// text) that say contains, begins and ends.
struct TOdsFilterOperator {
  std::u16string_view Ods;
  std::u16string_view Kept;  // empty: equal
  std::u16string_view Before, After;
};
constexpr TOdsFilterOperator kOdsFilterOperators[] = {
    {u"<", u"lessThan", u"", u""},
    {u">", u"greaterThan", u"", u""},
    {u"<=", u"lessThanOrEqual", u"", u""},
    {u">=", u"greaterThanOrEqual", u"", u""},
    {u"!=", u"notEqual", u"", u""},
    {u"begins-with", u"", u"", u"*"},
    {u"ends-with", u"", u"*", u""},
    {u"does-not-contain", u"notEqual", u"*", u"*"},
    {u"does-not-begin-with", u"notEqual", u"", u"*"},
    {u"does-not-end-with", u"notEqual", u"*", u""},
};

// One column's conditions while a filter is read.
struct TOdsFilterColumn {
  std::vector<std::u16string> Values;  // "=" conditions
  bool HasValues = false;
  bool MatchCase = false;
  std::vector<std::u16string> Contains;
  TAutoFilterColumn Kept;
};

// The conditions of a filter: "=" conditions on a field (its accepted
// values), "contains", and the comparisons and top or bottom ranks the
// autofilter keeps; conditions of one field joined by AOr are either-or.
void ReadFilterConditions(TXmlNode ANode, std::map<int32_t, TOdsFilterColumn>& AColumns, const TCellRange& ARange,
                          bool AOr, int ADepth) {
  if (ADepth > kMaxDepth) return;
  for (const TXmlNode child : ANode.Children()) {
    if (!child.IsElement()) continue;
    if (OdsIsElement(child, u"filter-condition")) {
      const int32_t field = OdsAttrInt(child, u"field-number", -1);
      if (field < 0 || field >= ARange.Width()) continue;
      TOdsFilterColumn& column = AColumns[ARange.StartCol + field];
      column.Kept.Col = ARange.StartCol + field;
      const std::u16string op = AsciiLowerCase(TrimView(OdsAttr(child, u"operator")));
      const std::u16string value = OdsAttr(child, u"value");
      column.MatchCase = column.MatchCase || SameTextAscii(OdsAttr(child, u"case-sensitive"), u"true");
      if (op == u"=" || op == u"==") {
        column.HasValues = true;
        const TXmlNode setItems = OdsFindChild(child, u"filter-set-item");
        if (setItems.IsNull()) {
          column.Values.push_back(value);
        } else {
          for (const TXmlNode item : child.Children()) {
            if (OdsIsElement(item, u"filter-set-item")) column.Values.push_back(OdsAttr(item, u"value"));
          }
        }
        continue;
      }
      if (op == u"contains") {
        column.Contains.push_back(value);
        continue;
      }
      TAutoFilterColumn& kept = column.Kept;
      const bool top = op == u"top values" || op == u"top percent";
      if (top || op == u"bottom values" || op == u"bottom percent") {
        double rank = 0;
        if (!OdsTryParseNumber(TrimView(value), rank) || !(rank >= 0) || rank > 1000000) continue;
        kept.HasTop10 = true;
        kept.Top10Top = top;
        kept.Top10Percent = op.find(u"percent") != std::u16string::npos;
        kept.Top10Value = rank;
        continue;
      }
      for (const TOdsFilterOperator& o : kOdsFilterOperators) {
        if (op != o.Ods) continue;
        if (kept.Comparisons.size() < 2)
          kept.Comparisons.push_back({std::u16string(o.Kept), std::u16string(o.Before) + value + std::u16string(o.After)});
        kept.ComparisonsAnd = !AOr;
        break;
      }
    } else if (OdsIsElement(child, u"filter-and") || OdsIsElement(child, u"filter-or")) {
      ReadFilterConditions(child, AColumns, ARange, OdsIsElement(child, u"filter-or"), ADepth + 1);
    }
  }
}

void ReadFilter(TXmlNode AFilter, TSheetAutoFilter& AAutoFilter, const TCellRange& ARange) {
  std::map<int32_t, TOdsFilterColumn> columns;
  ReadFilterConditions(AFilter, columns, ARange, false, 0);
  for (auto& [col, column] : columns) {
    TAutoFilterColumn& kept = column.Kept;
    if (kept.Comparisons.empty() && !kept.HasTop10) {
      if (column.Contains.size() == 1 && !column.HasValues) {
        AAutoFilter.SetColumnContains(col, column.Contains.front(), column.MatchCase);
      } else if (column.HasValues && column.Contains.empty()) {
        AAutoFilter.SetColumnValues(col, column.Values, column.MatchCase);
      }
      if (column.Contains.size() + (column.HasValues ? 1 : 0) < 2) continue;
    }
    // Contains and equal conditions beside other comparisons become comparisons too.
    for (const std::u16string& text : column.Contains)
      if (kept.Comparisons.size() < 2) kept.Comparisons.push_back({u"", u"*" + text + u"*"});
    for (const std::u16string& text : column.Values)
      if (kept.Comparisons.size() < 2) kept.Comparisons.push_back({u"", text});
    kept.MatchCase = column.MatchCase;
    // "And" joins two comparisons; one alone is joined to nothing.
    if (kept.Comparisons.size() < 2) kept.ComparisonsAnd = false;
    AAutoFilter.SetColumnKept(kept);
  }
}

void ReadDatabaseRange(TXmlNode ANode, TWorkbook& AWorkbook) {
  std::u16string sheetName;
  TCellRange range;
  if (!OdsParseSheetRangeAddress(OdsAttr(ANode, u"target-range-address"), sheetName, range)) return;
  TWorksheet* sheet = SheetNamed(AWorkbook, sheetName);
  if (sheet == nullptr) sheet = AWorkbook.ActiveSheet();
  if (sheet == nullptr) return;
  std::u16string name = OdsAttr(ANode, u"name");
  const bool buttons = SameTextAscii(OdsAttr(ANode, u"display-filter-buttons"), u"true");
  const TXmlNode filter = OdsFindChild(ANode, u"filter");
  if (StartsWithAscii(name, kAnonymousRange)) {
    // A sheet's own autofilter, not a table.
    if (!buttons) return;
    sheet->AutoFilter().Enable(range);
    if (!filter.IsNull()) ReadFilter(filter, sheet->AutoFilter(), range);
    return;
  }
  if (name.empty()) name = u"Table" + IntToText(sheet->Tables().Count() + 1);
  auto table = std::make_unique<TSheetTable>(name, range);
  table->HasHeaderRow = !SameTextAscii(OdsAttr(ANode, u"contains-header", u"true"), u"false");
  table->ShowAutoFilter = buttons;
  sheet->Tables().Add(std::move(table));
  if (buttons) {
    sheet->AutoFilter().Enable(range);
    if (!filter.IsNull()) ReadFilter(filter, sheet->AutoFilter(), range);
  }
}

std::string Escaped(std::u16string_view AText) { return OdsEscapeXmlUtf8(AText); }

// An engine formula as the text of an ODS formula without "of:=".
std::u16string PlainOdsFormula(std::u16string_view AFormula) {
  std::u16string text = OdsFormulaFromExcel(AFormula);
  if (StartsWithAscii(text, u"of:=")) text.erase(0, 4);
  return text;
}

// The bound as the condition writes it.
std::u16string ConditionBound(std::u16string_view ABound) {
  std::u16string bound(TrimView(ABound));
  if (!bound.empty() && bound.front() == u'=') bound.erase(0, 1);
  return PlainOdsFormula(bound);
}

struct TCfForm {
  std::u16string_view Text;
  TCfOperator Operator;
  bool Function;  // "between(a,b)" rather than ">a"
};
constexpr TCfForm kCfForms[] = {
    {u"not-between", cfoNotBetween, true},     {u"between", cfoBetween, true},
    {u"not-contains-text", cfoNotContainsText, true}, {u"contains-text", cfoContainsText, true},
    {u"begins-with", cfoBeginsWith, true},     {u"ends-with", cfoEndsWith, true},
    {u">=", cfoGreaterEqual, false},           {u"<=", cfoLessEqual, false},
    {u"!=", cfoNotEqual, false},               {u">", cfoGreaterThan, false},
    {u"<", cfoLessThan, false},                {u"=", cfoEqual, false}};

bool IsTextOperator(TCfOperator AOperator) {
  return AOperator == cfoContainsText || AOperator == cfoNotContainsText || AOperator == cfoBeginsWith ||
         AOperator == cfoEndsWith;
}

// A text operand: its literal without quotes, or the formula text.
std::u16string CfOperand(std::u16string_view AText, bool AText_) {
  const std::u16string_view text = TrimView(AText);
  if (AText_ && text.size() >= 2 && text.front() == u'"' && text.back() == u'"') {
    std::u16string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      out += text[i];
      if (text[i] == u'"' && i + 2 < text.size() && text[i + 1] == u'"') ++i;
    }
    return out;
  }
  return BoundFormula(text);
}

// A condition's value ("&gt;15", "between(1,5)", "begins-with(\"a\")") into the rule.
bool ReadCfValue(std::u16string_view AValue, TConditionalFormatRule& ARule) {
  const std::u16string_view value = TrimView(AValue);
  for (const TCfForm& f : kCfForms) {
    if (!StartsWithAscii(value, f.Text)) continue;
    ARule.Operator_ = f.Operator;
    if (!f.Function) {
      ARule.Formula1 = CfOperand(value.substr(f.Text.size()), false);
      return !ARule.Formula1.empty();
    }
    std::u16string_view inner;
    size_t end = 0;
    if (!InnerArguments(value, f.Text.size(), inner, end)) return false;
    const std::vector<std::u16string_view> args = SplitArguments(inner);
    ARule.Formula1 = CfOperand(args[0], IsTextOperator(f.Operator));
    if (args.size() > 1) ARule.Formula2 = CfOperand(args[1], false);
    return (f.Operator != cfoBetween && f.Operator != cfoNotBetween) || args.size() == 2;
  }
  return false;
}

std::u16string QuotedText(std::u16string_view AText) {
  std::u16string out = u"\"";
  for (const char16_t c : AText) {
    out += c;
    if (c == u'"') out += u'"';
  }
  out += u'"';
  return out;
}

std::u16string CfValueText(const TConditionalFormatRule& ARule) {
  for (const TCfForm& f : kCfForms) {
    if (f.Operator != ARule.Operator_) continue;
    if (IsTextOperator(f.Operator)) return std::u16string(f.Text) + u"(" + QuotedText(ARule.Formula1) + u")";
    if (f.Function) return std::u16string(f.Text) + u"(" + ConditionBound(ARule.Formula1) + u"," + ConditionBound(ARule.Formula2) + u")";
    return std::u16string(f.Text) + ConditionBound(ARule.Formula1);
  }
  return {};
}


// --- conditional formats of the other kinds ---

// The point kinds as the format names them.
struct TCfPointName {
  std::u16string_view Name;
  TCfValueKind Kind;
};
constexpr TCfPointName kCfPointNames[] = {{u"minimum", cfvMin},           {u"maximum", cfvMax},
                                          {u"number", cfvNumber},         {u"percent", cfvPercent},
                                          {u"percentile", cfvPercentile}, {u"formula", cfvFormula},
                                          {u"auto-minimum", cfvAutoMin},  {u"auto-maximum", cfvAutoMax}};

// A "color-scale-entry" or "formatting-entry": its kind and value (a
// formula without its "="; nothing for the lowest and highest kinds).
bool ReadCfPoint(TXmlNode ANode, TCfValuePoint& APoint) {
  const std::u16string type = AsciiLowerCase(TrimView(OdsAttr(ANode, u"type")));
  const TCfPointName* found = nullptr;
  for (const TCfPointName& n : kCfPointNames) {
    if (n.Name == type) found = &n;
  }
  if (found == nullptr) return false;
  APoint.Kind = found->Kind;
  const std::u16string value = OdsAttr(ANode, u"value");
  switch (APoint.Kind) {
    case cfvMin:
    case cfvMax:
    case cfvAutoMin:
    case cfvAutoMax: APoint.Value.clear(); break;
    case cfvFormula: APoint.Value = BoundFormula(value); break;
    default: APoint.Value = std::u16string(TrimView(value)); break;
  }
  return true;
}

std::vector<TXmlNode> CfChildren(TXmlNode ANode, std::u16string_view ALocal) {
  std::vector<TXmlNode> out;
  for (const TXmlNode c : ANode.Children()) {
    if (OdsIsElement(c, ALocal)) out.push_back(c);
  }
  return out;
}

bool IsFalse(std::u16string_view AText) { return SameTextAscii(TrimView(AText), u"false"); }

// "last-7-days" as the model names periods ("last7Days"), and back.
std::u16string CfPeriodFromOds(std::u16string_view AName) {
  std::u16string out;
  bool upper = false;
  for (const char16_t c : TrimView(AName)) {
    if (c == u'-') {
      upper = true;
      continue;
    }
    out += upper && c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    upper = false;
  }
  return out;
}

std::u16string CfPeriodToOds(std::u16string_view AName) {
  std::u16string out;
  for (size_t i = 0; i < AName.size(); ++i) {
    const char16_t c = AName[i];
    const bool digit = c >= u'0' && c <= u'9';
    const bool upper = c >= u'A' && c <= u'Z';
    if (i > 0 && (upper || (digit && !(AName[i - 1] >= u'0' && AName[i - 1] <= u'9')))) out += u'-';
    out += upper ? static_cast<char16_t>(c - u'A' + u'a') : c;
  }
  return out;
}

// What the other program's attributes cannot say of a rule, in our own
// namespace: an icon set's reversed order, a threshold met only from above,
// and the standard deviations of an average rule.
constexpr std::u16string_view kCfReverseAttr = u"corvanite:reverse";
constexpr std::u16string_view kCfGteAttr = u"corvanite:gte";
constexpr std::u16string_view kCfStdDevAttr = u"corvanite:std-dev";

// The conditions named without operands, and the rank and average forms.
struct TCfNamedCondition {
  std::u16string_view Text;
  TCfRuleKind Kind;
  bool Flag1;  // top/bottom: bottom; average: below
  bool Flag2;  // top/bottom: percent; average: or equal
};
constexpr TCfNamedCondition kCfNamedConditions[] = {
    {u"top-elements", cfkTop10, false, false},         {u"bottom-elements", cfkTop10, true, false},
    {u"top-percent", cfkTop10, false, true},           {u"bottom-percent", cfkTop10, true, true},
    {u"above-equal-average", cfkAboveAverage, false, true}, {u"below-equal-average", cfkAboveAverage, true, true},
    {u"above-average", cfkAboveAverage, false, false}, {u"below-average", cfkAboveAverage, true, false},
    {u"duplicate", cfkDuplicateValues, false, false},  {u"unique", cfkUniqueValues, false, false},
    {u"is-no-error", cfkNotContainsErrors, false, false}, {u"is-error", cfkContainsErrors, false, false}};

// The first cell of the rule's ranges, as formulas name it ("B2").
std::u16string CfFirstCell(const TConditionalFormatRule& ARule) {
  if (ARule.Ranges.empty()) return u"A1";
  const TCellRange n = ARule.Ranges.front().Normalize();
  return TCellAddress::Create(n.StartCol, n.StartRow).ToKey();
}

// A condition's value of any kind into the rule.
bool ReadCfCondition(std::u16string_view AValue, TConditionalFormatRule& ARule) {
  const std::u16string_view value = TrimView(AValue);
  if (StartsWithAscii(value, u"formula-is")) {
    std::u16string_view inner;
    size_t end = 0;
    if (!InnerArguments(value, value.find(u'('), inner, end)) return false;
    ARule.Kind = cfkExpression;
    ARule.Formulas = {BoundFormula(inner)};
    return !ARule.Formulas.front().empty();
  }
  for (const TCfNamedCondition& c : kCfNamedConditions) {
    if (!StartsWithAscii(value, c.Text)) continue;
    ARule.Kind = c.Kind;
    if (c.Kind == cfkTop10) {
      std::u16string_view inner;
      size_t end = 0;
      double rank = 0;
      if (!InnerArguments(value, c.Text.size(), inner, end) || !OdsTryParseNumber(TrimView(inner), rank) || rank < 1 ||
          rank > 1000000)
        return false;
      ARule.Rank = static_cast<int32_t>(rank);
      ARule.Bottom = c.Flag1;
      ARule.Percent = c.Flag2;
    } else if (c.Kind == cfkAboveAverage) {
      ARule.AboveAverage = !c.Flag1;
      ARule.EqualAverage = c.Flag2;
    } else if (c.Kind == cfkContainsErrors) {
      ARule.Formulas = {u"ISERROR(" + CfFirstCell(ARule) + u")"};
    } else if (c.Kind == cfkNotContainsErrors) {
      ARule.Formulas = {u"NOT(ISERROR(" + CfFirstCell(ARule) + u"))"};
    }
    return true;
  }
  return ReadCfValue(value, ARule);
}

// The fill, font colour, bold and italic of the style a condition applies.
void ApplyCfStyle(const TOdsStyleRegistry& AStyles, const std::u16string& AStyleName, TConditionalFormatRule& ARule) {
  const TCellFormat fmt = AStyles.GetCellFormat(AStyles.ResolveStyleName(AStyleName));
  ARule.HasFill = fmt.Fill.PatternType != 0;
  ARule.Fill = fmt.Fill;
  ARule.HasFontColor = (fmt.Font.Color.ARGB & 0xFFFFFFu) != 0;
  ARule.FontColor = fmt.Font.Color;
  ARule.HasBold = fmt.Font.Bold;
  ARule.Bold = fmt.Font.Bold;
  ARule.HasItalic = fmt.Font.Italic;
  ARule.Italic = fmt.Font.Italic;
}

TColorRef CfColor(TXmlNode ANode, std::u16string_view AName, TColorRef ADefault) {
  const std::u16string text = OdsAttr(ANode, AName);
  if (text.empty()) return ADefault;
  try {
    return TColorRef::FromARGB(OdsColorFromHex(text));
  } catch (const Exception&) {
    return ADefault;
  }
}

// One child of a "conditional-format" element (a condition, a date
// condition, a colour scale, a data bar or an icon set) into the rule; false
// for a part that is not one or cannot be read.
bool ReadCfPart(TXmlNode APart, TConditionalFormatRule& ARule, const TOdsStyleRegistry& AStyles) {
  if (OdsIsElement(APart, u"condition")) {
    if (!ReadCfCondition(OdsAttr(APart, u"value"), ARule)) return false;
    if (ARule.Kind == cfkAboveAverage) ARule.StdDev = std::clamp(OdsAttrInt(APart, kCfStdDevAttr, 0), 0, 3);
    ApplyCfStyle(AStyles, OdsAttr(APart, u"apply-style-name"), ARule);
    return true;
  }
  if (OdsIsElement(APart, u"date-is")) {
    ARule.Kind = cfkTimePeriod;
    ARule.TimePeriod = CfPeriodFromOds(OdsAttr(APart, u"date"));
    if (ARule.TimePeriod.empty()) return false;
    ApplyCfStyle(AStyles, OdsAttr(APart, u"style"), ARule);
    return true;
  }
  if (OdsIsElement(APart, u"color-scale")) {
    ARule.Kind = cfkColorScale;
    for (const TXmlNode entry : CfChildren(APart, u"color-scale-entry")) {
      TCfValuePoint point;
      if (!ReadCfPoint(entry, point)) return false;
      point.Color = CfColor(entry, u"color", TColorRef::FromARGB(0xFFFFFFFFu));
      ARule.ColorScale.push_back(std::move(point));
    }
    return ARule.ColorScale.size() == 2 || ARule.ColorScale.size() == 3;
  }
  if (OdsIsElement(APart, u"data-bar")) {
    ARule.Kind = cfkDataBar;
    TCfDataBar& bar = ARule.DataBar;
    const std::vector<TXmlNode> entries = CfChildren(APart, u"formatting-entry");
    if (entries.size() != 2 || !ReadCfPoint(entries[0], bar.Min) || !ReadCfPoint(entries[1], bar.Max)) return false;
    bar.Color = CfColor(APart, u"positive-color", bar.Color);
    bar.BorderColor = bar.Color;
    bar.NegativeColor = CfColor(APart, u"negative-color", bar.NegativeColor);
    bar.AxisColor = CfColor(APart, u"axis-color", bar.AxisColor);
    const std::u16string axis = AsciiLowerCase(TrimView(OdsAttr(APart, u"axis-position")));
    bar.Axis = axis == u"middle" ? cbaMiddle : axis == u"none" ? cbaNone : cbaAutomatic;
    bar.Gradient = !IsFalse(OdsAttr(APart, u"gradient"));
    bar.MinLength = std::clamp(OdsAttrInt(APart, u"min-length", 10), 0, 100);
    bar.MaxLength = std::clamp(OdsAttrInt(APart, u"max-length", 90), bar.MinLength, 100);
    ARule.ShowValue = !IsFalse(OdsAttr(APart, u"show-value"));
    // A bar of the first file form has no axis, a gradient and the usual
    // negative colour; any other is of the later form.
    bar.Extended = bar.Axis != cbaNone || !bar.Gradient || bar.NegativeColor.ARGB != 0xFFFF0000u;
    return true;
  }
  if (OdsIsElement(APart, u"icon-set")) {
    ARule.Kind = cfkIconSet;
    TCfIconSet& icons = ARule.IconSet;
    if (!ParseCfIconSet(TrimView(OdsAttr(APart, u"icon-set-type")), icons.Set) || icons.Set == cisNoIcons) return false;
    const std::vector<TXmlNode> entries = CfChildren(APart, u"formatting-entry");
    // The other program writes the flag on the first entry as well as where it belongs.
    ARule.ShowValue = !IsFalse(OdsAttr(APart, u"show-value")) &&
                      (entries.empty() || !IsFalse(OdsAttr(entries.front(), u"show-value")));
    icons.Reverse = SameTextAscii(TrimView(OdsAttr(APart, kCfReverseAttr)), u"true");
    for (const TXmlNode entry : entries) {
      TCfValuePoint point;
      if (!ReadCfPoint(entry, point)) return false;
      point.Gte = !IsFalse(OdsAttr(entry, kCfGteAttr));
      icons.Thresholds.push_back(std::move(point));
    }
    return static_cast<int32_t>(icons.Thresholds.size()) == CfIconCount(icons.Set);
  }
  return false;
}

std::string CfHexColor(const TColorRef& AColor, const TCorvaniteTheme* ATheme) {
  char color[16];
  std::snprintf(color, sizeof(color), "#%06x", ResolveColor(AColor, ATheme) & 0xFFFFFFu);
  return color;
}

// The properties of a cell style with the fill, font colour, bold and italic of a rule.
std::string CfStyleProperties(const TConditionalFormatRule& ARule) {
  std::string xml = "<style:table-cell-properties";
  if (ARule.HasFill && ARule.Fill.PatternType != 0)
    xml += " fo:background-color=\"" + CfHexColor(ARule.Fill.ForegroundColor, nullptr) + "\"";
  xml += "/><style:text-properties";
  if (ARule.HasFontColor) xml += " fo:color=\"" + CfHexColor(ARule.FontColor, nullptr) + "\"";
  if (ARule.HasBold) xml += ARule.Bold ? " fo:font-weight=\"bold\"" : " fo:font-weight=\"normal\"";
  if (ARule.HasItalic) xml += ARule.Italic ? " fo:font-style=\"italic\"" : " fo:font-style=\"normal\"";
  xml += "/>";
  return xml;
}

// The condition value of a rule that applies a style, empty when the format
// cannot say it.
std::u16string CfConditionText(const TConditionalFormatRule& ARule) {
  const std::u16string cell = CfFirstCell(ARule);
  switch (ARule.Kind) {
    case cfkExpression:
      return ARule.Formulas.empty() || ARule.Formulas.front().empty()
                 ? std::u16string()
                 : u"formula-is(" + ConditionBound(ARule.Formulas.front()) + u")";
    case cfkContainsBlanks:
    case cfkNotContainsBlanks: {
      const std::u16string formula = !ARule.Formulas.empty() && !ARule.Formulas.front().empty()
                                         ? ARule.Formulas.front()
                                         : u"LEN(TRIM(" + cell + (ARule.Kind == cfkContainsBlanks ? u"))=0" : u"))>0");
      return u"formula-is(" + ConditionBound(formula) + u")";
    }
    case cfkTop10:
      return std::u16string(ARule.Bottom ? u"bottom-" : u"top-") + (ARule.Percent ? u"percent(" : u"elements(") +
             IntToText(std::max(ARule.Rank, 1)) + u")";
    case cfkAboveAverage:
      return std::u16string(ARule.AboveAverage ? u"above-" : u"below-") + (ARule.EqualAverage ? u"equal-" : u"") +
             u"average";
    case cfkDuplicateValues: return u"duplicate";
    case cfkUniqueValues: return u"unique";
    case cfkContainsErrors: return u"is-error";
    case cfkNotContainsErrors: return u"is-no-error";
    default: return CfValueText(ARule);
  }
}

std::string CfPointAttrs(const TCfValuePoint& APoint) {
  const TCfPointName* name = &kCfPointNames[0];
  for (const TCfPointName& n : kCfPointNames) {
    if (n.Kind == APoint.Kind) name = &n;
  }
  std::u16string value;
  switch (APoint.Kind) {
    case cfvFormula: value = u"=" + ConditionBound(APoint.Value); break;
    case cfvMin:
    case cfvMax:
    case cfvAutoMin:
    case cfvAutoMax: value = u"0"; break;
    default: value = APoint.Value.empty() ? u"0" : APoint.Value; break;
  }
  return " calcext:value=\"" + Escaped(value) + "\" calcext:type=\"" + Escaped(name->Name) + "\"";
}

// The child of a "conditional-format" element for the rule; AStyle gives
// the name of a new style with the rule's formatting. Empty when the format
// cannot say the rule.
template <typename F>
std::string CfPartXml(const TWorksheet& ASheet, const TConditionalFormatRule& ARule, F&& AStyle,
                      const TCorvaniteTheme* ATheme) {
  std::string xml;
  switch (ARule.Kind) {
    case cfkColorScale: {
      if (ARule.ColorScale.size() < 2 || ARule.ColorScale.size() > 3) return {};
      xml = "<calcext:color-scale>";
      for (const TCfValuePoint& p : ARule.ColorScale)
        xml += "<calcext:color-scale-entry" + CfPointAttrs(p) + " calcext:color=\"" + CfHexColor(p.Color, ATheme) + "\"/>";
      return xml + "</calcext:color-scale>";
    }
    case cfkDataBar: {
      const TCfDataBar& b = ARule.DataBar;
      xml = "<calcext:data-bar";
      if (!b.Gradient) xml += " calcext:gradient=\"false\"";
      if (!ARule.ShowValue) xml += " calcext:show-value=\"false\"";
      xml += " calcext:min-length=\"" + std::to_string(b.MinLength) + "\" calcext:max-length=\"" +
             std::to_string(b.MaxLength) + "\" calcext:negative-color=\"" + CfHexColor(b.NegativeColor, ATheme) + "\"";
      if (b.Axis != cbaAutomatic) xml += b.Axis == cbaMiddle ? " calcext:axis-position=\"middle\"" : " calcext:axis-position=\"none\"";
      xml += " calcext:positive-color=\"" + CfHexColor(b.Color, ATheme) + "\" calcext:axis-color=\"" +
             CfHexColor(b.AxisColor, ATheme) + "\">";
      xml += "<calcext:formatting-entry" + CfPointAttrs(b.Min) + "/><calcext:formatting-entry" + CfPointAttrs(b.Max) + "/>";
      return xml + "</calcext:data-bar>";
    }
    case cfkIconSet: {
      const TCfIconSet& icons = ARule.IconSet;
      if (icons.Set == cisNoIcons || static_cast<int32_t>(icons.Thresholds.size()) != CfIconCount(icons.Set)) return {};
      xml = "<calcext:icon-set calcext:icon-set-type=\"" + Escaped(CfIconSetName(icons.Set)) + "\"";
      if (!ARule.ShowValue) xml += " calcext:show-value=\"false\"";
      if (icons.Reverse) xml += " corvanite:reverse=\"true\"";
      xml += ">";
      for (const TCfValuePoint& p : icons.Thresholds)
        xml += "<calcext:formatting-entry" + CfPointAttrs(p) + (p.Gte ? "" : " corvanite:gte=\"false\"") + "/>";
      return xml + "</calcext:icon-set>";
    }
    case cfkTimePeriod: {
      const std::u16string period = CfPeriodToOds(ARule.TimePeriod);
      if (period.empty()) return {};
      return "<calcext:date-is calcext:style=\"" + AStyle() + "\" calcext:date=\"" + Escaped(period) + "\"/>";
    }
    default: break;
  }
  const std::u16string value = CfConditionText(ARule);
  if (value.empty() || ARule.Ranges.empty()) return {};
  const TCellRange& first = ARule.Ranges.front();
  const std::string stdDev = ARule.Kind == cfkAboveAverage && ARule.StdDev > 0
                                 ? " corvanite:std-dev=\"" + std::to_string(ARule.StdDev) + "\""
                                 : std::string();
  return "<calcext:condition calcext:apply-style-name=\"" + AStyle() + "\" calcext:value=\"" + Escaped(value) +
         "\" calcext:base-cell-address=\"" +
         Escaped(OdsRangeAddress(ASheet.Name, TCellRange::Create(first.StartCol, first.StartRow, first.StartCol, first.StartRow), false)) +
         "\"" + stdDev + "/>";
}

// A condition of a cell style in the form the conditional formats write it:
// "cell-content()>15" as ">15", "cell-content-is-between(1,3)" as
// "between(1,3)", "is-true-formula(...)" as "formula-is(...)".
std::u16string StyleMapCondition(std::u16string_view ACondition) {
  std::u16string_view text = TrimView(ACondition);
  if (const size_t colon = text.find(u':'); colon != std::u16string_view::npos && colon < 8 && text.find(u'(') > colon)
    text.remove_prefix(colon + 1);  // "of:", "ooo:"
  text = TrimView(text);
  constexpr std::pair<std::u16string_view, std::u16string_view> kForms[] = {
      {u"cell-content-is-not-between", u"not-between"},
      {u"cell-content-is-between", u"between"},
      {u"is-true-formula", u"formula-is"},
      {u"cell-content()", u""}};
  for (const auto& [from, to] : kForms) {
    if (StartsWithAscii(text, from)) return std::u16string(to) + std::u16string(text.substr(from.size()));
  }
  return {};
}

}  // namespace

void ReadOdsStyleMapFormats(TWorksheet& ASheet, const TOdsStyleMapCells& ACells, const TOdsStyleRegistry& AStyles) {
  // Styles of equal conditions, in the order first met, with all their cells.
  std::vector<std::pair<const std::vector<TOdsStyleMap>*, std::vector<TCellRange>>> groups;
  for (const auto& [style, ranges] : ACells) {
    const std::vector<TOdsStyleMap>* maps = AStyles.CellStyleMaps(style);
    if (maps == nullptr || ranges.empty()) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& AGroup) { return *AGroup.first == *maps; });
    if (it == groups.end()) {
      groups.emplace_back(maps, ranges);
    } else {
      it->second.insert(it->second.end(), ranges.begin(), ranges.end());
    }
  }
  for (auto& [maps, ranges] : groups) {
    for (const TOdsStyleMap& map : *maps) {
      TConditionalFormatRule rule;
      rule.Ranges = ranges;
      // Relative references of a formula are taken from the base cell: its range goes first.
      std::u16string sheetName;
      TCellRange base;
      if (OdsParseSheetRangeAddress(map.BaseCell, sheetName, base)) {
        const auto at = std::find_if(rule.Ranges.begin(), rule.Ranges.end(), [&](const TCellRange& R) {
          return R.StartCol == base.StartCol && R.StartRow == base.StartRow;
        });
        if (at != rule.Ranges.end()) std::rotate(rule.Ranges.begin(), at, at + 1);
      }
      if (!ReadCfCondition(StyleMapCondition(map.Condition), rule)) continue;
      ApplyCfStyle(AStyles, map.ApplyStyle, rule);
      ASheet.ConditionalFormats().AddRule(rule);
    }
  }
}

bool OdsReadValidationCondition(std::u16string_view ACondition, TDataValidationRule& ARule) {
  std::u16string text(TrimView(ACondition));
  if (const size_t colon = text.find(u':'); colon != std::u16string::npos && colon < 8 &&
                                            text.find(u'(') > colon) {
    text.erase(0, colon + 1);  // "of:", "ooo:"
  }
  text.erase(std::remove(text.begin(), text.end(), u' '), text.end());
  std::u16string_view rest = text;
  auto take = [&](std::u16string_view APrefix) {
    if (!StartsWithAscii(rest, APrefix)) return false;
    rest.remove_prefix(APrefix.size());
    if (StartsWithAscii(rest, u"and")) rest.remove_prefix(3);
    return true;
  };
  // The arguments of a call at the start of the rest.
  std::u16string_view inner;
  auto call = [&](std::u16string_view AName) {
    size_t end = 0;
    return StartsWithAscii(rest, AName) && InnerArguments(rest, AName.size(), inner, end);
  };
  if (call(u"cell-content-is-in-list")) {
    ARule.ValidationType = dvtList;
    const std::vector<std::u16string_view> items = SplitArguments(inner);
    bool literal = true;
    for (const std::u16string_view item : items) {
      if (item.size() < 2 || item.front() != u'"' || item.back() != u'"') literal = false;
    }
    if (!literal) {
      ARule.Formula1 = BoundFormula(inner);
      return true;
    }
    std::u16string list = u"\"";
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) list += u',';
      list.append(items[i].substr(1, items[i].size() - 2));
    }
    list += u'"';
    ARule.Formula1 = std::move(list);
    return true;
  }
  if (call(u"is-true-formula")) {
    ARule.ValidationType = dvtCustom;
    ARule.Formula1 = BoundFormula(inner);
    return true;
  }
  if (take(u"cell-content-is-whole-number()")) {
    ARule.ValidationType = dvtWhole;
  } else if (take(u"cell-content-is-decimal-number()")) {
    ARule.ValidationType = dvtDecimal;
  } else if (take(u"cell-content-is-date()")) {
    ARule.ValidationType = dvtDate;
  } else if (StartsWithAscii(rest, u"cell-content-text-length")) {
    ARule.ValidationType = dvtTextLength;
    return ReadComparison(rest, u"cell-content-text-length", ARule);
  } else {
    return false;
  }
  return ReadComparison(rest, u"cell-content", ARule);
}

void ReadOdsContentValidations(TXmlNode ASpreadsheet, TWorkbook& AWorkbook) {
  std::vector<TReadValidation> read;
  CollectValidations(ASpreadsheet, read, 0);
  if (read.empty()) return;
  auto find = [&](std::u16string_view AName) -> const TReadValidation* {
    for (const TReadValidation& v : read) {
      if (SameTextAscii(v.Rule.Name, AName)) return &v;
    }
    return nullptr;
  };
  for (const auto& sheet : AWorkbook.Sheets()) {
    TDataValidationList& list = sheet->Validations();
    const std::vector<TDataValidationRule> rules = list.Rules();
    list.Clear();
    for (TDataValidationRule rule : rules) {
      if (const TReadValidation* v = find(rule.Name); v != nullptr) {
        std::vector<TCellRange> ranges = std::move(rule.Ranges);
        rule = v->Rule;
        rule.Ranges = std::move(ranges);
      }
      list.AddRule(rule);
    }
    for (const TReadValidation& v : read) {
      bool present = false;
      for (const TDataValidationRule& rule : list.Rules()) present = present || SameTextAscii(rule.Name, v.Rule.Name);
      if (!present) list.AddNamedPrompt(v.Rule.Name, v.Rule.Prompt, v.Rule.PromptTitle, v.Rule.ShowInputMessage);
    }
  }
}

void ReadOdsNamedExpressions(TXmlNode ASpreadsheet, TWorkbook& AWorkbook) {
  ReadNames(ASpreadsheet, AWorkbook, nullptr, 0);
}

void ReadOdsDatabaseRanges(TXmlNode ASpreadsheet, TWorkbook& AWorkbook) {
  for (const TXmlNode child : ASpreadsheet.Children()) {
    if (OdsIsElement(child, u"database-range")) ReadDatabaseRange(child, AWorkbook);
    if (OdsIsElement(child, u"database-ranges")) {
      for (const TXmlNode range : child.Children()) {
        if (OdsIsElement(range, u"database-range")) ReadDatabaseRange(range, AWorkbook);
      }
    }
  }
}

void ReadOdsConditionalFormats(TXmlNode ASpreadsheet, TWorkbook& AWorkbook, const TOdsStyleRegistry& AStyles) {
  for (const TXmlNode table : ASpreadsheet.Children()) {
    if (!OdsIsElement(table, u"table")) continue;
    TWorksheet* sheet = AWorkbook.GetSheet(OdsAttrInt(table, u"index", -1));
    if (sheet == nullptr) continue;
    for (const TXmlNode formats : table.Children()) {
      if (!OdsIsElement(formats, u"conditional-formats")) continue;
      for (const TXmlNode format : formats.Children()) {
        if (!OdsIsElement(format, u"conditional-format")) continue;
        std::vector<TCellRange> ranges;
        const std::u16string targets = OdsAttr(format, u"target-range-address");
        for (size_t at = 0; at < targets.size();) {
          const size_t blank = std::min(targets.find(u' ', at), targets.size());
          std::u16string sheetName;
          TCellRange range;
          if (blank > at && OdsParseSheetRangeAddress(std::u16string_view(targets).substr(at, blank - at), sheetName, range))
            ranges.push_back(range);
          at = blank + 1;
        }
        if (ranges.empty()) continue;
        for (const TXmlNode part : format.Children()) {
          TConditionalFormatRule rule;
          rule.Ranges = ranges;
          if (!ReadCfPart(part, rule, AStyles)) continue;
          sheet->ConditionalFormats().AddRule(rule);
        }
      }
    }
  }
}

std::string OdsConditionalFormatsXml(const TWorksheet& ASheet, int32_t ASheetIndex, std::string& ACommonStyles,
                                     const TCorvaniteTheme* ATheme) {
  std::string xml;
  // Rules of equal formatting share a style, as the other program writes them.
  std::map<std::string, std::string> styles;  // the style's body, its name
  const std::vector<TConditionalFormatRule>& rules = ASheet.ConditionalFormats().Rules();
  for (size_t i = 0; i < rules.size();) {
    // Rules over the same ranges, one after another, share an element.
    size_t end = i;
    std::string parts;
    for (; end < rules.size() && rules[end].Ranges == rules[i].Ranges; ++end) {
      const TConditionalFormatRule& rule = rules[end];
      auto style = [&]() {
        const auto [it, added] = styles.try_emplace(CfStyleProperties(rule));
        if (added) {
          it->second = "ConditionalStyle_s" + std::to_string(ASheetIndex + 1) + "_" + std::to_string(styles.size());
          ACommonStyles += "<style:style style:name=\"" + it->second +
                           "\" style:family=\"table-cell\" style:parent-style-name=\"Default\">" + it->first +
                           "</style:style>";
        }
        return it->second;
      };
      parts += CfPartXml(ASheet, rule, style, ATheme);
    }
    if (!parts.empty() && !rules[i].Ranges.empty()) {
      std::u16string targets;
      for (const TCellRange& r : rules[i].Ranges) {
        if (!targets.empty()) targets += u' ';
        targets += OdsRangeAddress(ASheet.Name, r.Normalize(), false);
      }
      xml += "<calcext:conditional-format calcext:target-range-address=\"" + Escaped(targets) + "\">" + parts +
             "</calcext:conditional-format>";
    }
    i = end;
  }
  if (xml.empty()) return {};
  return "<calcext:conditional-formats>" + xml + "</calcext:conditional-formats>";
}

std::u16string OdsRangeAddress(std::u16string_view ASheetName, const TCellRange& ARange, bool AAbsolute) {
  const std::u16string sheet = OdsQuoteSheetName(ASheetName);
  std::u16string out;
  auto corner = [&](int32_t ACol, int32_t ARow, bool AFirst) {
    if (AFirst || !AAbsolute) {
      if (AAbsolute) out += u'$';
      out += sheet;
    }
    out += u'.';
    if (AAbsolute) out += u'$';
    out += ColToLetters(ACol);
    if (AAbsolute) out += u'$';
    out += IntToText(ARow);
  };
  corner(ARange.StartCol, ARange.StartRow, true);
  if (ARange.EndCol != ARange.StartCol || ARange.EndRow != ARange.StartRow) {
    out += u':';
    corner(ARange.EndCol, ARange.EndRow, false);
  }
  return out;
}

std::u16string OdsValidationCondition(const TDataValidationRule& ARule) {
  std::u16string stem;
  switch (ARule.ValidationType) {
    case dvtList: {
      const std::u16string& source = ARule.Formula1;
      if (TDataValidationList::IsListFormulaSource(source)) {
        return u"of:cell-content-is-in-list(" + ConditionBound(source) + u")";
      }
      std::u16string items;
      for (const std::u16string& item : TDataValidationList::ParseListItems(source)) {
        if (!items.empty()) items += u';';
        items += u'"';
        items += item;
        items += u'"';
      }
      return u"of:cell-content-is-in-list(" + items + u")";
    }
    case dvtCustom: return u"of:is-true-formula(" + ConditionBound(ARule.Formula1) + u")";
    case dvtWhole: stem = u"cell-content-is-whole-number() and cell-content"; break;
    case dvtDecimal: stem = u"cell-content-is-decimal-number() and cell-content"; break;
    case dvtDate: stem = u"cell-content-is-date() and cell-content"; break;
    case dvtTextLength: stem = u"cell-content-text-length"; break;
    default: return {};
  }
  const std::u16string a = ConditionBound(ARule.Formula1);
  const std::u16string b = ConditionBound(ARule.Formula2);
  switch (ARule.Operator_) {
    case dvoBetween: return u"of:" + stem + u"-is-between(" + a + u"," + b + u")";
    case dvoNotBetween: return u"of:" + stem + u"-is-not-between(" + a + u"," + b + u")";
    default: break;
  }
  for (const TOperatorForm& o : kOperators) {
    if (o.Operator == ARule.Operator_ && o.Text != u"<>") return u"of:" + stem + u"()" + std::u16string(o.Text) + a;
  }
  return {};
}

std::string OdsContentValidationsXml(const TWorkbook& AWorkbook, TOdsValidationCells& ACells) {
  ACells.assign(static_cast<size_t>(AWorkbook.SheetCount()), {});
  std::string xml;
  int32_t next = 0;
  for (int32_t s = 0; s < AWorkbook.SheetCount(); ++s) {
    const TWorksheet& sheet = *AWorkbook.GetSheet(s);
    int64_t budget = kMaxValidationCells;
    for (const TDataValidationRule& rule : sheet.Validations().Rules()) {
      if (rule.Ranges.empty()) continue;
      const std::string name = "val" + std::to_string(++next);
      xml += "<table:content-validation table:name=\"" + name + "\"";
      if (const std::u16string condition = OdsValidationCondition(rule); !condition.empty()) {
        xml += " table:condition=\"" + Escaped(condition) + "\"";
      }
      xml += rule.AllowBlank ? " table:allow-empty-cell=\"true\"" : " table:allow-empty-cell=\"false\"";
      if (rule.ValidationType == dvtList) xml += " table:display-list=\"unsorted\"";
      const TCellRange& first = rule.Ranges.front();
      xml += " table:base-cell-address=\"" + Escaped(OdsRangeAddress(sheet.Name, TCellRange::Create(first.StartCol, first.StartRow, first.StartCol, first.StartRow), false)) + "\">";
      xml += "<table:help-message table:title=\"" + Escaped(rule.PromptTitle) + "\" table:display=\"" +
             (rule.ShowInputMessage ? "true" : "false") + "\">";
      if (!rule.Prompt.empty()) xml += "<text:p>" + Escaped(rule.Prompt) + "</text:p>";
      xml += "</table:help-message>";
      const char* type = rule.ErrorStyle == dvesWarning ? "warning" : rule.ErrorStyle == dvesInformation ? "information" : "stop";
      xml += std::string("<table:error-message table:message-type=\"") + type + "\" table:title=\"" +
             Escaped(rule.ErrorTitle) + "\" table:display=\"" + (rule.ShowErrorMessage ? "true" : "false") + "\">";
      if (!rule.Error.empty()) xml += "<text:p>" + Escaped(rule.Error) + "</text:p>";
      xml += "</table:error-message></table:content-validation>";
      // The cells the rule covers, within the used area.
      for (const TCellRange& r : rule.Ranges) {
        const TCellRange n = r.Normalize();
        const int32_t endCol = std::min(n.EndCol, std::max(n.StartCol, sheet.UsedMaxCol()));
        const int32_t endRow = std::min(n.EndRow, std::max(n.StartRow, sheet.UsedMaxRow()));
        for (int32_t row = n.StartRow; row <= endRow && budget > 0; ++row) {
          for (int32_t col = n.StartCol; col <= endCol && budget > 0; ++col, --budget) {
            ACells[static_cast<size_t>(s)].try_emplace(
                (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col), name);
          }
        }
      }
    }
  }
  if (xml.empty()) return {};
  return "<table:content-validations>" + xml + "</table:content-validations>";
}

std::string OdsNamedExpressionsXml(const TWorkbook& AWorkbook, const TWorksheet* ASheet) {
  std::string xml;
  const std::u16string base = OdsRangeAddress(ASheet != nullptr ? ASheet->Name
                                              : AWorkbook.SheetCount() > 0 ? AWorkbook.GetSheet(0)->Name
                                                                           : u"Sheet1",
                                              TCellRange::Create(1, 1, 1, 1), true);
  auto add = [&](const std::u16string& AName, const std::u16string& AFormula) {
    std::u16string sheetName;
    TCellRange range;
    const std::u16string_view body = AFormula.empty() || AFormula.front() != u'=' ? std::u16string_view(AFormula)
                                                                                   : std::u16string_view(AFormula).substr(1);
    // A plain reference to a range of one sheet is a named range.
    if (body.find(u'!') != std::u16string_view::npos && body.find_first_of(u"(),+-*/&^ ") == std::u16string_view::npos &&
        OdsParseSheetRangeAddress(body, sheetName, range) && !sheetName.empty()) {
      xml += "<table:named-range table:name=\"" + Escaped(AName) + "\" table:base-cell-address=\"" + Escaped(base) +
             "\" table:cell-range-address=\"" + Escaped(OdsRangeAddress(sheetName, range, true)) + "\"/>";
      return;
    }
    // Sheets named absolutely, as a name's references do not move.
    std::u16string expression = PlainOdsFormula(AFormula);
    bool quoted = false;
    for (size_t i = 0; i + 1 < expression.size(); ++i) {
      if (expression[i] == u'"') quoted = !quoted;
      if (!quoted && expression[i] == u'[' && expression[i + 1] != u'.' && expression[i + 1] != u'$') {
        expression.insert(i + 1, 1, u'$');
      }
    }
    xml += "<table:named-expression table:name=\"" + Escaped(AName) + "\" table:base-cell-address=\"" +
           Escaped(base) + "\" table:expression=\"" + Escaped(expression) + "\"/>";
  };
  if (ASheet == nullptr) {
    for (const auto& [name, formula] : AWorkbook.NamedFormulas()) add(AWorkbook.DefinedNameSpelling(name), formula);
  } else {
    for (const auto& [name, formula] : ASheet->LocalNames()) add(ASheet->LocalNameSpelling(name), formula);
    const TPageSetup& page = ASheet->PageSetup();
    if (page.HasPrintArea()) {
      xml += "<table:named-range table:name=\"_xlnm.Print_Area\" table:base-cell-address=\"" + Escaped(base) +
             "\" table:cell-range-address=\"" + Escaped(OdsRangeAddress(ASheet->Name, page.PrintArea(), true)) +
             "\" table:range-usable-as=\"print-range\"/>";
    }
  }
  if (xml.empty()) return {};
  return "<table:named-expressions>" + xml + "</table:named-expressions>";
}

std::string OdsDatabaseRangesXml(const TWorkbook& AWorkbook) {
  std::string xml;
  for (int32_t s = 0; s < AWorkbook.SheetCount(); ++s) {
    const TWorksheet& sheet = *AWorkbook.GetSheet(s);
    bool filterOnTable = false;
    bool active = false;
    TCellRange filterRange;
    std::vector<TAutoFilterColumn> columns;
    sheet.AutoFilter().CopyState(active, filterRange, columns);
    // The autofilter's conditions as a filter element over its range: the
    // conditions of each column, those of a column joined by "or" in a group
    // of their own (the other program reads such a group only alone).
    auto filterXml = [&](const TCellRange& ARange) {
      std::vector<std::string> groups;
      bool orGroup = false;
      for (const TAutoFilterColumn& c : columns) {
        if (c.Col < ARange.StartCol || c.Col > ARange.EndCol) continue;
        const std::string field = "\" table:field-number=\"" + std::to_string(c.Col - ARange.StartCol) + "\"";
        const char* matchCase = c.MatchCase ? " table:case-sensitive=\"true\"" : "";
        std::string conditions;
        // The type goes first: the other program reads a value by the type it has met.
        const auto condition = [&](std::u16string_view AOperator, std::string_view AValue, bool ANumber) {
          conditions += std::string("<table:filter-condition") + (ANumber ? " table:data-type=\"number\"" : "") +
                        " table:value=\"" + std::string(AValue) + "\" table:operator=\"" + Escaped(AOperator) + field +
                        matchCase + "/>";
        };
        // Comparisons go without a type, as the other program writes them: it reads a typed value as none.
        const auto text = [&](std::u16string_view AOperator, std::u16string_view AValue) {
          condition(AOperator, Escaped(AValue), false);
        };
        if (!c.Contains.empty()) {
          condition(u"contains", Escaped(c.Contains), false);
        } else if (c.Values.size() == 1) {
          condition(u"=", Escaped(c.Values.front()), false);
        } else if (!c.Values.empty()) {
          conditions += "<table:filter-condition table:value=\"" + Escaped(c.Values.front()) +
                        "\" table:operator=\"=\"" + field + matchCase + ">";
          for (const std::u16string& v : c.Values) conditions += "<table:filter-set-item table:value=\"" + Escaped(v) + "\"/>";
          conditions += "</table:filter-condition>";
        }
        if (c.HasTop10) {
          const std::u16string op = std::u16string(c.Top10Top ? u"top" : u"bottom") + (c.Top10Percent ? u" percent" : u" values");
          condition(op, OdsNumberText(c.Top10Value), true);
        }
        for (const TAutoFilterColumn::TComparison& cmp : c.Comparisons) {
          std::u16string_view value = cmp.Value;
          const bool lead = !value.empty() && value.front() == u'*';
          const bool trail = value.size() > static_cast<size_t>(lead) && value.back() == u'*';
          const bool negated = cmp.Operator == u"notEqual";
          const std::u16string_view inner = value.substr(lead, value.size() - lead - trail);
          const TOdsFilterOperator* form = nullptr;
          for (const TOdsFilterOperator& o : kOdsFilterOperators)
            if (form == nullptr && o.Kept == cmp.Operator && o.Before == (lead ? u"*" : u"") &&
                o.After == (trail ? u"*" : u"") && (negated || lead || trail))
              form = &o;
          if (form != nullptr && (lead || trail)) {
            condition(form->Ods, Escaped(inner), false);
          } else if (cmp.Operator.empty() && lead && trail) {
            condition(u"contains", Escaped(inner), false);
          } else if (cmp.Operator.empty()) {
            text(u"=", value);
          } else {
            for (const TOdsFilterOperator& o : kOdsFilterOperators)
              if (o.Kept == cmp.Operator && o.Before.empty() && o.After.empty()) {
                text(o.Ods, value);
                break;
              }
          }
        }
        if (conditions.empty()) continue;
        const bool either = c.Comparisons.size() > 1 && !c.ComparisonsAnd;
        orGroup = orGroup || either;
        groups.push_back(either ? "<table:filter-or>" + conditions + "</table:filter-or>" : conditions);
      }
      if (groups.empty()) return std::string();
      if (groups.size() == 1 && orGroup) return "<table:filter>" + groups.front() + "</table:filter>";
      std::string all;
      for (const std::string& g : groups) all += g;
      return "<table:filter><table:filter-and>" + all + "</table:filter-and></table:filter>";
    };
    for (const auto& table : sheet.Tables().Items()) {
      const bool withFilter = active && table->ShowAutoFilter && filterRange.Normalize() == table->Ref.Normalize();
      filterOnTable = filterOnTable || withFilter;
      xml += "<table:database-range table:name=\"" + Escaped(table->Name) + "\" table:target-range-address=\"" +
             Escaped(OdsRangeAddress(sheet.Name, table->Ref, false)) + "\"" +
             (table->ShowAutoFilter ? " table:display-filter-buttons=\"true\"" : "") +
             (table->HasHeaderRow ? "" : " table:contains-header=\"false\"") + ">" +
             (withFilter ? filterXml(table->Ref) : std::string()) + "</table:database-range>";
    }
    if (active && !filterOnTable) {
      xml += "<table:database-range table:name=\"" + Escaped(std::u16string(kAnonymousRange) + IntToText(s)) +
             "\" table:target-range-address=\"" + Escaped(OdsRangeAddress(sheet.Name, filterRange, false)) +
             "\" table:display-filter-buttons=\"true\">" + filterXml(filterRange) + "</table:database-range>";
    }
  }
  if (xml.empty()) return {};
  return "<table:database-ranges>" + xml + "</table:database-ranges>";
}

}  // namespace corvanite
