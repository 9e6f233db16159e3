#pragma once
// One connection to a model service: chat requests in the OpenAI
// chat-completions or the Anthropic Messages protocol, the model listings,
// the context-length cache and the output-token budget. Chat runs on the
// agent's worker; Cancel, the listings and UpdateConfig may come from the
// user-interface thread at the same time: every request copies the
// configuration under a lock when it starts and reads only that copy.

#include "Corvanite.AI.Types.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanite {

// The largest reply body in bytes.
inline constexpr size_t kCorvaniteAIMaxReplyBytes = 64 * 1024 * 1024;

class TCorvaniteAIClient {
 public:
  using THeaders = std::vector<std::pair<std::string, std::string>>;

  explicit TCorvaniteAIClient(const TCorvaniteAIConfig& AConfig);
  TCorvaniteAIClient(const TCorvaniteAIClient&) = delete;
  TCorvaniteAIClient& operator=(const TCorvaniteAIClient&) = delete;

  // A copy taken under the lock.
  [[nodiscard]] TCorvaniteAIConfig Config() const;
  // A request already running keeps the configuration it started with.
  void UpdateConfig(const TCorvaniteAIConfig& AConfig);

  // Stops a chat or listing at its next receive notification.
  void Cancel() noexcept;
  void ResetCancel() noexcept { FCancel = false; }

  [[nodiscard]] TCorvaniteAIChatResponse Chat(const std::vector<TCorvaniteAIMessage>& AMessages,
                                              const std::vector<TCorvaniteAIToolDef>& ATools);

  [[nodiscard]] std::vector<std::u16string> ListModels();
  [[nodiscard]] std::vector<TCorvaniteAIModelInfo> ListModelInfos();
  [[nodiscard]] int32_t ActiveModelContextLength();

  [[nodiscard]] int32_t ResolveMaxTokens(const std::vector<TCorvaniteAIMessage>& AMessages,
                                         const std::vector<TCorvaniteAIToolDef>& ATools);
  [[nodiscard]] static int32_t EstimatePromptTokens(const std::vector<TCorvaniteAIMessage>& AMessages,
                                                    const std::vector<TCorvaniteAIToolDef>& ATools);
  // 0 when unknown; a miss refreshes the cache once, then tries the suffix
  // rule. This and the listings clear the listing's cancel state (never a chat's).
  [[nodiscard]] int32_t GetModelContextLength(std::u16string_view AModel);
  void RefreshModelContextCache();

  [[nodiscard]] static std::u16string NormalizeBaseUrl(std::u16string_view AText);
  [[nodiscard]] std::u16string ChatUrl() const;
  [[nodiscard]] std::u16string ModelsUrl() const;
  [[nodiscard]] std::u16string ServerRootUrl() const;
  [[nodiscard]] std::u16string LmStudioModelsUrl() const;

  // The request bodies as sent (compact JSON, members in protocol order).
  [[nodiscard]] std::string BuildOpenAIBody(const std::vector<TCorvaniteAIMessage>& AMessages,
                                            const std::vector<TCorvaniteAIToolDef>& ATools, int32_t ALimit,
                                            bool AWithDefaults = true) const;
  [[nodiscard]] std::string BuildAnthropicBody(const std::vector<TCorvaniteAIMessage>& AMessages,
                                               const std::vector<TCorvaniteAIToolDef>& ATools, int32_t ALimit) const;
  [[nodiscard]] static TCorvaniteAIChatResponse ParseOpenAIResponse(std::u16string_view ABody);
  [[nodiscard]] static TCorvaniteAIChatResponse ParseAnthropicResponse(std::u16string_view ABody);

 private:
  struct TReply {
    int32_t Status = 0;
    std::u16string Body;
  };
  // Every request works on AConfig, the copy it took when it started.
  [[nodiscard]] TReply Send(const TCorvaniteAIConfig& AConfig, const std::string& AMethod, const std::u16string& AUrl,
                            const std::string& ABody, const THeaders& AHeaders, const std::atomic<bool>& ACancel);
  [[nodiscard]] std::u16string PostJson(const TCorvaniteAIConfig& AConfig, const std::u16string& AUrl,
                                        const std::string& ABody, const THeaders& AHeaders);
  // The listings' GETs stop on ACancel: the chat's flag inside Chat, the
  // listing's flag on the user-interface side.
  [[nodiscard]] std::u16string GetJson(const TCorvaniteAIConfig& AConfig, const std::u16string& AUrl,
                                       const THeaders& AHeaders, const std::atomic<bool>& ACancel);
  [[nodiscard]] bool TryGetJson(const TCorvaniteAIConfig& AConfig, const std::u16string& AUrl, const THeaders& AHeaders,
                                std::u16string& AText, const std::atomic<bool>& ACancel);
  [[nodiscard]] std::vector<std::u16string> ListModelIds(const TCorvaniteAIConfig& AConfig);
  void RefreshCache(const TCorvaniteAIConfig& AConfig, const std::atomic<bool>& ACancel);
  [[nodiscard]] int32_t LookupContextLength(const TCorvaniteAIConfig& AConfig, const std::u16string& AKey,
                                            const std::atomic<bool>* ARefreshCancel);
  [[nodiscard]] int32_t ResolveMaxTokens(const TCorvaniteAIConfig& AConfig,
                                         const std::vector<TCorvaniteAIMessage>& AMessages,
                                         const std::vector<TCorvaniteAIToolDef>& ATools);

  mutable std::mutex FConfigLock;
  TCorvaniteAIConfig FConfig;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FListCancel{false};
  // Set after a service refused the defaulted members; cleared by UpdateConfig.
  std::atomic<bool> FOmitDefaults{false};
  std::mutex FCacheLock;
  std::map<std::u16string, int32_t> FContextCache;
};

}  // namespace corvanite
