#pragma once
// Renders through the real Qt surface into a white ARGB32 image, reads its
// pixels and writes a PNG snapshot under the build tree
// (snapshots/<suite>/<test>.png) for a person to look at. Snapshots are not
// compared byte for byte: pixel probes with a tolerance decide.

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

#include "Corvanite.VclCanvas.h"

namespace corvanite::test {

// A colour as the surface takes it, $00BBGGRR.
[[nodiscard]] constexpr uint32_t Rgb(uint32_t ARed, uint32_t AGreen, uint32_t ABlue) noexcept {
  return ARed | (AGreen << 8) | (ABlue << 16);
}
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kRed = 0x0000FF;
inline constexpr uint32_t kBlue = 0xFF0000;

struct TRasterOptions {
  int32_t DPI = 96;
  bool SmoothDrawing = false;
  float OffsetX = 0;
  float OffsetY = 0;
  double DevicePixelRatio = 1;
};

class TRasterSurface {
 public:
  TRasterSurface(int AWidth, int AHeight, const TRasterOptions& AOptions = {});
  // Writes the snapshot of the current test (once per test: a second surface
  // in the same test adds "-2", "-3" to the name).
  ~TRasterSurface();
  TRasterSurface(const TRasterSurface&) = delete;
  TRasterSurface& operator=(const TRasterSurface&) = delete;

  // Paints on a fresh surface over the image; the surface and its painter end
  // before this returns, so every clip is restored.
  void Paint(const std::function<void(TVclGridCanvas&)>& APaint);

  [[nodiscard]] const QImage& Image() const noexcept { return FImage; }
  [[nodiscard]] int Width() const noexcept { return FImage.width(); }
  [[nodiscard]] int Height() const noexcept { return FImage.height(); }
  // The pixel in surface form ($00BBGGRR); image pixels, not logical ones.
  [[nodiscard]] uint32_t Pixel(int AX, int AY) const;
  // True when every channel differs by at most ATolerance.
  [[nodiscard]] bool PixelIs(int AX, int AY, uint32_t AColor, int ATolerance = 0) const;
  // Pixels whose colour differs from white by more than ATolerance on some channel.
  [[nodiscard]] bool IsInk(int AX, int AY, int ATolerance = 24) const;
  // The smallest rectangle (inclusive pixel edges) holding every ink pixel,
  // and whether there is any.
  struct TInkBox {
    bool Any = false;
    int Left = 0, Top = 0, Right = -1, Bottom = -1;
  };
  [[nodiscard]] TInkBox InkBounds(int ATolerance = 24) const;
  [[nodiscard]] int InkCount(int ATolerance = 24) const;
  [[nodiscard]] int InkCountIn(int ALeft, int ATop, int ARight, int ABottom, int ATolerance = 24) const;

  // Where the snapshot goes.
  [[nodiscard]] std::string SnapshotPath() const { return FSnapshotPath; }

 private:
  QImage FImage;
  TRasterOptions FOptions;
  std::string FSnapshotPath;
};

// A small encoded PNG made with Qt, each pixel given row by row as $00BBGGRR.
[[nodiscard]] std::vector<uint8_t> PngOf(int AWidth, int AHeight, const std::vector<uint32_t>& APixels);

}  // namespace corvanite::test
