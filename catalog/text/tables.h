// The tables behind the text services, shared by their sources and by nothing else: the CP932
// decoder, the widths, the narrow forms, the case folding and the search forms. They are built
// once on first use from the character facts ICU gave when the program was built, so that the
// per-character work on a catalog of a million records is a table look-up instead of an ICU
// call and no ICU data is loaded to start.
#pragma once

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "catalog/text/char_facts.h"

namespace quorvel {

inline constexpr char16_t kReplacement = 0xFFFD;
// Marks a lead/trail combination that is not a pair; U+FFFF never comes out of a table.
inline constexpr char16_t kNoPair = 0xFFFF;
// The control bytes that Microsoft's CP932 table maps to themselves and ICU's does not.
inline constexpr char16_t kIdentityControls[] = {0x1A, 0x1C, 0x7F};

// The search form of one CP932 character: up to six bytes of UTF-8, padded so that a form can
// always be copied as seven bytes without looking at its size first.
struct Form {
  unsigned char size = 0;
  char bytes[7] = {};
};

// A character CP932 lacks (only a UTF-8 catalog holds one) takes two columns where a
// Japanese terminal gives it two: where its East Asian Width is Wide or Fullwidth.
inline int WidthOutsideCp932(char32_t c) {
  const int eaw = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

// Made once, in static storage only (TextTables()), which starts as zeros: the members have no
// initializers, so that no page of the tables is written with zeros again at start, and what
// the constructor leaves is zero (`narrow` and `lead_row` rely on it).
struct Tables {
  std::array<bool, 256> lead;
  std::array<char16_t, 256> single;
  std::array<char16_t, 65536> pair;        // index lead << 8 | trail; lead bytes only
  std::array<unsigned char, 65536> width;  // CP932 bytes of each BMP code unit
  std::array<char32_t, 65536> narrow;      // low 16 bits: first unit, high: second or 0
  std::array<char16_t, 65536> fold;
  std::array<Form, 256> single_form;
  // The forms of the pairs, a row of 256 trail bytes for each lead byte; row 0, all of size 0,
  // stands for every byte that leads no pair. Size 0 also where lead and trail make no pair.
  std::array<unsigned char, 256> lead_row;
  std::vector<Form> pair_form;

  Tables() {
    const CharFacts facts = BuiltInCharFacts();
    BuildDecoder(facts);
    BuildWidths(facts);
    for (const auto& [c, m] : facts.narrow) narrow[c] = m;
    for (char32_t c = 0; c < 0x10000; ++c) fold[c] = static_cast<char16_t>(c);
    for (const auto& [c, f] : facts.folds) fold[c] = f;
    BuildSearchForms();
  }

  // Every CP932 character decodes to one BMP character that is not a surrogate, so its search
  // form is Search and folding, unit by unit, written as UTF-8: what SearchForm does to a whole
  // text.
  Form SearchFormOf(char16_t c) const {
    Form form;
    auto put = [&form](char16_t f) {
      auto* bytes = reinterpret_cast<uint8_t*>(form.bytes);
      U8_APPEND_UNSAFE(bytes, form.size, f);
    };
    const char32_t m = Search(c);
    put(fold[m & 0xFFFF]);
    if (m >> 16) put(fold[m >> 16]);
    return form;
  }

  void BuildSearchForms() {
    for (int b = 0; b < 256; ++b) single_form[b] = SearchFormOf(single[b]);
    pair_form.resize(256);
    for (int b = 0; b < 256; ++b) {
      if (!lead[b]) continue;
      lead_row[b] = static_cast<unsigned char>(pair_form.size() / 256);
      for (int t = 0; t < 256; ++t) {
        const char16_t c = pair[b << 8 | t];
        pair_form.push_back(c != kNoPair ? SearchFormOf(c) : Form{});
      }
    }
  }

  void BuildDecoder(const CharFacts& facts) {
    lead = facts.lead;
    single = facts.single;
    // ICU's windows-31j swaps three control bytes (0x1A to U+001C, 0x1C to U+007F, 0x7F to
    // U+001A), a leftover of IBM's table; Microsoft's table maps each of them to itself.
    for (char16_t b : kIdentityControls) single[b] = b;
    // Only the rows of lead bytes are ever read; the others stay as they are, untouched pages.
    auto row = facts.pairs.begin();
    for (int b = 0; b < 256; ++b) {
      if (!lead[b]) continue;
      std::copy(row, row + 256, pair.begin() + (b << 8));
      row += 256;
    }
  }

  // The bytes CP932 spends on a character; a character it lacks by its East Asian Width.
  void BuildWidths(const CharFacts& facts) {
    width.fill(1);
    for (const auto& [first, last] : facts.wide) {
      std::fill(width.begin() + first, width.begin() + last + 1, 2);
    }
    for (const auto& [c, bytes] : facts.encoded) width[c] = bytes > 0xFF ? 2 : 1;
    // Taken though no byte is written: one column, as a character that stands alone.
    for (char16_t c : facts.dropped) width[c] = 1;
  }

  // The search ignores more than width: a hiragana is its katakana, and a character of the
  // pairs that JIS and CP932 spell differently is its CP932 twin. The halves of a pair look
  // alike and input methods or keyboards give the one the catalog does not hold.
  static char16_t Twin(char16_t c) {
    switch (c) {
      case 0x301C:
        return 0xFF5E;  // 〜 wave dash, ～ full-width tilde
      case 0x2016:
        return 0x2225;  // ‖ double vertical line, ∥ parallel to
      case 0x2212:
        return 0xFF0D;  // − minus sign, － full-width hyphen-minus
      case 0x2014:
        return 0x2015;  // — em dash, ― horizontal bar
      case 0x00A5:
        return 0x005C;  // ¥, which Japanese fonts draw for the backslash byte
      default:
        return c;  // ¢ £ ¬ are the narrow forms of ￠ ￡ ￢ already
    }
  }

  static char16_t Katakana(char16_t c) {
    // ぁ..ゖ and the iteration marks ゝゞ sit 0x60 below their katakana; a combining voiced
    // mark (a file written decomposed) is the spacing one, which narrows to ﾞ or ﾟ.
    if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E) return c + 0x60;
    if (c == 0x3099 || c == 0x309A) return c + 2;
    return c;
  }

  // The search table's entry for a code unit: as `narrow`, with the kana and twin folding. A
  // few branches, cheaper at start than a table of every code unit.
  char32_t Search(char16_t c) const {
    const char16_t k = Katakana(Twin(c));
    const char32_t m = narrow[k] ? narrow[k] : k;
    // Narrowing can make a twin: ￥ becomes ¥.
    return Twin(static_cast<char16_t>(m & 0xFFFF)) |
           static_cast<char32_t>(Twin(static_cast<char16_t>(m >> 16))) << 16;
  }
};

const Tables& TextTables();

}  // namespace quorvel
