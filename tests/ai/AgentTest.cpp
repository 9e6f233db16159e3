/*
 * Runs the AI agent against a local HTTP server with scripted replies and checks its events, its
 * requests, its history and what its tools did to a test workbook. A test queues replies in the
 * wire format of the current Provider, builds an agent whose handlers record into the fixture,
 * starts a run and pumps the main-thread dispatcher until OnFinished has been recorded. The
 * pumping is essential, because the run works on another thread and its events are handled on the
 * test's thread. Request bodies of either format are turned into one list of plain messages, so
 * the same expectations serve both. Recorded events and requests pile up over a test, so tests
 * with several runs clear them or count from an offset.
 */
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

// The server sends this key back in one refusal test, which then expects *** in its place in the
// error text.
constexpr char16_t kAgentTestKey[] = u"sk-agent-test-0123456789";
// Used wherever a call has to be the same as an earlier one, since repeats are recognised by tool
// name and arguments.
const std::string kSetA1 = R"({"cells":[{"address":"A1","kind":"number","number":42}]})";

// Arguments is JSON text. It goes out as a string in the OpenAI format but is parsed into an
// object for aipAnthropic, so it has to be valid JSON there.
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

// Becomes the last part of the parameterised test names, in which gtest accepts only letters,
// digits and underscores.
std::string ProviderName(TCorvaniteAIProvider AProvider) {
  return AProvider == aipAnthropic ? "anthropic" : "openai";
}

// Owns the server, the host and everything the agent's handlers record. The handlers refer to the
// fixture, so an agent must not outlive the test body that made it.
class AIAgent : public ::testing::Test {
 protected:
  // The defaulted comparison lets a test compare a whole list of statuses in one expectation,
  // order and percentages included.
  struct TStatus {
    int32_t Percent;
    std::u16string Text;
    bool Indeterminate;
    bool operator==(const TStatus&) const = default;
  };

  // The dispatcher is global, so it is installed before a test makes an agent. The thread running
  // the test plays the main thread and has to pump it; nothing else does.
  void SetUp() override {
    Dispatcher = std::make_shared<TLoopMainThreadDispatcher>();
    SetMainThreadDispatcher(Dispatcher);
    Host = std::make_shared<TAITestHost>();
  }
  // The agents are locals of the test bodies, so they are gone by the time the global dispatcher
  // is taken away.
  void TearDown() override { SetMainThreadDispatcher(nullptr); }

  // Replies are filed under this path, so it must be the one the agent forms from the base URL
  // ending in /v1 for the same provider.
  [[nodiscard]] std::string ChatPath() const {
    return Provider == aipAnthropic ? "/v1/messages" : "/v1/chat/completions";
  }
  // MaxToolRounds is left at its default, which the expected texts such as "round 1/40" rely on.
  // The time-out is long enough for normal replies; the stall test shortens it.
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
    // OnConfirmTool stays unset, and tools then run without a question. Tests that need a refusal
    // or a count of questions set it themselves before the run.
    auto agent = std::make_unique<TCorvaniteAIAgent>(AConfig);
    agent->SetHost(Host);
    agent->OnStatus = [this](TCorvaniteAIAgent*, int32_t APercent, const std::u16string& AText, bool AIndeterminate) {
      if (!Dispatcher->IsMainThread()) ++OffMain;
      Statuses.push_back({APercent, AText, AIndeterminate});
    };
    agent->OnMessage = [this](TCorvaniteAIAgent*, TCorvaniteAIRole ARole, const std::u16string& AText) {
      Messages.emplace_back(ARole, AText);
    };
    agent->OnToolStart = [this](TCorvaniteAIAgent*, const TCorvaniteAIToolCall& ACall) {
      Starts.push_back(ACall.Name);
    };
    agent->OnToolCall = [this](TCorvaniteAIAgent*, const TCorvaniteAIToolCall& ACall, const std::u16string& AResult) {
      if (!Dispatcher->IsMainThread()) ++OffMain;
      Results.emplace_back(ACall.Name, AResult);
    };
    // Busy is read inside the handler because it must already be false there; otherwise a handler
    // could not start the next run.
    agent->OnFinished = [this](TCorvaniteAIAgent* ASender, const std::u16string& AFinal, const std::u16string& AError) {
      Finished = {AFinal, AError};
      BusyAtFinish = ASender->Busy();
    };
    return agent;
  }
  // Drains the dispatcher until the condition holds (bounded, so a fault fails).
  bool DrainUntil(const std::function<bool()>& ADone) {
    // The condition is tested between passes on the same thread that handles the events, so the
    // recorded fields need no lock. It is tested once more after the last pass, so a condition met
    // just then still counts.
    for (int i = 0; i < 3000 && !ADone(); ++i) (void)Dispatcher->ProcessPending(10);
    return ADone();
  }
  void RunToEnd(TCorvaniteAIAgent& AAgent, const std::u16string& APrompt) {
    // Without this reset the result of an earlier run would end the wait at once. A failed ASSERT
    // below leaves only this helper, and the test body goes on.
    Finished.reset();
    AAgent.RunAsync(APrompt);
    ASSERT_TRUE(DrainUntil([this] { return Finished.has_value(); }));
  }

  // Replies in the current wire format.
  [[nodiscard]] std::string ToolReply(const std::vector<TCallSpec>& ACalls, const std::string& AText = {}) const {
    // For aipAnthropic text and calls are blocks of one content list, with the text first and left
    // out when empty. The other format keeps calls in a list of their own beside the content,
    // which is null when there is no text.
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
    // Truncation shows only in the stop reason: max_tokens here, length in the other format.
    // AReasoning has no effect in this branch. An empty text gives an empty content list here but
    // an empty string in the other format.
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
  // Each queued reply answers one request, in the order of queuing. Tests that need the same
  // answer to every request use Server.Set instead.
  void QueueReply(std::string ABody) {
    TLocalResponse response;
    response.Body = std::move(ABody);
    Server.Queue(ChatPath(), std::move(response));
  }

  // The messages of a request body, in order, as the model saw them.
  [[nodiscard]] std::vector<TSentMessage> Sent(const TLocalRequest& ARequest) const {
    // Brings both formats to the same shape: the system prompt first, then one entry per turn, and
    // one entry per tool result that names its call.
    const json::object body = json::parse(ARequest.Body).as_object();
    std::vector<TSentMessage> sent;
    if (Provider == aipAnthropic) {
      // In this format the system prompt is a field of the body and not a message, so it is put in
      // front to match the other one.
      if (const auto* system = body.if_contains("system")) sent.push_back(SentText("system", std::string(system->as_string())));
      for (const json::value& entry : body.at("messages").as_array()) {
        for (const json::value& item : entry.at("content").as_array()) {
          const json::object& block = item.as_object();
          const std::string type(block.at("type").as_string());
          if (type == "text") {
            sent.push_back(SentText(std::string(entry.at("role").as_string()), std::string(block.at("text").as_string())));
          } else if (type == "tool_use") {
            // Calls are separate blocks here, so they are gathered into the assistant entry before
            // them. A text followed by two calls gives one entry with that text and two ids, just
            // as one message with two tool_calls would.
            if (sent.empty() || sent.back().Role != "assistant" || !sent.back().ResultFor.empty())
              sent.push_back(SentText("assistant", ""));
            sent.back().CallIds.emplace_back(block.at("id").as_string());
          } else if (type == "tool_result") {
            // Tool results travel as blocks inside a message here. They are given the role "tool"
            // so that tests can expect the same as in the other format.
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
      // as_string throws on null, so every message must carry a string as content, even an
      // assistant message that holds only calls.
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
    // A fatal assertion cannot be used in a function that returns a value. An index out of range
    // therefore fails the test and yields an empty list.
    EXPECT_LT(AIndex, requests.size());
    return AIndex < requests.size() ? Sent(requests[AIndex]) : std::vector<TSentMessage>{};
  }

  // Decides the reply format, the path and the configuration together, so it must be set before
  // any of them is used.
  TCorvaniteAIProvider Provider = aipOpenAICompatible;
  TLocalHttpServer Server;
  std::shared_ptr<TLoopMainThreadDispatcher> Dispatcher;
  std::shared_ptr<TAITestHost> Host;
  std::vector<TStatus> Statuses;
  std::vector<std::pair<TCorvaniteAIRole, std::u16string>> Messages;
  std::vector<std::u16string> Starts;
  std::vector<std::pair<std::u16string, std::u16string>> Results;
  // Holds the final text and the error of OnFinished, and is empty until that event comes. It is
  // the signal RunToEnd waits for.
  std::optional<std::pair<std::u16string, std::u16string>> Finished;
  // Starts as true, so a check for false also fails when OnFinished was never raised.
  bool BusyAtFinish = true;
  // Counts status and tool result events raised away from the main thread; it should stay 0.
  int OffMain = 0;
};

// Texts the model is sent, as the assistant's behaviour fixes them.
std::string RoundsLeftText(int ARounds) {
  // The number includes the round about to start: before round 37 of 40 it is 4, for rounds 37,
  // 38, 39 and 40.
  return "You have about " + std::to_string(ARounds) +
         " tool rounds left. Finish the sheet NOW: put ALL remaining values and formulas in ONE set_cells call (or "
         "create_report), apply any essential formatting, then reply with a short text summary only.";
}
constexpr char kLastRoundText[] =
    "LAST ROUND. Do not start new polish work. Either fill remaining blank data cells in one set_cells call, or stop "
    "and summarize what is incomplete.";
// Reaching the limit is not an error: this text arrives as the final answer, with the error left
// empty.
std::u16string MaxRoundsText(int ARounds) {
  std::u16string text = u"Stopped: reached max tool rounds (";
  text += U16(std::to_string(ARounds));
  text += u"). The model used too many small tool calls instead of batching. Partial work may already be applied "
          u"(Undo available). Tip: ask again and say \"use create_report / one set_cells for all data\".";
  return text;
}
// Given as the tool's result, both to the handlers and to the model, so that the repeated call is
// still answered.
constexpr char16_t kSkippedSetCells[] =
    u"Skipped duplicate: set_cells with the same arguments was already applied. Do not repeat this call; continue "
    u"with other work or reply with a summary.";
// Sent as a user message after the tool results, but only when the last call of the round was a
// repeat of one already applied.
constexpr char kStopRepeatingSetCells[] =
    "Stop repeating set_cells with the same arguments. The change is already applied. Finish the task or reply with "
    "a short summary.";
constexpr char16_t kRejected[] = u"Error: tool rejected by host";

bool AnyTextContains(const std::vector<TSentMessage>& AMessages, const std::string& ANeedle) {
  for (const TSentMessage& message : AMessages)
    if (message.Text.find(ANeedle) != std::string::npos) return true;
  return false;
}

// The same runs over both wire formats.
class AIAgentWire : public AIAgent, public ::testing::WithParamInterface<TCorvaniteAIProvider> {
 protected:
  // The constructor runs before SetUp and the test body, so every helper sees the provider under
  // test.
  AIAgentWire() { Provider = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(BothFormats, AIAgentWire, ::testing::Values(aipOpenAICompatible, aipAnthropic),
                         [](const auto& AInfo) { return ProviderName(AInfo.param); });

TEST_P(AIAgentWire, OneToolRoundThenText) {
  QueueReply(ToolReply({{"call_1", "set_cells", kSetA1}}));
  QueueReply(TextReply("Done."));
  // Taken before the run, because the run changes A1. The second request is still expected to
  // carry this packet, so it is not rebuilt between rounds.
  const std::u16string packet = CorvaniteAIBuildContextPacket(Host.get());
  auto agent = MakeAgent(Config());
  RunToEnd(*agent, u"Put 42 in A1");

  // The percentages fit a span from 5 to 95 shared out over the rounds, 90 / 40 = 2.25 each.
  // Thinking shows a quarter into its share: 5.56 gives 5 in round 1 and 7.81 gives 7 in round 2.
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
  EXPECT_EQ(OffMain, 0);

  // One request per round: the first gets the tool call, the second carries its result and gets
  // the text. The second holds the system prompt, the user turn, the call and the result.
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
  // The user turn, the tool call, its result and the final answer.
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[3].Role, airAssistant);
  EXPECT_EQ(history[3].Content, u"Done.");
}

TEST_F(AIAgent, NudgesBeforeTheLastRounds) {
  // Every answer asks for a tool again, so the run uses up its rounds.
  Server.Set(ChatPath(), ToolReply({{"c", "get_selection", "{}"}}));
  auto agent = MakeAgent(Config());
  RunToEnd(*agent, u"Fill the sheet");
  const auto requests = Server.Requests();
  // Request n answers to index n - 1, so index 36 is round 37, where the rounds-left text is due,
  // and index 39 is the last round.
  ASSERT_EQ(requests.size(), 40u);
  EXPECT_NE(Sent(requests[35]).back().Text, RoundsLeftText(5));
  EXPECT_EQ(Sent(requests[36]).back().Text, RoundsLeftText(4));
  EXPECT_EQ(Sent(requests[36]).back().Role, "user");
  // From round 2 on the same call is a repeat, so each round ends with the stop text. No new nudge
  // is due in round 39, which leaves that text last; in rounds 37 and 40 the nudge comes after it.
  EXPECT_EQ(Sent(requests[38]).back().Text,
            "Stop repeating get_selection with the same arguments. The change is already applied. Finish the task or "
            "reply with a short summary.");
  EXPECT_EQ(Sent(requests[39]).back().Text, kLastRoundText);
  EXPECT_FALSE(AnyTextContains(Sent(requests[38]), kLastRoundText));
  EXPECT_EQ(Messages.back().second, MaxRoundsText(40));
  EXPECT_EQ(Statuses.back(), (TStatus{100, u"Max rounds reached", false}));
  EXPECT_EQ(*Finished, std::make_pair(MaxRoundsText(40), std::u16string()));
}

TEST_F(AIAgent, SmallRoundLimits) {
  struct Case {
    int32_t MaxToolRounds;
    std::vector<std::vector<std::string>> Nudges;  // the user texts before each request, after the history
    std::vector<TStatus> Round;                    // thinking and tool statuses, round by round
  };
  // A limit of 0 behaves as 1. In a single round both nudges are due before the one request, while
  // a limit of 2 spreads them over two. With two rounds each share of the percentage is 45, so
  // thinking shows 5 + 11 = 16 and then 50 + 11 = 61.
  const Case cases[] = {
      {0, {{RoundsLeftText(1), kLastRoundText}},
       {{27, u"Thinking (round 1/1)\u2026", true}, {94, u"Running tool: get_selection (1/1)", false}}},
      {1, {{RoundsLeftText(1), kLastRoundText}},
       {{27, u"Thinking (round 1/1)\u2026", true}, {94, u"Running tool: get_selection (1/1)", false}}},
      {2, {{RoundsLeftText(2)}, {kLastRoundText}},
       {{16, u"Thinking (round 1/2)\u2026", true},
        {49, u"Running tool: get_selection (1/1)", false},
        {61, u"Thinking (round 2/2)\u2026", true},
        {94, u"Running tool: get_selection (1/1)", false}}},
  };
  Server.Set(ChatPath(), ToolReply({{"c", "get_selection", "{}"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.MaxToolRounds);
    // The server keeps the requests of the earlier cases, so each case counts from here.
    const size_t before = Server.Requests().size();
    Statuses.clear();
    TCorvaniteAIConfig config = Config();
    config.MaxToolRounds = c.MaxToolRounds;
    auto agent = MakeAgent(config);
    RunToEnd(*agent, u"Go");
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size() - before, c.Nudges.size());
    for (size_t r = 0; r < c.Nudges.size(); ++r) {
      const std::vector<TSentMessage> sent = Sent(requests[before + r]);
      ASSERT_GE(sent.size(), c.Nudges[r].size());
      // Compares the tail of the request: with two expected texts and a request of four messages,
      // these are messages 2 and 3 counted from zero.
      for (size_t n = 0; n < c.Nudges[r].size(); ++n)
        EXPECT_EQ(sent[sent.size() - c.Nudges[r].size() + n].Text, c.Nudges[r][n]) << r << " " << n;
    }
    // Leaves out the opening "Building context" and the closing "Max rounds reached", so only the
    // statuses of the rounds remain.
    std::vector<TStatus> round(Statuses.begin() + 1, Statuses.end() - 1);
    EXPECT_EQ(round, c.Round);
    EXPECT_EQ(*Finished, std::make_pair(MaxRoundsText(std::max(1, c.MaxToolRounds)), std::u16string()));
  }
  // The largest limit: no nudge is due in the first round, and the figures stay in range.
  QueueReply(TextReply("Done."));
  TCorvaniteAIConfig config = Config();
  config.MaxToolRounds = INT32_MAX;
  Statuses.clear();
  auto agent = MakeAgent(config);
  RunToEnd(*agent, u"Go");
  EXPECT_EQ(Statuses[1], (TStatus{5, u"Thinking (round 1/2147483647)\u2026", true}));
  EXPECT_EQ(Sent(Server.Requests().back()).back().Text.find("User request:\r\nGo") != std::string::npos, true);
  EXPECT_EQ(Finished->first, u"Done.");
}

TEST_F(AIAgent, RepeatedCallsRunOnce) {
  // The same arguments with blanks and a line break around them must count as the same call.
  const std::string padded = "  " + kSetA1 + "\r\n ";
  QueueReply(ToolReply({{"c1", "set_cells", kSetA1}, {"c2", "set_cells", padded}}));
  // A duplicate that is not the round's last call brings no stop text.
  QueueReply(ToolReply({{"c3", "set_cells", kSetA1}, {"c4", "get_selection", "{}"}}));
  QueueReply(TextReply("Done."));
  auto agent = MakeAgent(Config());
  int asked = 0;
  // Counts the question and accepts it, since the raised count is above 0 each time.
  agent->OnConfirmTool = [&](TCorvaniteAIAgent*, const std::u16string&, const std::u16string&) { return ++asked > 0; };
  RunToEnd(*agent, u"Put 42 in A1");
  EXPECT_EQ(Host->SetCellsCalls, 1);
  EXPECT_EQ(asked, 2);  // the first set_cells and get_selection
  // A skipped call still raises its start and result events, so the handlers see all four calls
  // although only two of them ran.
  EXPECT_EQ(Starts, (std::vector<std::u16string>{u"set_cells", u"set_cells", u"set_cells", u"get_selection"}));
  ASSERT_EQ(Results.size(), 4u);
  EXPECT_EQ(Results[1].second, kSkippedSetCells);
  EXPECT_EQ(Results[2].second, kSkippedSetCells);
  const std::vector<TSentMessage> second = SentAt(1);
  // The system prompt, the user turn, one assistant message with both calls, a result for each
  // call and the stop text. c3 later shows that the memory of a call lasts beyond its round.
  ASSERT_EQ(second.size(), 6u);
  EXPECT_EQ(second[4].ResultFor, "c2");
  EXPECT_EQ(second[4].Text, U8(kSkippedSetCells));
  EXPECT_EQ(second[5].Role, "user");
  EXPECT_EQ(second[5].Text, kStopRepeatingSetCells);
  const std::vector<TSentMessage> third = SentAt(2);
  EXPECT_EQ(third.back().Role, "tool");
  EXPECT_EQ(third.back().ResultFor, "c4");
  EXPECT_EQ(Finished->first, u"Done.");
}

TEST_F(AIAgent, RefusedCallIsAskedOnceAndStaysRefused) {
  const std::string args = R"({"index":0})";
  QueueReply(ToolReply({{"d1", "delete_sheet", args}, {"d2", "delete_sheet", args}}));
  QueueReply(ToolReply({{"d3", "delete_sheet", " " + args}}));
  QueueReply(TextReply("I could not delete it."));
  // With a second sheet in the book the count below would drop to 1 if the refused call ran after
  // all.
  Host->Book.AddSheet(u"Second");
  auto agent = MakeAgent(Config());
  std::vector<std::pair<std::u16string, std::u16string>> asked;
  agent->OnConfirmTool = [&](TCorvaniteAIAgent*, const std::u16string& AName, const std::u16string& AArgs) {
    asked.emplace_back(AName, AArgs);
    return false;
  };
  RunToEnd(*agent, u"Delete the first sheet");
  // The first refusal holds for the whole run: d2 in the same round and d3 in the next, with a
  // leading blank, are rejected without asking again.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(std::u16string(u"delete_sheet"), U16(args)));
  EXPECT_EQ(Host->Book.SheetCount(), 2);
  ASSERT_EQ(Results.size(), 3u);
  for (const auto& result : Results) EXPECT_EQ(result.second, kRejected);
  // The stop text says the change is already applied, which would be untrue for a refused call, so
  // it must not be sent.
  for (size_t r = 0; r < 3; ++r) EXPECT_FALSE(AnyTextContains(SentAt(r), "Stop repeating")) << r;
  EXPECT_EQ(SentAt(2).back().Text, U8(kRejected));
}

TEST_F(AIAgent, SuccessfulExportsAreEchoedToTheHostOnly) {
  test::PutCell(*Host->Sheet(), 1, 1, TCellValue::FromText(u"Region"));
  // e3 shows that tool names are matched with case ignored. e4 names row 0, which is no cell
  // address, so it fails and must not be echoed as code.
  QueueReply(ToolReply({{"e1", "export_sheet_delphi", R"({"range":"A1:B2"})"},
                        {"e2", "export_sheet_cppbuilder", R"({"range":"A1:B2"})"},
                        {"e3", "EXPORT_SHEET_CPP", R"({"range":"A1"})"},
                        {"e4", "export_sheet_delphi", R"({"range":"A0:B2"})"}}));
  QueueReply(TextReply("Here is the code."));
  auto agent = MakeAgent(Config());
  RunToEnd(*agent, u"Export the sheet");
  ASSERT_EQ(Results.size(), 4u);
  ASSERT_TRUE(Results[3].second.starts_with(u"Error:")) << U8(Results[3].second);
  const std::vector<std::pair<TCorvaniteAIRole, std::u16string>> expected = {
      {airUser, u"Export the sheet"},
      {airAssistant, u"```delphi\r\n" + Results[0].second + u"\r\n```"},
      {airAssistant, u"```cpp\r\n" + Results[1].second + u"\r\n```"},
      {airAssistant, u"```cpp\r\n" + Results[2].second + u"\r\n```"},
      {airAssistant, u"Here is the code."},
  };
  EXPECT_EQ(Messages, expected);
  // The code fences are made for the host's display only. In the history the export stands just as
  // the plain tool result.
  for (const TCorvaniteAIMessage& message : agent->GetHistory())
    EXPECT_EQ(message.Content.find(u"```"), std::u16string::npos) << U8(message.Content);
}

TEST_P(AIAgentWire, TruncatedEmptyAnswerIsRetriedOnce) {
  const std::string retryText =
      "Your previous response was truncated before any tool calls were made. Call the workbook tools now to complete "
      "the user request. Do not output long reasoning; start with tool calls immediately.";
  const std::u16string outOfTokens =
      u"The model ran out of tokens while thinking and did not call any tools. Try a smaller request, increase Max "
      u"Tokens in AI settings, or disable reasoning/thinking in your LLM server (e.g. reasoning_effort=none for LM "
      u"Studio).";
  const TStatus retrying{6, u"Model hit token limit before calling tools; retrying\u2026", true};
  {
    // Cut off by the token limit, with neither text nor calls. The retry uses up a round, so the
    // next status reads round 2 of 40.
    QueueReply(TextReply("", true));
    QueueReply(TextReply("ok"));
    auto agent = MakeAgent(Config());
    RunToEnd(*agent, u"Go");
    EXPECT_EQ(Statuses[2], retrying);
    EXPECT_EQ(Statuses[3], (TStatus{7, u"Thinking (round 2/40)\u2026", true}));
    EXPECT_EQ(SentAt(1).back().Text, retryText);
    EXPECT_EQ(Finished->first, u"ok");
  }
  Statuses.clear();
  Messages.clear();
  {
    // A second truncated answer in a row ends the run with an explanation instead of another
    // retry. The four requests below are two from the first block and two from this one.
    QueueReply(TextReply("", true));
    QueueReply(TextReply("", true));
    auto agent = MakeAgent(Config());
    RunToEnd(*agent, u"Go");
    EXPECT_EQ(Server.Requests().size(), 4u);
    EXPECT_EQ(Statuses[2], retrying);
    EXPECT_EQ(Statuses.back(), (TStatus{100, u"No response", false}));
    EXPECT_EQ(*Finished, std::make_pair(outOfTokens, std::u16string()));
    EXPECT_EQ(Messages.back(), std::make_pair(airAssistant, outOfTokens));
    // Empty answers never enter the history: the user turn and the retry request.
    EXPECT_EQ(agent->GetHistory().size(), 2u);
  }
}

TEST_F(AIAgent, AnswersWithNeitherToolsNorText) {
  struct Case {
    std::string Body;
    std::u16string Final;
  };
  // Neither answer is marked as truncated, so no retry follows. Blanks and line breaks alone count
  // as an empty text, and only the user turn is left in the history.
  const Case cases[] = {
      {TextReply("", false, "Let me think about the sheet..."),
       u"The model produced reasoning but no tool calls or final reply. Disable thinking/reasoning in your LLM server "
       u"and try again."},
      {TextReply("  \r\n"), u"The model returned an empty response with no tool calls."},
  };
  for (const Case& c : cases) {
    Statuses.clear();
    QueueReply(c.Body);
    auto agent = MakeAgent(Config());
    RunToEnd(*agent, u"Go");
    EXPECT_EQ(Finished->first, c.Final);
    EXPECT_EQ(Statuses.back(), (TStatus{100, u"No response", false}));
    EXPECT_EQ(agent->GetHistory().size(), 1u);
  }
}

TEST_P(AIAgentWire, RefusedRequestEndsTheRunWithoutTheKey) {
  // The server's body repeats the key. The rest of the body is expected in the error text
  // unchanged, with just the key masked, and the user turn stays in the history.
  Server.Queue(ChatPath(), 401, "{\"error\":\"invalid key " + U8(kAgentTestKey) + "\"}");
  auto agent = MakeAgent(Config());
  RunToEnd(*agent, u"Go");
  EXPECT_EQ(*Finished, std::make_pair(std::u16string(), std::u16string(u"LLM HTTP 401: {\"error\":\"invalid key ***\"}")));
  EXPECT_FALSE(BusyAtFinish);
  const std::vector<TCorvaniteAIMessage> history = agent->GetHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_TRUE(history[0].Content.ends_with(u"User request:\r\nGo"));
}

TEST_F(AIAgent, BoundedStallEndsByTheTimeOut) {
  TLocalResponse stall;
  stall.Stall = true;
  Server.Queue(ChatPath(), stall);
  TCorvaniteAIConfig config = Config();
  // Far below the 5000 ms of the fixture, so the stalled request ends soon. The failure arrives
  // through OnFinished as an error with no final text.
  config.TimeoutMs = 300;
  auto agent = MakeAgent(config);
  RunToEnd(*agent, u"Go");
  EXPECT_TRUE(Finished->first.empty());
  EXPECT_TRUE(Finished->second.starts_with(u"HTTP request failed")) << U8(Finished->second);
}

TEST_F(AIAgent, BoundedCancelWhileTheBodyTrickles) {
  TLocalResponse slow;
  // Blanks after the JSON leave it valid but make it long: 4000 bytes at 4 bytes per 20 ms take
  // about 20 seconds, so the cancel comes well before the end.
  slow.Body = TextReply("Done.") + std::string(4000, ' ');
  slow.TrickleMs = 20;
  slow.TrickleBytes = 4;
  Server.Queue(ChatPath(), slow);
  auto agent = MakeAgent(Config());
  agent->RunAsync(u"Go");
  ASSERT_TRUE(DrainUntil([&] { return Server.TotalHits() > 0; }));
  // Lets some of the body arrive first, so the cancel hits the reading of the reply and not just
  // the sending of the request.
  for (int i = 0; i < 10; ++i) (void)Dispatcher->ProcessPending(10);
  agent->Cancel();
  ASSERT_TRUE(DrainUntil([&] { return Finished.has_value(); }));
  // A cancel inside a request is reported as an error with no final text. A cancel between tool
  // calls, tested below, gives the final text "Cancelled" and no error.
  EXPECT_EQ(*Finished, std::make_pair(std::u16string(), std::u16string(u"AI request cancelled")));
  // The next run starts afresh.
  QueueReply(TextReply("Again."));
  RunToEnd(*agent, u"Go on");
  EXPECT_EQ(Finished->first, u"Again.");
}

TEST_F(AIAgent, CallsLeftByAnEndedRunStillGetResults) {
  // The server refuses a conversation in which a call has no result, as the services do.
  Server.SetResponder([](const TLocalRequest& ARequest) -> std::optional<TLocalResponse> {
    // Collects the ids of all calls and of all results in the conversation; any id found only
    // among the calls leads to status 400.
    std::set<std::string> calls, answered;
    const json::value body = json::parse(ARequest.Body);
    for (const json::value& item : body.at("messages").as_array()) {
      if (const auto* list = item.as_object().if_contains("tool_calls"))
        for (const json::value& call : list->as_array()) calls.emplace(call.at("id").as_string());
      if (const auto* id = item.as_object().if_contains("tool_call_id")) answered.emplace(id->as_string());
    }
    for (const std::string& id : calls)
      if (!answered.contains(id)) {
        TLocalResponse refusal;
        refusal.Status = 400;
        refusal.Body = "tool call " + id + " has no result";
        return refusal;
      }
    // With nothing to refuse, the queued reply is served.
    return std::nullopt;
  });
  // Three ways to end a run after the first of its three calls has written its cell.
  enum TEnd : uint8_t { ecCancelInFirstResult, ecThrowInSecondStart, ecThrowInFirstResult };
  struct Case {
    TEnd End;
    std::pair<std::u16string, std::u16string> Finished;
    std::u16string Rest;  // the result of calls 2 and 3
    size_t Starts;
  };
  const Case cases[] = {
      {ecCancelInFirstResult, {u"Cancelled", u""}, u"Error: cancelled by user", 1},
      {ecThrowInSecondStart, {u"", u"handler failed"}, u"Error: run ended before this call", 2},
      {ecThrowInFirstResult, {u"", u"handler failed"}, u"Error: run ended before this call", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.End));
    // A new host starts SetCellsCalls from 0, so each case can expect exactly one write.
    Host = std::make_shared<TAITestHost>();
    Statuses.clear();
    Starts.clear();
    QueueReply(ToolReply({{"k1", "set_cells", R"({"cells":[{"address":"A1","kind":"number","number":1}]})"},
                          {"k2", "set_cells", R"({"cells":[{"address":"B1","kind":"number","number":2}]})"},
                          {"k3", "set_cells", R"({"cells":[{"address":"C1","kind":"number","number":3}]})"}}));
    auto agent = MakeAgent(Config());
    TCorvaniteAIAgent* self = agent.get();
    // Copies the fixture's handler before it is replaced, so the new one can still record the
    // start.
    const auto recordStart = agent->OnToolStart;
    agent->OnToolStart = [&, recordStart](TCorvaniteAIAgent* ASender, const TCorvaniteAIToolCall& ACall) {
      recordStart(ASender, ACall);
      // k2's start is recorded before the throw, which gives two starts although only k1 ran.
      if (c.End == ecThrowInSecondStart && ACall.Id == u"k2") throw Exception(u"handler failed");
    };
    agent->OnToolCall = [&](TCorvaniteAIAgent*, const TCorvaniteAIToolCall& ACall, const std::u16string&) {
      if (ACall.Id != u"k1") return;
      if (c.End == ecCancelInFirstResult) self->Cancel();
      if (c.End == ecThrowInFirstResult) throw Exception(u"handler failed");
    };
    RunToEnd(*agent, u"Fill A1:C1");
    EXPECT_EQ(*Finished, c.Finished);
    EXPECT_EQ(Host->SetCellsCalls, 1);
    EXPECT_EQ(Starts.size(), c.Starts);
    // After the cancel no further status follows, so the last one is still that of the first call.
    if (c.End == ecCancelInFirstResult) {
      EXPECT_EQ(Statuses.back().Text, u"Running tool: set_cells (1/3)");
    }
    const std::vector<TCorvaniteAIMessage> history = agent->GetHistory();
    // The user turn, the assistant message with three calls and three results. k1 keeps its real
    // result even when the handler threw on receiving it; k2 and k3 get a substitute in call
    // order, so that no call stays unanswered.
    ASSERT_EQ(history.size(), 5u);
    EXPECT_EQ(history[2].ToolCallId, u"k1");
    EXPECT_TRUE(history[2].Content.starts_with(u"Wrote 1 cell(s)")) << U8(history[2].Content);
    for (size_t i = 3; i < 5; ++i) {
      EXPECT_EQ(history[i].Role, airTool);
      EXPECT_EQ(history[i].ToolCallId, i == 3 ? u"k2" : u"k3");
      EXPECT_EQ(history[i].ToolName, u"set_cells");
      EXPECT_EQ(history[i].Content, c.Rest);
    }
    // The conversation goes on: the next request is one the services accept.
    agent->OnToolStart = nullptr;
    agent->OnToolCall = nullptr;
    QueueReply(TextReply("Done."));
    RunToEnd(*agent, u"Go on");
    EXPECT_EQ(*Finished, std::make_pair(std::u16string(u"Done."), std::u16string()));
  }
}

TEST_F(AIAgent, StartChecks) {
  auto agent = MakeAgent(Config());
  // A blank prompt does nothing, before any other check.
  agent->SetHost(nullptr);
  agent->RunAsync(u" \t\r\n");
  EXPECT_EQ(agent->Run(u"   "), u"");
  EXPECT_FALSE(agent->Busy());
  EXPECT_TRUE(Statuses.empty());
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(MessageOf([&] { agent->RunAsync(u"Go"); }), u"Agent Host is not set");
  EXPECT_EQ(MessageOf([&] { (void)agent->Run(u"Go"); }), u"Agent Host is not set");
  agent->SetHost(Host);
  EXPECT_EQ(agent->Host(), Host);
  EXPECT_EQ(Server.TotalHits(), 0);

  TLocalResponse slow;
  slow.Body = TextReply("Done.") + std::string(4000, ' ');
  slow.TrickleMs = 20;
  Server.Queue(ChatPath(), slow);
  agent->RunAsync(u"Go");
  // True as soon as RunAsync returns, before the dispatcher has been pumped, so a second start is
  // refused at once.
  EXPECT_TRUE(agent->Busy());
  EXPECT_EQ(MessageOf([&] { agent->RunAsync(u"Again"); }), u"Agent is already running");
  EXPECT_EQ(MessageOf([&] { (void)agent->Run(u"Again"); }), u"Agent is already running");
  ASSERT_TRUE(DrainUntil([&] { return Server.TotalHits() > 0; }));
  agent->Cancel();
  ASSERT_TRUE(DrainUntil([&] { return Finished.has_value(); }));
  EXPECT_EQ(Finished->second, u"AI request cancelled");

  // Without a dispatcher only the asynchronous run is refused; Run works on the calling thread.
  SetMainThreadDispatcher(nullptr);
  Finished.reset();
  EXPECT_EQ(MessageOf([&] { agent->RunAsync(u"Go"); }), u"Main-thread dispatcher is not installed");
  // A refused start must not leave the agent marked as busy, or the Run below would be refused
  // too.
  EXPECT_FALSE(agent->Busy());
  QueueReply(TextReply("Done."));
  EXPECT_EQ(agent->Run(u"Go"), u"Done.");
  // Run hands back its result and does not raise OnFinished, though the message events still come.
  EXPECT_FALSE(Finished.has_value());
  EXPECT_EQ(Messages.back(), std::make_pair(airAssistant, std::u16string(u"Done.")));
}

TEST_F(AIAgent, RunOnAnotherThreadRaisesEventsOnTheMainThread) {
  QueueReply(ToolReply({{"call_1", "set_cells", kSetA1}}));
  QueueReply(TextReply("Done."));
  auto agent = MakeAgent(Config());
  std::atomic<bool> done{false};
  std::u16string result;
  std::thread caller([&] {
    result = agent->Run(u"Put 42 in A1");
    done = true;
  });
  // Run needs this thread for its events, so the dispatcher is pumped before the join; joining
  // first would leave the two threads waiting for each other.
  EXPECT_TRUE(DrainUntil([&] { return done.load(); }));
  caller.join();
  EXPECT_EQ(result, u"Done.");
  EXPECT_EQ(OffMain, 0);
  EXPECT_EQ(Results.size(), 1u);
  EXPECT_EQ(Host->Sheet()->GetCell(TCellAddress::FromA1(u"A1")).Value.Number, 42);
}

TEST_F(AIAgent, ConfigHostAndHistoryChangeDuringARun) {
  QueueReply(ToolReply({{"c1", "set_cells", kSetA1}}));
  QueueReply(ToolReply({{"c2", "set_cells", R"({"cells":[{"address":"B1","kind":"number","number":7}]})"}}));
  QueueReply(TextReply("Done."));
  auto agent = MakeAgent(Config());
  auto other = std::make_shared<TAITestHost>();
  std::vector<TCorvaniteAIMessage> during;
  // Changes everything at once in the middle of a run. A new model is used from the next request
  // on, while the round limit, the host and the conversation stay as they were until the run ends.
  agent->OnToolCall = [&](TCorvaniteAIAgent* ASender, const TCorvaniteAIToolCall& ACall, const std::u16string&) {
    if (ACall.Id != u"c1") return;
    TCorvaniteAIConfig changed = ASender->Config();
    changed.Model = u"m2";
    changed.MaxToolRounds = 2;
    ASender->UpdateConfig(changed);
    ASender->ClearHistory();
    ASender->SetHost(other);
    during = ASender->GetHistory();
  };
  RunToEnd(*agent, u"Go");
  EXPECT_EQ(*Finished, std::make_pair(std::u16string(u"Done."), std::u16string()));
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 3u);  // the run kept its round limit of 40
  EXPECT_EQ(json::parse(requests[0].Body).at("model"), "m");
  EXPECT_EQ(json::parse(requests[1].Body).at("model"), "m2");
  // The run kept its conversation and its host; the clear came when it ended.
  EXPECT_EQ(Sent(requests[2]).size(), 6u);
  // The user turn and the message with call c1. Its result is not in the history yet while the
  // handler runs, and the clear has not taken effect.
  EXPECT_EQ(during.size(), 2u);
  EXPECT_EQ(Host->SetCellsCalls, 2);
  EXPECT_EQ(other->SetCellsCalls, 0);
  EXPECT_TRUE(agent->GetHistory().empty());
  EXPECT_EQ(agent->Config().Model, u"m2");
  EXPECT_EQ(agent->Host(), other);

  agent->OnToolCall = nullptr;
  // The same arguments as c1, yet the call runs: repeats are remembered within one run only.
  QueueReply(ToolReply({{"c3", "set_cells", kSetA1}}));
  QueueReply(TextReply("Done again."));
  RunToEnd(*agent, u"Go on");
  EXPECT_EQ(other->SetCellsCalls, 1);
  EXPECT_EQ(Host->SetCellsCalls, 2);
  // The next run starts from the cleared history.
  // The next run starts from the cleared history: system, its user turn, the nudge of a 2-round run.
  EXPECT_EQ(SentAt(3).size(), 3u);
}

// The same changes while the worker is inside a request, not waiting for the main thread.
TEST_F(AIAgent, ChangesWhileARequestIsInFlight) {
  TLocalResponse slow;
  // The padding keeps the request open long enough for the changes below to fall inside it, yet
  // lets it end by itself.
  slow.Body = TextReply("Done.") + std::string(400, ' ');
  slow.TrickleMs = 5;
  slow.TrickleBytes = 16;
  Server.Queue(ChatPath(), slow);
  auto agent = MakeAgent(Config());
  auto other = std::make_shared<TAITestHost>();
  agent->RunAsync(u"Go");
  ASSERT_TRUE(DrainUntil([&] { return Server.TotalHits() > 0; }));
  TCorvaniteAIConfig changed = agent->Config();
  changed.Model = u"m2";
  agent->UpdateConfig(changed);
  // Only the user turn is there while the first answer is still on its way. The clear then waits
  // for the end of the run and takes the answer with it.
  EXPECT_EQ(agent->GetHistory().size(), 1u);
  agent->ClearHistory();
  agent->SetHost(other);
  ASSERT_TRUE(DrainUntil([&] { return Finished.has_value(); }));
  EXPECT_EQ(*Finished, std::make_pair(std::u16string(u"Done."), std::u16string()));
  EXPECT_TRUE(agent->GetHistory().empty());
  QueueReply(ToolReply({{"c1", "set_cells", kSetA1}}));
  QueueReply(TextReply("Done again."));
  RunToEnd(*agent, u"Go on");
  EXPECT_EQ(json::parse(Server.Requests()[1].Body).at("model"), "m2");
  EXPECT_EQ(other->SetCellsCalls, 1);
  EXPECT_EQ(Host->SetCellsCalls, 0);
}

TEST_F(AIAgent, OnFinishedMayStartTheNextRun) {
  QueueReply(TextReply("First."));
  QueueReply(TextReply("Second."));
  auto agent = MakeAgent(Config());
  std::vector<std::u16string> finals;
  agent->OnFinished = [&](TCorvaniteAIAgent* ASender, const std::u16string& AFinal, const std::u16string&) {
    finals.push_back(AFinal);
    // Only the first end starts another run; without the check on the count each run would start
    // the next.
    if (finals.size() == 1) ASender->RunAsync(u"And again");
  };
  agent->RunAsync(u"Go");
  // This handler replaces the recording one, so Finished stays empty and the wait needs its own
  // condition. Busy is included because the history is read afterwards.
  ASSERT_TRUE(DrainUntil([&] { return finals.size() == 2 && !agent->Busy(); }));
  EXPECT_EQ(finals, (std::vector<std::u16string>{u"First.", u"Second."}));
  // Both runs share one history: two user turns and two answers.
  EXPECT_EQ(agent->GetHistory().size(), 4u);
}

TEST_F(AIAgent, DestroyingARunningAgentReturnsAfterOnFinished) {
  TLocalResponse stall;
  stall.Stall = true;
  Server.Queue(ChatPath(), stall);
  auto agent = MakeAgent(Config());
  agent->RunAsync(u"Go");
  ASSERT_TRUE(DrainUntil([&] { return Server.TotalHits() > 0; }));
  EXPECT_FALSE(Finished.has_value());
  // The dispatcher is not pumped after this line, so the destructor itself must cancel the stalled
  // request and see that OnFinished is handled before it returns.
  agent.reset();
  ASSERT_TRUE(Finished.has_value());
  EXPECT_EQ(*Finished, std::make_pair(std::u16string(), std::u16string(u"AI request cancelled")));
  EXPECT_FALSE(BusyAtFinish);
}

}  // namespace
}  // namespace corvanite
