// The shape of a chunk of a catalog: what the item reader does across it from each state it may
// stand in at the chunk's first byte. Shapes are made for every chunk at once, each alone, and
// a prefix over them in file order gives each chunk its true start: the reader's state, how far
// into a record it begins and its line. Pure functions of the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "catalog/format/grammar.h"
#include "catalog/format/scan_kernels.h"

namespace quorvel {

// What a walk notes on its way, for a chunk that holds nothing for the handler.
struct Marks {
  // The last byte that begins an item, for each count of the items ended before it, mod 4; -1
  // for none.
  std::array<int64_t, kItemsPerRecord> last_begin = {-1, -1, -1, -1};
  // Some item has text after its closing quote: its bytes do not stand together in the chunk.
  bool tails = false;

  friend bool operator==(const Marks&, const Marks&) = default;
};

// Walks p[i, n) from `state`, adding the items that end to `items`. With kFindRecord it stops
// at the first byte that begins a record, the first byte of an item when the items so far make
// whole records, and returns its index; otherwise, or when there is none, it returns n.
template <bool kFindRecord>
[[gnu::always_inline]] inline size_t Walk(const char* p, size_t i, size_t n, uint8_t& state,
                                          uint64_t& items, Marks* marks = nullptr) {
  while (i < n) {
    if (state == kInQuote) {
      const void* quote = std::memchr(p + i, '"', n - i);
      if (!quote) return n;
      i = static_cast<size_t>(static_cast<const char*>(quote) - p) + 1;
      state = kInItem;
      if (marks && i < n && !kEndsItem[static_cast<unsigned char>(p[i])]) marks->tails = true;
    } else if (state == kInItem) {
      const char* separator = FindSeparator(p + i, p + n);
      if (separator == p + n) return n;
      ++items;
      state = *separator == ',' ? kAfterComma : kAfterLine;
      i = static_cast<size_t>(separator - p) + 1;
    } else {
      const uint8_t step = kSteps[state][static_cast<unsigned char>(p[i])];
      // Anything but a skipped byte begins an item.
      if (kFindRecord && items % kItemsPerRecord == 0 && step != state) return i;
      if (marks && step != state)
        marks->last_begin[items % kItemsPerRecord] = static_cast<int64_t>(i);
      state = step & 3;
      items += step >> 2;
      ++i;
    }
  }
  return n;
}

// For each state at its first byte: the state after a chunk, and the items that end in it, mod 4.
struct Transfer {
  uint8_t state = 0;
  uint8_t items = 0;

  friend bool operator==(const Transfer&, const Transfer&) = default;
};

struct Shape {
  std::array<Transfer, kStates> from;
  // Where the walks from every state come to stand together: the items that ended before it
  // from each state, mod 4, whether that walk met text after a closing quote, and what the one
  // walk after it noted. A record begins at an item's first byte where the items of the record
  // begun before the chunk, those before the joining and those since make whole records.
  std::array<uint8_t, kStates> before{};
  std::array<bool, kStates> tails_before{};
  // Whether the walk from each state came to stand with the others'. The walk from inside a
  // quote, in a chunk without a quote after the others have come together, stays in it alone.
  std::array<bool, kStates> joined{};
  Marks marks;
  uint64_t line_ends = 0;  // counting an LF at the start as one
  bool starts_lf = false;
  bool ends_cr = false;

  friend bool operator==(const Shape&, const Shape&) = default;
};

// Where the one walk of a shape stood at the start of every 4 KiB it walked in blocks: a walk
// over the records before a byte takes up from the last of them before it, rather than from the
// record before.
struct Checkpoint {
  size_t at = 0;  // the walk stood before p[at]
  uint8_t state = kAfterLine;
  uint8_t items = 0;  // the items it had ended since the walks stood together, mod 4
};
using Checkpoints = std::vector<Checkpoint>;
inline constexpr size_t kCheckpointBytes = 4096;

// The shape of the chunk's bytes. The walks from the different states soon stand in the same
// state; from there one walk goes on, 64 bytes at a time where the machine has the vectors, and
// leaves its checkpoints in `checkpoints` where given (none where it walks item by item).
Shape ShapeOf(std::string_view bytes, Checkpoints* checkpoints = nullptr);

// How the one walk goes on: item by item, or in blocks told with vectors of 32 or 64 bytes.
enum class BlockWidth { kNone, k32, k64 };
// The widest this machine has.
BlockWidth WidestBlocks();
// The shape walked as `width` tells, which is at most the widest: for the tests, which hold every
// width to the walk item by item.
Shape ShapeOf(std::string_view bytes, BlockWidth width, Checkpoints* checkpoints = nullptr);

// The last byte of p[at, to] that begins a record, where one begins at p[at] with the reader in
// `state` before it: the records before it walked over as the shape is, 64 bytes at a time where
// the machine has the vectors, and as `width` tells in the tests.
size_t LastRecordBegin(const char* p, size_t at, size_t to, uint8_t state);
size_t LastRecordBegin(const char* p, size_t at, size_t to, uint8_t state, BlockWidth width);
// The same from anywhere in a record: with the reader in `state` before p[from], and `items` of
// its record ended there (mod 4). SIZE_MAX where no record begins in p[from, to].
size_t LastRecordBeginFrom(const char* p, size_t from, size_t to, uint8_t state, uint8_t items);
size_t LastRecordBeginFrom(const char* p, size_t from, size_t to, uint8_t state, uint8_t items,
                           BlockWidth width);

// Where a chunk begins: the reader's state, the items of the current record before it, its line.
struct Start {
  uint8_t state = kAfterLine;
  uint8_t item = 0;
  int64_t line = 1;
  bool after_cr = false;

  friend bool operator==(const Start&, const Start&) = default;
};

// The start of the chunk after the one that begins at `start` and has `shape`.
Start After(const Start& start, const Shape& shape);

// Of a chunk that begins at `start` and has `shape`: the items of the record under way where the
// walk from its start comes to stand with the one walk (mod 4). The one walk's counts since, at
// its checkpoints and in its marks, add to them. -1 where it never does, and they say nothing of
// the chunk's records.
int JoinedItems(const Start& start, const Shape& shape);

}  // namespace quorvel
