#pragma once
// The main-thread dispatcher of the Qt hosts: work posted from any thread is
// queued as TLoopMainThreadDispatcher queues it, and the application's event
// loop drains the queue, so no one has to call ProcessPending (a caller waiting
// on the main thread still may).

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "Corvanite.Base.MainThread.h"
#include "Corvanite.Qt.Export.h"

class QObject;

namespace corvanite {

class CORVANITE_QT_API TQtMainThreadDispatcher final : public TLoopMainThreadDispatcher {
 public:
  // Made on the thread of the application object, after it exists.
  TQtMainThreadDispatcher();
  ~TQtMainThreadDispatcher() override;

  void Post(std::function<void()> AWork) override;

  // Receives what posted work raises when the event loop runs it (an exception
  // must not leave a Qt event handler); unset, it is written to Qt's warning log.
  std::function<void(std::exception_ptr)> OnException;

 private:
  void Drain();

  std::unique_ptr<QObject> FContext;  // queued calls die with it
  std::atomic<bool> FWakePending{false};
};

// Installs a TQtMainThreadDispatcher for the process unless one is installed
// already; call on the application's thread once the application object exists.
CORVANITE_QT_API void EnsureQtMainThreadDispatcher();

}  // namespace corvanite
