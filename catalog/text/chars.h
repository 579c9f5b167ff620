// Character helpers on UTF-16 text: walking its code points, trimming, substrings, width
// narrowing, case folding, caseless comparison, and the rule on control characters.
#pragma once

#include <unicode/utf16.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// Calls f(ch, position, units) on each code point of the text in turn; a lone surrogate is one
// character of its own.
template <typename F>
void ForEachChar(std::u16string_view text, F&& f) {
  const auto* units = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U16_NEXT(units, i, length, c);
    f(static_cast<char32_t>(c), static_cast<size_t>(start), static_cast<size_t>(i - start));
  }
}

// The text without the ordinary spaces (U+0020) at its start and end.
std::u16string TrimSpaces(std::u16string_view text);
std::u16string_view TrimSpacesView(std::u16string_view text);

// The number of characters (code points) of the text.
int CharCount(std::u16string_view text);

// At most `count` characters from the 1-based position `start` on; empty when the text is
// shorter than `start`. Characters are code points, so a surrogate pair is never split.
std::u16string MidChars(std::u16string_view text, int start, int count);
std::u16string_view MidCharsView(std::u16string_view text, int start, int count);

// Full-width forms turned into their half-width forms: full-width ASCII to ASCII, U+3000 to a
// space, full-width katakana to half-width katakana (a voiced or semi-voiced one becomes its
// base followed by the separate mark). Other characters stay.
std::u16string Narrow(std::u16string_view text);

// Simple case folding, code point by code point, so the length never changes.
std::u16string FoldCase(std::u16string_view text);
void FoldCaseInPlace(std::u16string& text);

// Equality ignoring letter case.
bool TextEqual(std::u16string_view a, std::u16string_view b);

// The 1-based position of the first occurrence of `key` in `haystack`, ignoring letter case;
// 0 when there is none.
int FindText(std::u16string_view haystack, std::u16string_view key);

// Whether the character is a control character (C0, DEL or C1). The lists draw each as a space
// and the terminal modes print one, so that a catalog can neither move a terminal's cursor nor
// break a line in two.
bool IsControl(char32_t ch);

// Whether text made for output keeps its control characters or gets a space for each.
enum class Controls { kKept, kSpaces };

// The text with every control character replaced by one space, the same width.
void ControlsToSpaces(std::u16string& text);
std::string ControlsToSpaces(std::string_view utf8);

// A text of the catalog as UTF-8 in the corner brackets of a quotation, with a space for each
// control character (a quoted item may hold a line end), so that a message stays one line.
std::string Quoted(std::u16string_view text);

}  // namespace quorvel
