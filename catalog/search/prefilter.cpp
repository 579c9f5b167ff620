// The prefilter. The byte sequences are found by inverting the search forms of the text
// services: every single byte and every lead and trail pair is looked up by SearchFormAt, in the
// very tables that AppendSearchForm folds the records with, and every BMP character by
// SearchFormOfChar, in the table WriteSearchFormUtf8 folds them with, so that whatever folding
// they do is inverted here too.
#include "catalog/search/prefilter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "catalog/text/search_form.h"
#include "catalog/text/utf8.h"
#include "catalog/text/vectors.h"

namespace quorvel {
namespace {

// More sequences than this make the scan slower than folding every record.
constexpr size_t kMaxPatterns = 8;
constexpr std::string_view kReplacementForm = "\xEF\xBF\xBD";

// The length of the UTF-8 character that begins with `lead`.
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The bytes of a UTF-8 character as one number, for sorting.
uint32_t Key(std::string_view ch) {
  uint32_t key = 0;
  for (const char c : ch) key = key << 8 | static_cast<unsigned char>(c);
  return key;
}

// A pair of bytes that makes one character, under a character of its search form, and whether
// the form is that character and nothing else.
struct PairOf {
  uint32_t character;
  unsigned char lead, trail;
  bool whole;
  bool operator<(const PairOf& other) const { return character < other.character; }
};

// Every two bytes that make one character, walked through once in the process: the bytes that
// lead a pair and those that end one, and the pairs under each character of their search forms,
// in byte order. `uniform`: every lead byte makes a pair with every trail byte and with no other,
// and every lead byte is a trail byte too; then the lead bytes right before a byte, counted back
// to the first that is none, pair up two by two, and where their number is odd the last of them
// leads the byte if it is a trail byte.
struct PairTable {
  std::array<bool, 256> leads{};
  std::array<bool, 256> trails{};
  bool uniform = true;
  std::vector<PairOf> by_character;  // sorted by character, in byte order under each

  PairTable() {
    std::array<int, 256> paired{};  // the trail bytes of each lead byte
    size_t length = 0;
    for (int lead = 0; lead < 256; ++lead) {
      const char lead_byte = static_cast<char>(lead);
      // Only a byte that stands for no character alone can lead a pair.
      if (SearchFormAt(std::string_view(&lead_byte, 1), length) != kReplacementForm) continue;
      for (int trail = 0; trail < 256; ++trail) {
        const char bytes[2] = {lead_byte, static_cast<char>(trail)};
        const std::string_view form = SearchFormAt(std::string_view(bytes, 2), length);
        // Two bytes that are no pair fold as each byte alone.
        if (length != 2) continue;
        leads[lead] = trails[trail] = true;
        ++paired[lead];
        for (size_t i = 0; i < form.size();) {
          const std::string_view ch =
              form.substr(i, Utf8Length(static_cast<unsigned char>(form[i])));
          i += ch.size();
          // A character twice in one form lists the pair once.
          if (form.substr(0, i - ch.size()).find(ch) != std::string_view::npos) continue;
          by_character.push_back({Key(ch), static_cast<unsigned char>(lead),
                                  static_cast<unsigned char>(trail), form == ch});
        }
      }
    }
    std::stable_sort(by_character.begin(), by_character.end());
    // A lead byte pairs with a part of the trail bytes, all of them where it pairs with as many.
    const int all = static_cast<int>(std::count(trails.begin(), trails.end(), true));
    for (int b = 0; b < 256; ++b) {
      if (leads[b]) uniform = uniform && trails[b] && paired[b] == all;
    }
  }
};

// Made on the first search: one walk through the pairs costs less than a keyword's few walks,
// each looking for one character, and later keywords need none.
const PairTable& Pairs() {
  static const PairTable table;
  return table;
}

// A BMP character under a character of its search form, and whether the form is that character
// and nothing else.
struct CharacterOf {
  uint32_t character;
  UChar32 c;
  bool whole;
  bool operator<(const CharacterOf& other) const { return character < other.character; }
};

// Every BMP character under each character of its search form, in code point order under each:
// made on the first search of a UTF-8 catalog, so that a keyword's characters are looked up
// instead of each walking the BMP. A character that is its own form, most of the BMP, is left
// out, and looked up as itself (IsOwnForm): sorting all of them cost a search 3 ms before its
// first chunk.
struct BmpTable {
  std::vector<CharacterOf> by_character;

  BmpTable() {
    for (UChar32 c = 0; c < 0x10000; ++c) {
      if (U16_IS_SURROGATE(c)) continue;
      const std::string_view form = SearchFormOfChar(static_cast<char16_t>(c));
      if (IsOwnForm(c, form)) continue;
      for (size_t i = 0; i < form.size();) {
        const std::string_view ch = form.substr(i, Utf8Length(static_cast<unsigned char>(form[i])));
        i += ch.size();
        // A character twice in one form lists it once.
        if (form.substr(0, i - ch.size()).find(ch) != std::string_view::npos) continue;
        by_character.push_back({Key(ch), c, form == ch});
      }
    }
    std::stable_sort(by_character.begin(), by_character.end());
  }

  static bool IsOwnForm(UChar32 c, std::string_view form) {
    char own[U8_MAX_LENGTH];
    int32_t size = 0;
    U8_APPEND_UNSAFE(own, size, c);
    return form == std::string_view(own, static_cast<size_t>(size));
  }
};

const BmpTable& BmpCharacters() {
  static const BmpTable table;
  return table;
}

}  // namespace

Prefilter::Characters Prefilter::CharactersOf(std::string_view ch) {
  Characters set;
  // The replacement character stands for every invalid byte.
  set.too_many = ch == kReplacementForm;
  size_t length = 0;
  for (int b = 0; b < 256 && !set.too_many; ++b) {
    const char byte = static_cast<char>(b);
    const std::string_view form = SearchFormAt(std::string_view(&byte, 1), length);
    if (form.find(ch) == std::string::npos) continue;
    set.all.push_back({{static_cast<unsigned char>(b)}, 1});
    set.exact = set.exact && form == ch;
    set.too_many = set.all.size() > kMaxPatterns;
  }
  if (set.too_many) return set;
  const std::vector<PairOf>& pairs = Pairs().by_character;
  const auto [begin, end] =
      std::equal_range(pairs.begin(), pairs.end(), PairOf{Key(ch), 0, 0, false});
  for (auto pair = begin; pair != end; ++pair) {
    set.all.push_back({{pair->lead, pair->trail}, 2});
    set.exact = set.exact && pair->whole;
    set.too_many = set.all.size() > kMaxPatterns;
    if (set.too_many) break;
  }
  return set;
}

Prefilter::Characters Prefilter::Utf8CharactersOf(std::string_view ch) {
  Characters set;
  // The replacement character stands for every invalid sequence; a character beyond the BMP
  // is not looked for.
  set.too_many = ch == kReplacementForm || ch.size() > kLongest;
  if (set.too_many) return set;
  const std::vector<CharacterOf>& all = BmpCharacters().by_character;
  auto [one, end] = std::equal_range(all.begin(), all.end(), CharacterOf{Key(ch), 0, false});
  // The character itself where it is its own form, which the table leaves out, in its place.
  const std::u16string units = DecodeUtf8(ch);
  const UChar32 self = units.size() == 1 ? units[0] : -1;
  bool own = self >= 0 && !U16_IS_SURROGATE(self) &&
             BmpTable::IsOwnForm(self, SearchFormOfChar(static_cast<char16_t>(self)));
  while (!set.too_many && (own || one != end)) {
    const bool take_own = own && (one == end || self < one->c);
    const CharacterOf next = take_own ? CharacterOf{0, self, true} : *one++;
    own = own && !take_own;
    Pattern pattern;
    int32_t size = 0;
    U8_APPEND_UNSAFE(pattern.bytes.data(), size, next.c);
    pattern.size = static_cast<uint8_t>(size);
    set.all.push_back(pattern);
    set.exact = set.exact && next.whole;
    set.too_many = set.all.size() > kMaxPatterns;
  }
  return set;
}

Prefilter::Prefilter(std::string_view keyword_form, bool utf8) : utf8_(utf8) {
  if (!utf8_) {
    leads_ = Pairs().leads;
    trails_ = Pairs().trails;
  }
  std::vector<Characters> sets;
  for (size_t i = 0; i < keyword_form.size();) {
    const size_t length = Utf8Length(static_cast<unsigned char>(keyword_form[i]));
    const std::string_view ch = keyword_form.substr(i, length);
    sets.push_back(utf8_ ? Utf8CharactersOf(ch) : CharactersOf(ch));
    i += length;
  }
  decides_ = (utf8_ || Pairs().uniform) && sets.size() == 1 && sets[0].exact && !sets[0].too_many &&
             !sets[0].all.empty();
  // The cheapest scan wins: single bytes cost more than pairs, and ASCII bytes, common in any
  // text, most.
  size_t best_cost = SIZE_MAX;
  for (const Characters& set : sets) {
    if (set.too_many || set.all.empty()) continue;
    size_t cost = 0;
    for (const Pattern& one : set.all) cost += one.size > 1 ? 1 : one.bytes[0] < 0x80 ? 4 : 2;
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
      if (std::find(starts.begin(), starts.end(), next.bytes[0]) == starts.end()) {
        starts.push_back(next.bytes[0]);
      }
    }
    std::vector<Pattern> patterns;
    for (const Pattern& one : first.all) {
      if (one.size > 1) {
        patterns.push_back(one);
      } else {
        for (unsigned char start : starts) patterns.push_back({{one.bytes[0], start}, 2});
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
  for (const Pattern& one : patterns) merged.push_back({one.bytes, {}, one.size});
  // Two patterns that differ in the case bit of one byte alone are one pattern.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < merged.size() && !changed; ++i) {
      for (size_t j = i + 1; j < merged.size() && !changed; ++j) {
        Masked& a = merged[i];
        const Masked& b = merged[j];
        if (a.size != b.size || a.masks != b.masks) continue;
        size_t differ = 0, at = 0;
        for (size_t k = 0; k < a.size; ++k) {
          if (a.bytes[k] != b.bytes[k]) {
            ++differ;
            at = k;
          }
        }
        if (differ != 1 || (a.bytes[at] ^ b.bytes[at]) != 0x20) continue;
        a.bytes[at] |= 0x20;
        a.masks[at] |= 0x20;
        merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(j));
        changed = true;
      }
    }
  }
  return merged;
}

bool Prefilter::Pattern::At(const unsigned char* p, size_t at, size_t n) const {
  return at + size <= n && std::equal(bytes.begin(), bytes.begin() + size, p + at);
}

bool Prefilter::MayRunOn(std::string_view item) const {
  const auto* p = reinterpret_cast<const unsigned char*>(item.data());
  const size_t n = item.size();
  for (const Pattern& one : enders_) {
    if (n >= one.size && one.At(p, n - one.size, n)) return true;
  }
  return false;
}

bool Prefilter::HoldsAt(std::string_view item, size_t at) const {
  const auto* p = reinterpret_cast<const unsigned char*>(item.data());
  const size_t n = item.size();
  if (utf8_) {
    // Every pattern is a whole character, whose first byte begins one wherever it stands.
    for (const Pattern& one : patterns_) {
      if (one.At(p, at, n)) return true;
    }
    return false;
  }
  size_t leads = 0;
  while (leads < at && leads_[p[at - 1 - leads]]) ++leads;
  if (leads % 2 == 1 && trails_[p[at]]) return false;  // the byte is the trail of a pair
  const bool pair = leads_[p[at]] && at + 1 < n && trails_[p[at + 1]];
  for (const Pattern& one : patterns_) {
    if ((one.size == 2) == pair && one.At(p, at, n)) return true;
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
      const size_t end = i + one.size;
      // Where an item may end: at its separator, or at its closing quote.
      if (end < bytes.size() && one.At(p, i, bytes.size()) &&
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

void Prefilter::FindCharacters(std::string_view bytes, std::vector<uint32_t>& at) const {
  const size_t first = at.size();
  FindAny(scan_, bytes, at);
  // Only where every lead byte pairs with every trail byte do the lead bytes before a byte tell.
  if (utf8_ || !Pairs().uniform) return;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // The lead bytes before each offset, counted back no further than the offset before it: in a
  // run of lead bytes, which may hold an offset at every byte, each byte is counted once.
  size_t before = 0, before_leads = 0;
  bool counted = false;
  at.erase(std::remove_if(at.begin() + static_cast<std::ptrdiff_t>(first), at.end(),
                          [&](uint32_t i) {
                            size_t leads = 0;
                            for (size_t k = i; k > 0 && leads_[p[k - 1]]; --k) {
                              if (counted && k - 1 == before) {
                                leads += 1 + before_leads;
                                break;
                              }
                              ++leads;
                            }
                            before = i;
                            before_leads = leads;
                            counted = true;
                            return leads < i && leads % 2 == 1 && trails_[p[i]];
                          }),
           at.end());
}

size_t Prefilter::WidestScan() {
  // Asked once: the scan runs on every chunk.
#if defined(__x86_64__)
  static const size_t widest = HasAvx512() ? 64 : HasAvx2() ? 32 : 16;
#else
  static const size_t widest = 16;
#endif
  return widest;
}

void Prefilter::Find(std::string_view bytes, std::vector<uint32_t>& at, size_t widest) const {
  FindAny(scan_, bytes, at, widest);
}

void Prefilter::FindAny(const std::vector<Masked>& scan, std::string_view bytes,
                        std::vector<uint32_t>& at, [[maybe_unused]] size_t widest) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t longest = 1;
  for (const Masked& pattern : scan) longest = std::max<size_t>(longest, pattern.size);
  size_t i = 0;
#if defined(__x86_64__)
  if (widest >= 64) {
    i = FindAnyWidest(scan, longest, p, n, at);
  } else if (widest >= 32) {
    i = FindAnyWide(scan, longest, p, n, at);
  }
#endif
#if defined(__SSE2__)
  __m128i want[kMaxPatterns][kLongest], mask[kMaxPatterns][kLongest];
  for (size_t k = 0; k < scan.size(); ++k) {
    for (size_t b = 0; b < kLongest; ++b) {
      want[k][b] = _mm_set1_epi8(static_cast<char>(scan[k].bytes[b]));
      mask[k][b] = _mm_set1_epi8(static_cast<char>(scan[k].masks[b]));
    }
  }
  // Each block is compared at its own bytes and, for the later bytes of a pattern, one and two
  // further on.
  for (; i + 15 + longest <= n; i += 16) {
    __m128i block[kLongest];
    for (size_t b = 0; b < longest; ++b) {
      block[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + b));
    }
    __m128i hits = _mm_setzero_si128();
    for (size_t k = 0; k < scan.size(); ++k) {
      __m128i hit = _mm_cmpeq_epi8(_mm_or_si128(block[0], mask[k][0]), want[k][0]);
      for (size_t b = 1; b < scan[k].size; ++b) {
        hit = _mm_and_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(block[b], mask[k][b]), want[k][b]));
      }
      hits = _mm_or_si128(hits, hit);
    }
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits)); bits; bits &= bits - 1) {
      at.push_back(static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(bits))));
    }
  }
#endif
  for (; i < n; ++i) {
    for (const Masked& pattern : scan) {
      bool hit = i + pattern.size <= n;
      for (size_t b = 0; hit && b < pattern.size; ++b) {
        hit = (p[i + b] | pattern.masks[b]) == pattern.bytes[b];
      }
      if (hit) {
        at.push_back(static_cast<uint32_t>(i));
        break;
      }
    }
  }
}

#if defined(__x86_64__)
[[gnu::target("avx512bw")]] size_t Prefilter::FindAnyWidest(const std::vector<Masked>& scan,
                                                            size_t longest, const unsigned char* p,
                                                            size_t n, std::vector<uint32_t>& at) {
  __m512i want[kMaxPatterns][kLongest], mask[kMaxPatterns][kLongest];
  for (size_t k = 0; k < scan.size(); ++k) {
    for (size_t b = 0; b < kLongest; ++b) {
      want[k][b] = _mm512_set1_epi8(static_cast<char>(scan[k].bytes[b]));
      mask[k][b] = _mm512_set1_epi8(static_cast<char>(scan[k].masks[b]));
    }
  }
  size_t i = 0;
  for (; i + 63 + longest <= n; i += 64) {
    __m512i block[kLongest];
    for (size_t b = 0; b < longest; ++b) block[b] = _mm512_loadu_si512(p + i + b);
    __mmask64 hits = 0;
    for (size_t k = 0; k < scan.size(); ++k) {
      // Each later byte is compared only where the bytes before it matched.
      __mmask64 hit = _mm512_cmpeq_epi8_mask(_mm512_or_si512(block[0], mask[k][0]), want[k][0]);
      for (size_t b = 1; b < scan[k].size; ++b) {
        hit = _mm512_mask_cmpeq_epi8_mask(hit, _mm512_or_si512(block[b], mask[k][b]), want[k][b]);
      }
      hits |= hit;
    }
    for (uint64_t bits = hits; bits; bits &= bits - 1) {
      at.push_back(static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(bits))));
    }
  }
  return i;
}

[[gnu::target("avx2")]] size_t Prefilter::FindAnyWide(const std::vector<Masked>& scan,
                                                      size_t longest, const unsigned char* p,
                                                      size_t n, std::vector<uint32_t>& at) {
  __m256i want[kMaxPatterns][kLongest], mask[kMaxPatterns][kLongest];
  for (size_t k = 0; k < scan.size(); ++k) {
    for (size_t b = 0; b < kLongest; ++b) {
      want[k][b] = _mm256_set1_epi8(static_cast<char>(scan[k].bytes[b]));
      mask[k][b] = _mm256_set1_epi8(static_cast<char>(scan[k].masks[b]));
    }
  }
  size_t i = 0;
  for (; i + 31 + longest <= n; i += 32) {
    __m256i block[kLongest];
    for (size_t b = 0; b < longest; ++b) {
      block[b] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + b));
    }
    __m256i hits = _mm256_setzero_si256();
    for (size_t k = 0; k < scan.size(); ++k) {
      __m256i hit = _mm256_cmpeq_epi8(_mm256_or_si256(block[0], mask[k][0]), want[k][0]);
      for (size_t b = 1; b < scan[k].size; ++b) {
        hit = _mm256_and_si256(
            hit, _mm256_cmpeq_epi8(_mm256_or_si256(block[b], mask[k][b]), want[k][b]));
      }
      hits = _mm256_or_si256(hits, hit);
    }
    for (auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(hits)); bits; bits &= bits - 1) {
      at.push_back(static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(bits))));
    }
  }
  return i;
}
#endif

}  // namespace quorvel
