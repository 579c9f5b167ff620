// Search forms: of CP932 bytes from the tables, of UTF-8 bytes from a table of the BMP, of any
// text unit by unit.
#include "catalog/text/search_form.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>

#include "catalog/text/chars.h"
#include "catalog/text/tables.h"
#include "catalog/text/utf8.h"

namespace quorvel {
namespace {

// The forms of every BMP character, made on the first search of a UTF-8 catalog (a millisecond
// or two) from the forms of the CP932 tables' own rule, so that both encodings fold alike.
struct BmpForms {
  std::array<Form, 65536> of;

  BmpForms() {
    const Tables& t = TextTables();
    for (char32_t c = 0; c < 0x10000; ++c) {
      of[c] = U16_IS_SURROGATE(c) ? t.SearchFormOf(kReplacement)
                                  : t.SearchFormOf(static_cast<char16_t>(c));
    }
  }
};

const BmpForms& Bmp() {
  static const BmpForms forms;
  return forms;
}

}  // namespace

void AppendSearchForm(std::string_view bytes, std::string& out) {
  const size_t start = out.size();
  out.resize(start + SearchFormRoom(bytes.size()));
  char* end = WriteSearchForm(bytes, out.data() + start);
  out.resize(static_cast<size_t>(end - out.data()));
}

char* WriteSearchForm(std::string_view bytes, char* p) {
  static_assert(SearchFormRoom(0) == sizeof(Form::bytes));
  const Tables& t = TextTables();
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

char* WriteSearchFormUtf8(std::string_view bytes, char* p) {
  const Form* forms = Bmp().of.data();
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < n;) {
    // ASCII folds byte for byte, through the same table.
    if (in[i] < 0x80) {
      *p++ = forms[in[i++]].bytes[0];
      continue;
    }
    UChar32 c;
    i = NextUtf8Char(in, i, n, c);
    if (c < 0) c = kReplacement;
    if (c < 0x10000) {
      const Form& form = forms[c];
      std::memcpy(p, form.bytes, sizeof form.bytes);
      p += form.size;
      continue;
    }
    // Beyond the BMP only case folds, as FoldCaseInPlace does to a surrogate pair.
    const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (f >= 0x10000) c = f;
    auto* out = reinterpret_cast<uint8_t*>(p);
    int32_t size = 0;
    U8_APPEND_UNSAFE(out, size, c);
    p += size;
  }
  return p;
}

std::string_view SearchFormOfChar(char16_t c) {
  const Form& form = Bmp().of[c];
  return std::string_view(form.bytes, form.size);
}

std::string SearchForm(std::u16string_view text) {
  const Tables& t = TextTables();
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
  const Tables& t = TextTables();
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

}  // namespace quorvel
