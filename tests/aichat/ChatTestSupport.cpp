/*
 * Gives the chat tests one Qt application and the helpers they measure with. Registering the
 * environment during static initialisation sets the environment variables before main runs; gtest
 * then creates the application before the first test and destroys it after the last. The pixel
 * helpers rest on PixelOf, and the font helpers report a failed measurement as a failure of the
 * running test.
 */
#include "ChatTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Corvanite.FontService.h"

namespace corvanite::test {

namespace {

// Fonts pinned before anything asks fontconfig; then one offscreen
// application in the Fusion style for the whole run.
class TChatApplicationEnvironment : public ::testing::Environment {
 public:
  TChatApplicationEnvironment() {
    // The final 1 replaces a value already set in the shell; the 0 on the next line keeps one, so
    // a run can still choose another Qt platform.
    setenv("FONTCONFIG_FILE", CORVANITE_AICHAT_FONTS_CONF, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  void SetUp() override {
    // QApplication keeps references to argc and argv, so they must outlive this call, hence
    // static.
    static int argc = 1;
    static char name[] = "test_aichat";
    static char* argv[] = {name, nullptr};
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    FApplication = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApplication.reset(); }

 private:
  std::unique_ptr<QApplication> FApplication;
};

// The variable exists for its initialiser, which registers the environment; gtest owns and deletes
// the object.
const auto* const kChatEnvironment = ::testing::AddGlobalTestEnvironment(new TChatApplicationEnvironment);

}  // namespace

uint32_t PixelOf(const QImage& AImage, int AX, int AY) {
  // QRgb holds red in its high colour byte, ChatRgb in the lowest: (40, 121, 184) comes back as
  // $00B87928.
  const QRgb p = AImage.pixel(AX, AY);
  return ChatRgb(static_cast<uint32_t>(qRed(p)), static_cast<uint32_t>(qGreen(p)), static_cast<uint32_t>(qBlue(p)));
}

bool PixelNear(const QImage& AImage, int AX, int AY, uint32_t AColor, int ATolerance) {
  const uint32_t p = PixelOf(AImage, AX, AY);
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((p >> shift) & 0xFFu), b = static_cast<int>((AColor >> shift) & 0xFFu);
    if (std::abs(a - b) > ATolerance) return false;
  }
  return true;
}

int CountColor(const QImage& AImage, int ALeft, int ATop, int ARight, int ABottom, uint32_t AColor) {
  int count = 0;
  // The rectangle is clipped to the image, so one lying wholly outside counts 0.
  for (int y = std::max(0, ATop); y < std::min(ABottom, AImage.height()); ++y)
    for (int x = std::max(0, ALeft); x < std::min(ARight, AImage.width()); ++x)
      if (PixelOf(AImage, x, y) == AColor) ++count;
  return count;
}

QString ToQ(std::u16string_view AText) {
  return QString(reinterpret_cast<const QChar*>(AText.data()), static_cast<qsizetype>(AText.size()));
}

std::u16string FromQ(const QString& AText) {
  return std::u16string(reinterpret_cast<const char16_t*>(AText.utf16()), static_cast<size_t>(AText.size()));
}

int32_t FontHeight(std::u16string_view AFamily, int32_t ASizePt, bool ABold, bool AItalic) {
  TFontMetricsPx metrics;
  // EXPECT lets the test go on after a failed measurement.
  EXPECT_TRUE(TFontService::Shared().MetricsPx(AFamily, ASizePt, 96, ABold, AItalic, metrics));
  return metrics.Height;
}

int32_t FontWidth(std::u16string_view AFamily, int32_t ASizePt, bool ABold, bool AItalic, std::u16string_view AText) {
  int32_t width = 0;
  EXPECT_TRUE(TFontService::Shared().TextWidthPx(AFamily, ASizePt, 96, ABold, AItalic, AText, width));
  return width;
}

void WriteSnapshot(const QImage& AImage, std::string_view ASuffix) {
  // Null outside a running test, so call this from a test's body. Two snapshots in one test need
  // different suffixes, or the second replaces the first.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString dir = QStringLiteral(CORVANITE_SNAPSHOT_DIR "/aichat");
  QDir().mkpath(dir);
  std::string name = info->test_suite_name();
  name += '.';
  name += info->name();
  if (!ASuffix.empty()) {
    name += '-';
    name += ASuffix;
  }
  AImage.save(dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
}

}  // namespace corvanite::test

// Allocations that Qt, fontconfig and FreeType keep for the process's life.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libfreetype.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libQt6Core.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libQt6Widgets.so\n";
}
