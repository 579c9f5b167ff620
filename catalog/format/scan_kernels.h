// The byte kernels of the catalog's readings: the loops over raw bytes that find the items and
// count the lines, with an SSE2 path where the machine has it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/format/grammar.h"

namespace quorvel {

// The first comma, CR or LF in [p, end), or end. Inline: the walks call it for every item.
inline const char* FindSeparator(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(','), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, cr)),
                                     _mm_cmpeq_epi8(v, lf));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask) return p + std::countr_zero(mask);
  }
#endif
  while (p < end && !kEndsItem[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// The line ends that begin in p[0, n): every CR, and every LF that does not follow a CR.
// `after_cr`: the byte before p is a CR.
uint64_t CountLineEnds(const char* p, size_t n, bool after_cr);

}  // namespace quorvel
