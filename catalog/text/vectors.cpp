// The processor's vector instructions, as the compiler's run-time checks tell them.
#include "catalog/text/vectors.h"

namespace quorvel {

#if defined(__x86_64__) || defined(__i386__)
bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

bool HasAvx512() { return __builtin_cpu_supports("avx512bw"); }

bool HasBitInstructions() {
  return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("pclmul");
}

bool HasShuffles() { return __builtin_cpu_supports("ssse3"); }
#endif

}  // namespace quorvel
