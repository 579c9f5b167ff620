// Text services of the program: the CP932 (Shift-JIS) codec, display widths, trimming,
// substrings, width narrowing and caseless comparison. Texts are UTF-16 throughout; the
// tables behind these functions are built once from ICU, which stays the authority on the
// CP932 mapping, case folding and the width forms.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Decodes CP932 bytes (Microsoft's table, ICU's "windows-31j"). Every byte or pair that is
// not valid CP932 becomes one U+FFFD; the bytes after it are decoded as usual.
std::u16string DecodeCp932(std::string_view bytes);

// DecodeCp932 into `out`, reusing its storage.
void DecodeCp932Into(std::string_view bytes, std::u16string& out);

// Where DecodeCp932 puts a U+FFFD: the 0-based position of each byte, or of the first byte of
// each pair of the right shape that names no character, that it replaces, in order.
std::vector<size_t> InvalidCp932Bytes(std::string_view bytes);

// The same for UTF-8: the first byte of every sequence that DecodeUtf8 turns into U+FFFD.
std::vector<size_t> InvalidUtf8Bytes(std::string_view bytes);

// Whether CP932 holds the character: some byte or pair decodes to it, and it encodes back to
// that byte or pair.
bool InCp932(char32_t ch);

// The CP932 bytes of the text; nullopt when CP932 does not hold one of its characters.
std::optional<std::string> EncodeCp932(std::u16string_view text);

// The characters of the text that CP932 does not hold, each once, in the order they come.
std::u16string CharsNotInCp932(std::u16string_view text);

// Appends the search form of CP932 bytes to `out`: the search form of the decoded text,
// character by character from tables, with no text decoded.
void AppendSearchForm(std::string_view cp932, std::string& out);

// The search form of the CP932 character `bytes` starts with, as AppendSearchForm gives it, and
// in `length` the bytes that character takes: 2 for a pair, else 1. `bytes` is not empty. The
// form lives as long as the program.
std::string_view SearchFormAt(std::string_view bytes, size_t& length);

// The room WriteSearchForm needs for `bytes` bytes of CP932: no character's form is longer than
// three bytes for each of its own, and every form is copied whole, seven bytes.
constexpr size_t SearchFormRoom(size_t bytes) { return 3 * bytes + 7; }

// AppendSearchForm into a buffer with SearchFormRoom(cp932.size()) bytes of room at `out`, for
// the loops that fold many texts into one buffer; returns the end of the form.
char* WriteSearchForm(std::string_view cp932, char* out);

// The search form of a text, as UTF-8: what the search ignores taken out. Narrowed (width);
// hiragana made katakana, so both kana and both widths meet in half-width katakana where there
// is one (voiced and small kana stay themselves); the JIS twins of CP932 characters made those
// (〜 ～, ‖ ∥, − －, — ―, ¥ and the backslash; ¢ £ ¬ narrow to themselves already); case-folded.
// Each character has its own form, whatever stands beside it, so the form of a text is the
// forms of its characters in a row and a text holds a keyword where its form holds the
// keyword's (UTF-8 keeps the substring relation of the characters); FindKeyword makes that test.
std::string SearchForm(std::u16string_view text);

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);
std::string ToUtf8(std::u16string_view text);
void AppendUtf8(std::u16string_view text, std::string& out);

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

// Whether the character is a control character (C0, DEL or C1). The lists draw each as a space
// and the terminal modes print one, so that a catalog can neither move a terminal's cursor nor
// break a line in two.
bool IsControl(char32_t ch);

// The text with every control character replaced by one space, the same width.
void ControlsToSpaces(std::u16string& text);
std::string ControlsToSpaces(std::string_view utf8);

// Equality ignoring letter case.
bool TextEqual(std::u16string_view a, std::u16string_view b);

// The 1-based position of the first occurrence of `key` in `haystack`, ignoring letter case;
// 0 when there is none.
int FindText(std::u16string_view haystack, std::u16string_view key);

}  // namespace quorvel
