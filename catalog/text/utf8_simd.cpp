// The UTF-8 check of a piece in blocks of 16, 32 and 64 bytes. Each byte is judged by the bytes
// just before it, so a block needs only the last three bytes of the block before: a block of
// ASCII alone is passed over once the block before it ends between sequences. The last
// sequence, which may run on past the piece, is checked byte by byte.
//
// The 32-byte walk finds the wrong pairs of bytes through three tables of sixteen entries, each
// entry a set of the ways a pair can be wrong: one table indexed by the high half of the byte
// before, one by its low half, one by the high half of the byte itself. A pair is wrong in the
// ways all three entries hold. The second and third continuation bytes of a sequence (two
// continuation bytes in a row) are told from stray ones by the lead two or three bytes before.
// SSE2 has no such table look-up (a shuffle), so the 16-byte walk compares ranges instead. The
// 64-byte walk is the 32-byte one over four lanes of 16.
#include "catalog/text/utf8_simd.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace quorvel {
namespace {

// The ways a byte after another can be wrong, one bit each.
constexpr uint8_t kTooShort = 1 << 0;   // a lead, then no continuation byte
constexpr uint8_t kTooLong = 1 << 1;    // a continuation byte after ASCII
constexpr uint8_t kOverlong3 = 1 << 2;  // E0, then 80..9F
constexpr uint8_t kTooLarge = 1 << 3;   // F4, then 90..BF; F5..FF, then 90..BF
constexpr uint8_t kSurrogate = 1 << 4;  // ED, then A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;  // C0 or C1, then a continuation byte
constexpr uint8_t kFirst80s = 1 << 6;   // F0 (an overlong form) or F5..FF, then 80..8F
constexpr uint8_t kTwoConts = 1 << 7;   // a continuation byte after one: right only inside
                                        // a sequence of three or four bytes

using Table = std::array<uint8_t, 16>;

// By the high half of the byte before.
constexpr Table ByHighBefore() {
  Table t{};
  for (size_t h = 0; h < 8; ++h) t[h] = kTooLong;    // ASCII
  for (size_t h = 8; h < 12; ++h) t[h] = kTwoConts;  // 80..BF
  t[0xC] = kTooShort | kOverlong2;                   // C0..CF
  t[0xD] = kTooShort;                                // D0..DF
  t[0xE] = kTooShort | kOverlong3 | kSurrogate;      // E0..EF
  t[0xF] = kTooShort | kTooLarge | kFirst80s;        // F0..FF
  return t;
}

// By the low half of the byte before: what the high half's entry narrows to single leads.
constexpr Table ByLowBefore() {
  Table t{};
  for (size_t l = 0; l < 16; ++l) t[l] = kTooShort | kTooLong | kTwoConts;
  t[0x0] |= kOverlong2 | kOverlong3 | kFirst80s;      // C0, E0, F0
  t[0x1] |= kOverlong2;                               // C1
  for (size_t l = 4; l < 16; ++l) t[l] |= kTooLarge;  // F4..FF
  for (size_t l = 5; l < 16; ++l) t[l] |= kFirst80s;  // F5..FF
  t[0xD] |= kSurrogate;                               // ED
  return t;
}

// By the high half of the byte itself.
constexpr Table ByHigh() {
  Table t{};
  for (size_t h = 0; h < 16; ++h) t[h] = kTooShort;  // no continuation byte
  for (size_t h = 8; h < 12; ++h) t[h] = kTooLong | kOverlong2 | kTwoConts;
  t[0x8] |= kOverlong3 | kFirst80s;  // 80..8F
  t[0x9] |= kOverlong3 | kTooLarge;  // 90..9F
  t[0xA] |= kSurrogate | kTooLarge;  // A0..AF
  t[0xB] |= kSurrogate | kTooLarge;  // B0..BF
  return t;
}

alignas(16) constexpr Table kByHighBefore = ByHighBefore();
alignas(16) constexpr Table kByLowBefore = ByLowBefore();
alignas(16) constexpr Table kByHigh = ByHigh();

// Over the last three bytes of a block: above zero where a sequence begun there is unfinished.
alignas(32) constexpr uint8_t kUnfinished[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF,
};

// Loaded from kFrom + 3 - lead: the bytes from `lead` on. Loaded from kUntil + 32 - r: the
// first r bytes.
constexpr uint8_t kFrom[3 + 32] = {0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kUntil[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// The facts once the blocks are walked: `wrong` when a sequence within the piece is ill-formed;
// the last sequence, which may be cut at the piece's end, is then checked on into the bytes
// after it.
Utf8Piece Finish(const unsigned char* p, size_t n, size_t size, uint8_t lead, bool wrong,
                 bool ascii, bool beyond_katakana) {
  Utf8Piece piece;
  piece.size = n;
  piece.lead = lead;
  piece.ascii = ascii;
  if (wrong) return piece;
  size_t start = n;
  while (start > lead && n - start < kLongestUtf8Sequence - 1 && (p[start - 1] & 0xC0) == 0x80) {
    --start;
  }
  if (start > lead && p[start - 1] >= 0xC0) {
    --start;
    const int64_t end = CheckUtf8Sequences(p + start, n - start, size - start, beyond_katakana);
    if (end < 0) return piece;
    piece.overrun = static_cast<uint8_t>(start + static_cast<size_t>(end) - n);
  }
  piece.valid = true;
  piece.beyond_katakana = beyond_katakana;
  return piece;
}

inline __m128i Bytes16(unsigned b) { return _mm_set1_epi8(static_cast<char>(b)); }

inline __m128i Load16(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }

// What the 16-byte walk carries from block to block.
struct Walk16 {
  __m128i before = _mm_setzero_si128();  // the block before
  __m128i wrong = _mm_setzero_si128();   // the ill-formed bytes so far
  __m128i beyond = _mm_setzero_si128();  // the bytes beyond katakana pairs so far
  bool ascii = true;
};

// One block, of which only the bytes that `keep` holds are judged; with kFindBeyond, looked at
// for a sequence beyond a katakana pair too.
template <bool kFindBeyond>
[[gnu::always_inline]] inline void Block16(Walk16& walk, __m128i bytes, __m128i keep) {
  if (_mm_movemask_epi8(bytes) == 0) {
    // Wrong only after a sequence that the block before leaves unfinished.
    walk.wrong = _mm_or_si128(walk.wrong, _mm_subs_epu8(walk.before, Load16(kUnfinished + 16)));
    walk.before = bytes;
    return;
  }
  walk.ascii = false;
  const __m128i zero = _mm_setzero_si128();
  const __m128i back1 = _mm_or_si128(_mm_slli_si128(bytes, 1), _mm_srli_si128(walk.before, 15));
  const __m128i back2 = _mm_or_si128(_mm_slli_si128(bytes, 2), _mm_srli_si128(walk.before, 14));
  const __m128i back3 = _mm_or_si128(_mm_slli_si128(bytes, 3), _mm_srli_si128(walk.before, 13));
  // As signed bytes the continuation bytes are the lowest, below -64 (C0).
  const __m128i cont = _mm_cmpgt_epi8(Bytes16(0xC0), bytes);
  // A continuation byte is due after a lead, two after one of three or four bytes, three after
  // one of four.
  const __m128i due = _mm_cmpgt_epi8(_mm_or_si128(_mm_or_si128(_mm_subs_epu8(back1, Bytes16(0xBF)),
                                                               _mm_subs_epu8(back2, Bytes16(0xDF))),
                                                  _mm_subs_epu8(back3, Bytes16(0xEF))),
                                     zero);
  __m128i wrong = _mm_xor_si128(cont, due);
  // Bytes that no sequence holds: C0, C1 (overlong forms), F5..FF (past U+10FFFF).
  wrong = _mm_or_si128(wrong, _mm_cmpeq_epi8(_mm_and_si128(bytes, Bytes16(0xFE)), Bytes16(0xC0)));
  wrong = _mm_or_si128(wrong, _mm_cmpeq_epi8(_mm_max_epu8(bytes, Bytes16(0xF5)), bytes));
  // The second bytes that some leads narrow (signed comparisons, of continuation bytes).
  wrong = _mm_or_si128(wrong, _mm_and_si128(_mm_cmpeq_epi8(back1, Bytes16(0xE0)),
                                            _mm_cmpgt_epi8(Bytes16(0xA0), bytes)));
  wrong = _mm_or_si128(wrong, _mm_and_si128(_mm_cmpeq_epi8(back1, Bytes16(0xED)),
                                            _mm_cmpgt_epi8(bytes, Bytes16(0x9F))));
  wrong = _mm_or_si128(wrong, _mm_and_si128(_mm_cmpeq_epi8(back1, Bytes16(0xF0)),
                                            _mm_cmpgt_epi8(Bytes16(0x90), bytes)));
  wrong = _mm_or_si128(wrong, _mm_and_si128(_mm_cmpeq_epi8(back1, Bytes16(0xF4)),
                                            _mm_cmpgt_epi8(bytes, Bytes16(0x8F))));
  walk.wrong = _mm_or_si128(walk.wrong, _mm_and_si128(wrong, keep));
  // Beyond a katakana pair: a lead of three or four bytes, or a second byte below A1 after a
  // lead of two.
  if (kFindBeyond) {
    const __m128i wide = _mm_cmpeq_epi8(_mm_max_epu8(bytes, Bytes16(0xE0)), bytes);
    const __m128i low_pair =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(back1, Bytes16(0xE0)), Bytes16(0xC0)),
                      _mm_cmpeq_epi8(_mm_min_epu8(bytes, Bytes16(0xA0)), bytes));
    walk.beyond = _mm_or_si128(walk.beyond, _mm_and_si128(_mm_or_si128(wide, low_pair), keep));
  }
  walk.before = bytes;
}

inline bool Any16(__m128i v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
}

[[gnu::target("avx2")]] inline __m256i Bytes32(unsigned b) {
  return _mm256_set1_epi8(static_cast<char>(b));
}

[[gnu::target("avx2")]] inline __m256i Load32(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

[[gnu::target("avx2")]] inline __m256i Table32(const Table& table) {
  return _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(table.data())));
}

[[gnu::target("avx2")]] inline bool Any32(__m256i v) { return !_mm256_testz_si256(v, v); }

// What the 32-byte walk carries from block to block, and its tables.
struct Walk32 {
  __m256i before, wrong, beyond;
  __m256i by_high_before, by_low_before, by_high;
  bool ascii = true;
};

template <bool kFindBeyond>
[[gnu::target("avx2"), gnu::always_inline]] inline void Block32(Walk32& walk, __m256i bytes,
                                                                __m256i keep) {
  if (_mm256_movemask_epi8(bytes) == 0) {
    walk.wrong = _mm256_or_si256(walk.wrong, _mm256_subs_epu8(walk.before, Load32(kUnfinished)));
    walk.before = bytes;
    return;
  }
  walk.ascii = false;
  const __m256i halves = Bytes32(0x0F);
  // The block before's high half and this block's low half, for the bytes before each.
  const __m256i across = _mm256_permute2x128_si256(walk.before, bytes, 0x21);
  const __m256i back1 = _mm256_alignr_epi8(bytes, across, 15);
  const __m256i back2 = _mm256_alignr_epi8(bytes, across, 14);
  const __m256i back3 = _mm256_alignr_epi8(bytes, across, 13);
  const __m256i ways = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(walk.by_high_before,
                                           _mm256_and_si256(_mm256_srli_epi16(back1, 4), halves)),
                       _mm256_shuffle_epi8(walk.by_low_before, _mm256_and_si256(back1, halves))),
      _mm256_shuffle_epi8(walk.by_high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halves)));
  // Two continuation bytes in a row are right exactly where a lead of three or four bytes is two
  // back, or one of four three back: less 60 (70), a byte keeps its high bit exactly from E0 (F0).
  const __m256i inside = _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(back2, Bytes32(0x60)),
                                                          _mm256_subs_epu8(back3, Bytes32(0x70))),
                                          Bytes32(0x80));
  walk.wrong = _mm256_or_si256(walk.wrong, _mm256_and_si256(_mm256_xor_si256(ways, inside), keep));
  if (kFindBeyond) {
    const __m256i wide = _mm256_cmpeq_epi8(_mm256_max_epu8(bytes, Bytes32(0xE0)), bytes);
    const __m256i low_pair =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(back1, Bytes32(0xE0)), Bytes32(0xC0)),
                         _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, Bytes32(0xA0)), bytes));
    walk.beyond =
        _mm256_or_si256(walk.beyond, _mm256_and_si256(_mm256_or_si256(wide, low_pair), keep));
  }
  walk.before = bytes;
}

[[gnu::target("avx512bw")]] inline __m512i Bytes64(unsigned b) {
  return _mm512_set1_epi8(static_cast<char>(b));
}

[[gnu::target("avx512bw")]] inline __m512i Table64(const Table& table) {
  // The zero-masked forms, with every lane kept: GCC 12 warns of the undefined vector that the
  // plain ones start from.
  return _mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(table.data())));
}

[[gnu::target("avx512bw")]] inline bool Any64(__m512i v) {
  return _mm512_test_epi8_mask(v, v) != 0;
}

// The bytes a 64-bit mask holds, as a vector of all ones or none for each.
[[gnu::target("avx512bw")]] inline __m512i Kept(uint64_t bits) { return _mm512_movm_epi8(bits); }

// kUnfinished, over the last three bytes of 64.
alignas(64) constexpr auto kUnfinished64 = [] {
  std::array<uint8_t, 64> t{};
  for (size_t i = 0; i < 64; ++i) t[i] = i < 32 ? 0xFF : kUnfinished[i - 32];
  return t;
}();

// What the 64-byte walk carries from block to block, and its tables, as the 32-byte walk's.
struct Walk64 {
  __m512i before, wrong, beyond;
  __m512i by_high_before, by_low_before, by_high;
  bool ascii = true;
};

// Block32's walk over 64 bytes. The bytes before each 16 come from the 16 before them, the last
// of the block before for the first.
template <bool kFindBeyond>
[[gnu::target("avx512bw"), gnu::always_inline]] inline void Block64(Walk64& walk, __m512i bytes,
                                                                    __m512i keep) {
  if (_mm512_movepi8_mask(bytes) == 0) {
    walk.wrong = _mm512_or_si512(
        walk.wrong, _mm512_subs_epu8(walk.before, _mm512_load_si512(kUnfinished64.data())));
    walk.before = bytes;
    return;
  }
  walk.ascii = false;
  const __m512i halves = Bytes64(0x0F);
  const __m512i across = _mm512_maskz_alignr_epi64(0xFF, bytes, walk.before, 6);
  const __m512i back1 = _mm512_alignr_epi8(bytes, across, 15);
  const __m512i back2 = _mm512_alignr_epi8(bytes, across, 14);
  const __m512i back3 = _mm512_alignr_epi8(bytes, across, 13);
  const __m512i ways = _mm512_and_si512(
      _mm512_and_si512(_mm512_shuffle_epi8(walk.by_high_before,
                                           _mm512_and_si512(_mm512_srli_epi16(back1, 4), halves)),
                       _mm512_shuffle_epi8(walk.by_low_before, _mm512_and_si512(back1, halves))),
      _mm512_shuffle_epi8(walk.by_high, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), halves)));
  const __m512i inside = _mm512_and_si512(_mm512_or_si512(_mm512_subs_epu8(back2, Bytes64(0x60)),
                                                          _mm512_subs_epu8(back3, Bytes64(0x70))),
                                          Bytes64(0x80));
  walk.wrong = _mm512_or_si512(walk.wrong, _mm512_and_si512(_mm512_xor_si512(ways, inside), keep));
  if (kFindBeyond) {
    const __mmask64 wide = _mm512_cmpge_epu8_mask(bytes, Bytes64(0xE0));
    const __mmask64 low_pair =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(back1, Bytes64(0xE0)), Bytes64(0xC0)) &
        _mm512_cmple_epu8_mask(bytes, Bytes64(0xA0));
    walk.beyond = _mm512_or_si512(walk.beyond, _mm512_and_si512(Kept(wide | low_pair), keep));
  }
  walk.before = bytes;
}

}  // namespace

Utf8Piece CheckUtf8Piece16(const unsigned char* p, size_t n, size_t size) {
  const uint8_t lead = LeadingUtf8Continuations(p, n);
  Walk16 walk;
  size_t i = 0;
  if (n >= 16) {
    Block16<true>(walk, Load16(p), Load16(kFrom + 3 - lead));
    i = 16;
  }
  const __m128i all = _mm_set1_epi8(-1);
  // A sequence beyond katakana pairs is mostly found in the first blocks: the others are not
  // looked at for one. Ill-formed text (CP932 read as UTF-8) stops the walk within a few blocks.
  for (; i + 64 <= n && !Any16(_mm_or_si128(walk.wrong, walk.beyond)); i += 64) {
    for (size_t k = 0; k < 64; k += 16) Block16<true>(walk, Load16(p + i + k), all);
  }
  for (; i + 64 <= n && !Any16(walk.wrong); i += 64) {
    for (size_t k = 0; k < 64; k += 16) Block16<false>(walk, Load16(p + i + k), all);
  }
  for (; i + 16 <= n && !Any16(walk.wrong); i += 16) Block16<true>(walk, Load16(p + i), all);
  if (i < n && !Any16(walk.wrong)) {
    alignas(16) unsigned char last[16] = {};
    std::memcpy(last, p + i, n - i);
    __m128i keep = Load16(kUntil + 32 - (n - i));
    if (i == 0) keep = _mm_and_si128(keep, Load16(kFrom + 3 - lead));
    Block16<true>(walk, Load16(last), keep);
  }
  return Finish(p, n, size, lead, Any16(walk.wrong), walk.ascii, Any16(walk.beyond));
}

[[gnu::target("avx2")]] Utf8Piece CheckUtf8Piece32(const unsigned char* p, size_t n, size_t size) {
  const uint8_t lead = LeadingUtf8Continuations(p, n);
  Walk32 walk;
  walk.before = walk.wrong = walk.beyond = _mm256_setzero_si256();
  walk.by_high_before = Table32(kByHighBefore);
  walk.by_low_before = Table32(kByLowBefore);
  walk.by_high = Table32(kByHigh);
  size_t i = 0;
  if (n >= 32) {
    Block32<true>(walk, Load32(p), Load32(kFrom + 3 - lead));
    i = 32;
  }
  const __m256i all = _mm256_set1_epi8(-1);
  for (; i + 128 <= n && !Any32(_mm256_or_si256(walk.wrong, walk.beyond)); i += 128) {
    for (size_t k = 0; k < 128; k += 32) Block32<true>(walk, Load32(p + i + k), all);
  }
  for (; i + 128 <= n && !Any32(walk.wrong); i += 128) {
    for (size_t k = 0; k < 128; k += 32) Block32<false>(walk, Load32(p + i + k), all);
  }
  for (; i + 32 <= n && !Any32(walk.wrong); i += 32) Block32<true>(walk, Load32(p + i), all);
  if (i < n && !Any32(walk.wrong)) {
    alignas(32) unsigned char last[32] = {};
    std::memcpy(last, p + i, n - i);
    __m256i keep = Load32(kUntil + 32 - (n - i));
    if (i == 0) keep = _mm256_and_si256(keep, Load32(kFrom + 3 - lead));
    Block32<true>(walk, Load32(last), keep);
  }
  return Finish(p, n, size, lead, Any32(walk.wrong), walk.ascii, Any32(walk.beyond));
}

[[gnu::target("avx512bw")]] Utf8Piece CheckUtf8Piece64(const unsigned char* p, size_t n,
                                                       size_t size) {
  const uint8_t lead = LeadingUtf8Continuations(p, n);
  Walk64 walk;
  walk.before = walk.wrong = walk.beyond = _mm512_setzero_si512();
  walk.by_high_before = Table64(kByHighBefore);
  walk.by_low_before = Table64(kByLowBefore);
  walk.by_high = Table64(kByHigh);
  const __m512i from_lead = Kept(~uint64_t{0} << lead);
  size_t i = 0;
  if (n >= 64) {
    Block64<true>(walk, _mm512_loadu_si512(p), from_lead);
    i = 64;
  }
  const __m512i all = _mm512_set1_epi8(-1);
  for (; i + 256 <= n && !Any64(_mm512_or_si512(walk.wrong, walk.beyond)); i += 256) {
    for (size_t k = 0; k < 256; k += 64) Block64<true>(walk, _mm512_loadu_si512(p + i + k), all);
  }
  for (; i + 256 <= n && !Any64(walk.wrong); i += 256) {
    for (size_t k = 0; k < 256; k += 64) Block64<false>(walk, _mm512_loadu_si512(p + i + k), all);
  }
  for (; i + 64 <= n && !Any64(walk.wrong); i += 64) {
    Block64<true>(walk, _mm512_loadu_si512(p + i), all);
  }
  if (i < n && !Any64(walk.wrong)) {
    alignas(64) unsigned char last[64] = {};
    std::memcpy(last, p + i, n - i);
    __m512i keep = Kept((uint64_t{1} << (n - i)) - 1);
    if (i == 0) keep = _mm512_and_si512(keep, from_lead);
    Block64<true>(walk, _mm512_load_si512(last), keep);
  }
  return Finish(p, n, size, lead, Any64(walk.wrong), walk.ascii, Any64(walk.beyond));
}

}  // namespace quorvel

#endif
