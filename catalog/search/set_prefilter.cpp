// The prefilter of a keyword set. Its sequences are the single prefilters' (Prefilter), so that
// it finds what each of them finds. The scan looks at sixteen bytes at a time through nibble
// tables in eight buckets (a shuffle for each half of each byte), where the processor has the
// shuffle; a candidate is then checked against the exact sets of bytes and pairs.
#include "catalog/search/set_prefilter.h"

#include <algorithm>
#include <bit>
#include <tuple>

#include "catalog/search/prefilter.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define QUORVEL_BLOCK_SCAN 1
#endif

namespace quorvel {
namespace {

constexpr unsigned char kItemEnds[] = {',', '"', '\r', '\n'};
constexpr int kBuckets = 8;

}  // namespace

SetPrefilter::SetPrefilter(const std::vector<std::string>& keyword_forms) : pairs_(65536 / 64, 0) {
  std::vector<Prefilter::Pattern> all;
  for (const std::string& form : keyword_forms) {
    const Prefilter one(form);
    if (!one.active()) {
      active_ = false;
      return;
    }
    all.insert(all.end(), one.patterns().begin(), one.patterns().end());
    for (const Prefilter::Pattern& ender : one.enders()) {
      if (ender.pair) {
        all.push_back(ender);
      } else {
        for (const unsigned char end : kItemEnds) all.push_back({ender.first, end, true});
      }
    }
  }
  active_ = !all.empty();
  auto order = [](const Prefilter::Pattern& a, const Prefilter::Pattern& b) {
    return std::tie(a.pair, a.first, a.second) < std::tie(b.pair, b.first, b.second);
  };
  auto same = [](const Prefilter::Pattern& a, const Prefilter::Pattern& b) {
    return a.pair == b.pair && a.first == b.first && (!a.pair || a.second == b.second);
  };
  std::sort(all.begin(), all.end(), order);
  all.erase(std::unique(all.begin(), all.end(), same), all.end());
  // Single bytes get a bucket of their own, whose second byte is any; the pairs share the
  // others in runs of neighbouring first bytes, so that a bucket's nibbles make few false pairs.
  const auto pairs_begin =
      std::find_if(all.begin(), all.end(), [](const auto& p) { return p.pair; });
  const size_t singles = static_cast<size_t>(pairs_begin - all.begin());
  const size_t pairs = all.size() - singles;
  const size_t pair_buckets = singles > 0 ? kBuckets - 1 : kBuckets;
  for (size_t k = 0; k < all.size(); ++k) {
    const Prefilter::Pattern& p = all[k];
    firsts_[p.first] = true;
    unsigned bucket;
    if (!p.pair) {
      singles_[p.first] = true;
      bucket = kBuckets - 1;
    } else {
      pairs_[(p.first << 8 | p.second) / 64] |= uint64_t{1} << ((p.first << 8 | p.second) % 64);
      bucket = static_cast<unsigned>((k - singles) * pair_buckets / pairs);
    }
    const auto bit = static_cast<uint8_t>(1u << bucket);
    first_low_[p.first & 15] |= bit;
    first_high_[p.first >> 4] |= bit;
    if (p.pair) {
      second_low_[p.second & 15] |= bit;
      second_high_[p.second >> 4] |= bit;
    } else {
      for (int n = 0; n < 16; ++n) {
        second_low_[n] |= bit;
        second_high_[n] |= bit;
      }
    }
  }
}

bool SetPrefilter::Holds(const unsigned char* p, size_t at, size_t n) const {
  if (singles_[p[at]]) return true;
  if (at + 1 >= n) return false;
  const unsigned both = p[at] << 8 | p[at + 1];
  return (pairs_[both / 64] >> (both % 64)) & 1;
}

void SetPrefilter::FindScalar(const unsigned char* p, size_t from, size_t n,
                              std::vector<uint32_t>& at) const {
  for (size_t i = from; i < n; ++i) {
    if (firsts_[p[i]] && Holds(p, i, n)) at.push_back(static_cast<uint32_t>(i));
  }
}

#if defined(QUORVEL_BLOCK_SCAN)
__attribute__((target("ssse3"))) void SetPrefilter::FindInBlocks(const unsigned char* p, size_t n,
                                                                 std::vector<uint32_t>& at) const {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const auto table = [](const std::array<uint8_t, 16>& t) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data()));
  };
  const __m128i first_low = table(first_low_), first_high = table(first_high_);
  const __m128i second_low = table(second_low_), second_high = table(second_high_);
  size_t i = 0;
  for (; i + 17 <= n; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const __m128i first =
        _mm_and_si128(_mm_shuffle_epi8(first_low, _mm_and_si128(here, nibble)),
                      _mm_shuffle_epi8(first_high, _mm_and_si128(_mm_srli_epi16(here, 4), nibble)));
    const __m128i second = _mm_and_si128(
        _mm_shuffle_epi8(second_low, _mm_and_si128(next, nibble)),
        _mm_shuffle_epi8(second_high, _mm_and_si128(_mm_srli_epi16(next, 4), nibble)));
    const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(first, second), _mm_setzero_si128());
    for (auto mask = ~static_cast<unsigned>(_mm_movemask_epi8(none)) & 0xFFFFu; mask;
         mask &= mask - 1) {
      const size_t hit = i + static_cast<size_t>(std::countr_zero(mask));
      if (Holds(p, hit, n)) at.push_back(static_cast<uint32_t>(hit));
    }
  }
  FindScalar(p, i, n, at);
}
#else
void SetPrefilter::FindInBlocks(const unsigned char* p, size_t n, std::vector<uint32_t>& at) const {
  FindScalar(p, 0, n, at);
}
#endif

void SetPrefilter::Find(std::string_view bytes, std::vector<uint32_t>& at) const {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#if defined(QUORVEL_BLOCK_SCAN)
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  if (shuffles) {
    FindInBlocks(p, bytes.size(), at);
    return;
  }
#endif
  FindScalar(p, 0, bytes.size(), at);
}

void SetPrefilter::FindByteByByte(std::string_view bytes, std::vector<uint32_t>& at) const {
  FindScalar(reinterpret_cast<const unsigned char*>(bytes.data()), 0, bytes.size(), at);
}

}  // namespace quorvel
