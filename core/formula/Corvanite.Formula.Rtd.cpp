#include "Corvanite.Formula.Rtd.h"

#include <algorithm>
#include <exception>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace {

std::unordered_map<std::u16string, TRtdServerFactory>& Factories() {
  static std::unordered_map<std::u16string, TRtdServerFactory> factories;
  return factories;
}

std::u16string ProgIdKey(std::u16string_view AProgId) { return AsciiUpperCase(Trim(AProgId)); }

TCellValue NotAvailable() { return TCellValue::FromError(ceNA); }

}  // namespace

void RegisterRtdServerFactory(std::u16string_view AProgId, TRtdServerFactory AFactory) {
  std::u16string key = ProgIdKey(AProgId);
  if (key.empty() || !AFactory) return;
  Factories()[std::move(key)] = std::move(AFactory);
}

void UnregisterRtdServerFactory(std::u16string_view AProgId) { Factories().erase(ProgIdKey(AProgId)); }

void ClearRtdServerFactories() { Factories().clear(); }

TRtdVariant TRtdVariant::FromNumber(double AValue, TRtdVariantKind AKind) {
  TRtdVariant v;
  v.Kind = AKind;
  v.Number = AValue;
  return v;
}

TRtdVariant TRtdVariant::FromBoolean(bool AValue) {
  TRtdVariant v;
  v.Kind = rvkBoolean;
  v.BooleanValue = AValue;
  return v;
}

TRtdVariant TRtdVariant::FromText(std::u16string AText) {
  TRtdVariant v;
  v.Kind = rvkText;
  v.Text = std::move(AText);
  return v;
}

TCellValue TRtdVariant::ToCellValue() const {
  switch (Kind) {
    case rvkEmpty:
    case rvkNull: return NotAvailable();
    case rvkInteger:
    case rvkFloat:
    case rvkCurrency:
    case rvkDate: return TCellValue::FromNumber(Number);
    case rvkBoolean: return TCellValue::FromBoolean(BooleanValue);
    case rvkText: return TCellValue::FromText(Text);
  }
  return NotAvailable();
}

TRtdTopicKey TRtdTopicKey::Make(const std::u16string& AProgId, const std::u16string& AServer,
                                const std::vector<std::u16string>& ATopics) {
  TRtdTopicKey key;
  key.ProgId = AProgId;
  key.Server = AServer;
  for (size_t i = 0; i < ATopics.size(); ++i) {
    if (i > 0) key.TopicsKey += char16_t{1};
    key.TopicsKey += ATopics[i];
  }
  return key;
}

std::u16string TRtdTopicKey::ToString() const {
  std::u16string text = ProgId;
  text += char16_t{2};
  text += Server;
  text += char16_t{2};
  text += TopicsKey;
  return text;
}

TComRtdServerEntry::~TComRtdServerEntry() {
  if (!Server) return;
  try {
    Server->ServerTerminate();
  } catch (...) {
    // A server that fails to stop is let go all the same.
  }
}

TCorvaniteRtdHub::~TCorvaniteRtdHub() = default;

std::u16string TCorvaniteRtdHub::TopicKeyStr(const std::u16string& AProgId, const std::u16string& AServer,
                                             const std::vector<std::u16string>& ATopics) {
  return TRtdTopicKey::Make(AProgId, AServer, ATopics).ToString();
}

std::vector<TRtdCellRef> TCorvaniteRtdHub::Subscribers(const std::u16string& ATopicKey) const {
  const auto it = FSubscriptions.find(ATopicKey);
  return it == FSubscriptions.end() ? std::vector<TRtdCellRef>{} : it->second;
}

TCellValue TCorvaniteRtdHub::Evaluate(const std::u16string& AProgId, const std::u16string& AServer,
                                      const std::vector<std::u16string>& ATopics,
                                      const ICorvaniteRtdProviderPtr& AProvider, int32_t ASheetIndex, int32_t ACol,
                                      int32_t ARow) {
  if (TrimView(AProgId).empty() || ATopics.empty()) return NotAvailable();
  const std::u16string key = TopicKeyStr(AProgId, AServer, ATopics);
  auto [it, inserted] = FSubscriptions.try_emplace(key);
  if (inserted) FTopicOrder.push_back(key);
  const TRtdCellRef ref{ASheetIndex, ACol, ARow};
  if (std::find(it->second.begin(), it->second.end(), ref) == it->second.end()) it->second.push_back(ref);
  if (AProvider) {
    EnsureConnected(AProvider, key, AProgId, AServer, ATopics);
    TCellValue value;
    if (AProvider->GetValue(AProgId, AServer, ATopics, value)) {
      FLastValues[key] = value;
      return value;
    }
  }
  TCellValue value;
  if (TryComGetValue(AProgId, AServer, ATopics, value)) return value;
  const auto last = FLastValues.find(key);
  return last != FLastValues.end() ? last->second : NotAvailable();
}

void TCorvaniteRtdHub::EnsureConnected(const ICorvaniteRtdProviderPtr& AProvider, const std::u16string& AKey,
                                       const std::u16string& AProgId, const std::u16string& AServer,
                                       const std::vector<std::u16string>& ATopics) {
  if (FConnected.contains(AKey)) return;
  AProvider->Subscribe(AProgId, AServer, ATopics);
  FConnected.insert(AKey);
}

bool TCorvaniteRtdHub::TryComGetValue(const std::u16string& AProgId, const std::u16string& AServer,
                                      const std::vector<std::u16string>& ATopics, TCellValue& AValue) {
  AValue = NotAvailable();
  const std::u16string progKey = ProgIdKey(AProgId);
  if (progKey.empty() || FFailedComProgIds.contains(progKey)) return false;
  auto serverIt = FComServers.find(progKey);
  if (serverIt == FComServers.end()) {
    // Only a factory registered by the host can give a server.
    const auto factory = Factories().find(progKey);
    if (factory == Factories().end()) {
      FFailedComProgIds.insert(progKey);
      return false;
    }
    IRtdServerPtr server;
    try {
      server = factory->second();
    } catch (const std::exception&) {
      server.reset();
    }
    if (!server) {
      FFailedComProgIds.insert(progKey);
      return false;
    }
    auto entry = std::make_unique<TComRtdServerEntry>(std::move(server));
    try {
      entry->Server->ServerStart();
    } catch (...) {
      entry.reset();
      FFailedComProgIds.insert(progKey);
      return false;
    }
    serverIt = FComServers.emplace(progKey, std::move(entry)).first;
  }
  TComRtdServerEntry& entry = *serverIt->second;
  const std::u16string topicKey = TopicKeyStr(AProgId, AServer, ATopics);
  int32_t topicId = 0;
  if (const auto id = entry.TopicIds.find(topicKey); id != entry.TopicIds.end()) {
    if (const auto last = FLastValues.find(topicKey); last != FLastValues.end()) {
      AValue = last->second;
      return true;
    }
    topicId = id->second;
  } else {
    topicId = entry.NextTopicId++;
    entry.TopicIds.emplace(topicKey, topicId);
  }
  TRtdVariant answer;
  try {
    bool newValues = true;
    answer = entry.Server->ConnectData(topicId, ATopics, newValues);
  } catch (...) {
    return false;
  }
  AValue = answer.ToCellValue();
  FLastValues[topicKey] = AValue;
  return true;
}

void TCorvaniteRtdHub::NotifyUpdate(const std::u16string& AProgId, const std::u16string& AServer,
                                    const std::vector<std::u16string>& ATopics) {
  if (!OnDirty) return;
  const auto it = FSubscriptions.find(TopicKeyStr(AProgId, AServer, ATopics));
  if (it == FSubscriptions.end()) return;
  // Recomputing may subscribe further cells; the list as it stood is notified.
  const std::vector<TRtdCellRef> cells = it->second;
  for (const TRtdCellRef& cell : cells) OnDirty(cell.SheetIndex, cell.Col, cell.Row);
}

void TCorvaniteRtdHub::NotifyUpdateAll() {
  if (!OnDirty) return;
  const std::vector<std::u16string> topics = FTopicOrder;
  for (const std::u16string& topic : topics) {
    const std::vector<TRtdCellRef> cells = Subscribers(topic);
    for (const TRtdCellRef& cell : cells) OnDirty(cell.SheetIndex, cell.Col, cell.Row);
  }
}

void TCorvaniteRtdHub::ClearSubscriptions() {
  FTopicOrder.clear();
  FSubscriptions.clear();
  FLastValues.clear();
  FConnected.clear();
  FFailedComProgIds.clear();
}

namespace {

// The argument's first value: an error is passed on as the result.
bool ArgText(const TFormulaArg& AArg, bool ATrim, std::u16string& AText, TCellValue& AError) {
  const TCellValue& v = AArg.First();
  if (v.Kind == cvkError) {
    AError = v;
    return false;
  }
  AText = ATrim ? Trim(v.ToDisplayString()) : v.ToDisplayString();
  return true;
}

}  // namespace

TCellValue EvalRtd(const TFormulaArgs& AArgs, const TFormulaContext& AContext, TCorvaniteRtdHub* AHub) {
  if (AArgs.size() < 3 || AHub == nullptr) return NotAvailable();
  TCellValue error;
  std::u16string progId;
  std::u16string server;
  if (!ArgText(AArgs[0], true, progId, error)) return error;
  if (!ArgText(AArgs[1], true, server, error)) return error;
  std::vector<std::u16string> topics;
  topics.reserve(AArgs.size() - 2);
  for (size_t i = 2; i < AArgs.size(); ++i) {
    std::u16string topic;
    if (!ArgText(AArgs[i], false, topic, error)) return error;
    topics.push_back(std::move(topic));
  }
  const ICorvaniteRtdProviderPtr provider =
      AContext.Workbook != nullptr ? AContext.Workbook->RtdProvider : ICorvaniteRtdProviderPtr();
  return AHub->Evaluate(progId, server, topics, provider, AContext.SheetIndex, AContext.EvalCol, AContext.EvalRow);
}

}  // namespace corvanite
