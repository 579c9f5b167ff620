// UTF-8 both ways, and telling UTF-8 text from CP932.
#include "catalog/text/utf8.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "catalog/text/tables.h"
#include "catalog/text/utf8_simd.h"

namespace quorvel {

std::vector<size_t> InvalidUtf8Bytes(std::string_view bytes) {
  std::vector<size_t> invalid;
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(in, i, n, c);
    if (c < 0) invalid.push_back(static_cast<size_t>(start));
  }
  return invalid;
}

size_t WholeUtf8Prefix(std::string_view bytes) {
  const size_t n = bytes.size();
  // The start of the last sequence: back over at most three continuation bytes.
  size_t start = n;
  while (start > 0 && n - start < 3 &&
         (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start == 0) return n;
  const auto lead = static_cast<unsigned char>(bytes[start - 1]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return n - (start - 1) < length ? start - 1 : n;
}

std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &n,
                       bytes.data(), static_cast<int32_t>(bytes.size()), kReplacement, nullptr,
                       &err);
  out.resize(U_SUCCESS(err) ? n : 0);
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

void AppendUtf8(std::u16string_view text, std::string& out) {
  // Written out rather than with U8_APPEND_UNSAFE, which measured an eighth slower here: every
  // line and every search form of a UTF-8 catalog goes through this loop.
  const size_t start = out.size();
  out.resize(start + text.size() * 3);
  auto* p = reinterpret_cast<unsigned char*>(out.data() + start);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      *p++ = static_cast<unsigned char>(c);
      continue;
    }
    if (U16_IS_SURROGATE(c)) {
      if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
        c = U16_GET_SUPPLEMENTARY(c, text[i + 1]);
        ++i;
        // Four bytes for the two units of the pair: within the three a unit was given.
        *p++ = static_cast<unsigned char>(0xF0 | c >> 18);
        *p++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        continue;
      }
      c = kReplacement;  // a lone surrogate has no UTF-8 form
    }
    if (c < 0x800) {
      *p++ = static_cast<unsigned char>(0xC0 | c >> 6);
    } else {
      *p++ = static_cast<unsigned char>(0xE0 | c >> 12);
      *p++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    }
    *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  out.resize(static_cast<size_t>(reinterpret_cast<char*>(p) - out.data()));
}

int64_t CheckUtf8Sequences(const unsigned char* bytes, size_t limit, size_t size,
                           bool& beyond_katakana) {
  size_t i = 0;
  while (i < limit) {
    // Eight ASCII bytes at a time: the common case in any catalog.
    if (i + 8 <= limit) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    const int32_t at = NextUtf8Char(bytes, static_cast<int32_t>(i), static_cast<int32_t>(size), c);
    if (c < 0) return -1;
    // Two bytes that CP932 reads as two half-width katakana (ﾍｱ is CD B1, ͱ in UTF-8) tell
    // nothing; a Japanese UTF-8 text holds a character of three bytes.
    const bool katakana_pair = at - static_cast<int32_t>(i) == 2 && bytes[i] <= 0xDF &&
                               bytes[i + 1] >= 0xA1 && bytes[i + 1] <= 0xBF;
    if (!katakana_pair) beyond_katakana = true;
    i = static_cast<size_t>(at);
  }
  return static_cast<int64_t>(i);
}

bool IsUtf8Text(std::string_view bytes) {
  bool beyond_katakana = false;
  const int64_t end = CheckUtf8Sequences(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size(), bytes.size(), beyond_katakana);
  return end == static_cast<int64_t>(bytes.size()) && beyond_katakana;
}

namespace {

// The well-formed UTF-8 sequences as a machine of nine states, for CheckUtf8Piece: each state is
// a shift, and a byte's row holds, at each state's shift, the shift of the state after it, so that
// a step is a load and a shift with nothing to branch on.
enum Utf8State : uint8_t {
  kAccept,   // between sequences
  kInvalid,  // for good
  kLast,     // one continuation byte to come
  kTwoMore,  // two to come
  kAfterE0,  // A0..BF (no overlong form), then one
  kAfterED,  // 80..9F (no surrogate), then one
  kAfterF0,  // 90..BF (no overlong form), then two
  kAfterF4,  // 80..8F (nothing past U+10FFFF), then two
  kThreeMore,
  kUtf8States
};

constexpr Utf8State Next(Utf8State state, unsigned b) {
  const bool cont = b >= 0x80 && b <= 0xBF;
  switch (state) {
    case kAccept:
      if (b < 0x80) return kAccept;
      if (b >= 0xC2 && b <= 0xDF) return kLast;
      if (b == 0xE0) return kAfterE0;
      if (b == 0xED) return kAfterED;
      if (b >= 0xE1 && b <= 0xEF) return kTwoMore;
      if (b == 0xF0) return kAfterF0;
      if (b >= 0xF1 && b <= 0xF3) return kThreeMore;
      if (b == 0xF4) return kAfterF4;
      return kInvalid;
    case kLast:
      return cont ? kAccept : kInvalid;
    case kTwoMore:
      return cont ? kLast : kInvalid;
    case kAfterE0:
      return b >= 0xA0 && b <= 0xBF ? kLast : kInvalid;
    case kAfterED:
      return b >= 0x80 && b <= 0x9F ? kLast : kInvalid;
    case kAfterF0:
      return b >= 0x90 && b <= 0xBF ? kTwoMore : kInvalid;
    case kAfterF4:
      return b >= 0x80 && b <= 0x8F ? kTwoMore : kInvalid;
    case kThreeMore:
      return cont ? kTwoMore : kInvalid;
    default:
      return kInvalid;
  }
}

struct Utf8Machine {
  uint64_t row[256] = {};
  constexpr Utf8Machine() {
    for (unsigned b = 0; b < 256; ++b) {
      for (unsigned s = 0; s < kUtf8States; ++s) {
        row[b] |= uint64_t{Next(static_cast<Utf8State>(s), b) * 6u} << (s * 6);
      }
    }
  }
};

constexpr Utf8Machine kUtf8Machine;

inline uint64_t Step(uint64_t shift, unsigned char b) {
  return kUtf8Machine.row[b] >> (shift & 63) & 63;
}

}  // namespace

uint8_t LeadingUtf8Continuations(const unsigned char* p, size_t n) {
  uint8_t lead = 0;
  while (lead < std::min<size_t>(n, kLongestUtf8Sequence - 1) && (p[lead] & 0xC0) == 0x80) ++lead;
  return lead;
}

Utf8Piece CheckUtf8Piece(const unsigned char* p, size_t n, size_t size) {
#if defined(__x86_64__)
  // Asked once: every chunk of a file without a byte order mark is checked.
  static const bool widest = HasAvx512();
  static const bool wide = HasAvx2();
  if (widest) return CheckUtf8Piece64(p, n, size);
  return wide ? CheckUtf8Piece32(p, n, size) : CheckUtf8Piece16(p, n, size);
#else
  return CheckUtf8PieceBytewise(p, n, size);
#endif
}

Utf8Piece CheckUtf8PieceBytewise(const unsigned char* p, size_t n, size_t size) {
  Utf8Piece piece;
  piece.size = n;
  piece.lead = LeadingUtf8Continuations(p, n);
  uint64_t high = 0;  // the bytes of 0x80 and above, or'ed together, eight at a time
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    high |= word & 0x8080808080808080ULL;
  }
  for (; i < n; ++i) high |= p[i] & 0x80;
  piece.ascii = high == 0;
  // Four walks at once, over four parts of the piece each begun at a byte that begins a
  // sequence: each walk waits on its own steps alone. A part but the last must end between
  // sequences, since the next begins one.
  constexpr size_t kParts = 4;
  size_t from[kParts + 1];
  from[0] = piece.lead;
  from[kParts] = n;
  for (size_t k = 1; k < kParts; ++k) {
    size_t at = std::max(from[k - 1], piece.lead + (n - piece.lead) * k / kParts);
    for (size_t skip = 0; skip < kLongestUtf8Sequence - 1 && at < n && (p[at] & 0xC0) == 0x80;
         ++skip) {
      ++at;
    }
    from[k] = at;
  }
  uint64_t shifts[kParts] = {};
  size_t together = SIZE_MAX;
  for (size_t k = 0; k < kParts; ++k) together = std::min(together, from[k + 1] - from[k]);
  for (size_t j = 0; j < together; ++j) {
    for (size_t k = 0; k < kParts; ++k) shifts[k] = Step(shifts[k], p[from[k] + j]);
  }
  // The part that ends the piece may run on past it; the others end at a part's first byte.
  bool whole = true;
  uint64_t shift = kAccept * 6;
  for (size_t k = 0; k < kParts; ++k) {
    for (size_t at = from[k] + together; at < from[k + 1]; ++at) shifts[k] = Step(shifts[k], p[at]);
    if (from[k + 1] < n) {
      whole = whole && shifts[k] == kAccept * 6;
    } else if (from[k] < n) {
      shift = shifts[k];
    }
  }
  if (!whole) shift = kInvalid * 6;
  // The last sequence on into the bytes after the piece.
  size_t end = n;
  while (shift != kAccept * 6 && shift != kInvalid * 6 && end < size) shift = Step(shift, p[end++]);
  piece.valid = shift == kAccept * 6;
  if (!piece.valid) return piece;
  piece.overrun = static_cast<uint8_t>(end - n);
  if (piece.ascii) return piece;
  // Beyond a pair CP932 reads as two half-width katakana: a sequence of three or four bytes, or
  // one of two whose second byte is below A1.
  for (i = piece.lead; i < n && !piece.beyond_katakana; ++i) {
    piece.beyond_katakana =
        p[i] >= 0xE0 || (p[i] >= 0xC2 && p[i] <= 0xDF && i + 1 < size && p[i + 1] < 0xA1);
  }
  return piece;
}

void Utf8Pieces::Add(const Utf8Piece& piece) {
  ascii_ = ascii_ && piece.ascii;
  if (carry_ >= piece.size) {
    // The whole piece belongs to a sequence the piece before checked.
    carry_ -= piece.size;
    return;
  }
  // Continuation bytes that no sequence before takes stand alone.
  valid_ = valid_ && piece.valid && carry_ == piece.lead;
  beyond_katakana_ = beyond_katakana_ || piece.beyond_katakana;
  carry_ = piece.overrun;
}

}  // namespace quorvel
