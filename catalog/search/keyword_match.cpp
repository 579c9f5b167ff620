// Keyword matching on search forms, and the matched parts of a result line.
#include "catalog/search/keyword_match.h"

#include <string.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "catalog/lines/list_lines.h"
#include "catalog/text/search_form.h"
#include "catalog/text/width.h"

namespace quorvel {
namespace {

// ﾞ U+FF9E and ﾟ U+FF9F in UTF-8: every voiced mark's search form is one of them.
bool MarkAt(std::string_view forms, size_t at) {
  return forms.size() - at >= 3 && forms[at] == '\xEF' && forms[at + 1] == '\xBE' &&
         (forms[at + 2] == '\x9E' || forms[at + 2] == '\x9F');
}

// A run of units of a line: a piece the search joins with the pieces after it, or a character.
struct Piece {
  size_t start;
  size_t end;
};

// Marks in `matched` the units of the pieces that the key matches in their joined form.
void MarkMatches(std::u16string_view line, const std::vector<Piece>& pieces, const SearchKey& key,
                 std::vector<bool>& matched) {
  std::string forms;
  std::vector<Piece> chars;
  std::vector<size_t> owners;  // for each byte of `forms`, the character it comes from
  const auto* units = reinterpret_cast<const UChar*>(line.data());
  for (const Piece& piece : pieces) {
    for (int32_t i = static_cast<int32_t>(piece.start); i < static_cast<int32_t>(piece.end);) {
      const auto at = static_cast<size_t>(i);
      U16_FWD_1(units, i, static_cast<int32_t>(piece.end));
      const std::string form = SearchForm(line.substr(at, static_cast<size_t>(i) - at));
      forms += form;
      owners.insert(owners.end(), form.size(), chars.size());
      chars.push_back({at, static_cast<size_t>(i)});
    }
  }
  for (size_t from = 0; (from = FindKeyword(forms, key, from)) != std::string::npos; ++from) {
    // Every character that gave a byte of the match, whole.
    for (size_t c = owners[from]; c <= owners[from + key.form.size() - 1]; ++c) {
      std::fill(matched.begin() + static_cast<std::ptrdiff_t>(chars[c].start),
                matched.begin() + static_cast<std::ptrdiff_t>(chars[c].end), true);
    }
  }
}

// Where each of the result line's three columns ends, in units.
std::vector<size_t> ColumnEnds(std::u16string_view line) {
  const int ends_at[] = {kTitleColumns, kTitleColumns + kRemarksColumns, kResultLineColumns};
  std::vector<size_t> ends;
  const auto* units = reinterpret_cast<const UChar*>(line.data());
  const auto length = static_cast<int32_t>(line.size());
  int columns = 0;
  int32_t i = 0;
  for (int end : ends_at) {
    while (i < length && columns < end) {
      UChar32 c;
      U16_NEXT(units, i, length, c);
      columns += CharWidth(static_cast<char32_t>(c));
    }
    ends.push_back(static_cast<size_t>(i));
  }
  ends.back() = line.size();
  return ends;
}

// The piece without the spaces that fill out its column.
Piece Trimmed(std::u16string_view line, size_t start, size_t end) {
  while (end > start && line[end - 1] == u' ') --end;
  return {start, end};
}

}  // namespace

SearchKey MakeSearchKey(std::u16string_view keyword) {
  SearchKey key{SearchForm(keyword)};
  if (!key.form.empty()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(key.form.data());
    int32_t at = static_cast<int32_t>(key.form.size());
    UChar32 last;
    U8_PREV(bytes, 0, at, last);
    UErrorCode err = U_ZERO_ERROR;
    key.ends_in_kana = uscript_getScript(last, &err) == USCRIPT_KATAKANA;
  }
  return key;
}

size_t FindKeyword(std::string_view forms, const SearchKey& key, size_t from) {
  const std::string& k = key.form;
  while (from <= forms.size()) {
    if (k.empty()) return from;
    const void* hit = memmem(forms.data() + from, forms.size() - from, k.data(), k.size());
    if (!hit) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - forms.data());
    if (!key.ends_in_kana || !MarkAt(forms, at + k.size())) return at;
    from = at + 1;
  }
  return std::string::npos;
}

bool KeywordAt(std::string_view forms, const SearchKey& key, size_t at) {
  return at <= forms.size() && forms.substr(at, key.form.size()) == key.form &&
         (!key.ends_in_kana || !MarkAt(forms, at + key.form.size()));
}

std::vector<TextRange> ResultLineMatches(std::u16string_view line, const SearchKey& key) {
  std::vector<TextRange> ranges;
  if (key.form.empty()) return ranges;
  const std::vector<size_t> ends = ColumnEnds(line);
  std::vector<bool> matched(line.size(), false);
  const Piece title = Trimmed(line, 0, ends[0]);
  const Piece remarks = Trimmed(line, ends[0], ends[1]);
  // A title that fills its column may be cut, and its end then is not where the remarks begin.
  if (title.end < ends[0]) {
    MarkMatches(line, {title, remarks}, key, matched);
  } else {
    MarkMatches(line, {title}, key, matched);
    MarkMatches(line, {remarks}, key, matched);
  }
  const Piece path = Trimmed(line, ends[1], ends[2]);
  const size_t slash = line.substr(0, path.end).find(u'\\', path.start);
  if (slash == std::u16string_view::npos) {
    MarkMatches(line, {path}, key, matched);
  } else {
    MarkMatches(line, {{path.start, slash}, {slash + 1, path.end}}, key, matched);
  }
  for (size_t i = 0; i < matched.size(); ++i) {
    if (!matched[i]) continue;
    if (!ranges.empty() && ranges.back().end == i) {
      ranges.back().end = i + 1;
    } else {
      ranges.push_back({i, i + 1});
    }
  }
  return ranges;
}

}  // namespace quorvel
