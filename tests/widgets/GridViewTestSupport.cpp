#include "GridViewTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace corvanite::test {

namespace {

// Every widget test paints with the Fusion style and a pinned font, whatever the machine's defaults.
// The application is made here when no other environment made it first.
class TFusionStyleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance() == nullptr) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      static int argc = 1;
      static char name[] = "corvanite-widget-tests";
      static char* argv[] = {name, nullptr};
      FApplication = std::make_unique<QApplication>(argc, argv);
    }
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // The widgets' own texts (lists, buttons) in one installed font, whatever the machine's default.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  }
  void TearDown() override { FApplication.reset(); }

 private:
  std::unique_ptr<QApplication> FApplication;
};

const auto* const kFusionEnvironment = ::testing::AddGlobalTestEnvironment(new TFusionStyleEnvironment);

int ColorByte(uint32_t AColor, int AShift) { return static_cast<int>((AColor >> AShift) & 0xFFu); }

}  // namespace

QImage RenderWidget(QWidget& AWidget) {
  QImage image(AWidget.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  AWidget.render(&image);
  return image;
}

bool SameColor(QRgb APixel, uint32_t AColor, int ATolerance) {
  return std::abs(qRed(APixel) - ColorByte(AColor, 0)) <= ATolerance &&
         std::abs(qGreen(APixel) - ColorByte(AColor, 8)) <= ATolerance &&
         std::abs(qBlue(APixel) - ColorByte(AColor, 16)) <= ATolerance;
}

void SaveSnapshot(const QImage& AImage, const std::string& AName) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string suite = info != nullptr ? info->test_suite_name() : "none";
  const std::string test = info != nullptr ? info->name() : "none";
  const std::string dir = std::string(CORVANITE_SNAPSHOT_DIR) + "/" + suite;
  QDir().mkpath(QString::fromStdString(dir));
  AImage.save(QString::fromStdString(dir + "/" + test + "-" + AName + ".png"), "PNG");
}

}  // namespace corvanite::test
