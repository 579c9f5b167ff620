// Asks ICU for the character facts: its windows-31j converter for the CP932 mapping, its
// properties for the widths, its normalization data for the narrow forms and its case folding.
// ICU stays the authority; the program's own rules on top of these (the control bytes ICU
// swaps, the kana and twin folding) are in text.cpp.
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "catalog/text/char_facts.h"

namespace quorvel {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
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
  ucnv_setToUCallBack(conv.get(), SubstituteReplacement, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) throw std::runtime_error("ICU's windows-31j converter takes no callback");
  return conv;
}

std::u16string Decode(UConverter* conv, std::string_view bytes) {
  std::u16string out(bytes.size() + 1, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  ucnv_resetToUnicode(conv);
  int32_t n =
      ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                    bytes.data(), static_cast<int32_t>(bytes.size()), &err);
  out.resize(U_SUCCESS(err) ? n : 0);
  return out;
}

void AskDecoder(UConverter* conv, CharFacts& facts) {
  for (int b = 0; b < 256; ++b) {
    char probe[2] = {static_cast<char>(b), '@'};
    // A lead byte swallows the '@' into one character; any other byte leaves it standing.
    facts.lead[b] = Decode(conv, std::string_view(probe, 2)).size() == 1;
    std::u16string one = Decode(conv, std::string_view(probe, 1));
    facts.single[b] = facts.lead[b] || one.size() != 1 ? kReplacement : one[0];
  }
  for (int b = 0; b < 256; ++b) {
    if (!facts.lead[b]) continue;
    for (int t = 0; t < 256; ++t) {
      char bytes[2] = {static_cast<char>(b), static_cast<char>(t)};
      std::u16string got = Decode(conv, std::string_view(bytes, 2));
      facts.pairs.push_back(got.size() == 1 ? got[0] : kNoPair);
    }
  }
}

void AskEncoder(UConverter* conv, CharFacts& facts) {
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (U16_IS_SURROGATE(c)) continue;
    const UChar unit = static_cast<UChar>(c);
    unsigned char out[8];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_resetFromUnicode(conv);
    const int32_t n =
        ucnv_fromUChars(conv, reinterpret_cast<char*>(out), sizeof out, &unit, 1, &err);
    if (U_FAILURE(err)) continue;
    if (n == 0) {
      facts.dropped.push_back(static_cast<char16_t>(c));
      continue;
    }
    if (n > 2) throw std::runtime_error("ICU encodes a character in CP932 in more than 2 bytes");
    facts.encoded.emplace_back(static_cast<char16_t>(c),
                               static_cast<uint16_t>(n == 1 ? out[0] : out[0] << 8 | out[1]));
  }
}

void AskWidths(CharFacts& facts) {
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (U16_IS_SURROGATE(c)) continue;
    const int eaw = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    if (eaw != U_EA_WIDE && eaw != U_EA_FULLWIDTH) continue;
    if (!facts.wide.empty() && facts.wide.back().second + 1 == static_cast<char16_t>(c)) {
      facts.wide.back().second = static_cast<char16_t>(c);
    } else {
      facts.wide.emplace_back(static_cast<char16_t>(c), static_cast<char16_t>(c));
    }
  }
}

void AskNarrow(CharFacts& facts) {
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
  std::vector<char32_t> narrow(0x10000);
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
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (narrow[c]) facts.narrow.emplace_back(static_cast<char16_t>(c), narrow[c]);
  }
}

void AskFolds(CharFacts& facts) {
  for (char32_t c = 0; c < 0x10000; ++c) {
    const UChar32 f = u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT);
    if (f != static_cast<UChar32>(c) && f < 0x10000) {
      facts.folds.emplace_back(static_cast<char16_t>(c), static_cast<char16_t>(f));
    }
  }
}

}  // namespace

CharFacts AskIcu() {
  CharFacts facts;
  Converter conv = OpenCp932();
  AskDecoder(conv.get(), facts);
  AskEncoder(conv.get(), facts);
  AskWidths(facts);
  AskNarrow(facts);
  AskFolds(facts);
  return facts;
}

}  // namespace quorvel
