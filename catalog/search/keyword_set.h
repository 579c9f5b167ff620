// Several keys looked for in search forms at once: one scan finds the places where one of them
// may begin, by two bytes of each, and only those are compared with the keys that have them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "catalog/search/keyword_match.h"
#include "catalog/search/pair_scan.h"

namespace quorvel {

class KeywordSet {
 public:
  // None of the keys may be empty.
  explicit KeywordSet(const std::vector<SearchKey>& keys);

  // Appends to `at` every byte of `forms` where one of the keys matches (KeywordAt), in order,
  // each once. `candidates` is the scan's room, kept between calls.
  void Find(std::string_view forms, std::vector<uint32_t>& candidates,
            std::vector<uint32_t>& at) const;

 private:
  struct Entry {
    uint32_t bytes;  // the two bytes scanned for, or 0x10000 and one byte
    size_t offset;   // where they stand in the key
    const SearchKey* key;
    bool operator<(const Entry& other) const { return bytes < other.bytes; }
  };
  std::vector<SearchKey> keys_;
  std::vector<Entry> entries_;  // sorted by bytes
  PairScan scan_;
};

}  // namespace quorvel
