#include "Corvanite.Formula.Builtins.Web.h"

#include <pugixml.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Builtins.Lookup.h"
#include "Corvanite.Formula.Builtins.Shared.h"
#include "Corvanite.Formula.Query.h"
#include "Corvanite.Formula.Stock.Yahoo.h"
#include "Corvanite.HtmlImport.h"
#include "Corvanite.Http.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.WebPolicy.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace {

constexpr size_t kMaxWebUrlLength = 2048;
constexpr int32_t kWebTimeoutMs = 10000;

TCellValue WebErrorValue(TCellErrorCode ACode) { return TCellValue::FromError(ACode); }
TFormulaArg WebErrorArg(TCellErrorCode ACode) { return TFormulaArg::FromScalar(TCellValue::FromError(ACode)); }

bool IsHttpUrl(std::u16string_view AUrl) noexcept {
  return !AUrl.empty() && AUrl.size() <= kMaxWebUrlLength &&
         (StartsWithAscii(AUrl, u"http://") || StartsWithAscii(AUrl, u"https://"));
}

std::u16string TrimmedArgText(const TBuiltinCall& C, size_t AIndex) { return std::u16string(TrimView(C.Text(AIndex))); }

// True when the workbook may not fetch now; the host hears of the first
// refusal after a load.
bool WebFetchBlocked(const TFormulaContext& AContext) {
  if (AContext.Workbook == nullptr || AContext.Workbook->WebFetchAllowed()) return false;
  if (AContext.Workbook->TakeWebFetchBlockedNotice()) {
    const TWebPolicySettings policy = WebPolicy();
    if (policy.OnFetchBlocked) policy.OnFetchBlocked(*AContext.Workbook);
  }
  return true;
}

// A URL's body from the workbook's cache or the network; a body longer
// than AMaxLength is refused and not cached (a cached one of any length is
// given). A failure is remembered for the rest of the recalculation pass.
bool FetchWebBody(const std::u16string& AUrl, const TFormulaContext& AContext, size_t AMaxLength,
                  std::u16string& ABody) {
  ABody.clear();
  TWorkbook* workbook = AContext.Workbook;
  if (workbook != nullptr && workbook->TryGetWebCache(AUrl, ABody)) return true;
  if (WebFetchBlocked(AContext)) return false;
  const uint64_t pass = TLookupCache::CurrentPass();
  if (workbook != nullptr && workbook->WebCache().FailedInPass(AUrl, pass)) return false;
  int32_t status = 0;
  if (!TCorvaniteHttp::GetText(AUrl, kWebTimeoutMs, ABody, status) || ABody.size() > AMaxLength) {
    ABody.clear();
    if (workbook != nullptr) workbook->WebCache().NoteFailure(AUrl, pass);
    return false;
  }
  if (workbook != nullptr) workbook->PutWebCache(AUrl, ABody);
  return true;
}

bool FetchUrlText(const std::u16string& AUrl, const TFormulaContext& AContext, std::u16string& ABody) {
  return FetchWebBody(AUrl, AContext, kMaxImportBodyLength, ABody);
}

// A column of texts; one text is a single value.
TFormulaArg TextColumn(std::vector<std::u16string> ATexts) {
  if (ATexts.size() == 1) return TFormulaArg::FromScalar(TCellValue::FromText(std::move(ATexts.front())));
  std::vector<TCellValue> cells;
  cells.reserve(ATexts.size());
  for (std::u16string& text : ATexts) cells.push_back(TCellValue::FromText(std::move(text)));
  const auto rows = static_cast<int32_t>(cells.size());
  return TFormulaArg::FromRange(std::move(cells), rows, 1);
}

// Rows of fields as an array as wide as the longest row; the missing fields
// of shorter rows are empty texts. AReadNumbers turns fields that read as
// numbers (the locale's decimal separator) into numbers.
template <typename TRows, typename TFieldText>
TFormulaArg RowsToArray(const TRows& ARows, bool AReadNumbers, TFieldText AFieldText) {
  size_t width = 0;
  for (const auto& row : ARows) width = std::max(width, row.size());
  if (ARows.empty() || width == 0) return WebErrorArg(ceNA);
  std::vector<TCellValue> cells;
  cells.reserve(ARows.size() * width);
  for (const auto& row : ARows)
    for (size_t c = 0; c < width; ++c) {
      if (c >= row.size()) {
        cells.push_back(TCellValue::FromText(std::u16string()));
        continue;
      }
      const std::u16string& text = AFieldText(row[c]);
      double number = 0;
      cells.push_back(AReadNumbers && TryTextToNumber(text, number) ? TCellValue::FromNumber(number)
                                                                     : TCellValue::FromText(text));
    }
  return TFormulaArg::FromRange(std::move(cells), static_cast<int32_t>(ARows.size()), static_cast<int32_t>(width));
}

// Whether a value reads as a table flag, and which.
bool TryParseHeadersFlag(const TCellValue& AValue, bool& AFlag) {
  AFlag = false;
  switch (AValue.Kind) {
    case cvkEmpty: return true;
    case cvkBoolean:
      AFlag = AValue.BooleanValue;
      return true;
    case cvkNumber:
      AFlag = std::trunc(AValue.Number) != 0;
      return true;
    case cvkText: {
      const std::u16string text = AsciiUpperCase(TrimView(AValue.Text));
      if (text == u"TRUE" || text == u"FALSE") {
        AFlag = text == u"TRUE";
        return true;
      }
      double number = 0;
      if (!TryTextToNumber(text, number) || std::abs(number - std::round(number)) > 1e-12) return false;
      const double whole = std::round(number);
      if (whole != 0 && whole != 1) return false;
      AFlag = whole == 1;
      return true;
    }
    default: return false;
  }
}

// The QUERY language over imported data; the data as it is without a query.
TFormulaArg ApplyImportQuery(TFormulaArg AData, const std::u16string& AQuery, int32_t AHeaders) {
  if (TrimView(AQuery).empty() || AData.First().Kind == cvkError) return AData;
  return RunQuery(AData, AQuery, AHeaders);
}

// ---- ENCODEURL, WEBSERVICE, IMPORTHTML, IMPORTDATA --------------------------

TCellValue EvalEncodeUrl(const TBuiltinCall& C) { return TCellValue::FromText(UrlEncodeUtf8(C.Text(0))); }

TCellValue EvalWebService(const TBuiltinCall& C) {
  const std::u16string url = TrimmedArgText(C, 0);
  if (!IsHttpUrl(url)) return WebErrorValue(ceValue);
  std::u16string body;
  if (!FetchWebBody(url, C.Context, kMaxWebServiceLength, body)) return WebErrorValue(ceValue);
  return TCellValue::FromText(std::move(body));
}

TFormulaArg EvalImportHtml(const TBuiltinCall& C) {
  const std::u16string url = TrimmedArgText(C, 0);
  if (!IsHttpUrl(url)) return WebErrorArg(ceValue);
  const std::u16string kind = AsciiLowerCase(TrimView(C.Text(1)));
  if (kind != u"table" && kind != u"list") return WebErrorArg(ceValue);
  const double index = std::trunc(C.Number(2));
  if (index < 1) return WebErrorArg(ceValue);
  const int number = index > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                             : static_cast<int>(index);
  // The fourth argument is a table flag or a query (then the fifth a flag).
  std::u16string query;
  bool asTable = false;
  if (C.Has(3) && !TryParseHeadersFlag(C.Value(3), asTable)) {
    query = TrimmedArgText(C, 3);
    if (C.Has(4) && !TryParseHeadersFlag(C.Value(4), asTable)) asTable = false;
  }
  std::u16string page;
  if (!FetchUrlText(url, C.Context, page) || page.empty()) return WebErrorArg(ceValue);
  TFormulaArg result;
  if (kind == u"list") {
    std::vector<std::u16string> items;
    if (!TryExtractNthHtmlList(page, number, items) || items.empty()) return WebErrorArg(ceNA);
    result = ApplyImportQuery(TextColumn(std::move(items)), query, 0);
  } else {
    std::u16string table;
    THtmlPastedRows rows;
    if (!TryExtractNthHtmlTable(page, number, table) || !TryParseImportHtmlTable(table, rows))
      return WebErrorArg(ceNA);
    result = ApplyImportQuery(RowsToArray(rows, false, [](const THtmlPastedCell& ACell) -> const std::u16string& {
                                return ACell.Text;
                              }),
                              query, 1);
  }
  if (result.First().Kind != cvkError) {
    result.AsTable = asTable;
    result.AsTableHasHeader = kind == u"table";
  }
  return result;
}

TFormulaArg EvalImportData(const TBuiltinCall& C) {
  const std::u16string url = TrimmedArgText(C, 0);
  if (!IsHttpUrl(url)) return WebErrorArg(ceValue);
  std::u16string body;
  if (!FetchUrlText(url, C.Context, body)) return WebErrorArg(ceValue);
  TDelimitedRows rows;
  if (!ParseDelimitedBody(body, DetectTextDelimiter(body), rows)) return WebErrorArg(ceNA);
  return RowsToArray(rows, true, [](const std::u16string& AField) -> const std::u16string& { return AField; });
}

// ---- XPath work bound ----------------------------------------------------------
//
// pugixml evaluates an XPath without a way to stop it, and predicates that walk
// the whole document inside predicates that do the same cost the document's
// size to the power of their nesting. The expression's work is bounded before
// it runs: every location path is charged the nodes it may reach each time it
// runs (an absolute path or a following, preceding or sibling axis: the whole
// document; a descendant or ancestor axis: the document's depth; a child,
// attribute, self or parent step from its context: one, as a child has one
// parent), and a predicate runs once for each node its step may give.

constexpr double kMaxXPathWork = 2.0e7;  // well under 100 ms of pugixml's walking

struct TXPathToken {
  enum TKind : uint8_t { tkSlash, tkSlash2, tkLBracket, tkRBracket, tkLParen, tkRParen, tkAt, tkDot, tkDot2, tkAxis,
                         tkName, tkNodeType, tkFunction, tkOperator, tkNumber, tkOther };
  TKind Kind = tkOther;
  std::string_view Text;
};

bool IsXPathNameChar(char C) noexcept {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' || C == '-' ||
         C == '.' || static_cast<unsigned char>(C) >= 0x80;
}

std::vector<TXPathToken> TokenizeXPath(std::string_view AText) {
  std::vector<TXPathToken> tokens;
  size_t i = 0;
  // After these a "*" or a name is a node test, elsewhere an operator (XPath 1.0, 3.7).
  const auto operandExpected = [&] {
    if (tokens.empty()) return true;
    const TXPathToken& t = tokens.back();
    return t.Kind == TXPathToken::tkAt || t.Kind == TXPathToken::tkAxis || t.Kind == TXPathToken::tkLParen ||
           t.Kind == TXPathToken::tkLBracket || t.Kind == TXPathToken::tkOperator || t.Kind == TXPathToken::tkSlash ||
           t.Kind == TXPathToken::tkSlash2 || t.Kind == TXPathToken::tkFunction;
  };
  const auto push = [&](TXPathToken::TKind AKind, size_t AStart, size_t AEnd) {
    tokens.push_back(TXPathToken{AKind, AText.substr(AStart, AEnd - AStart)});
  };
  while (i < AText.size()) {
    const char c = AText[i];
    const size_t start = i;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '"' || c == '\'') {
      const size_t close = AText.find(c, i + 1);
      i = close == std::string_view::npos ? AText.size() : close + 1;
      push(TXPathToken::tkOther, start, i);
    } else if (c == '/') {
      const bool two = i + 1 < AText.size() && AText[i + 1] == '/';
      i += two ? 2 : 1;
      push(two ? TXPathToken::tkSlash2 : TXPathToken::tkSlash, start, i);
    } else if (c == '[' || c == ']' || c == '(' || c == ')' || c == '@') {
      ++i;
      push(c == '[' ? TXPathToken::tkLBracket : c == ']' ? TXPathToken::tkRBracket : c == '(' ? TXPathToken::tkLParen
           : c == ')' ? TXPathToken::tkRParen : TXPathToken::tkAt, start, i);
    } else if (c == '.' && !(i + 1 < AText.size() && AText[i + 1] >= '0' && AText[i + 1] <= '9')) {
      const bool two = i + 1 < AText.size() && AText[i + 1] == '.';
      i += two ? 2 : 1;
      push(two ? TXPathToken::tkDot2 : TXPathToken::tkDot, start, i);
    } else if (c == '*') {
      const bool test = operandExpected();
      ++i;
      push(test ? TXPathToken::tkName : TXPathToken::tkOperator, start, i);
    } else if (IsXPathNameChar(c) || c == '$') {
      ++i;
      while (i < AText.size() && (IsXPathNameChar(AText[i]) || AText[i] == ':' || AText[i] == '*')) {
        if (AText[i] == ':' && i + 1 < AText.size() && AText[i + 1] == ':') break;
        ++i;
      }
      const std::string_view word = AText.substr(start, i - start);
      size_t next = i;
      while (next < AText.size() && (AText[next] == ' ' || AText[next] == '\t')) ++next;
      const bool axis = next + 1 < AText.size() && AText[next] == ':' && AText[next + 1] == ':';
      const bool call = next < AText.size() && AText[next] == '(';
      if (c == '$') {
        push(TXPathToken::tkOther, start, i);
      } else if ((c >= '0' && c <= '9') || c == '.') {
        push(TXPathToken::tkNumber, start, i);
      } else if (axis) {
        push(TXPathToken::tkAxis, start, i);
        i = next + 2;
      } else if (!operandExpected() && (word == "and" || word == "or" || word == "div" || word == "mod")) {
        push(TXPathToken::tkOperator, start, i);
      } else if (call) {
        const bool nodeType = word == "node" || word == "text" || word == "comment" || word == "processing-instruction";
        push(nodeType ? TXPathToken::tkNodeType : TXPathToken::tkFunction, start, i);
      } else {
        push(TXPathToken::tkName, start, i);
      }
    } else {
      ++i;  // operators, commas and the like
      while (i < AText.size() && (AText[i] == '=' || AText[i] == '<' || AText[i] == '>') && i - start < 2) ++i;
      push(TXPathToken::tkOperator, start, i);
    }
  }
  return tokens;
}

class TXPathCost {
 public:
  TXPathCost(std::string_view AText, double ANodes, double ADepth)
      : FTokens(TokenizeXPath(AText)), FNodes(std::max(1.0, ANodes)), FDepth(std::max(1.0, ADepth)) {}

  // The bound on the nodes the whole expression visits, evaluated once.
  double Estimate() {
    size_t i = 0;
    return Region(i, TXPathToken::tkOther, 1.0);
  }

 private:
  using TKind = TXPathToken::TKind;

  bool StartsPath(size_t i) const {
    const TKind k = FTokens[i].Kind;
    return k == TXPathToken::tkSlash || k == TXPathToken::tkSlash2 || k == TXPathToken::tkAt ||
           k == TXPathToken::tkDot || k == TXPathToken::tkDot2 || k == TXPathToken::tkAxis ||
           k == TXPathToken::tkName || k == TXPathToken::tkNodeType;
  }

  // The work of the tokens up to ACloser, run ARuns times.
  double Region(size_t& i, TKind ACloser, double ARuns) {
    double work = 0;
    while (i < FTokens.size() && FTokens[i].Kind != ACloser && work <= kMaxXPathWork) {
      const TKind k = FTokens[i].Kind;
      if (k == TXPathToken::tkLParen || k == TXPathToken::tkFunction) {
        if (k == TXPathToken::tkFunction) ++i;
        ++i;
        work += Region(i, TXPathToken::tkRParen, ARuns);
        ++i;
        // A filter: predicates and steps after a parenthesised expression
        // take every node of the document as its result.
        work += Steps(i, ARuns, false, true);
      } else if (StartsPath(i)) {
        const bool absolute = k == TXPathToken::tkSlash || k == TXPathToken::tkSlash2;
        work += Steps(i, ARuns, absolute, false);
      } else if (k == TXPathToken::tkLBracket || k == TXPathToken::tkRBracket || k == TXPathToken::tkRParen) {
        ++i;  // unbalanced: the query's own parse refuses it
      } else {
        ++i;
      }
    }
    return work;
  }

  // A location path's steps, run ARuns times. A wide path (absolute, or a
  // filter's result) starts from every node of the document.
  double Steps(size_t& i, double ARuns, bool AAbsolute, bool AFilter) {
    const bool wide = AAbsolute || AFilter;
    double reach = wide ? FNodes : 1.0;  // nodes one run may give so far
    double work = AAbsolute ? ARuns * FNodes : 0;
    bool wentUp = false;
    bool descendantCovered = wide;  // a wide path's first descendant step reaches nothing more
    bool expectStep = !wide;
    while (i < FTokens.size()) {
      const TKind k = FTokens[i].Kind;
      if (k == TXPathToken::tkLBracket) {
        ++i;
        work += Region(i, TXPathToken::tkRBracket, ARuns * reach);
        ++i;
        continue;
      }
      bool descendant = false;
      if (k == TXPathToken::tkSlash || k == TXPathToken::tkSlash2) {
        descendant = k == TXPathToken::tkSlash2;
        ++i;
        if (i >= FTokens.size() || !StartsPath(i) || FTokens[i].Kind == TXPathToken::tkSlash ||
            FTokens[i].Kind == TXPathToken::tkSlash2)
          break;
      } else if (!expectStep || !StartsPath(i)) {
        break;
      }
      expectStep = false;
      std::string_view axis = "child";
      if (FTokens[i].Kind == TXPathToken::tkAxis) {
        axis = FTokens[i++].Text;
      } else if (FTokens[i].Kind == TXPathToken::tkAt) {
        axis = "attribute";
        ++i;
      }
      if (i < FTokens.size()) {
        const TKind test = FTokens[i++].Kind;
        if (test == TXPathToken::tkDot) axis = "self";
        if (test == TXPathToken::tkDot2) axis = "parent";
        if (test == TXPathToken::tkNodeType && i < FTokens.size() && FTokens[i].Kind == TXPathToken::tkLParen) {
          ++i;
          (void)Region(i, TXPathToken::tkRParen, 0);
          ++i;
        }
      }
      // "[1]" and other positions right after a step stop its walk at the first nodes.
      const bool positional = i + 2 < FTokens.size() && FTokens[i].Kind == TXPathToken::tkLBracket &&
                              FTokens[i + 1].Kind == TXPathToken::tkNumber &&
                              FTokens[i + 2].Kind == TXPathToken::tkRBracket;
      double factor = 1;
      if (positional) {
        reach = std::min(reach, 1.0);
      } else if (descendant || axis.starts_with("descendant")) {
        factor = descendantCovered ? 1 : FDepth;
        descendantCovered = false;
      } else if (axis.starts_with("ancestor")) {
        factor = FDepth;
        wentUp = true;
      } else if (axis == "parent") {
        wentUp = true;
      } else if (axis.starts_with("following") || axis.starts_with("preceding") || wentUp) {
        factor = FNodes;  // siblings, or the document before or after
      }
      // Several contexts' descendants are merged and sorted.
      const bool merged = factor > 1 && reach > 1;
      reach = std::min(reach * factor, FNodes * FDepth);
      work += ARuns * reach * (merged ? std::log2(reach) : 1.0);
    }
    return work;
  }

  std::vector<TXPathToken> FTokens;
  double FNodes;
  double FDepth;
};

// ---- FILTERXML, IMPORTXML, IMPORTFEED --------------------------------------

bool LoadXmlText(std::u16string_view AXml, pugi::xml_document& ADocument) {
  const std::string bytes = Utf16ToUtf8(AXml);
  return static_cast<bool>(ADocument.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8));
}

// The document's nodes (attributes counted) and the depth of its deepest
// element, walked without recursion.
void MeasureXmlTree(const pugi::xml_document& ADocument, double& ANodes, double& ADepth) {
  ANodes = 1;
  ADepth = 0;
  double depth = 1;
  pugi::xml_node node = ADocument.first_child();
  while (node) {
    ANodes += 1;
    ADepth = std::max(ADepth, depth);
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) ANodes += 1;
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    while (!node.next_sibling()) {
      node = node.parent();
      --depth;
      if (!node || node == ADocument) return;
    }
    node = node.next_sibling();
  }
}

void AppendXmlStringValue(const pugi::xml_node& ANode, std::string& AText) {
  for (const pugi::xml_node& child : ANode.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      AText += child.value();
    else if (child.type() == pugi::node_element)
      AppendXmlStringValue(child, AText);
  }
}

// The XPath string value: an attribute's value, the text of a text, comment
// or instruction, and the descendant text of an element or the document.
std::u16string XmlNodeText(const pugi::xpath_node& ANode) {
  if (ANode.attribute()) return Utf8ToUtf16(ANode.attribute().value());
  const pugi::xml_node node = ANode.node();
  switch (node.type()) {
    case pugi::node_element:
    case pugi::node_document: {
      std::string text;
      AppendXmlStringValue(node, text);
      return Utf8ToUtf16(text);
    }
    default: return Utf8ToUtf16(node.value());
  }
}

// The texts of the nodes the XPath selects, in document order; false for
// XML that is not well formed, an invalid XPath, one that gives no node set,
// or no node selected.
bool SelectXmlNodeTexts(std::u16string_view AXml, std::u16string_view AXPath, std::vector<std::u16string>& ATexts) {
  ATexts.clear();
  pugi::xml_document document;
  if (!LoadXmlText(AXml, document)) return false;
  try {
    const std::string xpath = Utf16ToUtf8(AXPath);
    const pugi::xpath_query query(xpath.c_str());
    if (!query || query.return_type() != pugi::xpath_type_node_set) return false;
    double size = 0;
    double depth = 0;
    MeasureXmlTree(document, size, depth);
    if (TXPathCost(xpath, size, depth).Estimate() > kMaxXPathWork) return false;
    pugi::xpath_node_set nodes = query.evaluate_node_set(document);
    nodes.sort();
    for (const pugi::xpath_node& node : nodes) ATexts.push_back(XmlNodeText(node));
  } catch (const std::exception&) {
    return false;
  }
  return !ATexts.empty();
}

TFormulaArg FilterXmlText(std::u16string_view AXml, std::u16string_view AXPath) {
  std::vector<std::u16string> texts;
  if (AXml.empty() || AXPath.empty() || !SelectXmlNodeTexts(AXml, AXPath, texts)) return WebErrorArg(ceValue);
  return TextColumn(std::move(texts));
}

TFormulaArg EvalFilterXml(const TBuiltinCall& C) { return FilterXmlText(C.Text(0), C.Text(1)); }

TFormulaArg EvalImportXml(const TBuiltinCall& C) {
  const std::u16string url = TrimmedArgText(C, 0);
  const std::u16string xpath = C.Text(1);
  if (!IsHttpUrl(url) || xpath.empty()) return WebErrorArg(ceValue);
  std::u16string body;
  if (!FetchUrlText(url, C.Context, body)) return WebErrorArg(ceValue);
  return FilterXmlText(body, xpath);
}

std::string_view XmlLocalName(const char* AName) noexcept {
  const std::string_view name(AName);
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool SameNameAscii(std::string_view A, std::string_view B) noexcept {
  return SameTextAscii(Utf8ToUtf16(A), Utf8ToUtf16(B));
}

pugi::xml_node ChildElement(const pugi::xml_node& ANode, std::string_view AName) {
  for (const pugi::xml_node& child : ANode.children())
    if (child.type() == pugi::node_element && SameNameAscii(XmlLocalName(child.name()), AName)) return child;
  return {};
}

// The text of the first child named AName (any prefix, letter case ignored).
std::u16string ChildElementText(const pugi::xml_node& ANode, std::string_view AName) {
  const pugi::xml_node child = ChildElement(ANode, AName);
  return child ? XmlNodeText(pugi::xpath_node(child)) : std::u16string();
}

std::u16string FirstChildText(const pugi::xml_node& ANode, std::initializer_list<std::string_view> ANames) {
  for (std::string_view name : ANames) {
    std::u16string text = ChildElementText(ANode, name);
    if (!text.empty()) return text;
  }
  return {};
}

// An item's or feed's link: the link child's text, else its "href".
std::u16string FeedLink(const pugi::xml_node& ANode) {
  std::u16string link = ChildElementText(ANode, "link");
  if (link.empty()) link = Utf8ToUtf16(ChildElement(ANode, "link").attribute("href").value());
  return link;
}

std::u16string FeedItemText(const pugi::xml_node& AItem, std::u16string_view AColumn) {
  if (AColumn == u"title") return ChildElementText(AItem, "title");
  if (AColumn == u"url") return FeedLink(AItem);
  if (AColumn == u"date") return FirstChildText(AItem, {"pubDate", "updated", "published"});
  if (AColumn == u"author") return ChildElementText(AItem, "author");
  return FirstChildText(AItem, {"description", "summary", "content"});
}

bool IsFeedColumn(std::u16string_view AQuery) noexcept {
  return AQuery == u"title" || AQuery == u"url" || AQuery == u"date" || AQuery == u"content" ||
         AQuery == u"author" || AQuery == u"summary";
}

bool ParseFeedXml(std::u16string_view AXml, std::u16string_view AQuery, int64_t AHeaders, int64_t ALimit,
                  TFormulaArg& AResult) {
  AResult = WebErrorArg(ceValue);
  std::u16string query = AsciiLowerCase(TrimView(AQuery));
  if (query.empty()) query = u"items";
  pugi::xml_document document;
  if (!LoadXmlText(AXml, document)) return false;
  pugi::xpath_node_set items;
  try {
    items = document.select_nodes("//*[local-name()=\"item\" or local-name()=\"entry\"]");
  } catch (const std::exception&) {
    return false;
  }
  size_t count = items.size();
  if (ALimit > 0) count = std::min(count, static_cast<size_t>(ALimit));
  if (query == u"feed" || query == u"feed title" || query == u"feed url") {
    pugi::xml_node feed = document.document_element();
    // An RSS document keeps its title and link on the channel element.
    if (SameNameAscii(XmlLocalName(feed.name()), "rss") && ChildElement(feed, "channel")) feed = ChildElement(feed, "channel");
    std::u16string title = ChildElementText(feed, "title");
    std::u16string link = FeedLink(feed);
    if (query == u"feed title")
      AResult = TFormulaArg::FromScalar(TCellValue::FromText(std::move(title)));
    else if (query == u"feed url")
      AResult = TFormulaArg::FromScalar(TCellValue::FromText(std::move(link)));
    else
      AResult = TFormulaArg::FromRange({TCellValue::FromText(std::move(title)), TCellValue::FromText(std::move(link))},
                                       1, 2);
    return true;
  }
  if (count < 1) {
    AResult = WebErrorArg(ceNA);
    return true;
  }
  if (query.starts_with(u"items ")) query = std::u16string(TrimView(std::u16string_view(query).substr(6)));
  if (IsFeedColumn(query)) {
    std::vector<TCellValue> cells;
    for (size_t i = 0; i < count; ++i) cells.push_back(TCellValue::FromText(FeedItemText(items[i].node(), query)));
    AResult = TFormulaArg::FromRange(std::move(cells), static_cast<int32_t>(count), 1);
    return true;
  }
  std::vector<TCellValue> cells;
  if (AHeaders != 0)
    for (const char16_t* header : {u"Title", u"URL", u"Date"}) cells.push_back(TCellValue::FromText(header));
  for (size_t i = 0; i < count; ++i)
    for (std::u16string_view column : {u"title", u"url", u"date"})
      cells.push_back(TCellValue::FromText(FeedItemText(items[i].node(), column)));
  const auto rows = static_cast<int32_t>(cells.size() / 3);
  AResult = TFormulaArg::FromRange(std::move(cells), rows, 3);
  return true;
}

// An optional argument read as a number when it is given, not empty and
// reads as one; else the default.
double OptionalLenientNumber(const TBuiltinCall& C, size_t AIndex, double ADefault, bool* AFound = nullptr) {
  if (AFound != nullptr) *AFound = false;
  double number = 0;
  if (!C.Has(AIndex) || C.Value(AIndex).Kind == cvkEmpty || !TryArgToNumber(C.Arg(AIndex), number)) return ADefault;
  if (AFound != nullptr) *AFound = true;
  return number;
}

int64_t TruncatedCount(double AValue) noexcept {
  const double whole = std::trunc(AValue);
  if (!(whole > -1e15 && whole < 1e15)) return whole > 0 ? int64_t{1} << 50 : 0;
  return static_cast<int64_t>(whole);
}

TFormulaArg EvalImportFeed(const TBuiltinCall& C) {
  const std::u16string url = TrimmedArgText(C, 0);
  if (!IsHttpUrl(url)) return WebErrorArg(ceValue);
  std::u16string query = C.Has(1) ? C.Text(1) : std::u16string();
  if (query.empty()) query = u"items";
  const int64_t headers = TruncatedCount(OptionalLenientNumber(C, 2, 1));
  const int64_t limit = TruncatedCount(OptionalLenientNumber(C, 3, 0));
  std::u16string body;
  if (!FetchUrlText(url, C.Context, body)) return WebErrorArg(ceValue);
  TFormulaArg result;
  if (!ParseFeedXml(body, query, headers, limit, result)) return WebErrorArg(ceValue);
  return result;
}

// ---- STOCKHISTORY, GOOGLEFINANCE -------------------------------------------

enum class THistoryAnswer { Bars, None, Blocked };

// Price history from the workbook's provider when AUseHost and it has one,
// else from the built-in provider (which fetches: the workbook's permission
// and the pass's failures apply).
THistoryAnswer FetchHistory(const TFormulaContext& AContext, bool AUseHost, const std::u16string& ASymbol,
                            double AStart, double AEnd, int32_t AInterval, std::vector<TStockHistoryBar>& ABars) {
  ABars.clear();
  TWorkbook* workbook = AContext.Workbook;
  if (AUseHost && workbook != nullptr && workbook->StockHistoryProvider)
    return workbook->StockHistoryProvider->GetHistory(ASymbol, AStart, AEnd, AInterval, ABars) && !ABars.empty()
               ? THistoryAnswer::Bars
               : THistoryAnswer::None;
  if (WebFetchBlocked(AContext)) return THistoryAnswer::Blocked;
  std::u16string key = u"\x1Fstock:" + ASymbol;
  for (const double part : {AStart, AEnd, static_cast<double>(AInterval)}) key += u":" + U16(std::to_string(part));
  const uint64_t pass = TLookupCache::CurrentPass();
  if (workbook != nullptr && workbook->WebCache().FailedInPass(key, pass)) return THistoryAnswer::None;
  TYahooStockHistoryProvider provider;
  if (provider.GetHistory(ASymbol, AStart, AEnd, AInterval, ABars) && !ABars.empty()) return THistoryAnswer::Bars;
  ABars.clear();
  if (workbook != nullptr) workbook->WebCache().NoteFailure(key, pass);
  return THistoryAnswer::None;
}

constexpr const char16_t* kStockPropertyHeaders[] = {u"Date", u"Close", u"Open", u"High", u"Low", u"Volume"};

double BarField(const TStockHistoryBar& ABar, int32_t AProperty) noexcept {
  switch (AProperty) {
    case 0: return ABar.Date;
    case 1: return ABar.Close;
    case 2: return ABar.Open;
    case 3: return ABar.High;
    case 4: return ABar.Low;
    default: return ABar.Volume;
  }
}

TFormulaArg EvalStockHistory(const TBuiltinCall& C) {
  const std::u16string symbol = TrimmedArgText(C, 0);
  if (symbol.empty()) return WebErrorArg(ceValue);
  const double start = C.Number(1);
  const double end = C.Has(2) ? C.Number(2) : start;
  const int64_t interval = C.Int(3);
  const int64_t headers = C.Int(4);
  if (interval < 0 || interval > 2 || headers < 0 || headers > 2) return WebErrorArg(ceValue);
  std::vector<int32_t> properties;
  if (C.Count() <= 5) {
    properties = {0, 1};
  } else {
    for (int32_t i = 5; i < C.Count(); ++i) {
      const int64_t property = C.Int(static_cast<size_t>(i));
      if (property < 0 || property > 5) return WebErrorArg(ceValue);
      properties.push_back(static_cast<int32_t>(property));
    }
  }
  std::vector<TStockHistoryBar> bars;
  switch (FetchHistory(C.Context, true, symbol, start, end, static_cast<int32_t>(interval), bars)) {
    case THistoryAnswer::Blocked: return WebErrorArg(ceValue);
    case THistoryAnswer::None: return WebErrorArg(ceNA);
    case THistoryAnswer::Bars: break;
  }
  const size_t width = properties.size();
  std::vector<TCellValue> cells;
  cells.reserve((bars.size() + 2) * width);
  if (headers == 2) {
    cells.push_back(TCellValue::FromText(symbol));
    cells.resize(width);
  }
  if (headers >= 1)
    for (const int32_t property : properties) cells.push_back(TCellValue::FromText(kStockPropertyHeaders[property]));
  for (const TStockHistoryBar& bar : bars)
    for (const int32_t property : properties) cells.push_back(TCellValue::FromNumber(BarField(bar, property)));
  const auto rows = static_cast<int32_t>(cells.size() / width);
  return TFormulaArg::FromRange(std::move(cells), rows, static_cast<int32_t>(width));
}

// The bar field of a built-in finance attribute; -1 for an unknown one.
int32_t FinanceAttributeProperty(std::u16string_view AAttribute) noexcept {
  if (AAttribute == u"price" || AAttribute == u"close" || AAttribute == u"priceclose") return 1;
  if (AAttribute == u"priceopen" || AAttribute == u"open") return 2;
  if (AAttribute == u"high") return 3;
  if (AAttribute == u"low") return 4;
  if (AAttribute == u"volume") return 5;
  return -1;
}

// Quotes and history from the built-in provider: without a start the last
// bar of the past week; with one a table under "Date" and the attribute.
THistoryAnswer BuiltinFinanceQuote(const TFormulaContext& AContext, const std::u16string& ATicker,
                                   std::u16string_view AAttribute, bool AHasStart, bool AHasEnd, double AStart,
                                   double AEnd, int32_t AInterval, int32_t& ARows, int32_t& ACols,
                                   std::vector<TCellValue>& AValues) {
  ARows = 0;
  ACols = 0;
  AValues.clear();
  std::u16string attribute = AsciiLowerCase(TrimView(AAttribute));
  if (attribute.empty()) attribute = u"price";
  const int32_t property = FinanceAttributeProperty(attribute);
  double start = AStart;
  double end = AEnd;
  if (!AHasStart) {
    end = std::floor(NowDateTime());
    start = end - 7;
  } else if (!AHasEnd) {
    end = start;
  }
  if (property < 0) return THistoryAnswer::None;
  std::vector<TStockHistoryBar> bars;
  const THistoryAnswer answer = FetchHistory(AContext, false, ATicker, start, end, AInterval, bars);
  if (answer != THistoryAnswer::Bars) return answer;
  if (!AHasStart) {
    ARows = ACols = 1;
    AValues.push_back(TCellValue::FromNumber(BarField(bars.back(), property)));
    return answer;
  }
  ARows = static_cast<int32_t>(bars.size()) + 1;
  ACols = 2;
  AValues.push_back(TCellValue::FromText(u"Date"));
  AValues.push_back(TCellValue::FromText(attribute));
  for (const TStockHistoryBar& bar : bars) {
    AValues.push_back(TCellValue::FromNumber(bar.Date));
    AValues.push_back(TCellValue::FromNumber(BarField(bar, property)));
  }
  return answer;
}

// A provider's block as a result: one value alone, else the array; #N/A
// for a block that does not hold its declared size.
TFormulaArg ProviderBlock(int32_t ARows, int32_t ACols, std::vector<TCellValue> AValues) {
  if (!ProviderBlockIsComplete(ARows, ACols, AValues)) return WebErrorArg(ceNA);
  if (ARows == 1 && ACols == 1) return TFormulaArg::FromScalar(std::move(AValues.front()));
  AValues.resize(static_cast<size_t>(ARows) * static_cast<size_t>(ACols));
  return TFormulaArg::FromRange(std::move(AValues), ARows, ACols);
}

TFormulaArg EvalGoogleFinance(const TBuiltinCall& C) {
  const std::u16string ticker = TrimmedArgText(C, 0);
  if (ticker.empty()) return WebErrorArg(ceValue);
  std::u16string attribute = u"price";
  if (C.Has(1) && C.Value(1).Kind != cvkEmpty) attribute = C.Text(1);
  bool hasStart = false;
  bool hasEnd = false;
  const double start = OptionalLenientNumber(C, 2, 0, &hasStart);
  const double end = OptionalLenientNumber(C, 3, 0, &hasEnd);
  const auto interval = static_cast<int32_t>(std::clamp<int64_t>(TruncatedCount(OptionalLenientNumber(C, 4, 0)),
                                                                 std::numeric_limits<int32_t>::min(),
                                                                 std::numeric_limits<int32_t>::max()));
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<TCellValue> values;
  if (TWorkbook* workbook = C.Context.Workbook; workbook != nullptr && workbook->GoogleFinanceProvider) {
    if (!workbook->GoogleFinanceProvider->GetData(ticker, attribute, hasStart, hasEnd, start, end, interval, rows,
                                                  cols, values))
      return WebErrorArg(ceNA);
    return ProviderBlock(rows, cols, std::move(values));
  }
  switch (BuiltinFinanceQuote(C.Context, ticker, attribute, hasStart, hasEnd, start, end, interval, rows, cols,
                              values)) {
    case THistoryAnswer::Blocked: return WebErrorArg(ceValue);
    case THistoryAnswer::None: return WebErrorArg(ceNA);
    case THistoryAnswer::Bars: break;
  }
  return ProviderBlock(rows, cols, std::move(values));
}

// ---- GOOGLETRANSLATE, DETECTLANGUAGE, IMPORTRANGE --------------------------

std::u16string TextOr(const TBuiltinCall& C, size_t AIndex, std::u16string_view ADefault) {
  std::u16string text = C.Has(AIndex) ? C.Text(AIndex) : std::u16string();
  return text.empty() ? std::u16string(ADefault) : text;
}

TCellValue EvalGoogleTranslate(const TBuiltinCall& C) {
  const std::u16string text = C.Text(0);
  const std::u16string source = TextOr(C, 1, u"auto");
  const std::u16string target = TextOr(C, 2, u"en");
  TWorkbook* workbook = C.Context.Workbook;
  if (workbook == nullptr || !workbook->TranslateProvider) return WebErrorValue(ceNA);
  std::u16string translated;
  if (!workbook->TranslateProvider->Translate(text, source, target, translated)) return WebErrorValue(ceNA);
  return TCellValue::FromText(std::move(translated));
}

TCellValue EvalDetectLanguage(const TBuiltinCall& C) {
  TWorkbook* workbook = C.Context.Workbook;
  if (workbook == nullptr || !workbook->TranslateProvider) return WebErrorValue(ceNA);
  std::u16string language;
  if (!workbook->TranslateProvider->DetectLanguage(C.Text(0), language)) return WebErrorValue(ceNA);
  return TCellValue::FromText(std::move(language));
}

TFormulaArg EvalImportRange(const TBuiltinCall& C) {
  const std::u16string address = TrimmedArgText(C, 0);
  const std::u16string range = TrimmedArgText(C, 1);
  if (address.empty() || range.empty()) return WebErrorArg(ceValue);
  TWorkbook* workbook = C.Context.Workbook;
  if (workbook == nullptr || !workbook->ImportRangeProvider) return WebErrorArg(ceNA);
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<TCellValue> values;
  if (!workbook->ImportRangeProvider->GetRange(address, range, rows, cols, values)) return WebErrorArg(ceNA);
  return ProviderBlock(rows, cols, std::move(values));
}

// Functions that give one value lift over arrays; those that give arrays
// read the first value of each argument.
constexpr TParam pUrl = pText.First();

constexpr TBuiltinFunction kWebFunctions[] = {
    {u"ENCODEURL", &EvalEncodeUrl, Params(pText)},
    {u"WEBSERVICE", &EvalWebService, Params(pText)},
    {u"FILTERXML", nullptr, Params(pText.First(), pText.First()), &EvalFilterXml},
    {u"STOCKHISTORY", nullptr,
     Params(pText.First(), pNumber.First(), pNumber.First().Opt(), pInteger.First().Opt(0), pInteger.First().Opt(1),
            pInteger.First().Opt(0))
         .Repeating(1),
     &EvalStockHistory},
    {u"IMPORTHTML", nullptr,
     Params(pUrl, pText.First(), pNumber.First(), pValue.First().Opt(), pValue.First().Opt()), &EvalImportHtml},
    {u"IMPORTDATA", nullptr, Params(pUrl), &EvalImportData},
    {u"IMPORTXML", nullptr, Params(pUrl, pText.First()), &EvalImportXml},
    {u"IMPORTFEED", nullptr, Params(pUrl, pText.First().Opt(), pValue.First().Opt(), pValue.First().Opt()),
     &EvalImportFeed},
    {u"GOOGLEFINANCE", nullptr,
     Params(pText.First(), pText.First().Opt(), pValue.First().Opt(), pValue.First().Opt(), pValue.First().Opt()),
     &EvalGoogleFinance},
    {u"GOOGLETRANSLATE", &EvalGoogleTranslate, Params(pText, pText.Opt(), pText.Opt())},
    {u"TRANSLATE", &EvalGoogleTranslate, Params(pText, pText.Opt(), pText.Opt())},
    {u"DETECTLANGUAGE", &EvalDetectLanguage, Params(pText)},
    {u"IMPORTRANGE", nullptr, Params(pText.First(), pText.First()), &EvalImportRange},
};

}  // namespace

std::span<const TBuiltinFunction> WebFunctions() noexcept { return kWebFunctions; }

bool TryEvaluateWeb(std::u16string_view AName, const TFormulaArgs& AArgs, const TFormulaContext& AContext,
                    TCellValue& AValue) {
  AValue = TCellValue::Empty();
  for (const TBuiltinFunction& row : kWebFunctions)
    if (row.Name == AName) {
      AValue = CallBuiltinFunction(&row, AArgs, AContext);
      return true;
    }
  return false;
}

}  // namespace corvanite
