// The prefilter. The byte sequences are found by inverting the search forms of the text
// services: every single byte and every lead and trail pair is folded by AppendSearchForm, the
// very function that folds the records, so that whatever folding it does is inverted here too.
#include "catalog/prefilter.h"

#include <array>
#include <bit>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/text.h"

namespace quorvel {
namespace {

// More sequences than this make the scan slower than folding every record.
constexpr size_t kMaxPatterns = 8;
constexpr std::string_view kReplacementForm = "\xEF\xBF\xBD";

std::string FormOf(std::string_view bytes) {
  std::string form;
  AppendSearchForm(bytes, form);
  return form;
}

// The search forms of every byte alone and of every two bytes that make one character.
struct Forms {
  std::array<std::string, 256> single;
  std::vector<std::pair<uint16_t, std::string>> pairs;  // lead << 8 | trail

  Forms() {
    for (int b = 0; b < 256; ++b) single[b] = FormOf(std::string(1, static_cast<char>(b)));
    for (int lead = 0; lead < 256; ++lead) {
      // Only a byte that stands for no character alone can lead a pair.
      if (single[lead] != kReplacementForm) continue;
      for (int trail = 0; trail < 256; ++trail) {
        const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        std::string form = FormOf(std::string_view(bytes, 2));
        // Two bytes that are no pair fold as each byte alone.
        if (form != single[lead] + single[trail]) {
          pairs.emplace_back(static_cast<uint16_t>(lead << 8 | trail), std::move(form));
        }
      }
    }
  }
};

const Forms& AllForms() {
  static const Forms forms;
  return forms;
}

}  // namespace

Prefilter::Prefilter(std::string_view keyword_form) {
  const Forms& forms = AllForms();
  // Each character of the keyword gives a set of sequences; the smallest set is scanned for,
  // with ASCII letters, common in any text, counted heavier than the others.
  size_t best_cost = SIZE_MAX;
  for (size_t i = 0; i < keyword_form.size();) {
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(keyword_form[i]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    const std::string_view ch = keyword_form.substr(i, length);
    i += length;
    // The replacement character stands for every invalid byte.
    if (ch == kReplacementForm) continue;
    std::vector<Pattern> patterns;
    size_t cost = 0;
    for (int b = 0; b < 256 && patterns.size() <= kMaxPatterns; ++b) {
      if (forms.single[b].find(ch) == std::string::npos) continue;
      patterns.push_back({static_cast<unsigned char>(b), 0, false});
      cost += b < 0x80 ? 4 : 2;
    }
    for (const auto& [bytes, form] : forms.pairs) {
      if (patterns.size() > kMaxPatterns) break;
      if (form.find(ch) == std::string::npos) continue;
      patterns.push_back(
          {static_cast<unsigned char>(bytes >> 8), static_cast<unsigned char>(bytes & 0xFF), true});
      cost += 1;
    }
    if (patterns.empty() || patterns.size() > kMaxPatterns || cost >= best_cost) continue;
    best_cost = cost;
    patterns_ = std::move(patterns);
  }
}

void Prefilter::Find(std::string_view bytes, std::vector<uint32_t>& at) const {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
#if defined(__SSE2__)
  __m128i first[kMaxPatterns], second[kMaxPatterns];
  for (size_t k = 0; k < patterns_.size(); ++k) {
    first[k] = _mm_set1_epi8(static_cast<char>(patterns_[k].first));
    second[k] = _mm_set1_epi8(static_cast<char>(patterns_[k].second));
  }
  // Each block is compared at its own bytes and, for the second byte of a pair, one further on.
  for (; i + 17 <= n; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    __m128i hits = _mm_setzero_si128();
    for (size_t k = 0; k < patterns_.size(); ++k) {
      __m128i hit = _mm_cmpeq_epi8(here, first[k]);
      if (patterns_[k].pair) hit = _mm_and_si128(hit, _mm_cmpeq_epi8(next, second[k]));
      hits = _mm_or_si128(hits, hit);
    }
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask; mask &= mask - 1) {
      at.push_back(static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(mask))));
    }
  }
#endif
  for (; i < n; ++i) {
    for (const Pattern& pattern : patterns_) {
      if (p[i] == pattern.first && (!pattern.pair || (i + 1 < n && p[i + 1] == pattern.second))) {
        at.push_back(static_cast<uint32_t>(i));
        break;
      }
    }
  }
}

}  // namespace quorvel
