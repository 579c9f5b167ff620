// The end of a fitted text, and its UTF-16 form.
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

namespace {

// Whether a sequence of `count` bytes begins at in[i]: its lead is followed by that many less
// one continuation bytes.
bool Continues(const unsigned char* in, size_t i, size_t n, size_t count) {
  if (n - i < count) return false;
  for (size_t k = 1; k < count; ++k) {
    if ((in[i + k] & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace

void AppendUtf16(std::string_view fitted, std::u16string& out) {
  const auto* in = reinterpret_cast<const unsigned char*>(fitted.data());
  const size_t n = fitted.size();
  // No sequence takes more units than bytes.
  const size_t at = out.size();
  out.resize(at + n);
  char16_t* o = out.data() + at;
  for (size_t i = 0; i < n;) {
    // The lines are mostly ASCII, titles and paths padded with spaces: eight bytes at a time.
    if (i + 8 <= n) {
      uint64_t eight;
      std::memcpy(&eight, in + i, 8);
      if ((eight & 0x8080808080808080u) == 0) {
        for (int k = 0; k < 8; ++k) o[k] = in[i + k];
        o += 8;
        i += 8;
        continue;
      }
    }
    const unsigned b = in[i];
    if (b < 0x80) {
      *o++ = static_cast<char16_t>(b);
      i += 1;
    } else if (b >= 0xC2 && b < 0xE0 && Continues(in, i, n, 2)) {
      *o++ = static_cast<char16_t>((b & 0x1F) << 6 | (in[i + 1] & 0x3Fu));
      i += 2;
    } else if (b >= 0xE0 && b < 0xF0 && Continues(in, i, n, 3)) {
      *o++ =
          static_cast<char16_t>((b & 0x0F) << 12 | (in[i + 1] & 0x3Fu) << 6 | (in[i + 2] & 0x3Fu));
      i += 3;
    } else if (b >= 0xF0 && b < 0xF5 && Continues(in, i, n, 4)) {
      const char32_t c = (b & 0x07u) << 18 | (in[i + 1] & 0x3Fu) << 12 | (in[i + 2] & 0x3Fu) << 6 |
                         (in[i + 3] & 0x3Fu);
      *o++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
      *o++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      i += 4;
    } else {
      *o++ = u'\uFFFD';
      i += 1;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

}  // namespace quorvel
