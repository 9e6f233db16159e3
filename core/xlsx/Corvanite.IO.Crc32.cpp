#include "Corvanite.IO.Crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace corvanite {

namespace {

uint32_t TableCrc32(uint32_t ACrc, const uint8_t* AData, size_t ASize) noexcept {
  return static_cast<uint32_t>(crc32_z(ACrc, AData, ASize));
}

#if defined(__x86_64__)

// Carry-less multiplication folds the data 64 bytes at a time into four
// 128-bit lanes that keep the remainder of the data read so far; the last lane
// and the tail then go through the table. Each constant is x^n mod P for the
// distance folded over (bit-reflected, as the CRC is).
#define CORVANITE_CRC_TARGET __attribute__((target("pclmul,sse2")))

CORVANITE_CRC_TARGET inline __m128i Fold(__m128i AValue, __m128i AConstants) noexcept {
  return _mm_xor_si128(_mm_clmulepi64_si128(AValue, AConstants, 0x00), _mm_clmulepi64_si128(AValue, AConstants, 0x11));
}

CORVANITE_CRC_TARGET inline __m128i Load(const uint8_t* AData) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData));
}

CORVANITE_CRC_TARGET uint32_t FoldedCrc32(uint32_t ACrc, const uint8_t* AData, size_t ASize) noexcept {
  const __m128i by64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i by16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  __m128i x0 = _mm_xor_si128(Load(AData), _mm_cvtsi32_si128(static_cast<int>(~ACrc)));
  __m128i x1 = Load(AData + 16);
  __m128i x2 = Load(AData + 32);
  __m128i x3 = Load(AData + 48);
  AData += 64;
  ASize -= 64;
  for (; ASize >= 64; AData += 64, ASize -= 64) {
    x0 = _mm_xor_si128(Fold(x0, by64), Load(AData));
    x1 = _mm_xor_si128(Fold(x1, by64), Load(AData + 16));
    x2 = _mm_xor_si128(Fold(x2, by64), Load(AData + 32));
    x3 = _mm_xor_si128(Fold(x3, by64), Load(AData + 48));
  }
  __m128i x = _mm_xor_si128(Fold(x0, by16), x1);
  x = _mm_xor_si128(Fold(x, by16), x2);
  x = _mm_xor_si128(Fold(x, by16), x3);
  for (; ASize >= 16; AData += 16, ASize -= 16) x = _mm_xor_si128(Fold(x, by16), Load(AData));
  // The lane's 16 bytes have the CRC of all the data before them, started from 0.
  alignas(16) uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
  return TableCrc32(TableCrc32(0xFFFFFFFFu, lane, sizeof lane), AData, ASize);
}

#undef CORVANITE_CRC_TARGET

const bool kHasClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");

#endif

}  // namespace

uint32_t ZipCrc32(uint32_t ACrc, const uint8_t* AData, size_t ASize) noexcept {
#if defined(__x86_64__)
  if (ASize >= 64 && kHasClmul) return FoldedCrc32(ACrc, AData, ASize);
#endif
  return TableCrc32(ACrc, AData, ASize);
}

}  // namespace corvanite
