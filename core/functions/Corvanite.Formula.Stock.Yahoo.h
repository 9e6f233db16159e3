#pragma once
// The built-in source of price history: a public finance chart service
// asked over HTTP (TCorvaniteHttp) at the base URL the web policy names,
// its JSON answer read into bars. Dates are the user's local time.

#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.ExternalData.h"

namespace corvanite {

// The symbol trimmed, with any exchange prefix up to the first ":" dropped.
[[nodiscard]] std::u16string NormalizeStockSymbol(std::u16string_view ASymbol);

// The interval text of an interval code: "1wk" for 1, "1mo" for 2, else "1d".
[[nodiscard]] const char16_t* StockIntervalText(int32_t AInterval) noexcept;

class TYahooStockHistoryProvider final : public ICorvaniteStockHistoryProvider {
 public:
  static constexpr int32_t kTimeoutMs = 15000;

  // Asks for the days AStart to AEnd (both included); bars in the
  // service's order. False, with no bars, for an empty symbol, a start after
  // the end, a failed request, a body that is not the expected JSON or no
  // bar at all. The symbol is percent-encoded into the URL's path.
  bool GetHistory(const std::u16string& ASymbol, double AStart, double AEnd, int32_t AInterval,
                  std::vector<TStockHistoryBar>& ABars) override;
};

}  // namespace corvanite
