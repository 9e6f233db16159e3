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

// ---- FILTERXML, IMPORTXML, IMPORTFEED --------------------------------------

bool LoadXmlText(std::u16string_view AXml, pugi::xml_document& ADocument) {
  const std::string bytes = Utf16ToUtf8(AXml);
  return static_cast<bool>(ADocument.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8));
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
    const pugi::xpath_query query(Utf16ToUtf8(AXPath).c_str());
    if (!query || query.return_type() != pugi::xpath_type_node_set) return false;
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
