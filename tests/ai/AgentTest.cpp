#include "Corvanite.AI.Agent.h"

#include "AITestHost.h"
#include "Corvanite.AI.Context.h"
#include "Corvanite.Base.MainThread.h"
#include "Corvanite.Base.Text.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace corvanite {
namespace {

namespace json = boost::json;
using test::MessageOf;
using test::TAITestHost;
using test::TLocalHttpServer;
using test::TLocalRequest;
using test::TLocalResponse;

constexpr char16_t kAgentTestKey[] = u"sk-agent-test-0123456789";
const std::string kSetA1 = R"({"cells":[{"address":"A1","kind":"number","number":42}]})";

struct TCallSpec {
  std::string Id, Name, Arguments;
};

// One message of a request, read the same way from either wire format.
struct TSentMessage {
  std::string Role;  // "system", "user", "assistant", "tool"
  std::string Text;
  std::vector<std::string> CallIds;  // assistant calls
  std::string ResultFor;             // tool result: the call id
};

TSentMessage SentText(std::string ARole, std::string AText) {
  TSentMessage message;
  message.Role = std::move(ARole);
  message.Text = std::move(AText);
  return message;
}

std::string ProviderName(TCorvaniteAIProvider AProvider) {
  return AProvider == aipAnthropic ? "anthropic" : "openai";
}

class AIAgent : public ::testing::Test {
 protected:
  struct TStatus {
    int32_t Percent;
    std::u16string Text;
    bool Indeterminate;
    bool operator==(const TStatus&) const = default;
  };

  void SetUp() override {
    Dispatcher = std::make_shared<TLoopMainThreadDispatcher>();
    SetMainThreadDispatcher(Dispatcher);
    Host = std::make_shared<TAITestHost>();
  }
  void TearDown() override { SetMainThreadDispatcher(nullptr); }

  [[nodiscard]] std::string ChatPath() const {
    return Provider == aipAnthropic ? "/v1/messages" : "/v1/chat/completions";
  }
  [[nodiscard]] TCorvaniteAIConfig Config() const {
    TCorvaniteAIConfig config;
    config.Provider = Provider;
    config.BaseUrl = U16(Server.Url("/v1"));
    config.ApiKey = kAgentTestKey;
    config.Model = u"m";
    config.MaxTokens = 100;
    config.TimeoutMs = 5000;
    return config;
  }
  // An agent on the test host with every event recorded.
  std::unique_ptr<TCorvaniteAIAgent> MakeAgent(const TCorvaniteAIConfig& AConfig) {
    auto agent = std::make_unique<TCorvaniteAIAgent>(AConfig);
    agent->SetHost(Host);
    agent->OnStatus = [this](TCorvaniteAIAgent*, int32_t APercent, const std::u16string& AText, bool AIndeterminate) {
      Statuses.push_back({APercent, AText, AIndeterminate});
    };
    agent->OnMessage = [this](TCorvaniteAIAgent*, TCorvaniteAIRole ARole, const std::u16string& AText) {
      Messages.emplace_back(ARole, AText);
    };
    agent->OnToolStart = [this](TCorvaniteAIAgent*, const TCorvaniteAIToolCall& ACall) {
      Starts.push_back(ACall.Name);
    };
    agent->OnToolCall = [this](TCorvaniteAIAgent*, const TCorvaniteAIToolCall& ACall, const std::u16string& AResult) {
      Results.emplace_back(ACall.Name, AResult);
    };
    agent->OnFinished = [this](TCorvaniteAIAgent* ASender, const std::u16string& AFinal, const std::u16string& AError) {
      Finished = {AFinal, AError};
      BusyAtFinish = ASender->Busy();
    };
    return agent;
  }
  // Drains the dispatcher until the condition holds (bounded, so a fault fails).
  bool DrainUntil(const std::function<bool()>& ADone) {
    for (int i = 0; i < 3000 && !ADone(); ++i) (void)Dispatcher->ProcessPending(10);
    return ADone();
  }
  void RunToEnd(TCorvaniteAIAgent& AAgent, const std::u16string& APrompt) {
    Finished.reset();
    AAgent.RunAsync(APrompt);
    ASSERT_TRUE(DrainUntil([this] { return Finished.has_value(); }));
  }

  // Replies in the current wire format.
  [[nodiscard]] std::string ToolReply(const std::vector<TCallSpec>& ACalls, const std::string& AText = {}) const {
    if (Provider == aipAnthropic) {
      json::array content;
      if (!AText.empty()) content.push_back(json::object{{"type", "text"}, {"text", AText}});
      for (const TCallSpec& call : ACalls)
        content.push_back(json::object{
            {"type", "tool_use"}, {"id", call.Id}, {"name", call.Name}, {"input", json::parse(call.Arguments)}});
      return json::serialize(json::object{{"stop_reason", "tool_use"}, {"content", content}});
    }
    json::array calls;
    for (const TCallSpec& call : ACalls)
      calls.push_back(json::object{{"id", call.Id},
                                   {"type", "function"},
                                   {"function", json::object{{"name", call.Name}, {"arguments", call.Arguments}}}});
    json::object message{{"content", AText.empty() ? json::value(nullptr) : json::value(AText)}, {"tool_calls", calls}};
    return json::serialize(json::object{
        {"choices", json::array{json::object{{"finish_reason", "tool_calls"}, {"message", message}}}}});
  }
  [[nodiscard]] std::string TextReply(const std::string& AText, bool ATruncated = false,
                                      const std::string& AReasoning = {}) const {
    if (Provider == aipAnthropic) {
      json::array content;
      if (!AText.empty()) content.push_back(json::object{{"type", "text"}, {"text", AText}});
      return json::serialize(
          json::object{{"stop_reason", ATruncated ? "max_tokens" : "end_turn"}, {"content", content}});
    }
    json::object message{{"content", AText}};
    if (!AReasoning.empty()) message["reasoning_content"] = AReasoning;
    return json::serialize(json::object{
        {"choices", json::array{json::object{{"finish_reason", ATruncated ? "length" : "stop"}, {"message", message}}}}});
  }
  void QueueReply(std::string ABody) {
    TLocalResponse response;
    response.Body = std::move(ABody);
    Server.Queue(ChatPath(), std::move(response));
  }

  // The messages of a request body, in order, as the model saw them.
  [[nodiscard]] std::vector<TSentMessage> Sent(const TLocalRequest& ARequest) const {
    const json::object body = json::parse(ARequest.Body).as_object();
    std::vector<TSentMessage> sent;
    if (Provider == aipAnthropic) {
      if (const auto* system = body.if_contains("system")) sent.push_back(SentText("system", std::string(system->as_string())));
      for (const json::value& entry : body.at("messages").as_array()) {
        for (const json::value& item : entry.at("content").as_array()) {
          const json::object& block = item.as_object();
          const std::string type(block.at("type").as_string());
          if (type == "text") {
            sent.push_back(SentText(std::string(entry.at("role").as_string()), std::string(block.at("text").as_string())));
          } else if (type == "tool_use") {
            if (sent.empty() || sent.back().Role != "assistant" || !sent.back().ResultFor.empty())
              sent.push_back(SentText("assistant", ""));
            sent.back().CallIds.emplace_back(block.at("id").as_string());
          } else if (type == "tool_result") {
            TSentMessage result = SentText("tool", std::string(block.at("content").as_string()));
            result.ResultFor = std::string(block.at("tool_use_id").as_string());
            sent.push_back(std::move(result));
          }
        }
      }
      return sent;
    }
    for (const json::value& item : body.at("messages").as_array()) {
      const json::object& entry = item.as_object();
      TSentMessage message =
          SentText(std::string(entry.at("role").as_string()), std::string(entry.at("content").as_string()));
      if (const auto* calls = entry.if_contains("tool_calls"))
        for (const json::value& call : calls->as_array()) message.CallIds.emplace_back(call.at("id").as_string());
      if (const auto* id = entry.if_contains("tool_call_id")) message.ResultFor = std::string(id->as_string());
      sent.push_back(std::move(message));
    }
    return sent;
  }
  [[nodiscard]] std::vector<TSentMessage> SentAt(size_t AIndex) const {
    const auto requests = Server.Requests();
    EXPECT_LT(AIndex, requests.size());
    return AIndex < requests.size() ? Sent(requests[AIndex]) : std::vector<TSentMessage>{};
  }

  TCorvaniteAIProvider Provider = aipOpenAICompatible;
  TLocalHttpServer Server;
  std::shared_ptr<TLoopMainThreadDispatcher> Dispatcher;
  std::shared_ptr<TAITestHost> Host;
  std::vector<TStatus> Statuses;
  std::vector<std::pair<TCorvaniteAIRole, std::u16string>> Messages;
  std::vector<std::u16string> Starts;
  std::vector<std::pair<std::u16string, std::u16string>> Results;
  std::optional<std::pair<std::u16string, std::u16string>> Finished;
  bool BusyAtFinish = true;
};

// The same runs over both wire formats.
class AIAgentWire : public AIAgent, public ::testing::WithParamInterface<TCorvaniteAIProvider> {
 protected:
  AIAgentWire() { Provider = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(BothFormats, AIAgentWire, ::testing::Values(aipOpenAICompatible, aipAnthropic),
                         [](const auto& AInfo) { return ProviderName(AInfo.param); });

TEST_P(AIAgentWire, OneToolRoundThenText) {
  QueueReply(ToolReply({{"call_1", "set_cells", kSetA1}}));
  QueueReply(TextReply("Done."));
  const std::u16string packet = CorvaniteAIBuildContextPacket(Host.get());
  auto agent = MakeAgent(Config());
  RunToEnd(*agent, u"Put 42 in A1");

  const std::vector<TStatus> statuses = {
      {5, u"Building context\u2026", false},
      {5, u"Thinking (round 1/40)\u2026", true},
      {6, u"Running tool: set_cells (1/1)", false},
      {7, u"Thinking (round 2/40)\u2026", true},
      {100, u"Done", false},
  };
  EXPECT_EQ(Statuses, statuses);
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_EQ(Messages[0], std::make_pair(airUser, std::u16string(u"Put 42 in A1")));
  EXPECT_EQ(Messages[1], std::make_pair(airAssistant, std::u16string(u"Done.")));
  EXPECT_EQ(Host->Sheet()->GetCell(TCellAddress::FromA1(u"A1")).Value.Number, 42);
  EXPECT_EQ(Host->Invalidations, 1);
  EXPECT_EQ(*Finished, std::make_pair(std::u16string(u"Done."), std::u16string()));
  EXPECT_FALSE(BusyAtFinish);

  ASSERT_EQ(Server.Requests().size(), 2u);
  const std::vector<TSentMessage> second = SentAt(1);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0].Role, "system");
  EXPECT_EQ(second[0].Text, U8(CorvaniteAISystemPrompt()));
  EXPECT_EQ(second[1].Role, "user");
  EXPECT_EQ(second[1].Text, U8(packet) + "\r\n\r\nUser request:\r\nPut 42 in A1");
  EXPECT_EQ(second[2].Role, "assistant");
  EXPECT_EQ(second[2].CallIds, std::vector<std::string>{"call_1"});
  EXPECT_EQ(second[3].Role, "tool");
  EXPECT_EQ(second[3].ResultFor, "call_1");
  EXPECT_TRUE(second[3].Text.starts_with("Wrote 1 cell(s)")) << second[3].Text;
  // The history holds what was sent plus the final answer, never the system prompt.
  const std::vector<TCorvaniteAIMessage> history = agent->GetHistory();
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[3].Role, airAssistant);
  EXPECT_EQ(history[3].Content, u"Done.");
}

}  // namespace
}  // namespace corvanite
