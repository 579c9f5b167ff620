// The prefilter. The byte sequences are found by inverting the search forms of the text
// services: every single byte and every lead and trail pair is looked up by SearchFormAt, in the
// very tables that AppendSearchForm folds the records with, so that whatever folding it does is
// inverted here too.
#include "catalog/search/prefilter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <string>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/text/search_form.h"

namespace quorvel {
namespace {

// More sequences than this make the scan slower than folding every record.
constexpr size_t kMaxPatterns = 8;
constexpr std::string_view kReplacementForm = "\xEF\xBF\xBD";

// Calls `f(lead, trail, form)` for every two bytes that make one character, in byte order.
// Looked up where they stand each time: a list of them would cost more to make, at every start,
// than a keyword's few walks through the tables.
template <typename F>
void ForEachPairForm(F&& f) {
  size_t length = 0;
  for (int lead = 0; lead < 256; ++lead) {
    const char lead_byte = static_cast<char>(lead);
    // Only a byte that stands for no character alone can lead a pair.
    if (SearchFormAt(std::string_view(&lead_byte, 1), length) != kReplacementForm) continue;
    for (int trail = 0; trail < 256; ++trail) {
      const char bytes[2] = {lead_byte, static_cast<char>(trail)};
      const std::string_view form = SearchFormAt(std::string_view(bytes, 2), length);
      // Two bytes that are no pair fold as each byte alone.
      if (length == 2) f(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail), form);
    }
  }
}

// The bytes that lead a pair and those that end one. `uniform`: every lead byte makes a pair
// with every trail byte and with no other, and every lead byte is a trail byte too; then the
// lead bytes right before a byte, counted back to the first that is none, pair up two by two,
// and where their number is odd the last of them leads the byte if it is a trail byte.
struct PairShape {
  std::array<bool, 256> leads{};
  std::array<bool, 256> trails{};
  bool uniform = true;

  PairShape() {
    std::array<int, 256> paired{};  // the trail bytes of each lead byte
    ForEachPairForm([&](unsigned char lead, unsigned char trail, std::string_view) {
      leads[lead] = trails[trail] = true;
      ++paired[lead];
    });
    // A lead byte pairs with a part of the trail bytes, all of them where it pairs with as many.
    const int all = static_cast<int>(std::count(trails.begin(), trails.end(), true));
    for (int b = 0; b < 256; ++b) {
      if (leads[b]) uniform = uniform && trails[b] && paired[b] == all;
    }
  }
};

const PairShape& Pairs() {
  static const PairShape shape;
  return shape;
}

}  // namespace

// The CP932 characters whose search form contains one character of the keyword.
struct Prefilter::Characters {
  std::vector<Pattern> all;
  bool exact = true;      // each folds to that character alone
  bool too_many = false;  // more than a scan can look for
};

Prefilter::Characters Prefilter::CharactersOf(std::string_view ch) {
  // Each character's set is found once in the process: the walk through every pair is most of
  // what a short search costs before it reads, and keywords share their characters.
  static std::mutex mutex;
  static std::unordered_map<std::string, Characters> known;
  {
    std::lock_guard lock(mutex);
    if (auto it = known.find(std::string(ch)); it != known.end()) return it->second;
  }
  Characters set = FindCharactersOf(ch);
  std::lock_guard lock(mutex);
  return known.emplace(std::string(ch), std::move(set)).first->second;
}

Prefilter::Characters Prefilter::FindCharactersOf(std::string_view ch) {
  Characters set;
  // The replacement character stands for every invalid byte.
  set.too_many = ch == kReplacementForm;
  size_t length = 0;
  for (int b = 0; b < 256 && !set.too_many; ++b) {
    const char byte = static_cast<char>(b);
    const std::string_view form = SearchFormAt(std::string_view(&byte, 1), length);
    if (form.find(ch) == std::string::npos) continue;
    set.all.push_back({static_cast<unsigned char>(b), 0, false});
    set.exact = set.exact && form == ch;
    set.too_many = set.all.size() > kMaxPatterns;
  }
  if (set.too_many) return set;
  ForEachPairForm([&](unsigned char lead, unsigned char trail, std::string_view form) {
    if (set.too_many || form.find(ch) == std::string::npos) return;
    set.all.push_back({lead, trail, true});
    set.exact = set.exact && form == ch;
    set.too_many = set.all.size() > kMaxPatterns;
  });
  return set;
}

Prefilter::Prefilter(std::string_view keyword_form)
    : leads_(Pairs().leads), trails_(Pairs().trails) {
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
  decides_ = Pairs().uniform && sets.size() == 1 && sets[0].exact && !sets[0].too_many &&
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
  ender_scan_ = Merged(enders_);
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

bool Prefilter::MayRunOnIn(std::string_view bytes) const {
  if (enders_.empty()) return false;
  std::vector<uint32_t> at;
  FindAny(ender_scan_, bytes, at);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (const uint32_t i : at) {
    for (const Pattern& one : enders_) {
      const size_t end = i + (one.pair ? 2 : 1);
      // Where an item may end: at its separator, or at its closing quote.
      if (end < bytes.size() && p[i] == one.first && (!one.pair || p[i + 1] == one.second) &&
          (p[end] == ',' || p[end] == '"' || p[end] == '\r' || p[end] == '\n')) {
        return true;
      }
    }
  }
  return false;
}

void Prefilter::Find(std::string_view bytes, std::vector<uint32_t>& at) const {
  FindAny(scan_, bytes, at);
}

void Prefilter::FindAny(const std::vector<Masked>& scan, std::string_view bytes,
                        std::vector<uint32_t>& at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
#if defined(__SSE2__)
  __m128i first[kMaxPatterns], first_mask[kMaxPatterns];
  __m128i second[kMaxPatterns], second_mask[kMaxPatterns];
  for (size_t k = 0; k < scan.size(); ++k) {
    first[k] = _mm_set1_epi8(static_cast<char>(scan[k].first));
    first_mask[k] = _mm_set1_epi8(static_cast<char>(scan[k].first_mask));
    second[k] = _mm_set1_epi8(static_cast<char>(scan[k].second));
    second_mask[k] = _mm_set1_epi8(static_cast<char>(scan[k].second_mask));
  }
  // Each block is compared at its own bytes and, for the second byte of a pair, one further on.
  for (; i + 17 <= n; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    __m128i hits = _mm_setzero_si128();
    for (size_t k = 0; k < scan.size(); ++k) {
      __m128i hit = _mm_cmpeq_epi8(_mm_or_si128(here, first_mask[k]), first[k]);
      if (scan[k].pair) {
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
    for (const Masked& pattern : scan) {
      if ((p[i] | pattern.first_mask) == pattern.first &&
          (!pattern.pair || (i + 1 < n && (p[i + 1] | pattern.second_mask) == pattern.second))) {
        at.push_back(static_cast<uint32_t>(i));
        break;
      }
    }
  }
}

}  // namespace quorvel
