#include "util/byte_mask.h"

#if defined(TALLY_X86_KERNELS)
#include <cpuid.h>
#endif

namespace tally::util {

namespace {

#if defined(TALLY_X86_KERNELS)
// What the kernels need of the processor, and of the system for the wider registers. Asked
// with the processor's own instruction, and only when a kernel beyond the baseline is wanted:
// under a hypervisor each question costs microseconds.
struct Features {
  bool sse2 = false;
  bool avx2 = false;  // with the bit-counting instructions the kernel's code uses
};

Features AskProcessor() {
  Features features;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return features;
  features.sse2 = (d & bit_SSE2) != 0;
  const bool popcnt = (c & bit_POPCNT) != 0;
  unsigned long long saved = 0;  // which registers the system saves and restores
  if ((c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0) {
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    saved = static_cast<unsigned long long>(high) << 32 | low;
  }
  if (__get_cpuid_max(0, nullptr) < 7) return features;
  __cpuid_count(7, 0, a, b, c, d);
  const bool counts = popcnt && (b & bit_BMI) != 0 && (b & bit_BMI2) != 0;
  features.avx2 = counts && (b & bit_AVX2) != 0 && (saved & 0x6) == 0x6;
  return features;
}

const Features& Processor() {
  static const Features features = AskProcessor();
  return features;
}
#endif

}  // namespace

std::string_view NameOf(MaskKernel kernel) {
  switch (kernel) {
    case MaskKernel::kPortable: return "portable";
    case MaskKernel::kSse2: return "SSE2";
    case MaskKernel::kAvx2: return "AVX2";
  }
  return "?";
}

bool KernelRuns(MaskKernel kernel) {
  switch (kernel) {
    case MaskKernel::kPortable: return true;
#if defined(TALLY_X86_KERNELS)
    case MaskKernel::kSse2:
#if defined(__SSE2__)
      return true;  // every processor this was compiled for has it
#else
      return Processor().sse2;
#endif
    case MaskKernel::kAvx2: return Processor().avx2;
#endif
    default: return false;
  }
}

MaskKernel BestMaskKernel() {
  for (MaskKernel kernel : {MaskKernel::kAvx2, MaskKernel::kSse2}) {
    if (KernelRuns(kernel)) return kernel;
  }
  return MaskKernel::kPortable;
}

MaskKernel BaselineMaskKernel() {
#if defined(__SSE2__)
  return MaskKernel::kSse2;
#else
  return MaskKernel::kPortable;
#endif
}

}  // namespace tally::util
