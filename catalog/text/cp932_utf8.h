// List lines written as UTF-8 straight from a CP932 catalog's bytes, with no UTF-16 between:
// the same bytes as decoding the items (DecodeCp932), fitting them to their columns
// (AppendFitted) and encoding the line (AppendUtf8), a U+FFFD for every byte or pair that the
// decoder replaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog/text/chars.h"
#include "catalog/text/fitted_text.h"

namespace quorvel {

// The most bytes that texts fitted to `width` columns take, with the room the writer may
// write past its end: no character takes more than three bytes for each of its columns.
constexpr size_t FittedBytes(int32_t width) { return 3 * static_cast<size_t>(width) + 4; }

// Writes CP932 texts one after the other, fitted together to exactly `width` columns, as
// UTF-8 at `out`, which has FittedBytes(width) bytes of room. A double-byte character is never
// split: where only its first half would fit, a space stands in its place.
class Cp932Fitter : public FittedText {
 public:
  Cp932Fitter(char* out, int32_t width, Controls controls) : FittedText(out, width, controls) {}

  // Adds what still fits of the text; once a character does not fit, nothing more does.
  void Add(std::string_view cp932);
};

// One text fitted alone; returns the end of what was written.
inline char* WriteFittedCp932(std::string_view cp932, int32_t width, Controls controls, char* out) {
  return WriteFitted<Cp932Fitter>(cp932, width, controls, out);
}

// At most `count` characters of CP932 text from the 1-based character `start` on, as
// MidCharsView on the decoded text.
std::string_view MidCp932(std::string_view cp932, int start, int count);

// The CP932 text without the spaces at its start and end, as TrimSpacesView on the decoded
// text.
std::string_view TrimSpacesCp932(std::string_view cp932);

}  // namespace quorvel
