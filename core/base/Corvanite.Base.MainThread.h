#pragma once
// The main-thread dispatcher: how code on a worker thread runs work on the
// user-interface thread. A control installs one that its event loop drives;
// headless hosts and tests install a TLoopMainThreadDispatcher and drain it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace corvanite {

class IMainThreadDispatcher {
 public:
  virtual ~IMainThreadDispatcher() = default;
  [[nodiscard]] virtual bool IsMainThread() const = 0;
  // Runs the work on the main thread and waits for it; on the main thread it
  // runs at once. An exception the work raises reaches the caller.
  virtual void Invoke(const std::function<void()>& AWork) = 0;
  // Queues the work to run on the main thread later, in the order posted.
  virtual void Post(std::function<void()> AWork) = 0;
  // On the main thread: waits up to ATimeoutMs for work, then runs what is
  // queued. Gives the number of items run.
  virtual int32_t ProcessPending(int32_t ATimeoutMs) = 0;
};

// The process-wide dispatcher; null until one is installed.
[[nodiscard]] std::shared_ptr<IMainThreadDispatcher> GetMainThreadDispatcher();
void SetMainThreadDispatcher(std::shared_ptr<IMainThreadDispatcher> ADispatcher);

// A queue that the thread which created it drains through ProcessPending.
class TLoopMainThreadDispatcher : public IMainThreadDispatcher {
 public:
  TLoopMainThreadDispatcher();
  [[nodiscard]] bool IsMainThread() const override;
  void Invoke(const std::function<void()>& AWork) override;
  void Post(std::function<void()> AWork) override;
  int32_t ProcessPending(int32_t ATimeoutMs) override;

 private:
  const std::thread::id FMainThread;
  std::mutex FLock;
  std::condition_variable FQueued;
  std::deque<std::function<void()>> FQueue;
};

}  // namespace corvanite
