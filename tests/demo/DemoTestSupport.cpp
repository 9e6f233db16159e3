#include "DemoTestSupport.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>

#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::test {

namespace {

class TDemoApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "corvanite-demo-tests";
    static char* argv[] = {name, nullptr};
    FApplication = std::make_unique<QApplication>(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  }
  void TearDown() override { FApplication.reset(); }

 private:
  std::unique_ptr<QApplication> FApplication;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TDemoApplicationEnvironment);

}  // namespace

std::u16string Shown(const TWorkbook& ABook, const TWorksheet& ASheet, std::u16string_view AA1) {
  return ASheet.GetDisplayText(TCellAddress::FromA1(AA1), &ABook.StyleSheet());
}

double NumberAt(const TWorksheet& ASheet, std::u16string_view AA1) {
  const TCellValue value = ASheet.GetEffectiveValue(TCellAddress::FromA1(AA1));
  return value.Kind == cvkNumber ? value.Number : 0;
}

std::u16string TextAt(const TWorksheet& ASheet, std::u16string_view AA1) {
  return ASheet.GetEffectiveValue(TCellAddress::FromA1(AA1)).ToDisplayString();
}

TScratchDir::TScratchDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  FPath = std::filesystem::temp_directory_path() /
          ("corvanite-demo-" + std::to_string(random()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(FPath);
}

TScratchDir::~TScratchDir() {
  std::error_code error;
  std::filesystem::remove_all(FPath, error);
}

void SaveSnapshot(const QImage& AImage, const std::string& AName) {
  const std::filesystem::path dir = std::filesystem::path(CORVANITE_SNAPSHOT_DIR) / "demo";
  std::filesystem::create_directories(dir);
  AImage.save(QString::fromStdString((dir / (AName + ".png")).string()));
}

}  // namespace corvanite::test
