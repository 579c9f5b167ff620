// The raw-byte prefilter of the search in a CP932 catalog. A record holds the keyword only if
// it holds one of the CP932 characters whose search form contains a chosen character of the
// keyword; those characters' bytes are found by a fast scan of the undecoded chunk, and only
// the records that hold one are folded and searched. A candidate may start on a trail byte or
// across two characters: the search of the folded record rejects it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel {

class Prefilter {
 public:
  // From the search form of the keyword. When every character of the keyword stands for too
  // many byte sequences to scan for, the prefilter lets every record through.
  explicit Prefilter(std::string_view keyword_form);

  // Whether the scan can pass over records at all.
  bool active() const { return !patterns_.empty(); }

  // Appends the offsets in `bytes` where one of the byte sequences begins, in order. A
  // sequence of two bytes is looked for only where both are in `bytes`.
  void Find(std::string_view bytes, std::vector<uint32_t>& at) const;

 private:
  struct Pattern {
    unsigned char first = 0;
    unsigned char second = 0;
    bool pair = false;
  };
  std::vector<Pattern> patterns_;
};

}  // namespace quorvel
