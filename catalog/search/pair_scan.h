// A scan for many short byte sequences at once, each of one to four bytes: the engine of the
// prefilter of a keyword set and of the search of a set's keywords in search forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel {

// A sequence of `size` bytes, 1 to 4 (none while it is made).
struct BytePattern {
  std::array<unsigned char, 4> bytes{};
  unsigned char size = 0;
};

class PairScan {
 public:
  explicit PairScan(std::vector<BytePattern> patterns);

  bool empty() const { return empty_; }

  // Appends the offsets in `bytes` where one of the sequences begins, in order.
  void Find(std::string_view bytes, std::vector<uint32_t>& at) const;

  // The same, a byte at a time, as on a processor without the block scan's shuffle.
  void FindByteByByte(std::string_view bytes, std::vector<uint32_t>& at) const;

 private:
  bool Holds(const unsigned char* p, size_t at, size_t n) const;
  void FindScalar(const unsigned char* p, size_t from, size_t n, std::vector<uint32_t>& at) const;
  void FindInBlocks(const unsigned char* p, size_t n, std::vector<uint32_t>& at) const;

  bool empty_ = true;
  std::array<bool, 256> singles_{};  // the bytes that are a sequence alone
  std::array<bool, 256> firsts_{};   // the bytes that begin a sequence
  std::vector<uint64_t> pairs_;      // a bit for each two bytes that begin a sequence
  // The sequences longer than two bytes whose first two are no sequence of their own, as
  // their bytes from the first in the high bits, sorted, with the number of their bytes.
  std::vector<uint64_t> longer_;
  // The block scan: for each bucket of sequences a bit, set in the entries of the low and the
  // high half of their first and second bytes; a byte pair whose four entries share a bit may
  // be a sequence of that bucket.
  std::array<uint8_t, 16> first_low_{}, first_high_{}, second_low_{}, second_high_{};
};

}  // namespace quorvel
