#pragma once
// Pictures the PDF tests draw, encoded in code with libpng and libjpeg.

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace corvanite::test {

// A PNG whose pixel (x, y) is APixel(x, y) as $AABBGGRR.
inline std::vector<uint8_t> MakePng(int AWidth, int AHeight, const std::function<uint32_t(int, int)>& APixel) {
  std::vector<uint8_t> rgba(static_cast<size_t>(AWidth) * AHeight * 4);
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) {
      const uint32_t c = APixel(x, y);
      uint8_t* p = &rgba[(static_cast<size_t>(y) * AWidth + x) * 4];
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
      p[3] = (c >> 24) & 0xFF;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(AWidth);
  image.height = static_cast<png_uint_32>(AHeight);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// A JPEG of one flat colour: grey (1 component, AValue the level), RGB (3)
// or CMYK (4, written with the Adobe marker libjpeg adds for CMYK).
inline std::vector<uint8_t> MakeJpeg(int AWidth, int AHeight, int AComponents, const std::vector<uint8_t>& AValue) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(AWidth);
  info.image_height = static_cast<JDIMENSION>(AHeight);
  info.input_components = AComponents;
  info.in_color_space = AComponents == 1 ? JCS_GRAYSCALE : AComponents == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(AWidth) * AComponents);
  for (int x = 0; x < AWidth; ++x)
    for (int c = 0; c < AComponents; ++c) row[static_cast<size_t>(x) * AComponents + c] = AValue[c];
  JSAMPROW rows[1] = {row.data()};
  for (int y = 0; y < AHeight; ++y) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace corvanite::test

namespace corvanite::test {

struct TRgbaImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // RGBA rows top down

  // $00BBGGRR of a pixel.
  [[nodiscard]] uint32_t At(int AX, int AY) const {
    const uint8_t* p = &Pixels[(static_cast<size_t>(AY) * Width + AX) * 4];
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
  }
};

inline TRgbaImage ReadPngFile(const std::string& APath) {
  TRgbaImage out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, APath.c_str()) == 0) return out;
  image.format = PNG_FORMAT_RGBA;
  out.Pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.Pixels.data(), 0, nullptr) == 0) return TRgbaImage{};
  out.Width = static_cast<int>(image.width);
  out.Height = static_cast<int>(image.height);
  return out;
}

// Each channel within ATolerance.
inline bool NearColor(uint32_t A, uint32_t B, int ATolerance = 2) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((A >> shift) & 0xFF);
    const int b = static_cast<int>((B >> shift) & 0xFF);
    if (a - b > ATolerance || b - a > ATolerance) return false;
  }
  return true;
}

}  // namespace corvanite::test
