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

  // How many bytes the scan looks at at once: the most the processor can, sixteen, or one, as
  // on a processor without the shuffle. Each finds the same.
  enum class Width { kWidest, k16, k1 };

  // Appends the offsets in `bytes` where one of the sequences begins, in order.
  void Find(std::string_view bytes, std::vector<uint32_t>& at, Width width = Width::kWidest) const;

 private:
  bool Holds(const unsigned char* p, size_t at, size_t n) const;
  // Each appends `base` + the offsets it finds in p[from, n) or p[0, n).
  void FindScalar(const unsigned char* p, size_t from, size_t n, std::vector<uint32_t>& at,
                  size_t base) const;
  void FindInBlocks(const unsigned char* p, size_t n, std::vector<uint32_t>& at, size_t base) const;
  void FindInWideBlocks(const unsigned char* p, size_t n, std::vector<uint32_t>& at) const;

  bool empty_ = true;
  std::array<bool, 256> singles_{};  // the bytes that are a sequence alone
  std::array<bool, 256> firsts_{};   // the bytes that begin a sequence
  std::vector<uint64_t> pairs_;      // a bit for each two bytes that begin a sequence
  // The sequences longer than two bytes whose first two are no sequence of their own, as
  // their bytes from the first in the high bits, sorted, with the number of their bytes.
  std::vector<uint64_t> longer_;
  // The block scan: for each bucket of sequences a bit, set in the entries of the low and the
  // high half of each of their four bytes (of every value past a sequence's end); four bytes
  // whose eight entries share a bit may be a sequence of that bucket.
  std::array<std::array<uint8_t, 16>, 4> low_{}, high_{};
};

}  // namespace quorvel
