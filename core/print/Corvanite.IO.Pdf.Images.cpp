#include "Corvanite.IO.Pdf.Images.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstring>

namespace corvanite {

namespace {

uint32_t Le16(std::span<const uint8_t> B, size_t AAt) noexcept {
  return AAt + 2 <= B.size() ? uint32_t{B[AAt]} | (uint32_t{B[AAt + 1]} << 8) : 0;
}
uint32_t Le32(std::span<const uint8_t> B, size_t AAt) noexcept {
  return AAt + 4 <= B.size() ? Le16(B, AAt) | (Le16(B, AAt + 2) << 16) : 0;
}
uint32_t Be16(std::span<const uint8_t> B, size_t AAt) noexcept {
  return AAt + 2 <= B.size() ? (uint32_t{B[AAt]} << 8) | B[AAt + 1] : 0;
}
uint32_t Be32(std::span<const uint8_t> B, size_t AAt) noexcept {
  return AAt + 4 <= B.size() ? (Be16(B, AAt) << 16) | Be16(B, AAt + 2) : 0;
}

bool IsPng(std::span<const uint8_t> B) noexcept {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return B.size() >= 24 && std::memcmp(B.data(), kSignature, 8) == 0 && std::memcmp(B.data() + 12, "IHDR", 4) == 0;
}
bool IsGif(std::span<const uint8_t> B) noexcept {
  return B.size() >= 13 && (std::memcmp(B.data(), "GIF87a", 6) == 0 || std::memcmp(B.data(), "GIF89a", 6) == 0);
}
bool IsBmp(std::span<const uint8_t> B) noexcept { return B.size() >= 26 && B[0] == 'B' && B[1] == 'M'; }

// The BMP's declared size: the core header has 16-bit sides, the others
// signed 32-bit ones (a negative height means rows top down).
bool BmpSize(std::span<const uint8_t> B, int64_t& AWidth, int64_t& AHeight) noexcept {
  const uint32_t header = Le32(B, 14);
  if (header == 12) {
    AWidth = Le16(B, 18);
    AHeight = Le16(B, 20);
  } else if (header >= 40 && B.size() >= 54) {
    AWidth = static_cast<int32_t>(Le32(B, 18));
    AHeight = static_cast<int32_t>(Le32(B, 22));
    if (AHeight < 0) AHeight = -AHeight;
  } else {
    return false;
  }
  return AWidth > 0 && AHeight > 0;
}

bool Fits(int64_t AWidth, int64_t AHeight, int32_t AMaxSide) noexcept {
  return AWidth >= 1 && AHeight >= 1 && AWidth <= AMaxSide && AHeight <= AMaxSide;
}

void Allocate(TDecodedImage& AImage, int32_t AWidth, int32_t AHeight) {
  AImage.Width = AWidth;
  AImage.Height = AHeight;
  const size_t pixels = static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
  AImage.RGB.assign(pixels * 3, 0);
  AImage.Alpha.assign(pixels, 255);
}

void SetPixel(TDecodedImage& AImage, size_t AIndex, uint8_t R, uint8_t G, uint8_t B, uint8_t A) noexcept {
  AImage.RGB[AIndex * 3] = R;
  AImage.RGB[AIndex * 3 + 1] = G;
  AImage.RGB[AIndex * 3 + 2] = B;
  AImage.Alpha[AIndex] = A;
  if (A != 255) AImage.HasAlpha = true;
}

bool DecodePng(std::span<const uint8_t> B, TDecodedImage& AImage, int32_t AMaxSide) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, B.data(), B.size()) == 0) return false;
  if (!Fits(image.width, image.height, AMaxSide)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) return false;
  Allocate(AImage, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
  const size_t pixels = AImage.Alpha.size();
  for (size_t i = 0; i < pixels; ++i)
    SetPixel(AImage, i, rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]);
  return true;
}

struct TGifSource {
  std::span<const uint8_t> Bytes;
  size_t At = 0;
};

int ReadGif(GifFileType* AGif, GifByteType* AOut, int ACount) {
  auto* source = static_cast<TGifSource*>(AGif->UserData);
  const size_t n = std::min(static_cast<size_t>(std::max(0, ACount)), source->Bytes.size() - source->At);
  std::memcpy(AOut, source->Bytes.data() + source->At, n);
  source->At += n;
  return static_cast<int>(n);
}

// The first frame over a transparent screen.
bool DecodeGif(std::span<const uint8_t> B, TDecodedImage& AImage, int32_t AMaxSide) {
  TGifSource source{B, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadGif, &error);
  if (gif == nullptr) return false;
  bool done = false;
  int transparent = NO_TRANSPARENT_COLOR;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  while (!done && DGifGetRecordType(gif, &record) == GIF_OK && record != TERMINATE_RECORD_TYPE) {
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
      }
      while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) block = nullptr;
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    int64_t width = gif->SWidth;
    int64_t height = gif->SHeight;
    if (width < 1 || height < 1) {
      width = frame.Width;
      height = frame.Height;
    }
    if (colours == nullptr || !Fits(width, height, AMaxSide) || !Fits(frame.Width, frame.Height, AMaxSide)) break;
    Allocate(AImage, static_cast<int32_t>(width), static_cast<int32_t>(height));
    std::fill(AImage.Alpha.begin(), AImage.Alpha.end(), 0);
    AImage.HasAlpha = true;
    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
    // Interlaced frames deliver rows in four passes.
    std::vector<int> rows;
    if (frame.Interlace) {
      for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
        for (int y = start; y < frame.Height; y += step) rows.push_back(y);
    } else {
      for (int y = 0; y < frame.Height; ++y) rows.push_back(y);
    }
    bool ok = true;
    for (const int y : rows) {
      if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) {
        ok = false;
        break;
      }
      const int64_t py = int64_t{frame.Top} + y;
      if (py < 0 || py >= height) continue;
      for (int x = 0; x < frame.Width; ++x) {
        const int64_t px = int64_t{frame.Left} + x;
        const int index = line[static_cast<size_t>(x)];
        if (px < 0 || px >= width || index == transparent || index >= colours->ColorCount) continue;
        const GifColorType& c = colours->Colors[index];
        SetPixel(AImage, static_cast<size_t>(py * width + px), c.Red, c.Green, c.Blue, 255);
      }
    }
    done = ok;
    break;
  }
  DGifCloseFile(gif, &error);
  if (done) {
    AImage.HasAlpha = std::any_of(AImage.Alpha.begin(), AImage.Alpha.end(), [](uint8_t a) { return a != 255; });
  }
  return done;
}

// One channel of a bit-field pixel scaled to 0..255.
uint8_t Channel(uint32_t APixel, uint32_t AMask) noexcept {
  if (AMask == 0) return 0;
  int shift = 0;
  while (((AMask >> shift) & 1u) == 0) ++shift;
  const uint32_t max = AMask >> shift;
  return static_cast<uint8_t>(((APixel & AMask) >> shift) * 255u / max);
}

// Uncompressed BMPs of 1, 4, 8, 16, 24 and 32 bits a pixel (bit fields included).
bool DecodeBmp(std::span<const uint8_t> B, TDecodedImage& AImage, int32_t AMaxSide) {
  int64_t width = 0;
  int64_t height = 0;
  if (!BmpSize(B, width, height) || !Fits(width, height, AMaxSide)) return false;
  const uint32_t header = Le32(B, 14);
  const bool core = header == 12;
  const uint32_t bits = core ? Le16(B, 24) : Le16(B, 28);
  const uint32_t compression = core ? 0 : Le32(B, 30);
  const bool topDown = !core && static_cast<int32_t>(Le32(B, 22)) < 0;
  const size_t offset = Le32(B, 10);
  uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
  if (bits == 16) masks[0] = 0x7C00u, masks[1] = 0x03E0u, masks[2] = 0x001Fu;
  const bool fields = compression == 3 || compression == 6;
  if (compression != 0 && !fields) return false;
  if (fields) {
    const size_t at = header >= 52 ? 54 : 14 + header;
    for (int i = 0; i < 3; ++i) masks[i] = Le32(B, at + 4 * static_cast<size_t>(i));
    masks[3] = header >= 56 || compression == 6 ? Le32(B, at + 12) : 0;
  }
  size_t palette = 14 + header + (fields && header == 40 ? 12 : 0);
  const size_t entry = core ? 3 : 4;
  uint32_t colours = 0;
  if (bits <= 8) {
    if (bits != 1 && bits != 4 && bits != 8) return false;
    colours = core ? 0 : Le32(B, 46);
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    if (palette + colours * entry > B.size()) return false;
  } else if (bits != 16 && bits != 24 && bits != 32) {
    return false;
  }
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  if (offset > B.size() || stride * static_cast<size_t>(height) > B.size() - offset) return false;
  Allocate(AImage, static_cast<int32_t>(width), static_cast<int32_t>(height));
  for (int64_t y = 0; y < height; ++y) {
    const size_t row = offset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    for (int64_t x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y * width + x);
      if (bits <= 8) {
        const size_t bitAt = static_cast<size_t>(x) * bits;
        const uint32_t index = (B[row + bitAt / 8] >> (8 - bits - bitAt % 8)) & ((1u << bits) - 1);
        if (index >= colours) continue;
        const size_t c = palette + index * entry;
        SetPixel(AImage, at, B[c + 2], B[c + 1], B[c], 255);
      } else if (bits == 24) {
        const size_t p = row + static_cast<size_t>(x) * 3;
        SetPixel(AImage, at, B[p + 2], B[p + 1], B[p], 255);
      } else {
        const size_t p = row + static_cast<size_t>(x) * (bits / 8);
        const uint32_t value = bits == 16 ? Le16(B, p) : Le32(B, p);
        SetPixel(AImage, at, Channel(value, masks[0]), Channel(value, masks[1]), Channel(value, masks[2]),
                 masks[3] != 0 ? Channel(value, masks[3]) : 255);
      }
    }
  }
  return true;
}

}  // namespace

bool IsJpeg(std::span<const uint8_t> ABytes) noexcept {
  return ABytes.size() > 3 && ABytes[0] == 0xFF && ABytes[1] == 0xD8 && ABytes[2] == 0xFF;
}

bool TryJpegInfo(std::span<const uint8_t> ABytes, TJpegInfo& AInfo) noexcept {
  AInfo = TJpegInfo{};
  if (!IsJpeg(ABytes)) return false;
  const size_t n = ABytes.size();
  bool adobe = false;
  size_t pos = 2;
  for (;;) {
    if (pos + 9 >= n) return false;
    if (ABytes[pos] != 0xFF) {
      ++pos;
      continue;
    }
    while (pos < n && ABytes[pos] == 0xFF) ++pos;
    if (pos >= n) return false;
    const uint8_t marker = ABytes[pos++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;
    if (pos + 2 > n) return false;
    const size_t length = Be16(ABytes, pos);
    if (length < 2 || length > n - pos) return false;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (length < 8) return false;
      AInfo.Height = static_cast<int32_t>(Be16(ABytes, pos + 3));
      AInfo.Width = static_cast<int32_t>(Be16(ABytes, pos + 5));
      AInfo.Components = ABytes[pos + 7];
      AInfo.Adobe = adobe;
      return AInfo.Width >= 1 && AInfo.Height >= 1;
    }
    if (marker == 0xEE && length >= 7 && std::memcmp(ABytes.data() + pos + 2, "Adobe", 5) == 0) adobe = true;
    pos += length;
  }
}

bool TryImageSize(std::span<const uint8_t> ABytes, int32_t& AWidth, int32_t& AHeight) noexcept {
  AWidth = 0;
  AHeight = 0;
  int64_t width = 0;
  int64_t height = 0;
  if (IsPng(ABytes)) {
    width = Be32(ABytes, 16);
    height = Be32(ABytes, 20);
  } else if (IsGif(ABytes)) {
    width = Le16(ABytes, 6);
    height = Le16(ABytes, 8);
  } else if (!IsBmp(ABytes) || !BmpSize(ABytes, width, height)) {
    return false;
  }
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return false;
  AWidth = static_cast<int32_t>(width);
  AHeight = static_cast<int32_t>(height);
  return true;
}

bool DecodeImageRGB(std::span<const uint8_t> ABytes, TDecodedImage& AImage, int32_t AMaxSide) {
  AImage = TDecodedImage{};
  bool ok = false;
  if (IsPng(ABytes)) ok = DecodePng(ABytes, AImage, AMaxSide);
  else if (IsGif(ABytes)) ok = DecodeGif(ABytes, AImage, AMaxSide);
  else if (IsBmp(ABytes)) ok = DecodeBmp(ABytes, AImage, AMaxSide);
  if (!ok) AImage = TDecodedImage{};
  return ok;
}

}  // namespace corvanite
