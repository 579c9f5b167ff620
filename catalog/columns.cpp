// Column fitting.
#include "catalog/columns.h"

#include <unicode/utf16.h>

#include "catalog/text.h"

namespace quorvel {

void AppendFitted(std::u16string_view text, int32_t width, std::u16string& out) {
  if (width < 1) return;
  const unsigned char* widths = Cp932Widths();
  int32_t used = 0;
  // One walk: the text is copied while it fits, and padded if it ends first.
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    char32_t c = text[i++];
    if (U16_IS_LEAD(c) && i < text.size() && U16_IS_TRAIL(text[i])) {
      c = U16_GET_SUPPLEMENTARY(c, text[i]);
      ++i;
    }
    const int w = c < 0x10000 ? widths[c] : 1;
    if (used + w > width) {
      // Only the first half of a double-byte character would fit: a space takes its place.
      if (w == 2 && used + 1 == width) out.push_back(u' ');
      return;
    }
    out.append(text.substr(start, i - start));
    used += w;
  }
  out.append(static_cast<size_t>(width - used), u' ');
}

std::u16string FitColumns(std::u16string_view text, int32_t width) {
  std::u16string out;
  AppendFitted(text, width, out);
  return out;
}

}  // namespace quorvel
