// The raster helper of the painting tests, and the Qt application they need.
#include "RasterSurface.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace corvanite::test {

namespace {

// The application object every painting test needs (fonts, image plug-ins),
// made before the first test on the offscreen platform.
class TQtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "corvanite-tests";
    static char* argv[] = {name, nullptr};
    FApplication = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApplication.reset(); }

 private:
  std::unique_ptr<QApplication> FApplication;
};

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);

int Channel(uint32_t AColor, int AShift) { return static_cast<int>((AColor >> AShift) & 0xFFu); }

}  // namespace

TRasterSurface::TRasterSurface(int AWidth, int AHeight, const TRasterOptions& AOptions)
    : FImage(static_cast<int>(AWidth * AOptions.DevicePixelRatio), static_cast<int>(AHeight * AOptions.DevicePixelRatio),
             QImage::Format_ARGB32),
      FOptions(AOptions) {
  FImage.setDevicePixelRatio(AOptions.DevicePixelRatio);
  FImage.fill(Qt::white);
  static std::map<std::string, int> seen;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string suite = info != nullptr ? info->test_suite_name() : "none";
  std::string name = info != nullptr ? info->name() : "none";
  for (std::string* part : {&suite, &name})
    for (char& c : *part)
      if (c == '/' || c == '\\' || c == ' ') c = '_';
  std::string key = suite;
  key.append(1, '/').append(name);
  const int count = ++seen[key];
  if (count > 1) name.append(1, '-').append(std::to_string(count));
  FSnapshotPath.assign(CORVANITE_SNAPSHOT_DIR).append(1, '/').append(key.substr(0, suite.size() + 1)).append(name).append(".png");
}

TRasterSurface::~TRasterSurface() {
  QDir().mkpath(QString::fromStdString(FSnapshotPath.substr(0, FSnapshotPath.rfind('/'))));
  FImage.save(QString::fromStdString(FSnapshotPath), "PNG");
}

void TRasterSurface::Paint(const std::function<void(TVclGridCanvas&)>& APaint) {
  QPainter painter(&FImage);
  {
    TVclGridCanvas canvas(&painter, FOptions.DPI, FOptions.SmoothDrawing, FOptions.OffsetX, FOptions.OffsetY);
    APaint(canvas);
  }
  painter.end();
}

uint32_t TRasterSurface::Pixel(int AX, int AY) const {
  if (AX < 0 || AY < 0 || AX >= FImage.width() || AY >= FImage.height()) return 0xFFFFFFFFu;
  const QRgb rgb = FImage.pixel(AX, AY);
  return Rgb(static_cast<uint32_t>(qRed(rgb)), static_cast<uint32_t>(qGreen(rgb)), static_cast<uint32_t>(qBlue(rgb)));
}

bool TRasterSurface::PixelIs(int AX, int AY, uint32_t AColor, int ATolerance) const {
  const uint32_t actual = Pixel(AX, AY);
  if (actual == 0xFFFFFFFFu) return false;
  for (const int shift : {0, 8, 16})
    if (std::abs(Channel(actual, shift) - Channel(AColor, shift)) > ATolerance) return false;
  return true;
}

bool TRasterSurface::IsInk(int AX, int AY, int ATolerance) const { return !PixelIs(AX, AY, kWhite, ATolerance); }

TRasterSurface::TInkBox TRasterSurface::InkBounds(int ATolerance) const {
  TInkBox box;
  for (int y = 0; y < FImage.height(); ++y) {
    for (int x = 0; x < FImage.width(); ++x) {
      if (!IsInk(x, y, ATolerance)) continue;
      if (!box.Any) {
        box = TInkBox{true, x, y, x, y};
        continue;
      }
      box.Left = std::min(box.Left, x);
      box.Top = std::min(box.Top, y);
      box.Right = std::max(box.Right, x);
      box.Bottom = std::max(box.Bottom, y);
    }
  }
  return box;
}

int TRasterSurface::InkCount(int ATolerance) const {
  return InkCountIn(0, 0, FImage.width(), FImage.height(), ATolerance);
}

int TRasterSurface::InkCountIn(int ALeft, int ATop, int ARight, int ABottom, int ATolerance) const {
  int count = 0;
  for (int y = std::max(0, ATop); y < std::min(ABottom, FImage.height()); ++y)
    for (int x = std::max(0, ALeft); x < std::min(ARight, FImage.width()); ++x) count += IsInk(x, y, ATolerance) ? 1 : 0;
  return count;
}

std::vector<uint8_t> PngOf(int AWidth, int AHeight, const std::vector<uint32_t>& APixels) {
  QImage image(AWidth, AHeight, QImage::Format_RGB32);
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) {
      const uint32_t c = APixels[static_cast<size_t>(y * AWidth + x)];
      image.setPixel(x, y, qRgb(Channel(c, 0), Channel(c, 8), Channel(c, 16)));
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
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
         "leak:libfreetype.so\n"
         "leak:libglib-2.0.so\n";
}
