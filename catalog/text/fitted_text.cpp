// The end of a fitted text.
#include "catalog/text/fitted_text.h"

#include <cstring>

namespace quorvel {

char* FittedText::Finish() {
  // A space takes the place of a half that does not fit, and spaces fill out a short text.
  if (used_ < width_) {
    std::memset(out_, ' ', static_cast<size_t>(width_ - used_));
    out_ += width_ - used_;
    used_ = width_;
  }
  full_ = true;
  return out_;
}

}  // namespace quorvel
