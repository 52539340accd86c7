// Which of 32 bytes in a row equal a given byte, as the bits of one word: a few vector compares
// where the processor has them (every x86-64 has SSE2), a plain loop elsewhere. Searches that
// must look at every byte of a large file go at memory speed this way.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tally::util {

constexpr std::size_t kByteMaskWidth = 32;

// Bit k is set where p[k] == byte, for k below 32: the definition, on any processor.
inline std::uint32_t PortableByteMask(const char* p, char byte) {
  std::uint32_t mask = 0;
  for (std::size_t k = 0; k < kByteMaskWidth; ++k) {
    mask |= static_cast<std::uint32_t>(p[k] == byte) << k;
  }
  return mask;
}

// The same mask, as fast as this processor gives it. All 32 bytes must be readable.
inline std::uint32_t ByteMask(const char* p, char byte) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  const auto half = [wanted](const char* q) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
  };
  return half(p) | half(p + 16) << 16;
#else
  return PortableByteMask(p, byte);
#endif
}

}  // namespace tally::util
