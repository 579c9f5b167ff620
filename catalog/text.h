// Text services of the program: the CP932 (Shift-JIS) codec, display widths, trimming,
// substrings, width narrowing and caseless comparison. Texts are UTF-16 throughout; the
// tables behind these functions are built once from ICU, which stays the authority on the
// CP932 mapping, case folding and the width forms.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Decodes CP932 bytes (Microsoft's table, ICU's "windows-31j"). Every byte or pair that is
// not valid CP932 becomes one U+FFFD; the bytes after it are decoded as usual.
std::u16string DecodeCp932(std::string_view bytes);

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);
std::string ToUtf8(std::u16string_view text);

// 2 when the character takes two bytes in CP932, otherwise 1 (also for a character CP932
// cannot represent).
int CharWidth(char32_t ch);

// The number of CP932 bytes of the text: the sum of its characters' widths.
int AnsiWidth(std::u16string_view text);

// The text without the ordinary spaces (U+0020) at its start and end.
std::u16string TrimSpaces(std::u16string_view text);

// At most `count` characters from the 1-based position `start` on; empty when the text is
// shorter than `start`. Characters are code points, so a surrogate pair is never split.
std::u16string MidChars(std::u16string_view text, int start, int count);

// Full-width forms turned into their half-width forms: full-width ASCII to ASCII, U+3000 to a
// space, full-width katakana to half-width katakana (a voiced or semi-voiced one becomes its
// base followed by the separate mark). Other characters stay.
std::u16string Narrow(std::u16string_view text);

// Simple case folding, code point by code point, so the length never changes.
std::u16string FoldCase(std::u16string_view text);

// Equality ignoring letter case.
bool TextEqual(std::u16string_view a, std::u16string_view b);

// The 1-based position of the first occurrence of `key` in `haystack`, ignoring letter case;
// 0 when there is none.
int FindText(std::u16string_view haystack, std::u16string_view key);

}  // namespace quorvel
