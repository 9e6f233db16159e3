#pragma once
// Real-time data: the RTD worksheet function and the hub that remembers which
// cells read which topic, asks the host's provider (then a registered server)
// for values and reports the cells to recompute when a topic changes.
// Servers come only from factories that host code registers by ProgId; a
// ProgId named by a formula never loads a library or starts a process.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.ExternalData.h"
#include "Corvanite.Formula.Builtins.h"
#include "Corvanite.Types.h"

namespace corvanite {

// A value as a server answers it.
enum TRtdVariantKind : uint8_t {
  rvkEmpty,
  rvkNull,
  rvkInteger,  // any signed or unsigned integer width
  rvkFloat,    // single or double
  rvkCurrency,
  rvkDate,  // Number is the date serial
  rvkBoolean,
  rvkText,
};

struct TRtdVariant {
  TRtdVariantKind Kind = rvkEmpty;
  double Number = 0;
  bool BooleanValue = false;
  std::u16string Text;

  [[nodiscard]] static TRtdVariant FromNumber(double AValue, TRtdVariantKind AKind = rvkFloat);
  [[nodiscard]] static TRtdVariant FromBoolean(bool AValue);
  [[nodiscard]] static TRtdVariant FromText(std::u16string AText);
  // Empty and null give #N/A, numbers, currency and dates a number, Booleans a
  // Boolean, anything else text.
  [[nodiscard]] TCellValue ToCellValue() const;
};

// A real-time-data server. A failing call raises; the hub catches it.
class IRtdServer {
 public:
  virtual ~IRtdServer() = default;
  virtual void ServerStart() = 0;
  virtual TRtdVariant ConnectData(int32_t ATopicId, const std::vector<std::u16string>& ATopics,
                                  bool& AGetNewValues) = 0;
  virtual void ServerTerminate() = 0;
};

using IRtdServerPtr = std::shared_ptr<IRtdServer>;
// Creates a server; null (or raising) means it cannot be created.
using TRtdServerFactory = std::function<IRtdServerPtr()>;

// The process-wide registry, filled by host code; ProgIds are matched
// trimmed and without regard to ASCII case.
void RegisterRtdServerFactory(std::u16string_view AProgId, TRtdServerFactory AFactory);
void UnregisterRtdServerFactory(std::u16string_view AProgId);
void ClearRtdServerFactories();

struct TRtdTopicKey {
  std::u16string ProgId;
  std::u16string Server;
  std::u16string TopicsKey;  // the topics joined with #1

  [[nodiscard]] static TRtdTopicKey Make(const std::u16string& AProgId, const std::u16string& AServer,
                                         const std::vector<std::u16string>& ATopics);
  // ProgId #2 server #2 topics.
  [[nodiscard]] std::u16string ToString() const;
};

struct TRtdCellRef {
  int32_t SheetIndex = 0;
  int32_t Col = 0;
  int32_t Row = 0;
  friend bool operator==(const TRtdCellRef&, const TRtdCellRef&) = default;
};

// One started server with the ids given to its topics.
class TComRtdServerEntry : public TObject {
 public:
  explicit TComRtdServerEntry(IRtdServerPtr AServer) : Server(std::move(AServer)) {}
  TComRtdServerEntry(const TComRtdServerEntry&) = delete;
  TComRtdServerEntry& operator=(const TComRtdServerEntry&) = delete;
  // Terminates the server, ignoring its errors.
  ~TComRtdServerEntry() override;

  IRtdServerPtr Server;
  int32_t NextTopicId = 1;
  std::unordered_map<std::u16string, int32_t> TopicIds;
};

using TRtdDirtyEvent = std::function<void(int32_t ASheetIndex, int32_t ACol, int32_t ARow)>;

class TCorvaniteRtdHub : public TObject {
 public:
  TCorvaniteRtdHub() = default;
  TCorvaniteRtdHub(const TCorvaniteRtdHub&) = delete;
  TCorvaniteRtdHub& operator=(const TCorvaniteRtdHub&) = delete;
  ~TCorvaniteRtdHub() override;

  // The topic's current value for the calling cell, which is subscribed to it.
  [[nodiscard]] TCellValue Evaluate(const std::u16string& AProgId, const std::u16string& AServer,
                                    const std::vector<std::u16string>& ATopics,
                                    const ICorvaniteRtdProviderPtr& AProvider, int32_t ASheetIndex, int32_t ACol,
                                    int32_t ARow);
  void NotifyUpdate(const std::u16string& AProgId, const std::u16string& AServer,
                    const std::vector<std::u16string>& ATopics);
  void NotifyUpdateAll();
  // Forgets subscriptions, last values, provider subscriptions and failed
  // ProgIds; started servers and their topic ids stay.
  void ClearSubscriptions();
  [[nodiscard]] static std::u16string TopicKeyStr(const std::u16string& AProgId, const std::u16string& AServer,
                                                  const std::vector<std::u16string>& ATopics);

  TRtdDirtyEvent OnDirty;

  // The cells subscribed to a topic, in order of first evaluation.
  [[nodiscard]] std::vector<TRtdCellRef> Subscribers(const std::u16string& ATopicKey) const;
  [[nodiscard]] size_t StartedServerCount() const noexcept { return FComServers.size(); }

 private:
  void EnsureConnected(const ICorvaniteRtdProviderPtr& AProvider, const std::u16string& AKey,
                       const std::u16string& AProgId, const std::u16string& AServer,
                       const std::vector<std::u16string>& ATopics);
  bool TryComGetValue(const std::u16string& AProgId, const std::u16string& AServer,
                      const std::vector<std::u16string>& ATopics, TCellValue& AValue);

  // Topics in order of first subscription; their cells in order of first evaluation.
  std::vector<std::u16string> FTopicOrder;
  std::unordered_map<std::u16string, std::vector<TRtdCellRef>> FSubscriptions;
  std::unordered_map<std::u16string, TCellValue> FLastValues;
  std::unordered_set<std::u16string> FConnected;
  std::unordered_map<std::u16string, std::unique_ptr<TComRtdServerEntry>> FComServers;
  std::unordered_set<std::u16string> FFailedComProgIds;
};

// RTD(ProgId, server, topic1, ...): the worksheet function.
[[nodiscard]] TCellValue EvalRtd(const TFormulaArgs& AArgs, const TFormulaContext& AContext,
                                 TCorvaniteRtdHub* AHub);

}  // namespace corvanite
