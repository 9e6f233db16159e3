// The Qt main-thread dispatcher: work from a worker runs on the application's
// thread when its event loop runs, in order, and failures go where they belong.
#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Qt.MainThread.h"

namespace corvanite {
namespace {

TEST(QtMainThreadDispatcher, WorkFromAWorkerRunsOnTheApplicationThreadInOrderWhileTheLoopRuns) {
  auto dispatcher = std::make_shared<TQtMainThreadDispatcher>();
  std::vector<int> order;
  std::vector<bool> onMain;
  int invoked = 0;
  bool invokeRaised = false;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      dispatcher->Post([&, i] {
        order.push_back(i);
        onMain.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
      });
    dispatcher->Invoke([&] { ++invoked; });
    try {
      dispatcher->Invoke([] { throw Exception(u"refused"); });
    } catch (const Exception& AError) {
      invokeRaised = AError.Message() == u"refused";
    }
  });
  // Only the event loop drains the queue here: no ProcessPending call.
  EXPECT_TRUE(QTest::qWaitFor([&] { return invokeRaised; }, 5000));
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(invoked, 1);
  EXPECT_TRUE(dispatcher->IsMainThread());
}

TEST(QtMainThreadDispatcher, PostedWorkThatRaisesIsReportedAndTheRestStillRuns) {
  auto dispatcher = std::make_shared<TQtMainThreadDispatcher>();
  int reported = 0;
  dispatcher->OnException = [&](std::exception_ptr) { ++reported; };
  bool after = false;
  dispatcher->Post([] { throw std::runtime_error("bad"); });
  dispatcher->Post([&] { after = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return after; }, 5000));
  EXPECT_EQ(reported, 1);

  // A dispatcher dropped with a wake-up queued leaves nothing behind to run.
  bool ran = false;
  dispatcher->Post([&] { ran = true; });
  dispatcher.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace corvanite
