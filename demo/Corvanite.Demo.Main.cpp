// The demo program: the main window with the sample workbook, or the file
// named on the command line. "--screenshot PATH" grabs the start window into
// a PNG and exits (for machines without a display).
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStringList>

#include <cstdio>
#include <exception>

#include "Corvanite.Demo.Window.h"
#include "Corvanite.Qt.MainThread.h"

int main(int argc, char** argv) {
  corvanite::TDemoApplication application(argc, argv);
  corvanite::EnsureQtMainThreadDispatcher();
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  QString screenshot;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot")); at >= 0) {
    if (at + 1 >= arguments.size()) {
      std::fprintf(stderr, "CorvaniteDemo: --screenshot needs a file name\n");
      return 2;
    }
    screenshot = arguments.at(at + 1);
    arguments.remove(at, 2);
  }
  try {
    corvanite::TfrmDemo window;
    if (!arguments.isEmpty()) window.OpenFile(arguments.front().toStdU16String());
    if (const QScreen* screen = window.screen())  // centred at start
      window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    if (screenshot.isEmpty()) return QApplication::exec();
    QApplication::processEvents();
    const QImage frame = window.grab().toImage();
    if (!frame.save(screenshot, "PNG")) {
      std::fprintf(stderr, "CorvaniteDemo: cannot write %s\n", screenshot.toLocal8Bit().constData());
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "CorvaniteDemo: %s\n", error.what());
    return 1;
  }
}
