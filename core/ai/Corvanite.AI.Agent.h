#pragma once
// The assistant's conversation loop: the history sent with the system prompt
// and the tool catalogue, the model's tool calls carried out against the
// host, their results fed back, round by round, until the model answers in
// text, a limit is reached or the user cancels. A run goes either on the
// calling thread (Run) or on a worker thread of the agent's own (RunAsync);
// the workbook and every event except OnFinished are reached on the
// user-interface thread through the installed main-thread dispatcher.
//
// Configuration, host and history may be changed while a run goes on: the
// run keeps the round limit, host and catalogue it started with, each
// request takes the configuration current when it starts, and a cleared
// history empties when the run ends.

#include "Corvanite.AI.Client.h"
#include "Corvanite.AI.Types.h"
#include "Corvanite.Base.Object.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvanite {

class ICorvaniteAIHost;
class IMainThreadDispatcher;

class TCorvaniteAIAgent : public TObject {
 public:
  TCorvaniteAIAgent();
  explicit TCorvaniteAIAgent(const TCorvaniteAIConfig& AConfig);
  TCorvaniteAIAgent(const TCorvaniteAIAgent&) = delete;
  TCorvaniteAIAgent& operator=(const TCorvaniteAIAgent&) = delete;
  // Cancels a run, waits until its OnFinished has returned (processing the
  // dispatcher's work on the user-interface thread meanwhile), then joins
  // the worker.
  ~TCorvaniteAIAgent() override;

  [[nodiscard]] TCorvaniteAIConfig Config() const;
  void UpdateConfig(const TCorvaniteAIConfig& AConfig);
  [[nodiscard]] std::shared_ptr<ICorvaniteAIHost> Host() const;
  void SetHost(std::shared_ptr<ICorvaniteAIHost> AHost);
  void ClearHistory();
  [[nodiscard]] std::vector<TCorvaniteAIMessage> GetHistory() const;
  [[nodiscard]] bool Busy() const noexcept { return FBusy; }

  // Any thread, any time.
  void Cancel() noexcept;

  [[nodiscard]] std::vector<std::u16string> ListModels();
  [[nodiscard]] std::vector<TCorvaniteAIModelInfo> ListModelInfos();
  [[nodiscard]] int32_t ActiveModelContextLength();

  // A run on the calling thread; gives the final text. OnFinished is not raised.
  std::u16string Run(const std::u16string& AUserPrompt);
  // Starts a run on the worker and returns; the outcome comes through
  // OnFinished, posted to the user-interface thread after Busy cleared.
  void RunAsync(const std::u16string& AUserPrompt);

  TCorvaniteAIStatusEvent OnStatus;
  TCorvaniteAIMessageEvent OnMessage;
  TCorvaniteAIToolStartEvent OnToolStart;
  TCorvaniteAIToolCallEvent OnToolCall;
  TCorvaniteAIConfirmToolEvent OnConfirmTool;
  TCorvaniteAIFinishedEvent OnFinished;

 private:
  struct TRunState;

  // Claims the agent for a run after the start checks; false for a blank prompt.
  [[nodiscard]] bool BeginRun(const std::u16string& AUserPrompt, bool AAsync,
                              std::shared_ptr<ICorvaniteAIHost>& AHost,
                              std::shared_ptr<IMainThreadDispatcher>& ADispatcher);
  // Ends a run's use of the history (a clear asked meanwhile applies now).
  void EndRun();
  std::u16string ExecuteRun(TRunState& ARun, const std::u16string& AUserPrompt);
  // The calls of one answer; false when a cancel ended the run between them.
  [[nodiscard]] bool RunToolCalls(TRunState& ARun, const std::vector<TCorvaniteAIToolCall>& ACalls, int64_t ABase,
                                  int64_t ASpan);
  void SyncInvoke(const TRunState& ARun, const std::function<void()>& AWork);
  void DoStatus(const TRunState& ARun, int64_t APercent, const std::u16string& AText, bool AIndeterminate);
  void DoMessage(const TRunState& ARun, TCorvaniteAIRole ARole, const std::u16string& AText);
  void AppendHistory(TCorvaniteAIMessage AMessage);
  void WaitAsyncIdle() noexcept;

  mutable std::mutex FLock;
  TCorvaniteAIConfig FConfig;
  std::unique_ptr<TCorvaniteAIClient> FClient;
  std::shared_ptr<ICorvaniteAIHost> FHost;
  std::vector<TCorvaniteAIMessage> FHistory;
  // Under FLock: a run uses the history; a clear asked meanwhile waits for its end.
  bool FHistoryInUse = false;
  bool FClearPending = false;
  std::atomic<bool> FBusy{false};
  std::atomic<bool> FCancel{false};
  // Asynchronous runs whose finished procedure has not yet returned.
  std::atomic<int32_t> FFinishPending{0};
  // The dispatcher of the last asynchronous run; kept for WaitAsyncIdle.
  std::shared_ptr<IMainThreadDispatcher> FDispatcher;
  std::thread FWorker;
};

}  // namespace corvanite
