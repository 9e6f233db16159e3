// The Qt Quick control's test support and the application the tests run in.
#include "QuickTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace corvanite::test {

namespace {

// One application for the executable (the dialogs are Qt Widgets), on the
// offscreen platform with Qt Quick's software renderer.
class TQuickApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    static int argc = 1;
    static char name[] = "corvanite-quick-tests";
    static char* argv[] = {name, nullptr};
    FApplication = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApplication.reset(); }

 private:
  std::unique_ptr<QApplication> FApplication;
};

const auto* const kQuickEnvironment = ::testing::AddGlobalTestEnvironment(new TQuickApplicationEnvironment);

}  // namespace

QImage WhiteImage(int AWidth, int AHeight, double ARatio) {
  QImage image(static_cast<int>(AWidth * ARatio), static_cast<int>(AHeight * ARatio), QImage::Format_ARGB32);
  image.setDevicePixelRatio(ARatio);
  image.fill(Qt::white);
  return image;
}

bool Inked(const QImage& AImage, int AX, int AY) {
  if (AX < 0 || AY < 0 || AX >= AImage.width() || AY >= AImage.height()) return false;
  return (AImage.pixel(AX, AY) & 0xFFFFFFu) != 0xFFFFFFu;
}

QRect InkBox(const QImage& AImage) {
  QRect box;
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = 0; x < AImage.width(); ++x)
      if (Inked(AImage, x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

void SaveSnapshot(const QImage& AImage, const std::string& AName) {
  const QString folder = QStringLiteral(CORVANITE_SNAPSHOT_DIR "/quick");
  QDir().mkpath(folder);
  AImage.save(folder + QLatin1Char('/') + QString::fromStdString(AName) + QStringLiteral(".png"), "PNG");
}

std::vector<uint8_t> PngBytes(const QImage& AImage) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  AImage.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

}  // namespace corvanite::test

// Allocations that Qt, fontconfig and FreeType keep for the process's life and
// free only at exit or never; only third-party frames are named.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libQt6Core.so\n"
         "leak:libQt6Widgets.so\n"
         "leak:libQt6Quick.so\n"
         "leak:libQt6Qml.so\n"
         "leak:libfreetype.so\n"
         "leak:libglib-2.0.so\n";
}
