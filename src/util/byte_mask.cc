#include "util/byte_mask.h"

namespace tally::util {

std::string_view NameOf(MaskKernel kernel) {
  switch (kernel) {
    case MaskKernel::kPortable: return "portable";
    case MaskKernel::kSse2: return "SSE2";
    case MaskKernel::kAvx2: return "AVX2";
    case MaskKernel::kAvx512: return "AVX-512";
  }
  return "?";
}

bool KernelRuns(MaskKernel kernel) {
#if defined(TALLY_X86_KERNELS)
  // The compiler's own check also asks the system whether it keeps the wider registers.
  __builtin_cpu_init();
  const bool counts = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2");
  switch (kernel) {
    case MaskKernel::kPortable: return true;
    case MaskKernel::kSse2: return __builtin_cpu_supports("sse2");
    case MaskKernel::kAvx2: return counts && __builtin_cpu_supports("avx2");
    case MaskKernel::kAvx512:
      return counts && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }
  return false;
#else
  return kernel == MaskKernel::kPortable;
#endif
}

MaskKernel BestMaskKernel() {
  static const MaskKernel best = [] {
    for (MaskKernel kernel : {MaskKernel::kAvx512, MaskKernel::kAvx2, MaskKernel::kSse2}) {
      if (KernelRuns(kernel)) return kernel;
    }
    return MaskKernel::kPortable;
  }();
  return best;
}

}  // namespace tally::util
