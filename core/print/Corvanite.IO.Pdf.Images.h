#pragma once
// The pictures of PDF export: the size and colour layout of a JPEG read from
// its frame header (its data goes into the PDF as it is), and PNG, GIF (the
// first frame) and BMP decoded to an RGB plane with an alpha plane. Sizes are
// read from the header before anything is allocated, so a picture whose
// header claims more than the caller allows is refused cheaply.

#include <cstdint>
#include <span>
#include <vector>

namespace corvanite {

struct TJpegInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 0;  // 1 grey, 3 RGB (or YCbCr), 4 CMYK (or YCCK)
  bool Adobe = false;      // an APP14 "Adobe" marker: four-component data is stored inverted
};

struct TDecodedImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> RGB;    // Width x Height x 3, rows top down
  std::vector<uint8_t> Alpha;  // Width x Height
  bool HasAlpha = false;       // some pixel is not opaque
};

// Starts with $FF $D8 $FF and is longer than three bytes.
[[nodiscard]] bool IsJpeg(std::span<const uint8_t> ABytes) noexcept;
// The first start-of-frame header of a JPEG; false when none can be read.
[[nodiscard]] bool TryJpegInfo(std::span<const uint8_t> ABytes, TJpegInfo& AInfo) noexcept;

// The pixel size a PNG, GIF or BMP header declares; false for other data.
[[nodiscard]] bool TryImageSize(std::span<const uint8_t> ABytes, int32_t& AWidth, int32_t& AHeight) noexcept;

// Decodes a PNG, GIF or BMP of at most AMaxSide pixels a side. False (the
// output cleared) for anything else, damaged data or a larger picture.
[[nodiscard]] bool DecodeImageRGB(std::span<const uint8_t> ABytes, TDecodedImage& AImage, int32_t AMaxSide = 8192);

}  // namespace corvanite
