// Display widths, from the width table.
#include "catalog/text/width.h"

#include "catalog/text/chars.h"
#include "catalog/text/tables.h"

namespace quorvel {

int CharWidth(char32_t ch) { return ch < 0x10000 ? TextTables().width[ch] : WidthOutsideCp932(ch); }

const unsigned char* Cp932Widths() { return TextTables().width.data(); }

int AnsiWidth(std::u16string_view text) {
  const Tables& t = TextTables();
  int total = 0;
  // A supplementary character is two code units, each a lone surrogate to the table; count it
  // once.
  ForEachChar(text, [&](char32_t c, size_t, size_t) {
    total += c < 0x10000 ? t.width[c] : WidthOutsideCp932(c);
  });
  return total;
}

}  // namespace quorvel
