// Display widths: the columns a character takes in a monospaced font, one for each of its
// CP932 bytes.
#pragma once

#include <string_view>

namespace quorvel {

// The display columns of a character: 2 when it takes two bytes in CP932, otherwise 1. A
// character CP932 cannot represent (only a UTF-8 catalog holds one) counts 2 when its East
// Asian Width is Wide or Fullwidth (𠮷, Hangul, emoji, 〜) and 1 otherwise, so that the lines
// of a UTF-8 catalog line up as well.
int CharWidth(char32_t ch);

// The width of every BMP character, indexed by the character: CharWidth for the loops that
// measure a whole line.
const unsigned char* Cp932Widths();

// The display columns of the text: the sum of its characters' widths, which for a text CP932
// can represent is the number of its CP932 bytes.
int AnsiWidth(std::u16string_view text);

}  // namespace quorvel
