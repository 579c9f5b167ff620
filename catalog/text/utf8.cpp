// UTF-8 both ways, and telling UTF-8 text from CP932.
#include "catalog/text/utf8.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#include "catalog/text/tables.h"

namespace quorvel {

std::vector<size_t> InvalidUtf8Bytes(std::string_view bytes) {
  std::vector<size_t> invalid;
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(in, i, n, c);
    if (c < 0) invalid.push_back(static_cast<size_t>(start));
  }
  return invalid;
}

size_t WholeUtf8Prefix(std::string_view bytes) {
  const size_t n = bytes.size();
  // The start of the last sequence: back over at most three continuation bytes.
  size_t start = n;
  while (start > 0 && n - start < 3 &&
         (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start == 0) return n;
  const auto lead = static_cast<unsigned char>(bytes[start - 1]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return n - (start - 1) < length ? start - 1 : n;
}

std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &n,
                       bytes.data(), static_cast<int32_t>(bytes.size()), kReplacement, nullptr,
                       &err);
  out.resize(U_SUCCESS(err) ? n : 0);
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

void AppendUtf8(std::u16string_view text, std::string& out) {
  // Written out rather than with U8_APPEND_UNSAFE, which measured an eighth slower here: every
  // line and every search form of a UTF-8 catalog goes through this loop.
  const size_t start = out.size();
  out.resize(start + text.size() * 3);
  auto* p = reinterpret_cast<unsigned char*>(out.data() + start);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      *p++ = static_cast<unsigned char>(c);
      continue;
    }
    if (U16_IS_SURROGATE(c)) {
      if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
        c = U16_GET_SUPPLEMENTARY(c, text[i + 1]);
        ++i;
        // Four bytes for the two units of the pair: within the three a unit was given.
        *p++ = static_cast<unsigned char>(0xF0 | c >> 18);
        *p++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        continue;
      }
      c = kReplacement;  // a lone surrogate has no UTF-8 form
    }
    if (c < 0x800) {
      *p++ = static_cast<unsigned char>(0xC0 | c >> 6);
    } else {
      *p++ = static_cast<unsigned char>(0xE0 | c >> 12);
      *p++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    }
    *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  out.resize(static_cast<size_t>(reinterpret_cast<char*>(p) - out.data()));
}

int64_t CheckUtf8Sequences(const unsigned char* bytes, size_t limit, size_t size,
                           bool& beyond_katakana) {
  size_t i = 0;
  while (i < limit) {
    // Eight ASCII bytes at a time: the common case in any catalog.
    if (i + 8 <= limit) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    auto at = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(bytes, at, static_cast<int32_t>(size), c);
    if (c < 0) return -1;
    // Two bytes that CP932 reads as two half-width katakana (ﾍｱ is CD B1, ͱ in UTF-8) tell
    // nothing; a Japanese UTF-8 text holds a character of three bytes.
    const bool katakana_pair = at - static_cast<int32_t>(i) == 2 && bytes[i] <= 0xDF &&
                               bytes[i + 1] >= 0xA1 && bytes[i + 1] <= 0xBF;
    if (!katakana_pair) beyond_katakana = true;
    i = static_cast<size_t>(at);
  }
  return static_cast<int64_t>(i);
}

bool IsUtf8Text(std::string_view bytes) {
  bool beyond_katakana = false;
  const int64_t end = CheckUtf8Sequences(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size(), bytes.size(), beyond_katakana);
  return end == static_cast<int64_t>(bytes.size()) && beyond_katakana;
}

}  // namespace quorvel
