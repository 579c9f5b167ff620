// Opening an entry.
#include "catalog/open_entry.h"

#include <unicode/utf16.h>

#include <algorithm>

#include "catalog/app_folder.h"
#include "catalog/catalog_list.h"
#include "catalog/text.h"

namespace quorvel {

std::u16string PathColumn(std::u16string_view line) {
  size_t start = line.size();
  int columns = 0;
  while (start > 0 && columns < kPathColumns) {
    size_t prev = start - 1;
    char32_t c = line[prev];
    // A trail unit is taken together with its lead, so a surrogate pair is measured once and not
    // split. The test of prev > 0 keeps the look at the preceding unit inside the line; an
    // unpaired surrogate is measured alone.
    if (U16_IS_TRAIL(c) && prev > 0 && U16_IS_LEAD(line[prev - 1])) {
      c = U16_GET_SUPPLEMENTARY(line[prev - 1], c);
      --prev;
    }
    const int w = CharWidth(c);
    if (columns + w > kPathColumns) break;
    columns += w;
    start = prev;
  }
  return std::u16string(line.substr(start));
}

std::string FullPath(std::optional<std::u16string_view> line) {
  // No line gives an empty relative path, so the result is AppFolder() alone.
  std::u16string relative = line ? TrimSpaces(PathColumn(*line)) : std::u16string();
  std::replace(relative.begin(), relative.end(), u'\\', u'/');
  return AppFolder() + ToUtf8(relative);
}

void OpenEntry(std::optional<std::u16string_view> line, Opener& owner) {
  owner.Open(FullPath(line));
}

}  // namespace quorvel
