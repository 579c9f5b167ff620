// Text services. The CP932 tables, the width table, the narrowing table and the case-folding
// table are each built once from ICU on first use, so that the per-character work on a
// catalog of a million records is a table look-up instead of an ICU call.
#include "catalog/text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace quorvel {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
// Marks a lead/trail combination that is not a pair; U+FFFF never comes out of a table.
constexpr char16_t kNoPair = 0xFFFF;

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The converter's own substitute for CP932 is U+001A; a reader wants U+FFFD, which cannot be
// mistaken for a control character in the data.
void SubstituteReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                           UConverterCallbackReason reason, UErrorCode* err) {
  if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
  }
}

Converter OpenCp932() {
  UErrorCode err = U_ZERO_ERROR;
  Converter conv(ucnv_open("windows-31j", &err));
  if (U_FAILURE(err)) throw std::runtime_error("ICU has no windows-31j converter");
  return conv;
}

std::u16string IcuDecode(UConverter* conv, std::string_view bytes) {
  std::u16string out(bytes.size() + 1, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  ucnv_resetToUnicode(conv);
  int32_t n =
      ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                    bytes.data(), static_cast<int32_t>(bytes.size()), &err);
  out.resize(U_SUCCESS(err) ? n : 0);
  return out;
}

struct Tables {
  std::array<bool, 256> lead{};
  std::array<char16_t, 256> single{};
  std::array<char16_t, 65536> pair{};        // index lead << 8 | trail
  std::array<unsigned char, 65536> width{};  // CP932 bytes of each BMP code unit
  std::array<char32_t, 65536> narrow{};      // low 16 bits: first unit, high: second or 0
  std::array<char16_t, 65536> fold{};

  Tables() {
    Converter conv = OpenCp932();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), SubstituteReplacement, nullptr, nullptr, nullptr, &err);
    BuildDecoder(conv.get());
    err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    BuildWidths(conv.get());
    BuildNarrow();
    for (char32_t c = 0; c < 0x10000; ++c) {
      UChar32 f = u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT);
      fold[c] = f < 0x10000 ? static_cast<char16_t>(f) : static_cast<char16_t>(c);
    }
  }

  void BuildDecoder(UConverter* conv) {
    for (int b = 0; b < 256; ++b) {
      char probe[2] = {static_cast<char>(b), '@'};
      // A lead byte swallows the '@' into one character; any other byte leaves it standing.
      lead[b] = IcuDecode(conv, std::string_view(probe, 2)).size() == 1;
      std::u16string one = IcuDecode(conv, std::string_view(probe, 1));
      single[b] = lead[b] || one.size() != 1 ? kReplacement : one[0];
    }
    pair.fill(kNoPair);
    for (int b = 0; b < 256; ++b) {
      if (!lead[b]) continue;
      for (int t = 0; t < 256; ++t) {
        char bytes[2] = {static_cast<char>(b), static_cast<char>(t)};
        std::u16string got = IcuDecode(conv, std::string_view(bytes, 2));
        if (got.size() == 1) pair[b << 8 | t] = got[0];
      }
    }
  }

  void BuildWidths(UConverter* conv) {
    for (char32_t c = 0; c < 0x10000; ++c) {
      width[c] = 1;
      if (U16_IS_SURROGATE(c)) continue;
      UChar unit = static_cast<UChar>(c);
      char out[8];
      UErrorCode err = U_ZERO_ERROR;
      ucnv_resetFromUnicode(conv);
      int32_t n = ucnv_fromUChars(conv, out, sizeof out, &unit, 1, &err);
      if (U_SUCCESS(err) && n == 2) width[c] = 2;
    }
  }

  void BuildNarrow() {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&err);
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    if (U_FAILURE(err)) throw std::runtime_error("ICU normalization data is missing");
    auto decomposition = [](const UNormalizer2* norm, char32_t c) {
      UChar buf[8];
      UErrorCode e = U_ZERO_ERROR;
      int32_t n = unorm2_getRawDecomposition(norm, static_cast<UChar32>(c), buf, 8, &e);
      return U_SUCCESS(e) && n > 0 ? std::u16string(reinterpret_cast<char16_t*>(buf), n)
                                   : std::u16string();
    };
    for (char32_t c = 0; c < 0x10000; ++c) {
      if (U16_IS_SURROGATE(c)) continue;
      int type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_DECOMPOSITION_TYPE);
      if (type == U_DT_WIDE) {
        std::u16string d = decomposition(nfkc, c);
        if (d.size() == 1) narrow[c] = d[0];
      } else if (type == U_DT_NARROW && c >= 0xFF61 && c <= 0xFF9F) {
        // The half-width katakana block; half-width Hangul and arrows are left alone.
        std::u16string d = decomposition(nfkc, c);
        if (d.size() == 1) narrow[d[0]] = c;
      }
    }
    // The spacing voiced marks narrow like the combining ones.
    narrow[0x309B] = 0xFF9E;
    narrow[0x309C] = 0xFF9F;
    // A voiced katakana has no half-width form of its own: it becomes base and mark.
    for (char32_t c = 0x30A0; c <= 0x30FF; ++c) {
      std::u16string d = decomposition(nfc, c);
      if (d.size() != 2 || (d[1] != 0x3099 && d[1] != 0x309A)) continue;
      char32_t base = narrow[d[0]];
      if (base < 0xFF61 || base > 0xFF9F) continue;
      narrow[c] = base | static_cast<char32_t>(d[1] == 0x3099 ? 0xFF9E : 0xFF9F) << 16;
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

// Walks the code points of a UTF-16 text; a lone surrogate is one character of its own.
template <typename F>
void ForEachChar(std::u16string_view text, F&& f) {
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = text[i++];
    if (U16_IS_LEAD(c) && i < text.size() && U16_IS_TRAIL(text[i])) {
      c = U16_GET_SUPPLEMENTARY(c, text[i]);
      ++i;
    }
    f(c, start, i - start);
  }
}

}  // namespace

std::u16string DecodeCp932(std::string_view bytes) {
  const Tables& t = T();
  std::u16string out;
  out.reserve(bytes.size());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (!t.lead[b]) {
      out.push_back(t.single[b]);
      ++i;
      continue;
    }
    if (i + 1 < n) {
      char16_t c = t.pair[b << 8 | static_cast<unsigned char>(bytes[i + 1])];
      if (c != kNoPair) {
        out.push_back(c);
        i += 2;
        continue;
      }
    }
    // A lead byte without a valid trail: only the lead byte is lost.
    out.push_back(kReplacement);
    ++i;
  }
  return out;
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
  std::string out(text.size() * 3, '\0');
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n,
                     reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                     kReplacement, nullptr, &err);
  out.resize(U_SUCCESS(err) ? n : 0);
  return out;
}

int CharWidth(char32_t ch) { return ch < 0x10000 ? T().width[ch] : 1; }

int AnsiWidth(std::u16string_view text) {
  const Tables& t = T();
  int total = 0;
  // A supplementary character is two code units, each a lone surrogate to the table (width 1);
  // count it once.
  ForEachChar(text, [&](char32_t c, size_t, size_t) { total += c < 0x10000 ? t.width[c] : 1; });
  return total;
}

std::u16string TrimSpaces(std::u16string_view text) {
  size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  size_t last = text.find_last_not_of(u' ');
  return std::u16string(text.substr(first, last - first + 1));
}

std::u16string MidChars(std::u16string_view text, int start, int count) {
  if (start < 1 || count <= 0) return {};
  size_t from = text.size(), to = text.size();
  int index = 0;
  ForEachChar(text, [&](char32_t, size_t pos, size_t) {
    ++index;
    if (index == start) from = pos;
    if (index == start + count) to = pos;
  });
  if (from >= to) return {};
  return std::u16string(text.substr(from, to - from));
}

std::u16string Narrow(std::u16string_view text) {
  const Tables& t = T();
  std::u16string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    char32_t m = t.narrow[unit];
    if (m == 0) {
      out.push_back(unit);
    } else {
      out.push_back(static_cast<char16_t>(m & 0xFFFF));
      if (m >> 16) out.push_back(static_cast<char16_t>(m >> 16));
    }
  }
  return out;
}

std::u16string FoldCase(std::u16string_view text) {
  const Tables& t = T();
  std::u16string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    char16_t u = out[i];
    if (!U16_IS_SURROGATE(u)) {
      out[i] = t.fold[u];
    } else if (U16_IS_LEAD(u) && i + 1 < out.size() && U16_IS_TRAIL(out[i + 1])) {
      UChar32 f = u_foldCase(U16_GET_SUPPLEMENTARY(u, out[i + 1]), U_FOLD_CASE_DEFAULT);
      if (f >= 0x10000) {
        out[i] = U16_LEAD(f);
        out[i + 1] = U16_TRAIL(f);
      }
      ++i;
    }
  }
  return out;
}

bool TextEqual(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

int FindText(std::u16string_view haystack, std::u16string_view key) {
  size_t at = FoldCase(haystack).find(FoldCase(key));
  return at == std::u16string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace quorvel
