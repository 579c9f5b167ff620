// Fitting a text to an exact number of display columns (CP932 bytes), the building block of
// every list line: the lines line up in a monospaced font only because every piece is exactly
// as wide as asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// The text filled out with spaces or cut to exactly `width` columns. A double-byte character
// is never split: where only its first half would fit, a space stands in its place. A width
// below 1 gives the empty text.
std::u16string FitColumns(std::u16string_view text, int32_t width);

// FitColumns appended to `out`, which the list lines are built in without copies.
void AppendFitted(std::u16string_view text, int32_t width, std::u16string& out);

}  // namespace quorvel
