// What the writers of list lines as UTF-8 straight from a catalog's bytes share, whichever the
// catalog's encoding: where they write, the columns filled so far, the spaces that finish a
// text, and the UTF-16 form of what they wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/text/chars.h"

namespace quorvel {

class FittedText {
 public:
  // Fills the columns left with spaces; returns the end of what was written.
  char* Finish();

 protected:
  FittedText(char* out, int32_t width, Controls controls)
      : out_(out), width_(width), controls_(controls) {}

  char* out_;
  int32_t width_;
  Controls controls_;
  int32_t used_ = 0;
  bool full_ = false;
};

// One text fitted alone by a Fitter (Cp932Fitter, Utf8Fitter); returns the end of what was
// written.
template <typename Fitter>
char* WriteFitted(std::string_view text, int32_t width, Controls controls, char* out) {
  Fitter fitter(out, width, controls);
  fitter.Add(text);
  return fitter.Finish();
}

// Appends the UTF-16 form of a text the writers wrote, which is well-formed UTF-8 of nothing but
// Unicode scalar values: a list keeps its lines as they were fitted, in the writers' one walk,
// and widens a line only to show it. A byte that begins no whole sequence, which the writers
// never leave, becomes U+FFFD.
void AppendUtf16(std::string_view fitted, std::u16string& out);

}  // namespace quorvel
