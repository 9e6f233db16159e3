/*
 * Carries work from other threads to one owning thread, and keeps the process-wide slot that says
 * which dispatcher is in use. Post appends to the queue under its lock and signals;
 * ProcessPending, on the owning thread, swaps the queue out and runs the items with the lock
 * released. Invoke from another thread is a Post followed by a wait, so it returns only after the
 * owning thread has called ProcessPending.
 */
#include "Corvanite.Base.MainThread.h"

#include "Corvanite.Base.Exception.h"

#include <chrono>
#include <exception>

namespace corvanite {

namespace {

struct TDispatcherSlot {
  std::mutex Lock;
  std::shared_ptr<IMainThreadDispatcher> Dispatcher;
};

TDispatcherSlot& DispatcherSlot() {
  // Created on first use, which C++ makes thread-safe, so code running during static
  // initialisation can already reach the slot.
  static TDispatcherSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<IMainThreadDispatcher> GetMainThreadDispatcher() {
  TDispatcherSlot& slot = DispatcherSlot();
  const std::lock_guard lock(slot.Lock);
  // The copy made under the lock keeps the dispatcher alive for the caller even if another thread
  // replaces it right after.
  return slot.Dispatcher;
}

void SetMainThreadDispatcher(std::shared_ptr<IMainThreadDispatcher> ADispatcher) {
  TDispatcherSlot& slot = DispatcherSlot();
  const std::lock_guard lock(slot.Lock);
  slot.Dispatcher = std::move(ADispatcher);
}

TLoopMainThreadDispatcher::TLoopMainThreadDispatcher() : FMainThread(std::this_thread::get_id()) {}

bool TLoopMainThreadDispatcher::IsMainThread() const { return std::this_thread::get_id() == FMainThread; }

void TLoopMainThreadDispatcher::Invoke(const std::function<void()>& AWork) {
  if (IsMainThread()) {
    // Queued instead, the work would deadlock: this thread would wait for itself to drain the
    // queue.
    AWork();
    return;
  }
  struct TWait {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    std::exception_ptr Error;
  };
  // Shared, because the main thread may still be inside notify_all or releasing the lock when the
  // caller has woken and left. AWork itself can go by reference, since the caller blocks until it
  // has run.
  auto wait = std::make_shared<TWait>();
  Post([wait, &AWork] {
    std::exception_ptr error;
    try {
      AWork();
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard lock(wait->Lock);
    wait->Error = std::move(error);
    wait->Finished = true;
    wait->Done.notify_all();
  });
  std::exception_ptr error;
  {
    std::unique_lock lock(wait->Lock);
    wait->Done.wait(lock, [&] { return wait->Finished; });
    // Taken out under the lock: the exception then belongs to this thread
    // alone, and the main thread never releases it behind the caller's back.
    error = std::move(wait->Error);
  }
  if (error) std::rethrow_exception(error);
}

void TLoopMainThreadDispatcher::Post(std::function<void()> AWork) {
  {
    const std::lock_guard lock(FLock);
    FQueue.push_back(std::move(AWork));
  }
  FQueued.notify_all();
}

int32_t TLoopMainThreadDispatcher::ProcessPending(int32_t ATimeoutMs) {
  if (!IsMainThread()) throw Exception(u"ProcessPending must run on the dispatcher's thread");
  std::deque<std::function<void()>> batch;
  {
    std::unique_lock lock(FLock);
    // A zero or negative timeout does not wait; it just takes what is queued now.
    FQueued.wait_for(lock, std::chrono::milliseconds(ATimeoutMs > 0 ? ATimeoutMs : 0),
                     [this] { return !FQueue.empty(); });
    // Work posted while the batch runs lands in the emptied FQueue and waits for the next call, so
    // an item that reposts itself cannot keep this loop going.
    batch.swap(FQueue);
  }
  int32_t count = 0;
  while (!batch.empty()) {
    std::function<void()> work = std::move(batch.front());
    batch.pop_front();
    ++count;
    try {
      // An item that throws is not queued again. With A, B, C queued, if A posts D and then
      // throws, the queue holds B, C, D.
      work();
    } catch (...) {
      // Work not yet run goes back to the front of the queue, in its order.
      const std::lock_guard lock(FLock);
      FQueue.insert(FQueue.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
      throw;
    }
  }
  return count;
}

}  // namespace corvanite
