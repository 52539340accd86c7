// Which of 64 bytes in a row equal a given byte, as the bits of one word. Searches that must
// look at every byte of a large file go at memory speed this way. Each kind of processor has
// its kernel: a struct whose Of() gives the mask. The vector ones are compiled for their
// instructions alone, so a caller runs them only where KernelRuns() says the processor has
// those, from a function compiled for the same instructions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#define TALLY_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace tally::util {

constexpr std::size_t kMaskWidth = 64;

// Bit k is set where p[k] == byte, for k below 64: the definition.
inline std::uint64_t DefinedByteMask(const char* p, char byte) {
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < kMaskWidth; ++k) {
    mask |= static_cast<std::uint64_t>(p[k] == byte) << k;
  }
  return mask;
}

enum class MaskKernel { kPortable, kSse2, kAvx2 };
inline constexpr MaskKernel kMaskKernels[] = {MaskKernel::kPortable, MaskKernel::kSse2,
                                              MaskKernel::kAvx2};

std::string_view NameOf(MaskKernel kernel);
// Whether this processor (and the system, for the wider registers) runs the kernel.
bool KernelRuns(MaskKernel kernel);
// The fastest kernel that runs here.
MaskKernel BestMaskKernel();
// The fastest kernel that every processor the program was compiled for runs: no need to ask.
MaskKernel BaselineMaskKernel();

// For each of the eight bytes of `word`, its top bit where the byte is `byte`, and nothing
// else: the compare of eight bytes at once in a plain word.
inline std::uint64_t TopBitsOfEqualBytes(std::uint64_t word, char byte) {
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t x = word ^ (0x0101010101010101ull * static_cast<unsigned char>(byte));
  return ~(((x & kLow) + kLow) | x) & ~kLow;
}

// Eight bytes at a time in a plain word, on any processor.
struct PortableMasks {
  static std::uint64_t Of(const char* p, char byte) {
    std::uint64_t mask = 0;
    for (std::size_t at = 0; at < kMaskWidth; at += 8) {
      unsigned char bytes[8];
      std::memcpy(bytes, p + at, 8);
      std::uint64_t word = 0;  // bytes[0] lowest, whatever the processor's byte order
      for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];
      // Gathers the eight top bits into the top byte, the first byte's lowest.
      mask |= ((TopBitsOfEqualBytes(word, byte) >> 7) * 0x0102040810204080ull) >> 56 << at;
    }
    return mask;
  }
};

#if defined(TALLY_X86_KERNELS)
struct Sse2Masks {
  [[gnu::target("sse2")]] static std::uint64_t Of(const char* p, char byte) {
    const __m128i wanted = _mm_set1_epi8(byte);
    std::uint64_t mask = 0;
    for (std::size_t at = 0; at < kMaskWidth; at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      mask |= std::uint64_t{static_cast<std::uint16_t>(
                  _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))}
              << at;
    }
    return mask;
  }
};

struct Avx2Masks {
  [[gnu::target("avx2")]] static std::uint64_t Of(const char* p, char byte) {
    const __m256i wanted = _mm256_set1_epi8(byte);
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return std::uint64_t{
               static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)))} |
           std::uint64_t{
               static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)))}
               << 32;
  }
};
#endif

}  // namespace tally::util
