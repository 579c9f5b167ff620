// UTF-8 to UTF-16 and back, and telling UTF-8 text from CP932.
#pragma once

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);
std::string ToUtf8(std::u16string_view text);
void AppendUtf8(std::u16string_view text, std::string& out);

// The first byte of every sequence that DecodeUtf8 turns into U+FFFD.
std::vector<size_t> InvalidUtf8Bytes(std::string_view bytes);

// How many of the bytes lie before a sequence at the end that more bytes may complete. Bytes
// read in pieces cut there decode as the whole does.
size_t WholeUtf8Prefix(std::string_view bytes);

// The character that begins at in[i], as ICU's decoder reads it, and the index after it: c < 0
// for a sequence the decoder replaces (the longest start of a sequence there, or one byte).
// Inline, with the ASCII and the well-formed sequences of two and three bytes first: the loops
// that fold and fit whole chunks of a UTF-8 catalog call it for every character.
[[gnu::always_inline]] inline int32_t NextUtf8Char(const uint8_t* in, int32_t i, int32_t n,
                                                   UChar32& c) {
  const uint8_t b0 = in[i];
  if (b0 < 0x80) {
    c = b0;
    return i + 1;
  }
  if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < n && (in[i + 1] & 0xC0) == 0x80) {
    c = (b0 & 0x1F) << 6 | (in[i + 1] & 0x3F);
    return i + 2;
  }
  if ((b0 & 0xF0) == 0xE0 && i + 2 < n && (in[i + 1] & 0xC0) == 0x80 &&
      (in[i + 2] & 0xC0) == 0x80) {
    c = (b0 & 0x0F) << 12 | (in[i + 1] & 0x3F) << 6 | (in[i + 2] & 0x3F);
    // Not overlong, and no surrogate.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return i + 3;
  }
  U8_NEXT(in, i, n, c);
  return i;
}

// The longest UTF-8 sequence, in bytes.
inline constexpr size_t kLongestUtf8Sequence = 4;

// Checks the sequences that start before `limit` in `bytes[0, size)`: returns where the first
// one not checked starts, or -1 at an ill-formed sequence (an overlong form, a surrogate or a
// cut end), and sets `beyond_katakana` at a sequence other than two bytes that CP932 reads as
// two half-width katakana. A sequence that starts before `limit` may end after it, within
// `size`: a text read in pieces is checked piece by piece.
int64_t CheckUtf8Sequences(const unsigned char* bytes, size_t limit, size_t size,
                           bool& beyond_katakana);

// Whether the bytes are UTF-8 that CP932 would not read as well: every byte is part of a
// well-formed sequence, and one sequence is more than a pair CP932 reads as two half-width
// katakana (ﾍｱ, ﾏｽ, ﾒｰ, ﾃｽ are such pairs). Japanese CP932 text is practically never valid
// UTF-8 otherwise, a Japanese UTF-8 text holds a character of three bytes, and an ASCII text
// reads the same either way.
bool IsUtf8Text(std::string_view bytes);

// What one piece of a text cut anywhere tells of IsUtf8Text of the whole, for a text checked
// piece by piece on many threads at once: the pieces' facts joined in order (Utf8Pieces) tell
// what IsUtf8Text tells of the whole text.
struct Utf8Piece {
  size_t size = 0;
  bool valid = false;  // the sequences that begin in the piece are well-formed
  bool beyond_katakana = false;
  bool ascii = true;    // no byte of the piece is 0x80 or above
  uint8_t lead = 0;     // the continuation bytes at its start, up to three
  uint8_t overrun = 0;  // the bytes after it that its last sequence takes
};

// The facts of the piece p[0, n); p[n, size) are the up to three bytes after it (none at the
// end of the text). Walked with the widest vectors the processor has (catalog/text/utf8_simd.h).
Utf8Piece CheckUtf8Piece(const unsigned char* p, size_t n, size_t size);

// The same facts walked a byte at a time: on processors without the vector walks, and the one
// they are checked against.
Utf8Piece CheckUtf8PieceBytewise(const unsigned char* p, size_t n, size_t size);

// The continuation bytes at the start of p[0, n), up to three: a piece's `lead`.
uint8_t LeadingUtf8Continuations(const unsigned char* p, size_t n);

// The pieces of a text joined in order: a sequence that begins in one piece and ends in a later
// one is whole exactly where the next piece it reaches begins with the bytes it takes.
class Utf8Pieces {
 public:
  void Add(const Utf8Piece& piece);
  // No text that begins with the pieces so far can be UTF-8.
  bool ill_formed() const { return !valid_; }
  // Every byte so far is ASCII.
  bool ascii() const { return ascii_; }
  // IsUtf8Text of the pieces so far as the whole text.
  bool IsUtf8() const { return valid_ && carry_ == 0 && beyond_katakana_; }

 private:
  bool valid_ = true;
  bool beyond_katakana_ = false;
  bool ascii_ = true;
  size_t carry_ = 0;  // the bytes of the next pieces that a sequence begun before takes
};

}  // namespace quorvel
