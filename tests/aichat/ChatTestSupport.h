#pragma once
// The chat panel's test helpers: pixels in surface form, text conversion,
// geometry measured by the font service at the panel's sizes, and PNG
// snapshots under the build tree for a person to look at.

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanite::test {

// $00BBGGRR from red, green and blue.
[[nodiscard]] constexpr uint32_t ChatRgb(uint32_t ARed, uint32_t AGreen, uint32_t ABlue) noexcept {
  return ARed | (AGreen << 8) | (ABlue << 16);
}

[[nodiscard]] uint32_t PixelOf(const QImage& AImage, int AX, int AY);
// Every channel within ATolerance.
[[nodiscard]] bool PixelNear(const QImage& AImage, int AX, int AY, uint32_t AColor, int ATolerance = 0);
// Pixels of exactly that colour in the rectangle [ALeft, ARight) x [ATop, ABottom).
[[nodiscard]] int CountColor(const QImage& AImage, int ALeft, int ATop, int ARight, int ABottom, uint32_t AColor);

[[nodiscard]] QString ToQ(std::u16string_view AText);
[[nodiscard]] std::u16string FromQ(const QString& AText);

// The font service's measurements at 96 dpi.
[[nodiscard]] int32_t FontHeight(std::u16string_view AFamily, int32_t ASizePt, bool ABold, bool AItalic = false);
[[nodiscard]] int32_t FontWidth(std::u16string_view AFamily, int32_t ASizePt, bool ABold, bool AItalic,
                                std::u16string_view AText);

// Writes snapshots/aichat/<test>[-n].png.
void WriteSnapshot(const QImage& AImage, std::string_view ASuffix = {});

}  // namespace corvanite::test
