#include "Corvanite.Base.MainThread.h"

#include "Corvanite.Base.Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvanite {
namespace {

// Drains the loop until the flag is set (bounded, so a lost wake-up fails
// instead of hanging).
void DrainUntil(TLoopMainThreadDispatcher& ALoop, const std::atomic<bool>& ADone) {
  for (int i = 0; i < 1000 && !ADone; ++i) (void)ALoop.ProcessPending(10);
}

TEST(MainThreadDispatcher, InvokeFromAWorkerRunsOnTheDrainingThread) {
  TLoopMainThreadDispatcher loop;
  EXPECT_TRUE(loop.IsMainThread());
  const std::thread::id mainId = std::this_thread::get_id();
  std::thread::id ranOn;
  std::atomic<bool> done{false};
  std::u16string caught;
  bool workerIsMain = true;
  std::thread worker([&] {
    workerIsMain = loop.IsMainThread();
    loop.Invoke([&] { ranOn = std::this_thread::get_id(); });
    try {
      loop.Invoke([] { throw Exception(u"boom"); });
    } catch (const Exception& e) {
      caught = e.Message();
    }
    done = true;
  });
  DrainUntil(loop, done);
  worker.join();
  EXPECT_FALSE(workerIsMain);
  EXPECT_EQ(ranOn, mainId);
  EXPECT_EQ(caught, u"boom");
}

TEST(MainThreadDispatcher, InvokeOnTheMainThreadRunsAtOnce) {
  TLoopMainThreadDispatcher loop;
  int ran = 0;
  loop.Invoke([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_THROW(loop.Invoke([] { throw std::logic_error("x"); }), std::logic_error);
  EXPECT_EQ(loop.ProcessPending(0), 0);
}

TEST(MainThreadDispatcher, PostedWorkRunsInOrderAndSurvivesAThrow) {
  TLoopMainThreadDispatcher loop;
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) loop.Post([&order, i] { order.push_back(i); });
  });
  poster.join();
  loop.Post([] { throw Exception(u"posted"); });
  loop.Post([&] { order.push_back(9); });
  EXPECT_THROW((void)loop.ProcessPending(0), Exception);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // What followed the failing item is still queued.
  EXPECT_EQ(loop.ProcessPending(0), 1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 9}));
}

TEST(MainThreadDispatcher, ProcessPendingBelongsToItsThreadAndTheAccessorHoldsOne) {
  auto loop = std::make_shared<TLoopMainThreadDispatcher>();
  std::u16string message;
  std::thread other([&] {
    try {
      (void)loop->ProcessPending(0);
    } catch (const Exception& e) {
      message = e.Message();
    }
  });
  other.join();
  EXPECT_FALSE(message.empty());

  const auto previous = GetMainThreadDispatcher();
  SetMainThreadDispatcher(loop);
  EXPECT_EQ(GetMainThreadDispatcher(), loop);
  SetMainThreadDispatcher(previous);
}

}  // namespace
}  // namespace corvanite
