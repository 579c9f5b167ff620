// Where a keyword matches: the test the search makes on search forms (SearchForm), with the one
// rule that looks past the keyword's end, and the parts of a result line that a keyword
// matched, for the window to highlight.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A keyword as the search looks for it.
struct SearchKey {
  std::string form;  // its search form
  // Its last character is a kana: a voiced or semi-voiced mark right after a match makes the
  // text's kana another one, so there is no match there.
  bool ends_in_kana = false;
};

SearchKey MakeSearchKey(std::u16string_view keyword);

// The first byte at or after `from` where `forms`, the search form of a text, holds the key;
// npos when it holds none. An empty key is found at once. The half-width voiced marks are
// separate characters, so ガ's form is カ's followed by ﾞ's: without the rule on marks, か
// would find が, and はし would find はじめに.
size_t FindKeyword(std::string_view forms, const SearchKey& key, size_t from = 0);

// Whether the key matches `forms` at the byte `at`, as FindKeyword would find it there.
bool KeywordAt(std::string_view forms, const SearchKey& key, size_t at);

// A run of UTF-16 units of a line, [start, end).
struct TextRange {
  size_t start;
  size_t end;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The characters of a result line that the key matches, in order, every occurrence: in the
// title, the remarks or the path column as the line shows them, and across the end of the
// title into the remarks where the title is not cut. The folder and the file name of the path
// column are searched joined, as the record's fields are, without the backslash between them.
// What the line does not show (the group code's first character, the cut ends of the fields)
// is not searched, so a record can match where nothing of its line is highlighted.
std::vector<TextRange> ResultLineMatches(std::u16string_view line, const SearchKey& key);

}  // namespace quorvel
