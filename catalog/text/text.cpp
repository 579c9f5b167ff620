// Text services. The CP932 tables, the width table, the narrowing table, the search table and
// the case-folding table are each built once on first use, from the character facts ICU gave
// when the program was built, so that the per-character work on a catalog of a million records
// is a table look-up instead of an ICU call and no ICU data is loaded to start.
#include "catalog/text/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "catalog/text/char_facts.h"

namespace quorvel {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
// Marks a lead/trail combination that is not a pair; U+FFFF never comes out of a table.
constexpr char16_t kNoPair = 0xFFFF;
// The control bytes that Microsoft's CP932 table maps to themselves and ICU's does not.
constexpr char16_t kIdentityControls[] = {0x1A, 0x1C, 0x7F};

// The search form of one CP932 character: up to six bytes of UTF-8, padded so that a form can
// always be copied as seven bytes without looking at its size first.
struct Form {
  unsigned char size = 0;
  char bytes[7] = {};
};

// A character CP932 lacks (only a UTF-8 catalog holds one) takes two columns where a
// Japanese terminal gives it two: where its East Asian Width is Wide or Fullwidth.
int WidthOutsideCp932(char32_t c) {
  const int eaw = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

// Made once, in static storage only (T()), which starts as zeros: the members have no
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
      char* p = form.bytes + form.size;
      if (f < 0x80) {
        p[0] = static_cast<char>(f);
        form.size += 1;
      } else if (f < 0x800) {
        p[0] = static_cast<char>(0xC0 | f >> 6);
        p[1] = static_cast<char>(0x80 | (f & 0x3F));
        form.size += 2;
      } else {
        p[0] = static_cast<char>(0xE0 | f >> 12);
        p[1] = static_cast<char>(0x80 | (f >> 6 & 0x3F));
        p[2] = static_cast<char>(0x80 | (f & 0x3F));
        form.size += 3;
      }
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

const Tables& T() {
  static const Tables tables;
  return tables;
}

// Walks the code points of a UTF-16 text; a lone surrogate is one character of its own.
template <typename F>
void ForEachChar(std::u16string_view text, F&& f) {
  const auto* units = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U16_NEXT(units, i, length, c);
    f(static_cast<char32_t>(c), static_cast<size_t>(start), static_cast<size_t>(i - start));
  }
}

}  // namespace

std::u16string DecodeCp932(std::string_view bytes) {
  std::u16string out;
  DecodeCp932Into(bytes, out);
  return out;
}

void AppendSearchForm(std::string_view bytes, std::string& out) {
  const size_t start = out.size();
  out.resize(start + SearchFormRoom(bytes.size()));
  char* end = WriteSearchForm(bytes, out.data() + start);
  out.resize(static_cast<size_t>(end - out.data()));
}

char* WriteSearchForm(std::string_view bytes, char* p) {
  static_assert(SearchFormRoom(0) == sizeof(Form::bytes));
  const Tables& t = T();
  const size_t n = bytes.size();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const Form* pairs = t.pair_form.data();
  for (size_t i = 0; i < n;) {
    const unsigned char b = in[i];
    const Form* form = &t.single_form[b];
    if (t.lead_row[b] && i + 1 < n) {
      const Form* pair = &pairs[t.lead_row[b] << 8 | in[i + 1]];
      if (pair->size) {
        form = pair;
        ++i;
      }
    }
    ++i;
    std::memcpy(p, form->bytes, sizeof form->bytes);
    p += form->size;
  }
  return p;
}

std::string SearchForm(std::u16string_view text) {
  const Tables& t = T();
  std::u16string folded;
  folded.reserve(text.size());
  // Unit by unit: a surrogate maps to itself, and FoldCaseInPlace folds the pair.
  for (char16_t unit : text) {
    const char32_t m = t.Search(unit);
    folded.push_back(static_cast<char16_t>(m & 0xFFFF));
    if (m >> 16) folded.push_back(static_cast<char16_t>(m >> 16));
  }
  FoldCaseInPlace(folded);
  return ToUtf8(folded);
}

std::string_view SearchFormAt(std::string_view bytes, size_t& length) {
  const Tables& t = T();
  const auto b = static_cast<unsigned char>(bytes[0]);
  const Form* form = &t.single_form[b];
  length = 1;
  if (t.lead_row[b] && bytes.size() > 1) {
    const Form& pair = t.pair_form[t.lead_row[b] << 8 | static_cast<unsigned char>(bytes[1])];
    if (pair.size) {
      form = &pair;
      length = 2;
    }
  }
  return std::string_view(form->bytes, form->size);
}

void DecodeCp932Into(std::string_view bytes, std::u16string& out) {
  const Tables& t = T();
  // Never more characters than bytes.
  out.resize(bytes.size());
  char16_t* p = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = in[i];
    if (!t.lead[b]) {
      *p++ = t.single[b];
      ++i;
      continue;
    }
    if (i + 1 < n) {
      const char16_t c = t.pair[b << 8 | in[i + 1]];
      if (c != kNoPair) {
        *p++ = c;
        i += 2;
        continue;
      }
    }
    // A lead byte without a valid trail: only the lead byte is lost.
    *p++ = kReplacement;
    ++i;
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

std::vector<size_t> InvalidCp932Bytes(std::string_view bytes) {
  // The steps of DecodeCp932Into, keeping where a replacement would stand.
  const Tables& t = T();
  std::vector<size_t> invalid;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = in[i];
    if (!t.lead[b]) {
      if (t.single[b] == kReplacement) invalid.push_back(i);
      ++i;
    } else if (i + 1 < n && t.pair[b << 8 | in[i + 1]] != kNoPair) {
      // A pair of the right shape with no character is one replacement for both bytes.
      if (t.pair[b << 8 | in[i + 1]] == kReplacement) invalid.push_back(i);
      i += 2;
    } else {
      invalid.push_back(i++);
    }
  }
  return invalid;
}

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

namespace {

constexpr uint16_t kNotHeld = 0xFFFF;

// The CP932 bytes of every BMP character that CP932 holds: the byte itself, or lead << 8 |
// trail; kNotHeld for the rest. Kept apart from the tables above, which every list line
// needs: only the commands that write or check a catalog ask for it.
const std::array<uint16_t, 65536>& EncodeTable() {
  static const std::array<uint16_t, 65536> table = [] {
    std::array<uint16_t, 65536> encode;
    encode.fill(kNotHeld);
    const Tables& t = T();
    for (const auto& [c, bytes] : BuiltInCharFacts().encoded) {
      if (c == kReplacement) continue;
      // Only what reads back as the same character: a catalog written with it must open.
      const unsigned char lead = bytes >> 8, last = bytes & 0xFF;
      if (bytes <= 0xFF && !t.lead[last] && t.single[last] == c) encode[c] = bytes;
      if (bytes > 0xFF && t.lead[lead] && t.pair[bytes] == c) encode[c] = bytes;
    }
    // ICU encodes these three through its swap; Microsoft's table holds each as itself.
    for (char16_t c : kIdentityControls) encode[c] = c;
    return encode;
  }();
  return table;
}

}  // namespace

bool InCp932(char32_t ch) { return ch < 0x10000 && EncodeTable()[ch] != kNotHeld; }

std::optional<std::string> EncodeCp932(std::u16string_view text) {
  const std::array<uint16_t, 65536>& encode = EncodeTable();
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t unit : text) {
    // A surrogate is never held, so a supplementary character fails on its first unit.
    const uint16_t bytes = encode[unit];
    if (bytes == kNotHeld) return std::nullopt;
    if (bytes > 0xFF) out.push_back(static_cast<char>(bytes >> 8));
    out.push_back(static_cast<char>(bytes & 0xFF));
  }
  return out;
}

std::u16string CharsNotInCp932(std::u16string_view text) {
  std::u16string outside;
  ForEachChar(text, [&](char32_t c, size_t pos, size_t size) {
    const std::u16string_view one = text.substr(pos, size);
    if (!InCp932(c) && outside.find(one) == std::u16string::npos) outside.append(one);
  });
  return outside;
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

int CharWidth(char32_t ch) { return ch < 0x10000 ? T().width[ch] : WidthOutsideCp932(ch); }

const unsigned char* Cp932Widths() { return T().width.data(); }

int AnsiWidth(std::u16string_view text) {
  const Tables& t = T();
  int total = 0;
  // A supplementary character is two code units, each a lone surrogate to the table; count it
  // once.
  ForEachChar(text, [&](char32_t c, size_t, size_t) {
    total += c < 0x10000 ? t.width[c] : WidthOutsideCp932(c);
  });
  return total;
}

std::u16string TrimSpaces(std::u16string_view text) { return std::u16string(TrimSpacesView(text)); }

std::u16string_view TrimSpacesView(std::u16string_view text) {
  size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

int CharCount(std::u16string_view text) {
  int count = 0;
  ForEachChar(text, [&](char32_t, size_t, size_t) { ++count; });
  return count;
}

std::u16string MidChars(std::u16string_view text, int start, int count) {
  return std::u16string(MidCharsView(text, start, count));
}

std::u16string_view MidCharsView(std::u16string_view text, int start, int count) {
  if (start < 1 || count <= 0) return {};
  size_t from = text.size(), to = text.size();
  int index = 0;
  ForEachChar(text, [&](char32_t, size_t pos, size_t) {
    ++index;
    if (index == start) from = pos;
    if (index == start + count) to = pos;
  });
  if (from >= to) return {};
  return text.substr(from, to - from);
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
  std::u16string out(text);
  FoldCaseInPlace(out);
  return out;
}

void FoldCaseInPlace(std::u16string& out) {
  const Tables& t = T();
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
}

bool IsControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

void ControlsToSpaces(std::u16string& text) {
  for (char16_t& unit : text) {
    if (IsControl(unit)) unit = u' ';
  }
}

std::string ControlsToSpaces(std::string_view utf8) {
  // Decoded first, so that a byte that is no UTF-8 (a raw 0x9B, the 8-bit CSI) goes too.
  std::u16string text = DecodeUtf8(utf8);
  ControlsToSpaces(text);
  return ToUtf8(text);
}

bool TextEqual(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

int FindText(std::u16string_view haystack, std::u16string_view key) {
  size_t at = FoldCase(haystack).find(FoldCase(key));
  return at == std::u16string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace quorvel
