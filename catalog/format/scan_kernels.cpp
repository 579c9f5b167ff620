// The byte kernels.
#include "catalog/format/scan_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/format/grammar.h"

namespace quorvel {

uint64_t CountLineEnds(const char* p, size_t n, bool after_cr) {
  uint64_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Per 16 bytes, the CRs and the LFs whose byte before is no CR, added up lane by lane; the
  // lanes are summed before any of them can overflow.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  if (n > 16) {
    count += CountLineEnds(p, 1, after_cr);
    for (i = 1; i + 16 <= n;) {
      __m128i lanes = zero;
      for (int round = 0; round < 255 && i + 16 <= n; ++round, i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        const __m128i ends =
            _mm_or_si128(_mm_cmpeq_epi8(v, cr),
                         _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf)));
        lanes = _mm_sub_epi8(lanes, ends);
      }
      const __m128i sums = _mm_sad_epu8(lanes, zero);
      count += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
    after_cr = p[i - 1] == '\r';
  }
#endif
  for (; i < n; ++i) {
    count += p[i] == '\r' || (p[i] == '\n' && !after_cr);
    after_cr = p[i] == '\r';
  }
  return count;
}

}  // namespace quorvel
