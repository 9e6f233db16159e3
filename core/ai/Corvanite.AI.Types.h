#pragma once
// The value types the assistant passes around: configuration, messages with
// their tool calls, tool definitions, the normalised chat reply, model
// information, image attachments, the agent's event types and the
// assistant's exception class.

#include "Corvanite.Base.Exception.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

class TCorvaniteAIAgent;

enum TCorvaniteAIProvider : uint8_t { aipOpenAICompatible, aipAnthropic };

enum TCorvaniteAIRole : uint8_t { airSystem, airUser, airAssistant, airTool };

// The public chat service's version-1 base URL: the default of every
// configuration (https and "/v1" are fixed; the host is this setting).
inline constexpr std::u16string_view kCorvaniteAIDefaultBaseUrl = u"https://api.openai.com/v1";

// The largest image attachment in bytes (exactly this much is accepted).
inline constexpr size_t kCorvaniteAIMaxImageBytes = 8 * 1024 * 1024;

struct TCorvaniteAIConfig {
  TCorvaniteAIProvider Provider = aipOpenAICompatible;
  std::u16string BaseUrl{kCorvaniteAIDefaultBaseUrl};
  // A secret: never logged, shown or written in the clear.
  std::u16string ApiKey;
  std::u16string Model;
  int32_t MaxTokens = 0;  // 0 or less: sized from the context window
  double Temperature = 0.2;
  int32_t MaxToolRounds = 40;
  int32_t TimeoutMs = 120000;
  std::u16string ReasoningEffort;

  [[nodiscard]] static TCorvaniteAIConfig Default() { return {}; }
};

struct TCorvaniteAIModelInfo {
  std::u16string Id;
  int32_t ContextLength = 0;
};

struct TCorvaniteAIToolCall {
  std::u16string Id;
  std::u16string Name;
  std::u16string ArgumentsJson{u"{}"};
};

struct TCorvaniteAIImagePart {
  std::u16string MimeType;
  std::u16string Base64Data;
  std::u16string FileName;

  [[nodiscard]] static std::u16string GuessMime(std::u16string_view AFileName, const std::vector<uint8_t>& ABytes);
  // The image type the bytes' signature names (JPEG, PNG, GIF, BMP, WebP), or empty.
  [[nodiscard]] static std::u16string SniffMime(const std::vector<uint8_t>& ABytes);
  [[nodiscard]] std::u16string DataUrl() const;
  [[nodiscard]] static TCorvaniteAIImagePart FromBytes(const std::vector<uint8_t>& ABytes, std::u16string_view AMimeType,
                                                       std::u16string_view AFileName);
  // Reads a regular file of at most kCorvaniteAIMaxImageBytes; the size is
  // checked before anything is read.
  [[nodiscard]] static TCorvaniteAIImagePart FromFile(const std::u16string& APath);
};

struct TCorvaniteAIMessage {
  TCorvaniteAIRole Role = airUser;
  std::u16string Content;
  std::u16string ToolCallId;
  std::u16string ToolName;
  std::vector<TCorvaniteAIToolCall> ToolCalls;
  std::vector<TCorvaniteAIImagePart> Images;

  [[nodiscard]] static TCorvaniteAIMessage System(std::u16string_view AText);
  [[nodiscard]] static TCorvaniteAIMessage User(std::u16string_view AText);
  [[nodiscard]] static TCorvaniteAIMessage UserWithImages(std::u16string_view AText,
                                                          std::vector<TCorvaniteAIImagePart> AImages);
  [[nodiscard]] static TCorvaniteAIMessage Assistant(std::u16string_view AText);
  [[nodiscard]] static TCorvaniteAIMessage AssistantTools(std::u16string_view AText,
                                                          std::vector<TCorvaniteAIToolCall> ACalls);
  [[nodiscard]] static TCorvaniteAIMessage ToolResult(std::u16string_view ACallId, std::u16string_view AToolName,
                                                      std::u16string_view AResult);
  [[nodiscard]] bool HasImages() const noexcept { return !Images.empty(); }
};

struct TCorvaniteAIToolDef {
  std::u16string Name;
  std::u16string Description;
  std::u16string ParametersJsonSchema;
};

struct TCorvaniteAIChatResponse {
  std::u16string Content;
  std::u16string ReasoningContent;
  std::vector<TCorvaniteAIToolCall> ToolCalls;
  std::u16string FinishReason;
  std::u16string RawJson;

  [[nodiscard]] bool HasToolCalls() const noexcept { return !ToolCalls.empty(); }
  [[nodiscard]] bool IsEmpty() const noexcept;
  [[nodiscard]] bool WasTruncated() const noexcept;
};

class ECorvaniteAIError : public Exception {
 public:
  using Exception::Exception;
};

// "system", "user", "assistant" or "tool"; a value outside the enumeration
// gives "user".
[[nodiscard]] std::u16string_view CorvaniteAIRoleToString(TCorvaniteAIRole ARole) noexcept;

// The agent's events; the sender is the agent.
using TCorvaniteAIStatusEvent =
    std::function<void(TCorvaniteAIAgent* Sender, int32_t APercent, const std::u16string& AStatus, bool AIndeterminate)>;
using TCorvaniteAIMessageEvent =
    std::function<void(TCorvaniteAIAgent* Sender, TCorvaniteAIRole ARole, const std::u16string& AText)>;
using TCorvaniteAIToolStartEvent = std::function<void(TCorvaniteAIAgent* Sender, const TCorvaniteAIToolCall& ACall)>;
using TCorvaniteAIToolCallEvent =
    std::function<void(TCorvaniteAIAgent* Sender, const TCorvaniteAIToolCall& ACall, const std::u16string& AResult)>;
// True allows the call.
using TCorvaniteAIConfirmToolEvent = std::function<bool(TCorvaniteAIAgent* Sender, const std::u16string& AToolName,
                                                        const std::u16string& AArgumentsJson)>;
using TCorvaniteAIFinishedEvent =
    std::function<void(TCorvaniteAIAgent* Sender, const std::u16string& AFinalText, const std::u16string& AError)>;

}  // namespace corvanite
