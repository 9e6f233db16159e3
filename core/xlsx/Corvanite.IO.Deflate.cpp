#include "Corvanite.IO.Deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "Corvanite.Base.Exception.h"

#ifdef CORVANITE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#ifdef CORVANITE_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace corvanite {

namespace {

constexpr char16_t kMsgDeflate[] = u"Deflate failed";

#ifdef CORVANITE_HAVE_ISAL
std::vector<uint8_t> DeflateIsal(std::span<const uint8_t> AData, TDeflateWrap AWrap) {
  static constexpr uint32_t kLevelBufSize = ISAL_DEF_LVL1_DEFAULT;
  thread_local std::unique_ptr<uint8_t[]> levelBuf(new uint8_t[kLevelBufSize]);
  isal_zstream stream;
  isal_deflate_init(&stream);
  stream.level = 1;
  stream.level_buf = levelBuf.get();
  stream.level_buf_size = kLevelBufSize;
  stream.gzip_flag = AWrap == dwZlib ? IGZIP_ZLIB : IGZIP_DEFLATE;
  stream.end_of_stream = 1;
  stream.flush = NO_FLUSH;
  stream.next_in = const_cast<uint8_t*>(AData.data());
  stream.avail_in = static_cast<uint32_t>(AData.size());
  // Stored blocks bound the output: 5 bytes per 64 KiB block, plus the wrapper.
  std::vector<uint8_t> out(AData.size() + AData.size() / 16 + 64 + 1024);
  size_t written = 0;
  while (stream.internal_state.state != ZSTATE_END) {
    if (written == out.size()) out.resize(out.size() * 2);
    stream.next_out = out.data() + written;
    stream.avail_out = static_cast<uint32_t>(std::min<size_t>(out.size() - written, UINT32_MAX));
    const uint32_t before = stream.avail_out;
    if (isal_deflate(&stream) != COMP_OK) throw Exception(kMsgDeflate);
    written += before - stream.avail_out;
  }
  out.resize(written);
  return out;
}
#endif

#ifdef CORVANITE_HAVE_LIBDEFLATE
// libdeflate's level for a writer's zlib level.
int WriterLibdeflateLevel(int AZlibLevel) noexcept { return AZlibLevel < 0 ? 5 : AZlibLevel; }

// The calling thread's compressor, made again when the level changes.
libdeflate_compressor* WriterCompressor(int ALevel) {
  struct TCompressor {
    libdeflate_compressor* Handle = nullptr;
    int Level = 0;
    ~TCompressor() {
      if (Handle != nullptr) libdeflate_free_compressor(Handle);
    }
  };
  thread_local TCompressor compressor;
  if (compressor.Handle == nullptr || compressor.Level != ALevel) {
    if (compressor.Handle != nullptr) libdeflate_free_compressor(compressor.Handle);
    compressor.Handle = libdeflate_alloc_compressor(ALevel);
    compressor.Level = ALevel;
    if (compressor.Handle == nullptr) throw Exception(kMsgDeflate);
  }
  return compressor.Handle;
}

// The bit where the header of the final block of a raw deflate stream
// starts, and the unused bits of its last byte: read by inflating it block
// by block. False for a stream that does not inflate whole.
bool FindFinalBlock(const uint8_t* AData, size_t ASize, uint64_t& AHeaderBit, int& AUnusedBits) {
  thread_local std::unique_ptr<uint8_t[]> scratch = std::make_unique_for_overwrite<uint8_t[]>(size_t{1} << 16);
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(AData);
  z.avail_in = static_cast<uInt>(ASize);
  uint64_t header = 0;  // the first block's header starts the stream
  AUnusedBits = -1;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = scratch.get();
    z.avail_out = 1 << 16;
    rc = inflate(&z, Z_BLOCK);
    // Stopped at a block's end: the next block's header comes next, unless
    // the block was the final one (the bits left are then its last byte's
    // padding).
    if (rc == Z_OK && (z.data_type & 128) != 0) {
      if ((z.data_type & 64) == 0)
        header = uint64_t{z.total_in} * 8 - static_cast<uint64_t>(z.data_type & 7);
      else
        AUnusedBits = z.data_type & 7;
    }
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && AUnusedBits >= 0;
  inflateEnd(&z);
  AHeaderBit = header;
  return whole;
}
#endif

}  // namespace

bool WriterDeflateIsFast(int AZlibLevel) noexcept {
#ifdef CORVANITE_HAVE_LIBDEFLATE
  return AZlibLevel != 0 && AZlibLevel >= -1 && AZlibLevel <= 9;
#else
  (void)AZlibLevel;
  return false;
#endif
}

std::vector<uint8_t> DeflateRawForWriter(std::span<const uint8_t> AData, int AZlibLevel) {
#ifdef CORVANITE_HAVE_LIBDEFLATE
  if (WriterDeflateIsFast(AZlibLevel)) {
    std::vector<uint8_t> out(DeflateRawPieceBound(AData.size()));
    out.resize(DeflateRawPiece(AData, AZlibLevel, true, out.data()));
    return out;
  }
#endif
  return DeflateBuffer(AData, dwRaw, AZlibLevel);
}

size_t DeflateRawPieceBound(size_t ASize) noexcept {
  // Above libdeflate's bound (5 bytes a block of at least a few thousand
  // bytes, and a little more), with the empty stored block.
  return ASize + 5 * (ASize / 1000 + 1) + 64;
}

size_t DeflateRawPiece(std::span<const uint8_t> AData, int AZlibLevel, bool ALast, uint8_t* AOut) {
#ifdef CORVANITE_HAVE_LIBDEFLATE
  libdeflate_compressor* compressor = WriterCompressor(WriterLibdeflateLevel(AZlibLevel));
  const size_t room = libdeflate_deflate_compress_bound(compressor, AData.size());
  if (room + 5 > DeflateRawPieceBound(AData.size())) throw Exception(kMsgDeflate);
  const size_t written = libdeflate_deflate_compress(compressor, AData.data(), AData.size(), AOut, room);
  if (written == 0) throw Exception(kMsgDeflate);
  if (ALast) return written;
  uint64_t header = 0;
  int unused = 0;
  if (!FindFinalBlock(AOut, written, header, unused)) throw Exception(kMsgDeflate);
  AOut[header / 8] = static_cast<uint8_t>(AOut[header / 8] & ~(1u << (header % 8)));
  // The empty stored block: its three header bits (zeros) in the last
  // byte's unused bits when they fit, else in a byte of its own; then its
  // lengths from the next byte on.
  size_t at = written;
  if (unused < 3) AOut[at++] = 0;
  AOut[at++] = 0x00;
  AOut[at++] = 0x00;
  AOut[at++] = 0xFF;
  AOut[at++] = 0xFF;
  return at;
#else
  (void)AData;
  (void)AZlibLevel;
  (void)ALast;
  (void)AOut;
  throw Exception(kMsgDeflate);
#endif
}

std::vector<uint8_t> DeflateBuffer(std::span<const uint8_t> AData, TDeflateWrap AWrap, int AZlibLevel) {
  z_stream z{};
  if (deflateInit2(&z, AZlibLevel, Z_DEFLATED, AWrap == dwZlib ? MAX_WBITS : -MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    throw Exception(kMsgDeflate);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(AData.size())) + 64);
  z.next_in = const_cast<Bytef*>(AData.data());
  z.avail_in = static_cast<uInt>(AData.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t written = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw Exception(kMsgDeflate);
  out.resize(written);
  return out;
}

std::vector<uint8_t> DeflateBuffer(std::span<const uint8_t> AData, TDeflateWrap AWrap, TDeflateLevel ALevel) {
  if (ALevel == dlSmall) return DeflateBuffer(AData, AWrap, Z_DEFAULT_COMPRESSION);
#ifdef CORVANITE_HAVE_ISAL
  if (AData.size() < UINT32_MAX) return DeflateIsal(AData, AWrap);
#endif
  return DeflateBuffer(AData, AWrap, 1);
}

}  // namespace corvanite
