#pragma once
// Helpers of the widget tests: a widget rendered into an image, colour
// comparisons in surface form ($00BBGGRR) and PNG snapshots under the build
// tree (snapshots/<suite>/<test>-<name>.png) for a person to look at.
#include <QImage>
#include <QRgb>
#include <QWidget>

#include <cstdint>
#include <string>

namespace corvanite::test {

// The widget painted into a white image of its size (Fusion style, as every widget test runs).
[[nodiscard]] QImage RenderWidget(QWidget& AWidget);
// True when every channel of the pixel lies within ATolerance of the surface colour.
[[nodiscard]] bool SameColor(QRgb APixel, uint32_t AColor, int ATolerance = 2);
void SaveSnapshot(const QImage& AImage, const std::string& AName);

}  // namespace corvanite::test
