// UTF-8 fitted to columns. The characters are walked as ICU's decoder reads them (U8_NEXT, one
// U+FFFD for each maximal ill-formed sequence), so that every column is the decoded text's.
#include "catalog/text/utf8_fitting.h"

#include <unicode/utf8.h>

#include <cstring>

#include "catalog/text/utf8.h"
#include "catalog/text/width.h"

namespace quorvel {
namespace {

constexpr char kReplacementBytes[] = "\xEF\xBF\xBD";

// Calls each(c, at, size) on the characters of the text in turn, c < 0 for a sequence the
// decoder replaces, until it returns false.
template <typename Each>
void ForEachUtf8Char(std::string_view utf8, Each&& each) {
  const auto* in = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto n = static_cast<int32_t>(utf8.size());
  for (int32_t i = 0; i < n;) {
    const int32_t at = i;
    UChar32 c;
    i = NextUtf8Char(in, i, n, c);
    if (!each(c, static_cast<size_t>(at), static_cast<size_t>(i - at))) break;
  }
}

}  // namespace

void Utf8Fitter::Add(std::string_view utf8) {
  if (full_) return;
  const unsigned char* widths = Cp932Widths();
  const auto* in = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto n = static_cast<int32_t>(utf8.size());
  const bool spaces = controls_ == Controls::kSpaces;
  // In locals, for the loop over every character of every line.
  char* out = out_;
  int32_t used = used_;
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    const int32_t next = NextUtf8Char(in, i, n, c);
    const char32_t shown = c < 0 ? 0xFFFD : static_cast<char32_t>(c);
    const int w = shown < 0x10000 ? widths[shown] : CharWidth(shown);
    if (used + w > width_) {
      full_ = true;
      break;
    }
    used += w;
    if (c < 0) {
      std::memcpy(out, kReplacementBytes, 3);
      out += 3;
    } else if (spaces && IsControl(shown)) {
      *out++ = ' ';
    } else {
      switch (next - i) {
        case 4:
          *out++ = static_cast<char>(in[i++]);
          [[fallthrough]];
        case 3:
          *out++ = static_cast<char>(in[i++]);
          [[fallthrough]];
        case 2:
          *out++ = static_cast<char>(in[i++]);
          [[fallthrough]];
        default:
          *out++ = static_cast<char>(in[i++]);
      }
    }
    i = next;
  }
  out_ = out;
  used_ = used;
}

std::string_view MidUtf8(std::string_view utf8, int start, int count) {
  if (start < 1 || count <= 0) return {};
  size_t from = utf8.size(), to = utf8.size();
  int index = 0;
  ForEachUtf8Char(utf8, [&](UChar32, size_t at, size_t) {
    ++index;
    if (index == start) from = at;
    if (index < start + count) return true;
    to = at;
    return false;
  });
  if (from >= to) return {};
  return utf8.substr(from, to - from);
}

std::string_view TrimSpacesUtf8(std::string_view utf8) {
  const size_t first = utf8.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return utf8.substr(first, utf8.find_last_not_of(' ') - first + 1);
}

}  // namespace quorvel
