// Character helpers: trimming, substrings, narrowing, case folding and the controls.
#include "catalog/text/chars.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "catalog/text/tables.h"
#include "catalog/text/utf8.h"

namespace quorvel {

// Cuts, converts and compares UTF-16 text. Counting and substrings go by code point through
// ForEachChar, while narrowing and folding look up single code units in TextTables, with ICU asked
// only for surrogate pairs. The functions that return a view point into the caller's text, which
// must outlive the result; their string twins copy it.
std::u16string TrimSpaces(std::u16string_view text) { return std::u16string(TrimSpacesView(text)); }

std::u16string_view TrimSpacesView(std::u16string_view text) {
  size_t first = text.find_first_not_of(u' ');
  // Empty or all spaces; past this point a last non-space is sure to exist.
  if (first == std::u16string_view::npos) return {};
  size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

int CharCount(std::u16string_view text) {
  int count = 0;
  ForEachChar(text, [&](char32_t, size_t, size_t) { ++count; });
  return count;
}

std::u16string MidChars(std::u16string_view text, int start, int count) {
  return std::u16string(MidCharsView(text, start, count));
}

std::u16string_view MidCharsView(std::u16string_view text, int start, int count) {
  if (start < 1 || count <= 0) return {};
  // Both start at the end, so a start past the text gives nothing and a large count stops at the
  // end. For "abcd" with start 2 and count 2, from becomes 1 and to becomes 3: "bc".
  size_t from = text.size(), to = text.size();
  int index = 0;
  ForEachChar(text, [&](char32_t, size_t pos, size_t) {
    ++index;
    if (index == start) from = pos;
    if (index == start + count) to = pos;
  });
  if (from >= to) return {};
  return text.substr(from, to - from);
}

std::u16string Narrow(std::u16string_view text) {
  const Tables& t = TextTables();
  std::u16string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    // Zero means no narrow form. Otherwise the low 16 bits are the first unit and the high 16 an
    // optional second: U+30AC has 0xFF9EFF76, written as U+FF76 then U+FF9E.
    char32_t m = t.narrow[unit];
    if (m == 0) {
      out.push_back(unit);
    } else {
      out.push_back(static_cast<char16_t>(m & 0xFFFF));
      if (m >> 16) out.push_back(static_cast<char16_t>(m >> 16));
    }
  }
  return out;
}

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out(text);
  FoldCaseInPlace(out);
  return out;
}

void FoldCaseInPlace(std::u16string& out) {
  const Tables& t = TextTables();
  for (size_t i = 0; i < out.size(); ++i) {
    char16_t u = out[i];
    if (!U16_IS_SURROGATE(u)) {
      out[i] = t.fold[u];
    } else if (U16_IS_LEAD(u) && i + 1 < out.size() && U16_IS_TRAIL(out[i + 1])) {
      UChar32 f = u_foldCase(U16_GET_SUPPLEMENTARY(u, out[i + 1]), U_FOLD_CASE_DEFAULT);
      // A fold into the BMP would need one unit instead of two, so the pair is then left as it is
      // and the length holds.
      if (f >= 0x10000) {
        out[i] = U16_LEAD(f);
        out[i + 1] = U16_TRAIL(f);
      }
      ++i;
    }
  }
}

bool IsControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

void ControlsToSpaces(std::u16string& text) {
  for (char16_t& unit : text) {
    if (IsControl(unit)) unit = u' ';
  }
}

std::string ControlsToSpaces(std::string_view utf8) {
  // Decoded first, so that a byte that is no UTF-8 (a raw 0x9B, the 8-bit CSI) goes too.
  std::u16string text = DecodeUtf8(utf8);
  ControlsToSpaces(text);
  return ToUtf8(text);
}

bool TextEqual(std::u16string_view a, std::u16string_view b) {
  // Folding keeps the length, so differing sizes settle the answer without making folded copies.
  return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

int FindText(std::u16string_view haystack, std::u16string_view key) {
  size_t at = FoldCase(haystack).find(FoldCase(key));
  // The position counts UTF-16 units, so a surrogate pair before the match adds two; an empty key
  // is found at 1.
  return at == std::u16string::npos ? 0 : static_cast<int>(at) + 1;
}

std::string Quoted(std::u16string_view text) {
  std::u16string shown(text);
  ControlsToSpaces(shown);
  return "「" + ToUtf8(shown) + "」";
}

}  // namespace quorvel
