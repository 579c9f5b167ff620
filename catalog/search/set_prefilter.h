// The raw-byte prefilter of a search for any of several keywords in a CP932 catalog: the byte
// sequences of every keyword's own prefilter, found in one scan of the undecoded chunk. A record
// may hold one of the keywords only where one of them stands in its bytes; a match that runs on
// from one item into the next is covered by the sequences of the character it runs on from,
// looked for before an item's end, so that no record needs a test of its items' ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class SetPrefilter {
 public:
  // From the search forms of the keywords. Where one keyword's prefilter lets every record
  // through, so does this one.
  explicit SetPrefilter(const std::vector<std::string>& keyword_forms);

  // Whether the scan can pass over records at all.
  bool active() const { return active_; }

  // Appends the offsets in `bytes` where one of the sequences begins, in order.
  void Find(std::string_view bytes, std::vector<uint32_t>& at) const;

  // The same, a byte at a time, as on a processor without the block scan's shuffle.
  void FindByteByByte(std::string_view bytes, std::vector<uint32_t>& at) const;

 private:
  bool Holds(const unsigned char* p, size_t at, size_t n) const;
  void FindScalar(const unsigned char* p, size_t from, size_t n, std::vector<uint32_t>& at) const;
  void FindInBlocks(const unsigned char* p, size_t n, std::vector<uint32_t>& at) const;

  bool active_ = true;
  std::array<bool, 256> singles_{};  // the bytes that are a sequence alone
  std::array<bool, 256> firsts_{};   // the bytes that begin a sequence
  std::vector<uint64_t> pairs_;      // a bit for each two bytes that are a sequence
  // The block scan: for each bucket of sequences a bit, set in the entries of the low and the
  // high half of their first and second bytes; a byte pair whose four entries share a bit may
  // be a sequence of that bucket.
  std::array<uint8_t, 16> first_low_{}, first_high_{}, second_low_{}, second_high_{};
};

}  // namespace quorvel
