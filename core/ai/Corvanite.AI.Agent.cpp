/*
 * Drives a chat model through a bounded number of rounds, each answered with tool calls on the
 * host's workbook or with a final text. Run works on the calling thread and RunAsync on a worker;
 * both pass through BeginRun and EndRun and share ExecuteRun, which hands the calls of an answer
 * to RunToolCalls. The history, guarded by FLock, carries prompts, answers and tool results from
 * one run to the next. Events and tool execution go through SyncInvoke to the main thread, while
 * the model request stays on the running thread. FBusy admits one run at a time.
 */
#include "Corvanite.AI.Agent.h"

#include "Corvanite.AI.Context.h"
#include "Corvanite.AI.Host.h"
#include "Corvanite.AI.Tools.h"
#include "Corvanite.Base.MainThread.h"
#include "Corvanite.Base.Text.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <utility>

namespace corvanite {

namespace {

constexpr std::u16string_view kAgentBusy = u"Agent is already running";
constexpr std::u16string_view kAgentNoHost = u"Agent Host is not set";
constexpr std::u16string_view kAgentNoDispatcher = u"Main-thread dispatcher is not installed";
constexpr std::u16string_view kAgentUnknownError = u"Unknown error";

constexpr std::u16string_view kAgentBuildingContext = u"Building context\u2026";
constexpr std::u16string_view kAgentCancelled = u"Cancelled";
constexpr std::u16string_view kAgentDone = u"Done";
constexpr std::u16string_view kAgentRetrying = u"Model hit token limit before calling tools; retrying\u2026";
constexpr std::u16string_view kAgentNoResponse = u"No response";
constexpr std::u16string_view kAgentMaxRounds = u"Max rounds reached";

// These three stand in as tool results in the history, so they begin with "Error:" like the
// refusals of the tools themselves.
constexpr std::u16string_view kAgentToolRejected = u"Error: tool rejected by host";
constexpr std::u16string_view kAgentCallCancelled = u"Error: cancelled by user";
constexpr std::u16string_view kAgentCallNotReached = u"Error: run ended before this call";

constexpr std::u16string_view kAgentLastRound =
    u"LAST ROUND. Do not start new polish work. Either fill remaining blank data cells in one set_cells call, or stop "
    u"and summarize what is incomplete.";
constexpr std::u16string_view kAgentTruncatedRetry =
    u"Your previous response was truncated before any tool calls were made. Call the workbook tools now to complete "
    u"the user request. Do not output long reasoning; start with tool calls immediately.";
constexpr std::u16string_view kAgentOutOfTokens =
    u"The model ran out of tokens while thinking and did not call any tools. Try a smaller request, increase Max "
    u"Tokens in AI settings, or disable reasoning/thinking in your LLM server (e.g. reasoning_effort=none for LM "
    u"Studio).";
constexpr std::u16string_view kAgentReasoningOnly =
    u"The model produced reasoning but no tool calls or final reply. Disable thinking/reasoning in your LLM server "
    u"and try again.";
constexpr std::u16string_view kAgentEmptyAnswer = u"The model returned an empty response with no tool calls.";

std::u16string AgentRoundsLeftText(int64_t ARoundsLeft) {
  std::u16string text = u"You have about ";
  text += IntToText(ARoundsLeft);
  text +=
      u" tool rounds left. Finish the sheet NOW: put ALL remaining values and formulas in ONE set_cells call (or "
      u"create_report), apply any essential formatting, then reply with a short text summary only.";
  return text;
}

std::u16string AgentThinkingText(int64_t ARound, int64_t ARounds) {
  std::u16string text = u"Thinking (round ";
  text += IntToText(ARound);
  text += u'/';
  text += IntToText(ARounds);
  text += u")\u2026";
  return text;
}

std::u16string AgentRunningToolText(const std::u16string& AName, size_t ACall, size_t ACalls) {
  std::u16string text = u"Running tool: ";
  text += AName;
  text += u" (";
  text += IntToText(static_cast<int64_t>(ACall));
  text += u'/';
  text += IntToText(static_cast<int64_t>(ACalls));
  text += u')';
  return text;
}

std::u16string AgentSkippedText(const std::u16string& AName) {
  std::u16string text = u"Skipped duplicate: ";
  text += AName;
  text += u" with the same arguments was already applied. Do not repeat this call; continue with other work or reply "
          u"with a summary.";
  return text;
}

std::u16string AgentStopRepeatingText(const std::u16string& AName) {
  std::u16string text = u"Stop repeating ";
  text += AName;
  text += u" with the same arguments. The change is already applied. Finish the task or reply with a short summary.";
  return text;
}

std::u16string AgentMaxRoundsText(int64_t ARounds) {
  std::u16string text = u"Stopped: reached max tool rounds (";
  text += IntToText(ARounds);
  text += u"). The model used too many small tool calls instead of batching. ";
  text += u"Partial work may already be applied (Undo available). ";
  text += u"Tip: ask again and say \"use create_report / one set_cells for all data\".";
  return text;
}

// The name trimmed and in lower case, "|", the arguments trimmed.
std::u16string AgentCallSignature(const TCorvaniteAIToolCall& ACall) {
  // Arguments are compared as text: the same JSON with other inner spacing or member order counts
  // as a different call.
  std::u16string text = AsciiLowerCase(TrimView(ACall.Name));
  text += u'|';
  text += TrimView(ACall.ArgumentsJson);
  return text;
}

// The fence tag under which an export's source is echoed, or empty.
std::u16string_view AgentExportTag(const std::u16string& AName) {
  if (SameTextAscii(AName, u"export_sheet_delphi")) return u"delphi";
  if (SameTextAscii(AName, u"export_sheet_cpp") || SameTextAscii(AName, u"export_sheet_cppbuilder")) return u"cpp";
  return {};
}

std::u16string AgentErrorText(const std::exception_ptr& AError) {
  // Rethrowing is the way to get at the type behind an exception_ptr; the last handler covers
  // thrown objects that carry no message.
  try {
    std::rethrow_exception(AError);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return Utf8ToUtf16(e.what());
  } catch (...) {
    return std::u16string(kAgentUnknownError);
  }
}

}  // namespace

// What belongs to a single run. It holds its own references to host and dispatcher, so SetHost
// during a run takes effect with the next one.
struct TCorvaniteAIAgent::TRunState {
  enum TOutcome : uint8_t { roExecuted, roRefused };

  std::shared_ptr<ICorvaniteAIHost> Host;
  // Null for a synchronous run without a dispatcher: everything runs on the caller.
  std::shared_ptr<IMainThreadDispatcher> Dispatcher;
  int64_t Rounds = 1;
  std::vector<TCorvaniteAIToolDef> Tools;
  // Calls already decided, by signature. The map lasts for the whole run, so a repeat is caught in
  // a later round as well as within one answer.
  std::map<std::u16string, TOutcome> Signatures;
  int32_t Retries = 0;
  // The round's last call when it was skipped as a duplicate.
  std::u16string DuplicateName;
};

TCorvaniteAIAgent::TCorvaniteAIAgent() : TCorvaniteAIAgent(TCorvaniteAIConfig::Default()) {}

TCorvaniteAIAgent::TCorvaniteAIAgent(const TCorvaniteAIConfig& AConfig)
    : FConfig(AConfig), FClient(std::make_unique<TCorvaniteAIClient>(AConfig)) {}

TCorvaniteAIAgent::~TCorvaniteAIAgent() {
  // The order matters: cancelling lets the run end early, waiting lets its finished procedure,
  // which uses this object, run to its end, and joining is needed because destroying a joinable
  // std::thread terminates the program.
  Cancel();
  WaitAsyncIdle();
  if (FWorker.joinable()) FWorker.join();
}

TCorvaniteAIConfig TCorvaniteAIAgent::Config() const {
  const std::lock_guard lock(FLock);
  return FConfig;
}

void TCorvaniteAIAgent::UpdateConfig(const TCorvaniteAIConfig& AConfig) {
  const std::lock_guard lock(FLock);
  FConfig = AConfig;
  FClient->UpdateConfig(AConfig);
}

std::shared_ptr<ICorvaniteAIHost> TCorvaniteAIAgent::Host() const {
  const std::lock_guard lock(FLock);
  return FHost;
}

void TCorvaniteAIAgent::SetHost(std::shared_ptr<ICorvaniteAIHost> AHost) {
  {
    const std::lock_guard lock(FLock);
    FHost.swap(AHost);
  }
  // The old reference goes here, outside the lock.
}

void TCorvaniteAIAgent::ClearHistory() {
  // A running loop still builds its requests from the history, so clearing is put off until EndRun
  // instead of removing turns in the middle of a conversation.
  const std::lock_guard lock(FLock);
  if (FHistoryInUse)
    FClearPending = true;
  else
    FHistory.clear();
}

std::vector<TCorvaniteAIMessage> TCorvaniteAIAgent::GetHistory() const {
  const std::lock_guard lock(FLock);
  return FHistory;
}

void TCorvaniteAIAgent::Cancel() noexcept {
  // The flag is only read between steps, before and after a model request and before each tool
  // call, so a tool that has started runs to its end. The client is told separately because the
  // request is its own.
  FCancel = true;
  FClient->Cancel();
}

std::vector<std::u16string> TCorvaniteAIAgent::ListModels() { return FClient->ListModels(); }
std::vector<TCorvaniteAIModelInfo> TCorvaniteAIAgent::ListModelInfos() { return FClient->ListModelInfos(); }
int32_t TCorvaniteAIAgent::ActiveModelContextLength() { return FClient->ActiveModelContextLength(); }

bool TCorvaniteAIAgent::BeginRun(const std::u16string& AUserPrompt, bool AAsync,
                                 std::shared_ptr<ICorvaniteAIHost>& AHost,
                                 std::shared_ptr<IMainThreadDispatcher>& ADispatcher) {
  // Tested first so that a second start reports the busy agent even with a blank prompt or no
  // host. It reserves nothing; the exchange further down does. A blank prompt returns false with
  // no state changed.
  if (FBusy) throw ECorvaniteAIError(std::u16string(kAgentBusy));
  if (TrimView(AUserPrompt).empty()) return false;
  AHost = Host();
  if (!AHost) throw ECorvaniteAIError(std::u16string(kAgentNoHost));
  ADispatcher = GetMainThreadDispatcher();
  if (AAsync && !ADispatcher) throw ECorvaniteAIError(std::u16string(kAgentNoDispatcher));
  bool idle = false;
  // Two threads may both have passed the first test; the exchange lets one of them win. It comes
  // after the checks that throw, so a failed start never leaves the agent busy.
  if (!FBusy.compare_exchange_strong(idle, true)) throw ECorvaniteAIError(std::u16string(kAgentBusy));
  // Reset only once the run is owned; otherwise a refused second start would wipe out a cancel
  // meant for the run in progress.
  FCancel = false;
  FClient->ResetCancel();
  const std::lock_guard lock(FLock);
  FHistoryInUse = true;
  return true;
}

void TCorvaniteAIAgent::EndRun() {
  const std::lock_guard lock(FLock);
  FHistoryInUse = false;
  if (FClearPending) FHistory.clear();
  FClearPending = false;
}

std::u16string TCorvaniteAIAgent::Run(const std::u16string& AUserPrompt) {
  TRunState run;
  if (!BeginRun(AUserPrompt, false, run.Host, run.Dispatcher)) return {};
  run.Rounds = std::max<int64_t>(1, Config().MaxToolRounds);
  // A guard, so the agent is released on a normal return and on an exception alike. EndRun goes
  // before FBusy is cleared: the other way round, a new run could mark the history in use and have
  // this one take the mark away.
  struct TIdle {
    TCorvaniteAIAgent& Agent;
    ~TIdle() {
      Agent.EndRun();
      Agent.FBusy = false;
    }
  } idle{*this};
  return ExecuteRun(run, AUserPrompt);
}

void TCorvaniteAIAgent::RunAsync(const std::u16string& AUserPrompt) {
  auto run = std::make_unique<TRunState>();
  if (!BeginRun(AUserPrompt, true, run->Host, run->Dispatcher)) return;
  run->Rounds = std::max<int64_t>(1, Config().MaxToolRounds);
  // Busy was clear, so the last worker has posted its finished procedure and only returns.
  if (FWorker.joinable()) FWorker.join();
  FDispatcher = run->Dispatcher;
  // Counted before the thread exists, so WaitAsyncIdle cannot see zero while a finished procedure
  // is still to come.
  ++FFinishPending;
  try {
    FWorker = std::thread([this, AUserPrompt, run = std::move(run)]() mutable {
      std::u16string finalText, errorText;
      try {
        finalText = ExecuteRun(*run, AUserPrompt);
      } catch (...) {
        errorText = AgentErrorText(std::current_exception());
      }
      // Done before posting, so a clear requested during the run has taken effect by the time
      // OnFinished is called.
      EndRun();
      // The host reference is released on the user-interface thread with the procedure.
      const std::shared_ptr<IMainThreadDispatcher> dispatcher = std::move(run->Dispatcher);
      dispatcher->Post([this, host = std::move(run->Host), finalText = std::move(finalText),
                        errorText = std::move(errorText)] {
        // Cleared before the handler so that OnFinished may start the next run. FFinishPending
        // stays raised until the handler returns, even by an exception, which keeps WaitAsyncIdle
        // waiting although FBusy is already false.
        FBusy = false;
        struct TReturned {
          std::atomic<int32_t>& Pending;
          ~TReturned() { --Pending; }
        } returned{FFinishPending};
        if (OnFinished) OnFinished(this, finalText, errorText);
      });
    });
  } catch (...) {
    // The thread could not be started, so no procedure will be posted; everything BeginRun and the
    // lines above reserved is undone here.
    --FFinishPending;
    EndRun();
    FBusy = false;
    throw;
  }
}

void TCorvaniteAIAgent::WaitAsyncIdle() noexcept {
  while (FBusy || FFinishPending > 0) {
    // On the main thread the wait has to serve the queue: the worker may be blocked in Invoke, and
    // the procedure that clears FBusy is posted there too. Merely sleeping would wait for ever.
    // Other threads just poll.
    if (FDispatcher && FDispatcher->IsMainThread()) {
      try {
        (void)FDispatcher->ProcessPending(50);
      } catch (...) {
        // A handler's failure must not stop the wait; the rest stays queued.
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

void TCorvaniteAIAgent::SyncInvoke(const TRunState& ARun, const std::function<void()>& AWork) {
  // Work is called directly when already on the main thread, or when a synchronous run has no
  // dispatcher. The lambdas passed here capture locals by reference, which relies on the call not
  // returning before the work is done.
  if (!ARun.Dispatcher || ARun.Dispatcher->IsMainThread())
    AWork();
  else
    ARun.Dispatcher->Invoke(AWork);
}

void TCorvaniteAIAgent::DoStatus(const TRunState& ARun, int64_t APercent, const std::u16string& AText,
                                 bool AIndeterminate) {
  const auto percent = static_cast<int32_t>(std::clamp<int64_t>(APercent, 0, 100));
  SyncInvoke(ARun, [&] {
    if (OnStatus) OnStatus(this, percent, AText, AIndeterminate);
  });
}

void TCorvaniteAIAgent::DoMessage(const TRunState& ARun, TCorvaniteAIRole ARole, const std::u16string& AText) {
  if (TrimView(AText).empty()) return;
  SyncInvoke(ARun, [&] {
    if (OnMessage) OnMessage(this, ARole, AText);
  });
}

void TCorvaniteAIAgent::AppendHistory(TCorvaniteAIMessage AMessage) {
  const std::lock_guard lock(FLock);
  FHistory.push_back(std::move(AMessage));
}

std::u16string TCorvaniteAIAgent::ExecuteRun(TRunState& ARun, const std::u16string& AUserPrompt) {
  DoStatus(ARun, 5, std::u16string(kAgentBuildingContext), false);
  std::u16string userTurn;
  // Built on the main thread, as it reads from the host. The history gets this packet with the
  // request appended, while OnMessage shows the user's own prompt alone.
  SyncInvoke(ARun, [&] { userTurn = CorvaniteAIBuildContextPacket(ARun.Host.get()); });
  userTurn += u"\r\n\r\nUser request:\r\n";
  userTurn += AUserPrompt;
  DoMessage(ARun, airUser, AUserPrompt);
  AppendHistory(TCorvaniteAIMessage::User(userTurn));
  ARun.Tools = CorvaniteAIToolDefinitions();
  // Kept out of the history and put in front of each request, so GetHistory does not return it and
  // it does not pile up over several runs.
  const TCorvaniteAIMessage system = TCorvaniteAIMessage::System(CorvaniteAISystemPrompt());
  const int64_t rounds = ARun.Rounds;
  for (int64_t round = 1; round <= rounds; ++round) {
    if (FCancel) {
      DoStatus(ARun, 0, std::u16string(kAgentCancelled), false);
      return std::u16string(kAgentCancelled);
    }
    // The rounds share the range from 5 to 95 percent. With 10 rounds, round 3 has base 2 * 90 /
    // 10 + 5 = 23 and span 9, and shows "Thinking" at 23 + 9 / 4 = 25. Above 90 rounds the
    // division gives 0, hence the minimum span of 1.
    const int64_t base = (round - 1) * 90 / rounds + 5;
    const int64_t span = std::max<int64_t>(1, 90 / rounds);
    // Sent once per run: with 10 rounds in round 7, announcing 4 left; with 4 rounds or fewer
    // already in round 1. In a run of a single round it is followed directly by the last-round
    // text.
    if (round == std::max<int64_t>(1, rounds - 3))
      AppendHistory(TCorvaniteAIMessage::User(AgentRoundsLeftText(rounds - round + 1)));
    if (round == rounds) AppendHistory(TCorvaniteAIMessage::User(kAgentLastRound));
    DoStatus(ARun, base + span / 4, AgentThinkingText(round, rounds), true);
    std::vector<TCorvaniteAIMessage> messages;
    {
      // The history is copied under the lock and the request made without it, so GetHistory,
      // Config or Cancel need not wait for the model.
      const std::lock_guard lock(FLock);
      messages.reserve(FHistory.size() + 1);
      messages.push_back(system);
      messages.insert(messages.end(), FHistory.begin(), FHistory.end());
    }
    const TCorvaniteAIChatResponse answer = FClient->Chat(messages, ARun.Tools);
    messages.clear();
    // An answer that arrives after a cancel is dropped before it reaches the history, so none of
    // its tool calls are left there unanswered.
    if (FCancel) {
      DoStatus(ARun, 0, std::u16string(kAgentCancelled), false);
      return std::u16string(kAgentCancelled);
    }
    // Tool calls take precedence over text: content that comes with them is shown as a message,
    // but the run goes on to the next round.
    if (answer.HasToolCalls()) {
      AppendHistory(TCorvaniteAIMessage::AssistantTools(answer.Content, answer.ToolCalls));
      DoMessage(ARun, airAssistant, answer.Content);
      if (!RunToolCalls(ARun, answer.ToolCalls, base, span)) return std::u16string(kAgentCancelled);
      continue;
    }
    if (!answer.IsEmpty()) {
      AppendHistory(TCorvaniteAIMessage::Assistant(answer.Content));
      DoMessage(ARun, airAssistant, answer.Content);
      DoStatus(ARun, 100, std::u16string(kAgentDone), false);
      return answer.Content;
    }
    // One retry per run, and it uses up a round like any other. A second empty, truncated answer
    // falls through to the out-of-tokens text.
    if (answer.WasTruncated() && ARun.Retries == 0) {
      ARun.Retries = 1;
      DoStatus(ARun, base + span / 2, std::u16string(kAgentRetrying), true);
      AppendHistory(TCorvaniteAIMessage::User(kAgentTruncatedRetry));
      continue;
    }
    // Shown and returned but not added to the history, so the model does not later read this
    // explanation as its own answer. The same holds for the round-limit text below.
    const std::u16string finalText(answer.WasTruncated()                     ? kAgentOutOfTokens
                                   : !TrimView(answer.ReasoningContent).empty() ? kAgentReasoningOnly
                                                                                : kAgentEmptyAnswer);
    DoMessage(ARun, airAssistant, finalText);
    DoStatus(ARun, 100, std::u16string(kAgentNoResponse), false);
    return finalText;
  }
  const std::u16string finalText = AgentMaxRoundsText(rounds);
  DoMessage(ARun, airAssistant, finalText);
  DoStatus(ARun, 100, std::u16string(kAgentMaxRounds), false);
  return finalText;
}

// Runs the calls of one answer in order and records a result for each. False means cancelled; an
// exception is passed on once the open calls have been answered.
bool TCorvaniteAIAgent::RunToolCalls(TRunState& ARun, const std::vector<TCorvaniteAIToolCall>& ACalls, int64_t ABase,
                                     int64_t ASpan) {
  const size_t count = ACalls.size();
  // Every call of the answer gets a result in the history, however the run
  // ends: a conversation with an unanswered call is refused by the services.
  size_t answered = 0;
  std::optional<std::u16string> pending;  // the result of the call in work, once known
  // A known result goes to the first open call, AText to the others. If OnToolCall throws on the
  // second of three calls, the second keeps its real result and only the third is recorded as not
  // reached.
  const auto answerRest = [&](std::u16string_view AText) {
    for (; answered < count; ++answered) {
      const TCorvaniteAIToolCall& call = ACalls[answered];
      AppendHistory(TCorvaniteAIMessage::ToolResult(call.Id, call.Name, pending ? std::u16string_view(*pending) : AText));
      pending.reset();
    }
  };
  ARun.DuplicateName.clear();
  try {
    for (size_t k = 1; k <= count; ++k) {
      const TCorvaniteAIToolCall& call = ACalls[k - 1];
      if (FCancel) {
        answerRest(kAgentCallCancelled);
        return false;
      }
      // A quarter of the span belongs to thinking, the rest to the calls. With base 23, span 9 and
      // 3 calls, the first shows 23 + 2 + 6 * 1 / 3 = 27 and the last 23 + 2 + 6 * 3 / 3 = 31,
      // just below the next round's base of 32.
      const int64_t percent = ABase + ASpan / 4 + (3 * ASpan / 4 * static_cast<int64_t>(k)) / static_cast<int64_t>(count);
      DoStatus(ARun, std::min<int64_t>(99, percent), AgentRunningToolText(call.Name, k, count), false);
      SyncInvoke(ARun, [&] {
        if (OnToolStart) OnToolStart(this, call);
      });
      std::u16string result;
      bool ran = false;
      const std::u16string signature = AgentCallSignature(call);
      const auto seen = ARun.Signatures.find(signature);
      if (seen == ARun.Signatures.end()) {
        bool allowed = true;
        // Confirmation and execution share one visit to the main thread, so no other queued work
        // comes between the user's consent and the change. Without a handler the call counts as
        // allowed.
        SyncInvoke(ARun, [&] {
          if (OnConfirmTool) allowed = OnConfirmTool(this, call.Name, call.ArgumentsJson);
          if (allowed) result = CorvaniteAIExecuteTool(ARun.Host.get(), call);
        });
        ran = allowed;
        if (!allowed) result = kAgentToolRejected;
        ARun.Signatures.emplace(signature, allowed ? TRunState::roExecuted : TRunState::roRefused);
        ARun.DuplicateName.clear();
      } else if (seen->second == TRunState::roRefused) {
        // Asked once: a refusal stands, and it must not read as an applied change.
        result = kAgentToolRejected;
        ARun.DuplicateName.clear();
      } else {
        // The tool is not run again; the model is told so in the result. The name is kept for the
        // reminder after the loop, and a later call in this answer that is not a duplicate clears
        // it.
        result = AgentSkippedText(call.Name);
        ARun.DuplicateName = call.Name;
      }
      // Set before the handler is called: if OnToolCall throws, the tool has already run, and the
      // history must show its true result.
      pending = result;
      SyncInvoke(ARun, [&] {
        if (OnToolCall) OnToolCall(this, call, result);
      });
      AppendHistory(TCorvaniteAIMessage::ToolResult(call.Id, call.Name, result));
      answered = k;
      pending.reset();
      const std::u16string_view tag = AgentExportTag(call.Name);
      // Only a fresh, successful export is echoed to the user as a fenced block; the history
      // already holds the source as the tool result.
      if (ran && !tag.empty() && !StartsWithAscii(result, u"Error:")) {
        std::u16string fenced = u"```";
        fenced += tag;
        fenced += u"\r\n";
        fenced += result;
        fenced += u"\r\n```";
        DoMessage(ARun, airAssistant, fenced);
      }
    }
  } catch (...) {
    answerRest(kAgentCallNotReached);
    throw;
  }
  SyncInvoke(ARun, [&] {
    if (ARun.Host) ARun.Host->InvalidateUI();
  });
  // Appended after the loop because a user message must not stand between the tool results that
  // answer one assistant message.
  if (!ARun.DuplicateName.empty())
    AppendHistory(TCorvaniteAIMessage::User(AgentStopRepeatingText(ARun.DuplicateName)));
  return true;
}

}  // namespace corvanite
