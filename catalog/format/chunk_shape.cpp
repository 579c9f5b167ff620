// Chunk shapes and their composition, and the walk of a shape 64 bytes at a time. The walk of
// a block takes its double quotes, commas, line ends and spaces as bit masks: the bytes between
// quotes are told by the parity of the quotes before them, and the bytes that follow a
// separator through spaces by a carry through the runs of spaces. Those tell where items end
// and begin, as long as every quote the parity takes for an opening one stands where an item
// begins; a quote inside an item, or after one's closing quote, is walked a byte at a time.
#include "catalog/format/chunk_shape.h"

#include <bit>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "catalog/text/vectors.h"

namespace quorvel {
namespace {

#if defined(__x86_64__)
constexpr size_t kBlock = 64;

// The bytes of a block that are each of the grammar's bytes, a bit for each.
struct BlockBits {
  uint64_t quote = 0, comma = 0, cr = 0, lf = 0, space = 0;
};

// The bytes of 32 that equal `byte`, shifted to their place in the block.
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t Equal32(__m256i v, char byte,
                                                                    int shift) {
  const __m256i equal = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(byte));
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(equal))) << shift;
}

[[gnu::target("avx2"), gnu::always_inline]] inline BlockBits Bits32(const char* p) {
  BlockBits b;
  for (int half = 0; half < 2; ++half) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
    b.quote |= Equal32(v, '"', 32 * half);
    b.comma |= Equal32(v, ',', 32 * half);
    b.cr |= Equal32(v, '\r', 32 * half);
    b.lf |= Equal32(v, '\n', 32 * half);
    b.space |= Equal32(v, ' ', 32 * half);
  }
  return b;
}

// With AVX-512 a compare gives a block's bits at once.
[[gnu::target("avx512bw"), gnu::always_inline]] inline BlockBits Bits64(const char* p) {
  const __m512i v = _mm512_loadu_si512(p);
  return {_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"')),
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(',')),
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')),
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')),
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '))};
}

// Each bit the parity of the set bits up to and including it: the carry-less product with a
// word of ones.
[[gnu::target("pclmul"), gnu::always_inline]] inline uint64_t PrefixParity(uint64_t x) {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
  return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

// The item begins of a block, with its item ends and the items before it, to be noted in the
// marks once the walk is past them: only the last of each count is noted, so only the last
// four blocks with any are kept, and a fifth place takes the block being walked.
struct Begun {
  uint64_t begins = 0, ends = 0, items = 0;
  size_t at = 0;
};
using Recent = std::array<Begun, kItemsPerRecord + 1>;

// Notes the begins of the last `count` blocks of `recent`, the oldest first; of the last four
// where there are more.
void Note(const Recent& recent, size_t count, Marks& marks) {
  for (size_t k = count > kItemsPerRecord ? count - kItemsPerRecord : 0; k < count; ++k) {
    const Begun& block = recent[k % recent.size()];
    for (uint64_t bits = block.begins; bits; bits &= bits - 1) {
      const int j = std::countr_zero(bits);
      const auto before =
          static_cast<uint64_t>(std::popcount(block.ends & ((uint64_t{1} << j) - 1)));
      marks.last_begin[(block.items + before) % kItemsPerRecord] =
          static_cast<int64_t>(block.at) + j;
    }
  }
}

// What the walk of a block takes on to the next: whether the block's last byte is between
// quotes (a mask of all ones or none), or follows a line end or a comma through spaces (1 or
// 0). Kept apart rather than as the reader's state, so that what the next block depends on is
// a few instructions away from the bytes.
struct Carry {
  uint64_t quoted = 0, line = 0, comma = 0;
};

Carry CarryOf(uint8_t state) {
  return {state == kInQuote ? ~uint64_t{0} : 0, state == kAfterLine ? 1u : 0u,
          state == kAfterComma ? 1u : 0u};
}

uint8_t StateOf(const Carry& carry) {
  return carry.quoted ? kInQuote : carry.line ? kAfterLine : carry.comma ? kAfterComma : kInItem;
}

// The block at p[at] from `carry`, as Walk<false> with marks walks it, with the items counted
// since the walk began in `items`, its begins in `begun`, and `tails` set where an item has
// text after its closing quote; p[at + kBlock] is the first byte past the block, if `at +
// kBlock < n`. False, and nothing changed, where a double quote stands where the block's
// masks cannot tell what it does.
[[gnu::target("pclmul"), gnu::always_inline]] inline bool WalkBlock(const BlockBits& b,
                                                                    const char* p, size_t at,
                                                                    size_t n, Carry& carry,
                                                                    uint64_t& items, bool& tails,
                                                                    Begun& begun) {
  const uint64_t line = b.cr | b.lf;
  const uint64_t inside = PrefixParity(b.quote) ^ carry.quoted;
  const uint64_t line_out = line & ~inside, comma_out = b.comma & ~inside;
  // The bytes after a separator, and those of a run of spaces from there: the first byte past
  // such a run is the carry of adding its first byte to the spaces.
  const uint64_t from_line = line_out << 1 | carry.line;
  const uint64_t from_comma = comma_out << 1 | carry.comma;
  uint64_t line_run, comma_run;
  const bool line_on = __builtin_add_overflow(b.space, from_line & b.space, &line_run);
  const bool comma_on = __builtin_add_overflow(b.space, from_comma & b.space, &comma_run);
  // The first byte that is no space after a line end, or after a comma.
  const uint64_t after_line = (from_line | line_run) & ~b.space;
  const uint64_t after_comma = (from_comma | comma_run) & ~b.space;
  const uint64_t opening = b.quote & inside;
  if (opening & ~(after_line | after_comma)) return false;
  // A line end right after a line end is a blank line's.
  const uint64_t ends = comma_out | (line_out & ~after_line);
  begun = {after_comma | (after_line & ~line), ends, items, at};
  items += static_cast<uint64_t>(std::popcount(ends));
  const uint64_t closing = b.quote & ~inside;
  tails |= ((closing << 1) & ~(b.comma | line)) != 0;
  tails |=
      closing >> 63 && at + kBlock < n && !kEndsItem[static_cast<unsigned char>(p[at + kBlock])];
  carry.quoted = static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63);
  carry.line = line_out >> 63 | static_cast<uint64_t>(line_on);
  carry.comma = comma_out >> 63 | static_cast<uint64_t>(comma_on);
  return true;
}

// p[from, to) a byte at a time, as Walk<false> with marks walks it.
void WalkBytes(const char* p, size_t from, size_t to, size_t n, uint8_t& state, uint64_t& items,
               Marks& marks) {
  for (size_t j = from; j < to; ++j) {
    const auto c = static_cast<unsigned char>(p[j]);
    if (state == kInQuote && c == '"' && j + 1 < n &&
        !kEndsItem[static_cast<unsigned char>(p[j + 1])])
      marks.tails = true;
    const uint8_t step = kSteps[state][c];
    if ((state == kAfterLine || state == kAfterComma) && step != state)
      marks.last_begin[items % kItemsPerRecord] = static_cast<int64_t>(j);
    state = step & 3;
    items += step >> 2;
  }
}

// A walk over blocks: where it stands, what it has counted, and the blocks with item begins not
// yet noted in the marks.
struct BlockWalk {
  Carry carry;
  uint64_t items = 0, lines = 0;
  uint64_t after_cr = 0;  // the byte before the block is a CR
  bool tails = false;
  Recent recent;
  size_t begun = 0;
};

// The walk of the block at p[at] with bits `b`, and the line ends of its bytes.
[[gnu::target("popcnt,bmi,pclmul"), gnu::always_inline]] inline void Step(BlockWalk& w,
                                                                          const BlockBits& b,
                                                                          const char* p, size_t at,
                                                                          size_t n, Marks& marks) {
  w.lines +=
      static_cast<uint64_t>(std::popcount(b.cr) + std::popcount(b.lf & ~(b.cr << 1 | w.after_cr)));
  w.after_cr = b.cr >> 63;
  Begun& block = w.recent[w.begun % w.recent.size()];
  if (WalkBlock(b, p, at, n, w.carry, w.items, w.tails, block)) {
    w.begun += block.begins != 0;
  } else {
    Note(w.recent, w.begun, marks);
    w.begun = 0;
    uint8_t state = StateOf(w.carry);
    WalkBytes(p, at, at + kBlock, n, state, w.items, marks);
    w.carry = CarryOf(state);
  }
}

// Where the walk stands before the block at p[at]: every kCheckpointBytes, counted down in
// `until`, a checkpoint.
[[gnu::always_inline]] inline void Check(const BlockWalk& w, size_t at, size_t& until,
                                         Checkpoints* checkpoints) {
  if (!checkpoints || until-- != 0) return;
  checkpoints->push_back({at, StateOf(w.carry), static_cast<uint8_t>(w.items % kItemsPerRecord)});
  until = kCheckpointBytes / kBlock - 1;
}

// The walk over p[i, n) in blocks, the bits of each told with AVX2 or with AVX-512, with its
// checkpoints where given: where the blocks end.
[[gnu::target("avx2,bmi,popcnt,pclmul")]] size_t WalkBlocks32(const char* p, size_t i, size_t n,
                                                              BlockWalk& walk, Marks& marks,
                                                              Checkpoints* checkpoints) {
  BlockWalk w = walk;  // kept here, where the stores to the marks cannot alias it
  size_t until = 0;
  for (; i + kBlock <= n; i += kBlock) {
    Check(w, i, until, checkpoints);
    Step(w, Bits32(p + i), p, i, n, marks);
  }
  walk = w;
  return i;
}

[[gnu::target("avx512bw,avx2,bmi,popcnt,pclmul")]] size_t WalkBlocks64(const char* p, size_t i,
                                                                       size_t n, BlockWalk& walk,
                                                                       Marks& marks,
                                                                       Checkpoints* checkpoints) {
  BlockWalk w = walk;
  size_t until = 0;
  for (; i + kBlock <= n; i += kBlock) {
    Check(w, i, until, checkpoints);
    Step(w, Bits64(p + i), p, i, n, marks);
  }
  walk = w;
  return i;
}

// Walk<false> with marks over p[i, n) in blocks, with the line ends of the blocks added to
// `line_ends`: where the blocks end, for the walk to go on from there. Only where the machine
// has AVX2, and with it the instructions that count and find bits: with SSE2 alone the blocks
// cost more than the walk item by item. `wide`: with AVX-512.
size_t WalkBlocks(const char* p, size_t i, size_t n, bool wide, uint8_t& state, uint64_t& items,
                  Marks& marks, uint64_t& line_ends, Checkpoints* checkpoints = nullptr) {
  BlockWalk walk;
  walk.carry = CarryOf(state);
  walk.items = items;
  walk.after_cr = i > 0 && p[i - 1] == '\r' ? 1 : 0;
  i = wide ? WalkBlocks64(p, i, n, walk, marks, checkpoints)
           : WalkBlocks32(p, i, n, walk, marks, checkpoints);
  Note(walk.recent, walk.begun, marks);
  marks.tails = marks.tails || walk.tails;
  state = StateOf(walk.carry);
  items = walk.items;
  line_ends += walk.lines;
  return i;
}

#endif

}  // namespace

BlockWidth WidestBlocks() {
#if defined(__x86_64__)
  if (HasAvx2() && HasBitInstructions()) return HasAvx512() ? BlockWidth::k64 : BlockWidth::k32;
#endif
  return BlockWidth::kNone;
}

Shape ShapeOf(std::string_view bytes, [[maybe_unused]] BlockWidth width,
              [[maybe_unused]] Checkpoints* checkpoints) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  Shape shape;
  if (checkpoints) checkpoints->clear();
  std::array<uint8_t, kStates> states = {kAfterLine, kAfterComma, kInItem, kInQuote};
  std::array<uint64_t, kStates> items{};
  auto same = [&] {
    return states[0] == states[1] && states[1] == states[2] && states[2] == states[3];
  };
  size_t i = 0;
  // The walk from inside a quote stays there up to a double quote: once the others stand
  // together, in a chunk with no double quote left (a catalog without quotes) it never joins
  // them, and they walk on without it.
  auto others_same = [&] { return states[0] == states[1] && states[1] == states[2]; };
  bool alone_in_quote = false;
  size_t quote_from = 0;  // where the next double quote is to be looked for
  // Byte by byte from every state until they all stand in the same one; then one walk does.
  for (; i < n && !same(); ++i) {
    if (i >= quote_from && states[kInQuote] == kInQuote && others_same()) {
      const void* quote = std::memchr(p + i, '"', n - i);
      if (!quote) {
        alone_in_quote = true;
        break;
      }
      quote_from = static_cast<size_t>(static_cast<const char*>(quote) - p) + 1;
    }
    for (int s = 0; s < kStates; ++s) {
      // A closing quote with text after it, as Walk notes it.
      if (states[s] == kInQuote && p[i] == '"' && i + 1 < n &&
          !kEndsItem[static_cast<unsigned char>(p[i + 1])]) {
        shape.tails_before[s] = true;
      }
      const uint8_t step = kSteps[states[s]][static_cast<unsigned char>(p[i])];
      states[s] = step & 3;
      items[s] += step >> 2;
    }
  }
  size_t counted = 0;  // the bytes whose line ends are counted
  if (same() || alone_in_quote) {
    for (int s = 0; s < kStates; ++s) {
      shape.before[s] = static_cast<uint8_t>(items[s] % kItemsPerRecord);
      shape.joined[s] = s != kInQuote || !alone_in_quote;
    }
    uint8_t state = states[0];
    uint64_t common = 0;
    size_t from = i;
#if defined(__x86_64__)
    if (width != BlockWidth::kNone) {
      shape.line_ends = CountLineEnds(p, i, false);
      if (checkpoints) checkpoints->reserve((n - i) / kCheckpointBytes + 1);
      from = WalkBlocks(p, i, n, width == BlockWidth::k64, state, common, shape.marks,
                        shape.line_ends, checkpoints);
      counted = from;
    }
#endif
    Walk<false>(p, from, n, state, common, &shape.marks);
    for (int s = 0; s < kStates; ++s) {
      if (!shape.joined[s]) continue;
      states[s] = state;
      items[s] += common;
    }
  }
  for (int s = 0; s < kStates; ++s) {
    shape.from[s] = {states[s], static_cast<uint8_t>(items[s] % kItemsPerRecord)};
  }
  shape.line_ends += CountLineEnds(p + counted, n - counted, counted > 0 && p[counted - 1] == '\r');
  shape.starts_lf = n > 0 && p[0] == '\n';
  shape.ends_cr = n > 0 && p[n - 1] == '\r';
  return shape;
}

namespace {

// Asked once: every chunk is shaped, and walked with it.
BlockWidth Widest() {
  static const BlockWidth widest = WidestBlocks();
  return widest;
}

}  // namespace

Shape ShapeOf(std::string_view bytes, Checkpoints* checkpoints) {
  return ShapeOf(bytes, Widest(), checkpoints);
}

size_t LastRecordBeginFrom(const char* p, size_t from, size_t to, uint8_t state, uint8_t items,
                           [[maybe_unused]] BlockWidth width) {
  Marks marks;
  uint64_t ended = items;
  const size_t n = to + 1;
  size_t i = from;
#if defined(__x86_64__)
  if (width != BlockWidth::kNone) {
    uint64_t line_ends = 0;
    i = WalkBlocks(p, i, n, width == BlockWidth::k64, state, ended, marks, line_ends);
  }
#endif
  Walk<false>(p, i, n, state, ended, &marks);
  // The items counted from the record's begin: a record begins where a multiple of four ended.
  const int64_t begin = marks.last_begin[0];
  return begin < 0 ? SIZE_MAX : static_cast<size_t>(begin);
}

size_t LastRecordBeginFrom(const char* p, size_t from, size_t to, uint8_t state, uint8_t items) {
  return LastRecordBeginFrom(p, from, to, state, items, Widest());
}

size_t LastRecordBegin(const char* p, size_t at, size_t to, uint8_t state, BlockWidth width) {
  return LastRecordBeginFrom(p, at, to, state, 0, width);
}

size_t LastRecordBegin(const char* p, size_t at, size_t to, uint8_t state) {
  return LastRecordBegin(p, at, to, state, Widest());
}

Start After(const Start& start, const Shape& shape) {
  const Transfer t = shape.from[start.state];
  Start next;
  next.state = t.state;
  next.item = static_cast<uint8_t>((start.item + t.items) % kItemsPerRecord);
  next.line = start.line + static_cast<int64_t>(shape.line_ends) -
              (shape.starts_lf && start.after_cr ? 1 : 0);
  next.after_cr = shape.ends_cr;
  return next;
}

int JoinedItems(const Start& start, const Shape& shape) {
  if (!shape.joined[start.state]) return -1;
  return (start.item + shape.before[start.state]) % kItemsPerRecord;
}

}  // namespace quorvel
