// The scan for many short sequences. It looks at sixteen bytes at a time through nibble
// tables in eight buckets (a shuffle for each half of each of a sequence's four bytes), where
// the processor has the shuffle; a candidate is then checked against the exact sets of bytes
// and pairs. In Japanese text the first two bytes alone let through most kanji: the third and
// the fourth make the candidates few.
#include "catalog/search/pair_scan.h"

#include <algorithm>
#include <bit>
#include <tuple>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_BLOCK_SCAN 1
#endif

#include "catalog/text/vectors.h"

namespace quorvel {
namespace {

constexpr int kBuckets = 8;

// A sequence of three or four bytes as one number: its bytes from the high end, its size in
// the lowest byte.
uint64_t Longer(const unsigned char* bytes, size_t size) {
  uint64_t key = 0;
  for (size_t i = 0; i < 4; ++i) key = key << 8 | (i < size ? bytes[i] : 0);
  return key << 32 | size;
}

}  // namespace

PairScan::PairScan(std::vector<BytePattern> all) : pairs_(65536 / 64, 0) {
  empty_ = all.empty();
  auto order = [](const BytePattern& a, const BytePattern& b) {
    return std::tie(a.size, a.bytes) < std::tie(b.size, b.bytes);
  };
  std::sort(all.begin(), all.end(), order);
  // Single bytes get a bucket of their own, whose second byte is any; the longer sequences
  // share the others in runs of neighbouring first bytes, so that a bucket's nibbles make few
  // false pairs.
  const auto longer_begin =
      std::find_if(all.begin(), all.end(), [](const BytePattern& p) { return p.size > 1; });
  const size_t singles = static_cast<size_t>(longer_begin - all.begin());
  const size_t longer = all.size() - singles;
  const size_t pair_buckets = singles > 0 ? kBuckets - 1 : kBuckets;
  std::vector<bool> two(65536, false);
  for (const BytePattern& p : all) {
    if (p.size == 2) two[p.bytes[0] << 8 | p.bytes[1]] = true;
  }
  for (size_t k = 0; k < all.size(); ++k) {
    const BytePattern& p = all[k];
    const unsigned char first = p.bytes[0], second = p.bytes[1];
    firsts_[first] = true;
    unsigned bucket;
    if (p.size == 1) {
      singles_[first] = true;
      bucket = kBuckets - 1;
    } else {
      const unsigned both = first << 8 | second;
      pairs_[both / 64] |= uint64_t{1} << (both % 64);
      // A pair that is a sequence of its own needs nothing after it.
      if (p.size > 2 && !two[both]) longer_.push_back(Longer(p.bytes.data(), p.size));
      bucket = static_cast<unsigned>((k - singles) * pair_buckets / longer);
    }
    const auto bit = static_cast<uint8_t>(1u << bucket);
    // A byte past the sequence's end may be any.
    for (size_t b = 0; b < 4; ++b) {
      if (b < p.size) {
        low_[b][p.bytes[b] & 15] |= bit;
        high_[b][p.bytes[b] >> 4] |= bit;
      } else {
        for (int n = 0; n < 16; ++n) {
          low_[b][n] |= bit;
          high_[b][n] |= bit;
        }
      }
    }
  }
  std::sort(longer_.begin(), longer_.end());
}

bool PairScan::Holds(const unsigned char* p, size_t at, size_t n) const {
  if (singles_[p[at]]) return true;
  if (at + 1 >= n) return false;
  const unsigned both = p[at] << 8 | p[at + 1];
  if (!((pairs_[both / 64] >> (both % 64)) & 1)) return false;
  if (longer_.empty()) return true;
  // The sequences of three and four bytes that begin with the pair lie between these two.
  const uint64_t low = uint64_t{both} << 48, high = low | ((uint64_t{1} << 48) - 1);
  auto found = std::lower_bound(longer_.begin(), longer_.end(), low);
  if (found == longer_.end() || *found > high) return true;  // the pair is a sequence
  for (; found != longer_.end() && *found <= high; ++found) {
    const auto size = static_cast<size_t>(*found & 0xFF);
    if (at + size <= n && Longer(p + at, size) == *found) return true;
  }
  return false;
}

void PairScan::FindScalar(const unsigned char* p, size_t from, size_t n, std::vector<uint32_t>& at,
                          size_t base) const {
  for (size_t i = from; i < n; ++i) {
    if (firsts_[p[i]] && Holds(p, i, n)) at.push_back(static_cast<uint32_t>(base + i));
  }
}

#if defined(QUORVEL_BLOCK_SCAN)
// The buckets whose sequences' byte of the tables the bytes at each of the sixteen places may
// be.
__attribute__((target("ssse3"))) inline __m128i Buckets(const unsigned char* at, __m128i low,
                                                        __m128i high, __m128i nibble) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return _mm_and_si128(_mm_shuffle_epi8(low, _mm_and_si128(bytes, nibble)),
                       _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble)));
}

__attribute__((target("ssse3"))) void PairScan::FindInBlocks(const unsigned char* p, size_t n,
                                                             std::vector<uint32_t>& at,
                                                             size_t base) const {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const auto table = [](const std::array<uint8_t, 16>& t) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data()));
  };
  __m128i low[4], high[4];
  for (size_t b = 0; b < 4; ++b) {
    low[b] = table(low_[b]);
    high[b] = table(high_[b]);
  }
  size_t i = 0;
  for (; i + 19 <= n; i += 16) {
    const __m128i all = _mm_and_si128(_mm_and_si128(Buckets(p + i, low[0], high[0], nibble),
                                                    Buckets(p + i + 1, low[1], high[1], nibble)),
                                      _mm_and_si128(Buckets(p + i + 2, low[2], high[2], nibble),
                                                    Buckets(p + i + 3, low[3], high[3], nibble)));
    const __m128i none = _mm_cmpeq_epi8(all, _mm_setzero_si128());
    for (auto mask = ~static_cast<unsigned>(_mm_movemask_epi8(none)) & 0xFFFFu; mask;
         mask &= mask - 1) {
      const size_t hit = i + static_cast<size_t>(std::countr_zero(mask));
      if (Holds(p, hit, n)) at.push_back(static_cast<uint32_t>(base + hit));
    }
  }
  FindScalar(p, i, n, at, base);
}

// The same thirty-two bytes at a time: the shuffle works in each half of the register, so each
// half gets the tables whole.
__attribute__((target("avx2"))) inline __m256i WideBuckets(const unsigned char* at, __m256i low,
                                                           __m256i high, __m256i nibble) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return _mm256_and_si256(
      _mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
      _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
}

__attribute__((target("avx2"))) void PairScan::FindInWideBlocks(const unsigned char* p, size_t n,
                                                                std::vector<uint32_t>& at) const {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i low[4], high[4];
  for (size_t b = 0; b < 4; ++b) {
    low[b] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(low_[b].data())));
    high[b] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high_[b].data())));
  }
  size_t i = 0;
  for (; i + 35 <= n; i += 32) {
    const __m256i all =
        _mm256_and_si256(_mm256_and_si256(WideBuckets(p + i, low[0], high[0], nibble),
                                          WideBuckets(p + i + 1, low[1], high[1], nibble)),
                         _mm256_and_si256(WideBuckets(p + i + 2, low[2], high[2], nibble),
                                          WideBuckets(p + i + 3, low[3], high[3], nibble)));
    const __m256i none = _mm256_cmpeq_epi8(all, _mm256_setzero_si256());
    for (auto mask = ~static_cast<uint32_t>(_mm256_movemask_epi8(none)); mask; mask &= mask - 1) {
      const size_t hit = i + static_cast<size_t>(std::countr_zero(mask));
      if (Holds(p, hit, n)) at.push_back(static_cast<uint32_t>(hit));
    }
  }
  FindInBlocks(p + i, n - i, at, i);
}
#endif

void PairScan::Find(std::string_view bytes, std::vector<uint32_t>& at, Width width) const {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#if defined(QUORVEL_BLOCK_SCAN)
  static const bool wide = HasAvx2();
  static const bool shuffles = HasShuffles();
  if (wide && width == Width::kWidest) {
    FindInWideBlocks(p, bytes.size(), at);
    return;
  }
  if (shuffles && width != Width::k1) {
    FindInBlocks(p, bytes.size(), at, 0);
    return;
  }
#endif
  FindScalar(p, 0, bytes.size(), at, 0);
}

}  // namespace quorvel
