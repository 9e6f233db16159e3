/*
 * Fetches price bars for a stock symbol from a chart service and turns its JSON into
 * TStockHistoryBar records. GetHistory cleans the symbol, converts the serial dates to Unix
 * seconds, requests the text and hands it to ReadChartJson, which converts each timestamp back to
 * a serial. Both conversions use the machine's local time zone, so they must stay a pair. When
 * GetHistory returns false, the bar list is empty.
 */
#include "Corvanite.Formula.Stock.Yahoo.h"

#include <boost/json.hpp>

#include <cmath>
#include <ctime>
#include <limits>

#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.Http.h"
#include "Corvanite.WebPolicy.h"

namespace corvanite {

namespace {

namespace json = boost::json;

// A serial read as local time, in Unix seconds; false outside the calendar.
bool LocalSerialToUnix(double ASerial, int64_t& ASeconds) {
  TDateTimeParts date;
  if (!DecodeDateTimeSerial(ASerial, date)) return false;
  std::tm parts{};
  // std::tm counts years from 1900 and months from 0.
  parts.tm_year = date.Year - 1900;
  parts.tm_mon = date.Month - 1;
  parts.tm_mday = date.Day;
  parts.tm_hour = date.Time.Hour;
  parts.tm_min = date.Time.Minute;
  parts.tm_sec = date.Time.Second;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  parts.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&parts);
  // mktime returns -1 on failure, but -1 is also the second before 1970 began in UTC. It is
  // accepted only for the last day of 1969.
  if (seconds == static_cast<std::time_t>(-1) && !(date.Year == 1969 && date.Month == 12 && date.Day == 31)) return false;
  ASeconds = static_cast<int64_t>(seconds);
  return true;
}

// Unix seconds as a local date-time serial.
bool UnixToLocalSerial(int64_t ASeconds, double& ASerial) {
  const auto seconds = static_cast<std::time_t>(ASeconds);
  std::tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) return false;
  double day = 0;
  if (!EncodeDateSerial(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, day)) return false;
  ASerial = day + EncodeTimeOfDay(parts.tm_hour, parts.tm_min, parts.tm_sec);
  return true;
}

// Boost.JSON uses the unsigned form for integers too large for int64, so both are read and a value
// that would wrap is refused. Numbers stored as doubles are not accepted.
bool ReadInteger(const json::value& AValue, int64_t& AInteger) {
  if (AValue.is_int64()) {
    AInteger = AValue.get_int64();
    return true;
  }
  if (AValue.is_uint64() && AValue.get_uint64() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    AInteger = static_cast<int64_t>(AValue.get_uint64());
    return true;
  }
  return false;
}

// The number at a position of an optional array; false when the array is
// missing or short, or the element is null or not a number.
bool NumberAt(const json::array* AArray, size_t AIndex, double& ANumber) {
  if (AArray == nullptr || AIndex >= AArray->size()) return false;
  const json::value& element = (*AArray)[AIndex];
  if (!element.is_number()) return false;
  // Converts integers too, since a whole price may be written without a decimal point.
  ANumber = element.to_number<double>();
  return std::isfinite(ANumber);
}

// Null covers both a missing member and one of another type. The pointer leads into AObject and is
// valid only while that lives.
const json::array* ArrayMember(const json::object& AObject, std::string_view AName) {
  const json::value* member = AObject.if_contains(AName);
  return member != nullptr ? member->if_array() : nullptr;
}

bool ReadChartJson(std::string_view AJson, std::vector<TStockHistoryBar>& ABars) {
  boost::system::error_code ec;
  // The error code form reports bad syntax without throwing. The pointers taken below lead into
  // root, so it must stay alive until the loop ends.
  const json::value root = json::parse(AJson, ec);
  if (ec || !root.is_object()) return false;
  const json::value* chart = root.get_object().if_contains("chart");
  if (chart == nullptr || !chart->is_object()) return false;
  const json::array* results = ArrayMember(chart->get_object(), "result");
  if (results == nullptr || results->empty() || !results->front().is_object()) return false;
  const json::object& result = results->front().get_object();
  const json::array* timestamps = ArrayMember(result, "timestamp");
  const json::value* indicators = result.if_contains("indicators");
  if (timestamps == nullptr || indicators == nullptr || !indicators->is_object()) return false;
  const json::array* quotes = ArrayMember(indicators->get_object(), "quote");
  if (quotes == nullptr || quotes->empty() || !quotes->front().is_object()) return false;
  const json::object& quote = quotes->front().get_object();
  const json::array* open = ArrayMember(quote, "open");
  const json::array* high = ArrayMember(quote, "high");
  const json::array* low = ArrayMember(quote, "low");
  const json::array* close = ArrayMember(quote, "close");
  const json::array* volume = ArrayMember(quote, "volume");
  // The arrays run in parallel: index i is the same bar in each. An entry lacking its time or one
  // of its four prices is skipped.
  for (size_t i = 0; i < timestamps->size(); ++i) {
    int64_t seconds = 0;
    TStockHistoryBar bar;
    if (!ReadInteger((*timestamps)[i], seconds) || !UnixToLocalSerial(seconds, bar.Date)) continue;
    if (!NumberAt(open, i, bar.Open) || !NumberAt(high, i, bar.High) || !NumberAt(low, i, bar.Low) ||
        !NumberAt(close, i, bar.Close))
      continue;
    // A missing volume does not cost the bar. The explicit 0 also replaces a non-finite number
    // that NumberAt may have stored before failing.
    if (!NumberAt(volume, i, bar.Volume)) bar.Volume = 0;
    ABars.push_back(bar);
  }
  return !ABars.empty();
}

}  // namespace

std::u16string NormalizeStockSymbol(std::u16string_view ASymbol) {
  std::u16string_view symbol = TrimView(ASymbol);
  // Drops a prefix up to the first colon: "EXCH: ABC" becomes "ABC". Nothing after the colon gives
  // an empty symbol, which GetHistory refuses.
  if (const size_t colon = symbol.find(u':'); colon != std::u16string_view::npos)
    symbol = TrimView(symbol.substr(colon + 1));
  return std::u16string(symbol);
}

const char16_t* StockIntervalText(int32_t AInterval) noexcept {
  switch (AInterval) {
    case 1: return u"1wk";
    case 2: return u"1mo";
    default: return u"1d";
  }
}

bool TYahooStockHistoryProvider::GetHistory(const std::u16string& ASymbol, double AStart, double AEnd,
                                            int32_t AInterval, std::vector<TStockHistoryBar>& ABars) {
  ABars.clear();
  const std::u16string symbol = NormalizeStockSymbol(ASymbol);
  // Written as a negation so that a NaN date fails as well.
  if (symbol.empty() || !(AStart <= AEnd)) return false;
  int64_t period1 = 0;
  int64_t period2 = 0;
  // One day is added because the end day is included: an end of 45000 asks for data up to the
  // start of 45001.
  if (!LocalSerialToUnix(AStart, period1) || !LocalSerialToUnix(AEnd + 1, period2)) return false;
  if (period2 <= period1) period2 = period1 + 86400;
  std::u16string url = WebPolicy().ChartServiceBaseUrl;
  url += u"/v8/finance/chart/";
  // Encoded so that characters such as "&" or "?" in a symbol stay part of the path.
  url += UrlEncodeUtf8(symbol);
  url += u"?period1=" + U16(std::to_string(period1));
  url += u"&period2=" + U16(std::to_string(period2));
  url += u"&interval=";
  url += StockIntervalText(AInterval);
  std::u16string body;
  int32_t status = 0;
  if (!TCorvaniteHttp::GetText(url, kTimeoutMs, body, status)) return false;
  try {
    if (ReadChartJson(Utf16ToUtf8(body), ABars)) return true;
  } catch (...) {
  }
  // An exception can arrive after some bars were added, so the partial list is dropped.
  ABars.clear();
  return false;
}

}  // namespace corvanite
