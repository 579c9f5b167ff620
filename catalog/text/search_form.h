// Search forms: a text with what the search ignores taken out, so that a text holds a keyword
// exactly where its form holds the keyword's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// The search form of a text, as UTF-8: what the search ignores taken out. Narrowed (width);
// hiragana made katakana, so both kana and both widths meet in half-width katakana where there
// is one (voiced and small kana stay themselves); the JIS twins of CP932 characters made those
// (〜 ～, ‖ ∥, − －, — ―, ¥ and the backslash; ¢ £ ¬ narrow to themselves already); case-folded.
// Each character has its own form, whatever stands beside it, so the form of a text is the
// forms of its characters in a row and a text holds a keyword where its form holds the
// keyword's (UTF-8 keeps the substring relation of the characters); FindKeyword makes that test.
std::string SearchForm(std::u16string_view text);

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

// The search form of UTF-8 bytes, SearchForm(DecodeUtf8(utf8)), character by character from a
// table of every BMP character's form, with no text decoded. SearchFormRoom(utf8.size()) bytes
// of room at `out` suffice here too: a byte that is no UTF-8 becomes U+FFFD's three, two bytes
// fold to at most three, three to at most six, and four stay four.
char* WriteSearchFormUtf8(std::string_view utf8, char* out);

// The search form of one BMP character as WriteSearchFormUtf8 gives it, U+FFFD's for a surrogate
// (which UTF-8 cannot hold). The form lives as long as the program.
std::string_view SearchFormOfChar(char16_t c);

}  // namespace quorvel
