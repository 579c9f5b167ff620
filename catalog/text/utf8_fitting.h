// List lines written straight from a UTF-8 catalog's bytes, with no UTF-16 between: the same
// bytes as decoding the items (DecodeUtf8), fitting them to their columns (AppendFitted) and
// encoding the line (AppendUtf8), a U+FFFD for every sequence that the decoder replaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog/text/chars.h"
#include "catalog/text/fitted_text.h"

namespace quorvel {

// The most bytes that UTF-8 texts fitted to `width` columns take: a character beyond the BMP
// may take four bytes for a single column.
constexpr size_t Utf8FittedBytes(int32_t width) { return 4 * static_cast<size_t>(width) + 4; }

// Writes UTF-8 texts one after the other, fitted together to exactly `width` columns, at `out`,
// which has Utf8FittedBytes(width) bytes of room. A double-width character is never split:
// where only its first half would fit, a space stands in its place.
class Utf8Fitter : public FittedText {
 public:
  Utf8Fitter(char* out, int32_t width, Controls controls) : FittedText(out, width, controls) {}

  // Adds what still fits of the text; once a character does not fit, nothing more does.
  void Add(std::string_view utf8);
};

// One text fitted alone; returns the end of what was written.
inline char* WriteFittedUtf8(std::string_view utf8, int32_t width, Controls controls, char* out) {
  return WriteFitted<Utf8Fitter>(utf8, width, controls, out);
}

// At most `count` characters of UTF-8 text from the 1-based character `start` on, as
// MidCharsView on the decoded text.
std::string_view MidUtf8(std::string_view utf8, int start, int count);

// The UTF-8 text without the spaces at its start and end, as TrimSpacesView on the decoded
// text: the byte 0x20 is U+0020 wherever it stands, and nothing else is.
std::string_view TrimSpacesUtf8(std::string_view utf8);

}  // namespace quorvel
