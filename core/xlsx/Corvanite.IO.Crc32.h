#pragma once
// The CRC-32 of ZIP entries (the reflected 0x04C11DB7 polynomial), with the
// running value passed as zlib's crc32 takes it: 0 to start, the previous
// result to go on.

#include <cstddef>
#include <cstdint>

namespace corvanite {

uint32_t ZipCrc32(uint32_t ACrc, const uint8_t* AData, size_t ASize) noexcept;

}  // namespace corvanite
