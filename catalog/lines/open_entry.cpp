// Opening an entry.
#include "catalog/lines/open_entry.h"

#include <unicode/utf16.h>

#include <algorithm>

#include "catalog/lines/list_lines.h"
#include "catalog/text/chars.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"

namespace quorvel {

// Walks back from the end, so the widths of the columns before the path do not matter. A line
// narrower than 31 columns comes back whole.
std::u16string PathColumn(std::u16string_view line) {
  const auto* units = reinterpret_cast<const UChar*>(line.data());
  auto start = static_cast<int32_t>(line.size());
  int columns = 0;
  while (start > 0 && columns < kPathColumns) {
    int32_t prev = start;
    UChar32 c;
    U16_PREV(units, 0, prev, c);
    const int w = CharWidth(static_cast<char32_t>(c));
    // A wide character can straddle the limit: with 30 columns counted, one of width 2 would make
    // 32, so it is left out and 30 columns are returned.
    if (columns + w > kPathColumns) break;
    columns += w;
    start = prev;
  }
  return std::u16string(line.substr(static_cast<size_t>(start)));
}

// No separator is put between the two parts, so folder.path() has to end with one.
std::string EntryPath(const AppFolder& folder, std::u16string_view relative_path) {
  std::u16string relative(relative_path);
  std::replace(relative.begin(), relative.end(), u'\\', u'/');
  return folder.path() + ToUtf8(relative);
}

std::string FullPath(const AppFolder& folder, std::optional<std::u16string_view> line) {
  return line ? EntryPath(folder, TrimSpaces(PathColumn(*line))) : folder.path();
}

void OpenEntry(const AppFolder& folder, std::optional<std::u16string_view> line, Opener& owner) {
  owner.Open(FullPath(folder, line));
}

}  // namespace quorvel
