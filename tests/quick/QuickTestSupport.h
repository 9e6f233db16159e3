#pragma once
// What the Qt Quick control's tests share: the application they run in, page
// images with a device pixel ratio, pixel probes and PNG snapshots.

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>
#include <vector>

namespace corvanite::test {

// A white image of AWidth x AHeight device-independent pixels at a ratio.
[[nodiscard]] QImage WhiteImage(int AWidth, int AHeight, double ARatio = 1);

// Whether a device pixel holds any ink (is not white).
[[nodiscard]] bool Inked(const QImage& AImage, int AX, int AY);

// The inked device pixels' bounding box (empty when none), in device pixels.
[[nodiscard]] QRect InkBox(const QImage& AImage);

// Saves the image under the build's snapshot folder as quick/<test>.png, for a person to look at.
void SaveSnapshot(const QImage& AImage, const std::string& AName);

// The bytes of an image encoded as PNG.
[[nodiscard]] std::vector<uint8_t> PngBytes(const QImage& AImage);

}  // namespace corvanite::test
