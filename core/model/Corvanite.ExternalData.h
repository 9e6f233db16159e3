#pragma once
// The interfaces through which the host serves external data to worksheet
// functions: price history, real-time data, finance quotes, translation and
// ranges of other workbooks. A true result means success; outputs are
// meaningful only then. Calls are synchronous on the evaluating thread.

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Types.h"

namespace corvanite {

struct TStockHistoryBar {
  double Date = 0;  // date serial
  double Open = 0;
  double High = 0;
  double Low = 0;
  double Close = 0;
  double Volume = 0;
};

class ICorvaniteStockHistoryProvider {
 public:
  virtual ~ICorvaniteStockHistoryProvider() = default;
  // AInterval: 1 weekly, 2 monthly, any other value daily.
  virtual bool GetHistory(const std::u16string& ASymbol, double AStart, double AEnd, int32_t AInterval,
                          std::vector<TStockHistoryBar>& ABars) = 0;
};

class ICorvaniteRtdProvider {
 public:
  virtual ~ICorvaniteRtdProvider() = default;
  // True when a current value is available.
  virtual bool GetValue(const std::u16string& AProgId, const std::u16string& AServer,
                        const std::vector<std::u16string>& ATopics, TCellValue& AValue) = 0;
  virtual void Subscribe(const std::u16string& AProgId, const std::u16string& AServer,
                         const std::vector<std::u16string>& ATopics) = 0;
  // Part of the interface's layout; the system never calls it.
  virtual void Unsubscribe(const std::u16string& /*AProgId*/, const std::u16string& /*AServer*/,
                           const std::vector<std::u16string>& /*ATopics*/) {}
};

class ICorvaniteGoogleFinanceProvider {
 public:
  virtual ~ICorvaniteGoogleFinanceProvider() = default;
  // AValues row-major, ARows by ACols.
  virtual bool GetData(const std::u16string& ATicker, const std::u16string& AAttribute, bool AHasStart, bool AHasEnd,
                       double AStart, double AEndOrDays, int32_t AInterval, int32_t& ARows, int32_t& ACols,
                       std::vector<TCellValue>& AValues) = 0;
};

class ICorvaniteTranslateProvider {
 public:
  virtual ~ICorvaniteTranslateProvider() = default;
  virtual bool Translate(const std::u16string& AText, const std::u16string& ASourceLang,
                         const std::u16string& ATargetLang, std::u16string& ATranslated) = 0;
  virtual bool DetectLanguage(const std::u16string& AText, std::u16string& ALanguage) = 0;
};

class ICorvaniteImportRangeProvider {
 public:
  virtual ~ICorvaniteImportRangeProvider() = default;
  // AValues row-major, ARows by ACols.
  virtual bool GetRange(const std::u16string& AWorkbookAddress, const std::u16string& ARangeText, int32_t& ARows,
                        int32_t& ACols, std::vector<TCellValue>& AValues) = 0;
};

using ICorvaniteStockHistoryProviderPtr = std::shared_ptr<ICorvaniteStockHistoryProvider>;
using ICorvaniteRtdProviderPtr = std::shared_ptr<ICorvaniteRtdProvider>;
using ICorvaniteGoogleFinanceProviderPtr = std::shared_ptr<ICorvaniteGoogleFinanceProvider>;
using ICorvaniteTranslateProviderPtr = std::shared_ptr<ICorvaniteTranslateProvider>;
using ICorvaniteImportRangeProviderPtr = std::shared_ptr<ICorvaniteImportRangeProvider>;

// A provider's row-major block checked against its declared size: true when
// it has at least one row and column and the array holds ARows * ACols values.
// Callers treat a false result as "#N/A" instead of reading past the array.
[[nodiscard]] bool ProviderBlockIsComplete(int32_t ARows, int32_t ACols,
                                           const std::vector<TCellValue>& AValues) noexcept;

}  // namespace corvanite
