// The picture decode cache of the Qt controls.
#include "Corvanite.Qt.Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>

#include <functional>
#include <list>
#include <string_view>

namespace corvanite {

namespace {

constexpr int kMaxImageSide = 8192;
constexpr int kImageAllocationLimitMb = 256;  // an 8192 x 8192 ARGB image
constexpr size_t kImageCacheEntries = 16;
constexpr qsizetype kImageCacheBytes = 128 * 1024 * 1024;

// Decoded images by the bytes they came from: each byte array is decoded
// once; bytes that do not decode are remembered as a null image.
class TImageCache {
 public:
  static TImageCache& Shared() {
    static TImageCache* const cache = [] {
      auto* made = new TImageCache;  // reachable for the process's life; emptied with the application
      qAddPostRoutine([] { Shared().FEntries.clear(); });
      QImageReader::setAllocationLimit(kImageAllocationLimitMb);
      return made;
    }();
    return *cache;
  }

  [[nodiscard]] int64_t Decodes() const noexcept { return FDecodes; }

  const QImage& Decode(std::span<const uint8_t> ABytes) {
    const std::string_view bytes(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
    const size_t hash = std::hash<std::string_view>{}(bytes);
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
      if (it->Hash == hash && it->Size == ABytes.size()) {
        FEntries.splice(FEntries.begin(), FEntries, it);
        return FEntries.front().Image;
      }
    }
    ++FDecodes;
    FEntries.push_front(TEntry{hash, ABytes.size(), Read(ABytes)});
    qsizetype total = 0;
    for (auto it = FEntries.begin(); it != FEntries.end();) {
      total += it->Image.sizeInBytes();
      const size_t index = static_cast<size_t>(std::distance(FEntries.begin(), it));
      if (it != FEntries.begin() && (index >= kImageCacheEntries || total > kImageCacheBytes))
        it = FEntries.erase(it);
      else
        ++it;
    }
    return FEntries.front().Image;
  }

 private:
  struct TEntry {
    size_t Hash;
    size_t Size;
    QImage Image;
  };

  static QImage Read(std::span<const uint8_t> ABytes) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(ABytes.data()),
                                              static_cast<qsizetype>(ABytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    // The header's size decides before anything is decoded.
    const QSize declared = reader.size();
    if (declared.isValid() && (declared.width() > kMaxImageSide || declared.height() > kMaxImageSide)) return {};
    QImage image;
    if (!reader.read(&image) || image.width() <= 0 || image.height() <= 0 || image.width() > kMaxImageSide ||
        image.height() > kMaxImageSide)
      return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }

  std::list<TEntry> FEntries;
  int64_t FDecodes = 0;
};

}  // namespace

const QImage& QtDecodePicture(std::span<const uint8_t> ABytes) { return TImageCache::Shared().Decode(ABytes); }

int64_t QtPictureDecodeCount() { return TImageCache::Shared().Decodes(); }

}  // namespace corvanite
