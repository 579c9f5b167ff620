// The raw-byte prefilter of a search for any of several keywords in a CP932 catalog: the byte
// sequences of every keyword's own prefilter, found in one scan of the undecoded chunk. A record
// may hold one of the keywords only where one of them stands in its bytes; a match that runs on
// from one item into the next is covered by the sequences of the character it runs on from,
// looked for before an item's end, so that no record needs a test of its items' ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/search/pair_scan.h"

namespace quorvel {

// The byte sequences it looks for: every keyword's; none where one keyword can be found by none.
std::vector<BytePattern> SetSequences(const std::vector<std::string>& keyword_forms);

class SetPrefilter {
 public:
  // From the search forms of the keywords. Where one keyword's prefilter lets every record
  // through, so does this one.
  explicit SetPrefilter(const std::vector<std::string>& keyword_forms);

  // Whether the scan can pass over records at all.
  bool active() const { return !scan_.empty(); }

  // Appends the offsets in `bytes` where one of the sequences begins, in order.
  void Find(std::string_view bytes, std::vector<uint32_t>& at) const { scan_.Find(bytes, at); }

 private:
  PairScan scan_;
};

}  // namespace quorvel
