#include "util/byte_mask.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace tally::util {
namespace {

// A kernel's mask, through a function compiled for its instructions.
std::uint64_t MaskWith(MaskKernel kernel, const char* p, char byte);

#if defined(TALLY_X86_KERNELS)
[[gnu::target("sse2")]] std::uint64_t Sse2Mask(const char* p, char byte) {
  return Sse2Masks::Of(p, byte);
}
[[gnu::target("avx2")]] std::uint64_t Avx2Mask(const char* p, char byte) {
  return Avx2Masks::Of(p, byte);
}
#endif

std::uint64_t MaskWith(MaskKernel kernel, const char* p, char byte) {
  switch (kernel) {
#if defined(TALLY_X86_KERNELS)
    case MaskKernel::kSse2: return Sse2Mask(p, byte);
    case MaskKernel::kAvx2: return Avx2Mask(p, byte);
#endif
    default: return PortableMasks::Of(p, byte);
  }
}

// Each kernel this processor runs against the definition: every byte value sought, each alone
// at every place, and in bytes where it stands at random, read from every alignment.
TEST(ByteMaskTest, EveryKernelAgreesWithTheDefinition) {
  for (MaskKernel kernel : kMaskKernels) {
    if (!KernelRuns(kernel)) {
      std::printf("this processor does not run the %s kernel\n", NameOf(kernel).data());
      continue;
    }
    SCOPED_TRACE(NameOf(kernel));
    std::array<char, 2 * kMaskWidth> bytes{};
    for (int value = 0; value < 256; ++value) {
      const char byte = static_cast<char>(value);
      for (std::size_t at = 0; at < kMaskWidth; ++at) {
        bytes.fill(static_cast<char>(value ^ 1));
        bytes[at] = byte;
        ASSERT_EQ(MaskWith(kernel, bytes.data(), byte), std::uint64_t{1} << at)
            << value << " at " << at;
      }
    }
    std::mt19937 random(20261223);
    for (int round = 0; round < 2000; ++round) {
      const char byte = static_cast<char>(random());
      for (char& b : bytes) b = random() % 3 == 0 ? byte : static_cast<char>(random());
      const std::size_t offset = random() % kMaskWidth;
      ASSERT_EQ(MaskWith(kernel, bytes.data() + offset, byte),
                DefinedByteMask(bytes.data() + offset, byte))
          << "round " << round;
    }
  }
}

// What the program finds the processor has, against what the system says it has (Linux's
// /proc/cpuinfo, where there is one); and the choice is the fastest kernel of those.
TEST(ByteMaskTest, TheChoiceIsTheFastestKernelThisProcessorHas) {
  std::set<std::string> flags;
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; flags.empty() && std::getline(cpuinfo, line);) {
    if (!line.starts_with("flags")) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string word; words >> word;) flags.insert(word);
  }
#if defined(__x86_64__) || defined(__i386__)
  if (!flags.empty()) {
    EXPECT_EQ(KernelRuns(MaskKernel::kSse2), flags.count("sse2") == 1);
    EXPECT_EQ(KernelRuns(MaskKernel::kAvx2), flags.count("avx2") == 1 &&
                                                 flags.count("bmi1") == 1 &&
                                                 flags.count("bmi2") == 1 &&
                                                 flags.count("popcnt") == 1);
  }
#endif
  EXPECT_TRUE(KernelRuns(MaskKernel::kPortable));
  MaskKernel fastest = MaskKernel::kPortable;
  for (MaskKernel kernel : kMaskKernels) {
    if (KernelRuns(kernel)) fastest = kernel;  // listed from the slowest
  }
  EXPECT_EQ(BestMaskKernel(), fastest);
}

}  // namespace
}  // namespace tally::util
