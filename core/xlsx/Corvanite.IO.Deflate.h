// Whole-buffer deflate for the writers: ISA-L's compressor where the build has
// it and speed matters (several times zlib's speed at the size of zlib's first
// level), zlib otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvanite {

enum TDeflateWrap : uint8_t {
  dwRaw,   // bare deflate blocks (ZIP entries)
  dwZlib,  // a zlib header and Adler-32 trailer around them (PDF /FlateDecode)
};

enum TDeflateLevel : uint8_t {
  dlFast,   // ISA-L's first level (zlib's first without ISA-L): for writers that wait on the compressor
  dlSmall,  // zlib's default level: for data compressed beside other work, or once
};

// Compresses AData whole; throws corvanite::Exception when the compressor fails.
[[nodiscard]] std::vector<uint8_t> DeflateBuffer(std::span<const uint8_t> AData, TDeflateWrap AWrap,
                                                 TDeflateLevel ALevel);
// The same through zlib at AZlibLevel (-1 the default, 1 fastest .. 9 smallest).
[[nodiscard]] std::vector<uint8_t> DeflateBuffer(std::span<const uint8_t> AData, TDeflateWrap AWrap, int AZlibLevel);

// The writers' ZIP entries at a zlib level (-1 the default, 0 stored blocks,
// 1 fastest .. 9 smallest): libdeflate's compressor where the build has it,
// at the same level (the default at 5: files about as small as zlib's
// default makes, in a fraction of its time); zlib's otherwise, and for 0.
[[nodiscard]] bool WriterDeflateIsFast(int AZlibLevel) noexcept;
// A raw deflate stream of AData whole at a writer's level.
[[nodiscard]] std::vector<uint8_t> DeflateRawForWriter(std::span<const uint8_t> AData, int AZlibLevel);
// The most DeflateRawPiece writes for ASize bytes.
[[nodiscard]] size_t DeflateRawPieceBound(size_t ASize) noexcept;
// One piece of a raw deflate stream whose pieces are compressed apart, at a
// writer's level where WriterDeflateIsFast: AData deflated without the data
// before it into AOut (room for DeflateRawPieceBound bytes); unless ALast,
// ended as a sync flush ends (its final block made an ordinary one, an empty
// stored block after it), so that the next piece's bytes follow on. Returns
// the bytes written.
size_t DeflateRawPiece(std::span<const uint8_t> AData, int AZlibLevel, bool ALast, uint8_t* AOut);

}  // namespace corvanite
