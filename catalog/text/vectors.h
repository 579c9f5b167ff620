// Which vector instructions this processor has. The byte scans of the readings (the UTF-8 check,
// the shapes of chunks, the prefilters) each take the widest it has; each asks here.
#pragma once

namespace quorvel {

#if defined(__x86_64__) || defined(__i386__)
bool HasAvx2();
// AVX-512 with its byte instructions.
bool HasAvx512();
// The instructions that count bits, find the lowest and multiply without carries: every
// processor with AVX2 has them, but they are told apart all the same.
bool HasBitInstructions();
// SSSE3's byte shuffle.
bool HasShuffles();
#endif

}  // namespace quorvel
