// The prefilter. The byte sequences are found by inverting the search forms of the text
// services: every single byte and every lead and trail pair is folded by AppendSearchForm, the
// very function that folds the records, so that whatever folding it does is inverted here too.
#include "catalog/prefilter.h"

#include <algorithm>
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
  // The bytes that lead a pair and those that end one. `uniform`: every lead byte makes a pair
  // with every trail byte and with no other, and every lead byte is a trail byte too; then the
  // lead bytes right before a byte, counted back to the first that is none, pair up two by two,
  // and where their number is odd the last of them leads the byte if it is a trail byte.
  std::array<bool, 256> leads{};
  std::array<bool, 256> trails{};
  bool uniform = true;

  Forms() {
    for (int b = 0; b < 256; ++b) single[b] = FormOf(std::string(1, static_cast<char>(b)));
    std::string form;
    for (int lead = 0; lead < 256; ++lead) {
      // Only a byte that stands for no character alone can lead a pair.
      if (single[lead] != kReplacementForm) continue;
      for (int trail = 0; trail < 256; ++trail) {
        const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        form.clear();
        AppendSearchForm(std::string_view(bytes, 2), form);
        // Two bytes that are no pair fold as each byte alone.
        const std::string_view rest =
            std::string_view(form).substr(std::min(form.size(), single[lead].size()));
        if (form.starts_with(single[lead]) && rest == single[trail]) continue;
        pairs.emplace_back(static_cast<uint16_t>(lead << 8 | trail), form);
      }
    }
    for (const auto& [bytes, form] : pairs) {
      leads[bytes >> 8] = true;
      trails[bytes & 0xFF] = true;
    }
    std::array<std::array<bool, 256>, 256> paired{};
    for (const auto& [bytes, form] : pairs) paired[bytes >> 8][bytes & 0xFF] = true;
    for (int b = 0; b < 256; ++b) {
      if (leads[b]) uniform = uniform && trails[b] && paired[b] == trails;
    }
  }
};

const Forms& AllForms() {
  static const Forms forms;
  return forms;
}

}  // namespace

// The CP932 characters whose search form contains one character of the keyword.
struct Prefilter::Characters {
  std::vector<Pattern> all;
  bool exact = true;      // each folds to that character alone
  bool too_many = false;  // more than a scan can look for
};

Prefilter::Characters Prefilter::CharactersOf(std::string_view ch) {
  const Forms& forms = AllForms();
  Characters set;
  // The replacement character stands for every invalid byte.
  set.too_many = ch == kReplacementForm;
  for (int b = 0; b < 256 && !set.too_many; ++b) {
    if (forms.single[b].find(ch) == std::string::npos) continue;
    set.all.push_back({static_cast<unsigned char>(b), 0, false});
    set.exact = set.exact && forms.single[b] == ch;
    set.too_many = set.all.size() > kMaxPatterns;
  }
  for (const auto& [bytes, form] : forms.pairs) {
    if (set.too_many) break;
    if (form.find(ch) == std::string::npos) continue;
    set.all.push_back(
        {static_cast<unsigned char>(bytes >> 8), static_cast<unsigned char>(bytes & 0xFF), true});
    set.exact = set.exact && form == ch;
    set.too_many = set.all.size() > kMaxPatterns;
  }
  return set;
}

Prefilter::Prefilter(std::string_view keyword_form)
    : leads_(AllForms().leads), trails_(AllForms().trails) {
  std::vector<Characters> sets;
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
    sets.push_back(CharactersOf(keyword_form.substr(i, length)));
    i += length;
  }
  decides_ = AllForms().uniform && sets.size() == 1 && sets[0].exact && !sets[0].too_many &&
             !sets[0].all.empty();
  // The cheapest scan wins: single bytes cost more than pairs, and ASCII bytes, common in any
  // text, most.
  size_t best_cost = SIZE_MAX;
  for (const Characters& set : sets) {
    if (set.too_many || set.all.empty()) continue;
    size_t cost = 0;
    for (const Pattern& one : set.all) cost += one.pair ? 1 : one.first < 0x80 ? 4 : 2;
    if (cost >= best_cost) continue;
    best_cost = cost;
    patterns_ = set.all;
  }
  // Two neighbours of the keyword, where each of their characters folds to one of them alone:
  // then a match holds the first character's bytes followed by the second's first byte, or
  // the first character ends an item and the match runs on into the next one.
  for (size_t i = 0; i + 1 < sets.size(); ++i) {
    const Characters& first = sets[i];
    const Characters& second = sets[i + 1];
    if (!first.exact || !second.exact || first.too_many || second.too_many) continue;
    std::vector<unsigned char> starts;
    for (const Pattern& next : second.all) {
      if (std::find(starts.begin(), starts.end(), next.first) == starts.end()) {
        starts.push_back(next.first);
      }
    }
    std::vector<Pattern> patterns;
    for (const Pattern& one : first.all) {
      if (one.pair) {
        patterns.push_back(one);
      } else {
        for (unsigned char start : starts) patterns.push_back({one.first, start, true});
      }
    }
    if (patterns.empty() || patterns.size() > kMaxPatterns || patterns.size() >= best_cost) {
      continue;
    }
    best_cost = patterns.size();
    patterns_ = std::move(patterns);
    enders_ = first.all;
  }
  scan_ = Merged(patterns_);
}

std::vector<Prefilter::Masked> Prefilter::Merged(const std::vector<Pattern>& patterns) {
  std::vector<Masked> merged;
  for (const Pattern& one : patterns) merged.push_back({one.first, 0, one.second, 0, one.pair});
  // Two patterns that differ in the case bit of one byte alone are one pattern.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < merged.size() && !changed; ++i) {
      for (size_t j = i + 1; j < merged.size() && !changed; ++j) {
        Masked& a = merged[i];
        const Masked& b = merged[j];
        if (a.pair != b.pair || a.first_mask != b.first_mask || a.second_mask != b.second_mask) {
          continue;
        }
        if (a.second == b.second && (a.first ^ b.first) == 0x20) {
          a.first |= 0x20;
          a.first_mask |= 0x20;
          changed = true;
        } else if (a.pair && a.first == b.first && (a.second ^ b.second) == 0x20) {
          a.second |= 0x20;
          a.second_mask |= 0x20;
          changed = true;
        }
        if (changed) merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(j));
      }
    }
  }
  return merged;
}

bool Prefilter::MayRunOn(std::string_view item) const {
  const auto* p = reinterpret_cast<const unsigned char*>(item.data());
  const size_t n = item.size();
  for (const Pattern& one : enders_) {
    if (one.pair ? n >= 2 && p[n - 2] == one.first && p[n - 1] == one.second
                 : n >= 1 && p[n - 1] == one.first) {
      return true;
    }
  }
  return false;
}

bool Prefilter::HoldsAt(std::string_view item, size_t at) const {
  const auto* p = reinterpret_cast<const unsigned char*>(item.data());
  const size_t n = item.size();
  size_t leads = 0;
  while (leads < at && leads_[p[at - 1 - leads]]) ++leads;
  if (leads % 2 == 1 && trails_[p[at]]) return false;  // the byte is the trail of a pair
  const bool pair = leads_[p[at]] && at + 1 < n && trails_[p[at + 1]];
  for (const Pattern& one : patterns_) {
    if (one.pair ? pair && p[at] == one.first && p[at + 1] == one.second
                 : !pair && p[at] == one.first) {
      return true;
    }
  }
  return false;
}

void Prefilter::Find(std::string_view bytes, std::vector<uint32_t>& at) const {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
#if defined(__SSE2__)
  __m128i first[kMaxPatterns], first_mask[kMaxPatterns];
  __m128i second[kMaxPatterns], second_mask[kMaxPatterns];
  for (size_t k = 0; k < scan_.size(); ++k) {
    first[k] = _mm_set1_epi8(static_cast<char>(scan_[k].first));
    first_mask[k] = _mm_set1_epi8(static_cast<char>(scan_[k].first_mask));
    second[k] = _mm_set1_epi8(static_cast<char>(scan_[k].second));
    second_mask[k] = _mm_set1_epi8(static_cast<char>(scan_[k].second_mask));
  }
  // Each block is compared at its own bytes and, for the second byte of a pair, one further on.
  for (; i + 17 <= n; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    __m128i hits = _mm_setzero_si128();
    for (size_t k = 0; k < scan_.size(); ++k) {
      __m128i hit = _mm_cmpeq_epi8(_mm_or_si128(here, first_mask[k]), first[k]);
      if (scan_[k].pair) {
        hit = _mm_and_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(next, second_mask[k]), second[k]));
      }
      hits = _mm_or_si128(hits, hit);
    }
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask; mask &= mask - 1) {
      at.push_back(static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(mask))));
    }
  }
#endif
  for (; i < n; ++i) {
    for (const Masked& pattern : scan_) {
      if ((p[i] | pattern.first_mask) == pattern.first &&
          (!pattern.pair || (i + 1 < n && (p[i + 1] | pattern.second_mask) == pattern.second))) {
        at.push_back(static_cast<uint32_t>(i));
        break;
      }
    }
  }
}

}  // namespace quorvel
