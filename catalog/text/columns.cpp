// Column fitting.
#include "catalog/text/columns.h"

#include <unicode/utf16.h>

#include "catalog/text/width.h"

namespace quorvel {

void AppendFitted(std::u16string_view text, int32_t width, std::u16string& out) {
  if (width < 1) return;
  const unsigned char* widths = Cp932Widths();
  // One walk finds how much of the text fits; it is copied at once, then padded.
  const auto* units = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t used = 0;
  int32_t end = 0;
  bool half = false;  // only the first half of a double-byte character would fit
  while (end < length) {
    int32_t next = end;
    UChar32 c;
    U16_NEXT(units, next, length, c);
    const int w = c < 0x10000 ? widths[c] : CharWidth(static_cast<char32_t>(c));
    if (used + w > width) {
      half = w == 2 && used + 1 == width;
      break;
    }
    used += w;
    end = next;
  }
  out.append(text.substr(0, static_cast<size_t>(end)));
  // A space takes the place of a half that does not fit, and spaces fill out a short text.
  out.append(static_cast<size_t>(half ? 1 : width - used), u' ');
}

std::u16string FitColumns(std::u16string_view text, int32_t width) {
  std::u16string out;
  AppendFitted(text, width, out);
  return out;
}

}  // namespace quorvel
