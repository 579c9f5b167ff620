// Column fitting.
#include "catalog/columns.h"

#include <unicode/utf16.h>

#include "catalog/text.h"

namespace quorvel {

std::u16string FitColumns(std::u16string_view text, int32_t width) {
  if (width < 1) return {};
  const int have = AnsiWidth(text);
  std::u16string out(text);
  if (have == width) return out;
  if (have < width) {
    out.append(static_cast<size_t>(width - have), u' ');
    return out;
  }
  out.clear();
  int32_t used = 0;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = text[i++];
    if (U16_IS_LEAD(c) && i < text.size() && U16_IS_TRAIL(text[i])) {
      c = U16_GET_SUPPLEMENTARY(c, text[i]);
      ++i;
    }
    const int w = CharWidth(c);
    if (used + w <= width) {
      out.append(text.substr(start, i - start));
      used += w;
    } else {
      // Only the first half of a double-byte character would fit: a space takes its place.
      if (w == 2 && used + 1 == width) out.push_back(u' ');
      break;
    }
  }
  return out;
}

}  // namespace quorvel
