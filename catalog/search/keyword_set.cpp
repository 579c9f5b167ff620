// The keyword set. A key is found by two of its bytes: in a key that begins with a character of
// several bytes, the two after its first, since every kana and kanji begins with one of a few
// bytes in UTF-8 and the next two tell them apart far better.
#include "catalog/search/keyword_set.h"

#include <algorithm>

namespace quorvel {
namespace {

size_t ScanOffset(const std::string& form) {
  return form.size() >= 3 && static_cast<unsigned char>(form[0]) >= 0xC0 ? 1 : 0;
}

uint32_t Bytes(const std::string& form, size_t offset) {
  const auto first = static_cast<unsigned char>(form[offset]);
  if (offset + 1 >= form.size()) return 0x10000u | first;
  return static_cast<uint32_t>(first << 8 | static_cast<unsigned char>(form[offset + 1]));
}

// Up to three bytes of each key from where it is scanned for.
std::vector<BytePattern> PatternsOf(const std::vector<SearchKey>& keys) {
  std::vector<BytePattern> patterns;
  for (const SearchKey& key : keys) {
    const size_t offset = ScanOffset(key.form);
    BytePattern p;
    p.size = static_cast<unsigned char>(std::min<size_t>(3, key.form.size() - offset));
    for (size_t i = 0; i < p.size; ++i)
      p.bytes[i] = static_cast<unsigned char>(key.form[offset + i]);
    patterns.push_back(p);
  }
  return patterns;
}

}  // namespace

KeywordSet::KeywordSet(const std::vector<SearchKey>& keys) : keys_(keys), scan_(PatternsOf(keys)) {
  for (const SearchKey& key : keys_) {
    const size_t offset = ScanOffset(key.form);
    entries_.push_back({Bytes(key.form, offset), offset, &key});
  }
  std::sort(entries_.begin(), entries_.end());
}

void KeywordSet::Find(std::string_view forms, std::vector<uint32_t>& candidates,
                      std::vector<uint32_t>& at) const {
  candidates.clear();
  scan_.Find(forms, candidates);
  const size_t first = at.size();
  for (const uint32_t c : candidates) {
    const auto byte = static_cast<unsigned char>(forms[c]);
    const uint32_t single = 0x10000u | byte;
    const uint32_t pair =
        c + 1 < forms.size() ? (byte << 8 | static_cast<unsigned char>(forms[c + 1])) : single;
    for (const uint32_t bytes : {pair, single}) {
      const auto [begin, end] =
          std::equal_range(entries_.begin(), entries_.end(), Entry{bytes, 0, nullptr});
      for (auto e = begin; e != end; ++e) {
        if (c >= e->offset && KeywordAt(forms, *e->key, c - e->offset)) {
          at.push_back(static_cast<uint32_t>(c - e->offset));
        }
      }
      if (pair == single) break;
    }
  }
  // Keys found by their second byte may start before one found at its first.
  std::sort(at.begin() + static_cast<std::ptrdiff_t>(first), at.end());
  at.erase(std::unique(at.begin() + static_cast<std::ptrdiff_t>(first), at.end()), at.end());
}

}  // namespace quorvel
