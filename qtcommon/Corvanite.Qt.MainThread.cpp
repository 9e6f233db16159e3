#include "Corvanite.Qt.MainThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QtGlobal>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"

namespace corvanite {

TQtMainThreadDispatcher::TQtMainThreadDispatcher() : FContext(std::make_unique<QObject>()) {}

TQtMainThreadDispatcher::~TQtMainThreadDispatcher() = default;

void TQtMainThreadDispatcher::Post(std::function<void()> AWork) {
  TLoopMainThreadDispatcher::Post(std::move(AWork));
  // One wake-up call in flight at a time; the drain takes all that is queued.
  if (!FWakePending.exchange(true)) QMetaObject::invokeMethod(FContext.get(), [this] { Drain(); }, Qt::QueuedConnection);
}

void TQtMainThreadDispatcher::Drain() {
  FWakePending.store(false);
  // Work that raises is reported and the rest still runs.
  for (;;) {
    try {
      ProcessPending(0);
      return;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (OnException) {
        OnException(error);
        continue;
      }
      try {
        std::rethrow_exception(error);
      } catch (const Exception& AError) {
        qWarning("Posted work failed: %s", U8(AError.Message()).c_str());
      } catch (const std::exception& AError) {
        qWarning("Posted work failed: %s", AError.what());
      } catch (...) {
        qWarning("Posted work failed");
      }
    }
  }
}

void EnsureQtMainThreadDispatcher() {
  if (GetMainThreadDispatcher() != nullptr) return;
  SetMainThreadDispatcher(std::make_shared<TQtMainThreadDispatcher>());
}

}  // namespace corvanite
