// UTF-8 written straight from a UTF-8 catalog's bytes against the way through UTF-16: decoding,
// fitting to the columns, the rule on control characters and encoding, at the edges of a column
// and of a text, and the search forms folded straight from the bytes.
#include "catalog/text/utf8_fitting.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/text/chars.h"
#include "catalog/text/columns.h"
#include "catalog/text/search_form.h"
#include "catalog/text/utf8.h"
#include "tests/support/named_case.h"
#include "tests/support/random_text.h"

namespace quorvel {
namespace {

// The way through UTF-16 that the writer must match byte for byte.
std::string PlainFitted(std::u16string_view text, int width, Controls controls) {
  std::u16string fitted = FitColumns(text, width);
  if (controls == Controls::kSpaces) ControlsToSpaces(fitted);
  return ToUtf8(fitted);
}

std::string Fitted(std::string_view utf8, int width, Controls controls) {
  std::string out(Utf8FittedBytes(width), '\0');
  char* end = WriteFittedUtf8(utf8, width, controls, out.data());
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

std::string Form(std::string_view utf8) {
  std::string out(SearchFormRoom(utf8.size()), '\0');
  out.resize(static_cast<size_t>(WriteSearchFormUtf8(utf8, out.data()) - out.data()));
  return out;
}

// The bytes of a code point as UTF-8 spells it, surrogates too (which makes them ill-formed).
std::string Spelled(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

struct FitCase : test::NamedCase<FitCase> {
  std::string bytes;
  int width;
};

class Utf8Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Utf8Fit, SameBytesAsThroughUtf16) {
  const FitCase& c = GetParam();
  for (Controls controls : {Controls::kKept, Controls::kSpaces}) {
    EXPECT_EQ(Fitted(c.bytes, c.width, controls),
              PlainFitted(DecodeUtf8(c.bytes), c.width, controls))
        << (controls == Controls::kSpaces ? "controls as spaces" : "controls kept");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Utf8Fit,
    testing::Values(
        FitCase{"Pads", "ab", 5}, FitCase{"Cuts", "abcdef", 3},
        FitCase{"WideAtTheLastColumnIsASpace", "a漢字", 4},
        FitCase{"WideThatFitsExactly", "a漢", 3}, FitCase{"HalfWidthKanaIsOneColumn", "ｶﾞｲﾄﾞ", 4},
        FitCase{"BeyondCp932ByItsWidth", "〜ü😀𠮷\xF0\x9D\x90\x80", 9},
        FitCase{"FourBytesForOneColumn", "\xF0\x9D\x90\x80\xF0\x9D\x90\x81", 2},
        FitCase{"CutSequenceAtTheEnd", "ab\xE6\xBC", 6},
        FitCase{"CutSequenceBeforeALetter",
                "\xE6\xBC"
                "b",
                6},
        FitCase{"OverlongAndSurrogate",
                "\xC0\xAF\xED\xA0\x80"
                "b",
                8},
        FitCase{"ContinuationBytesAlone", "\x80\xBF\xFF", 8},
        FitCase{"ReplacementCutAtTheColumn", "a\xFF\xFF", 2},
        FitCase{"ControlCharacters", std::string("a\tb\x01\x1A\x7F\xC2\x80\r\n", 11), 12},
        FitCase{"NulByte", std::string("a\0b", 3), 4}, FitCase{"ControlAtTheCut", "ab\x7F", 2},
        FitCase{"ZeroWidth", "ab", 0}, FitCase{"Empty", "", 3}),
    test::CaseName());

// Every character of the BMP, surrogates spelled out too, alone and before a letter, in a
// column of each width it can meet.
TEST(Utf8FitAll, EveryCharacterOfTheBmp) {
  for (char32_t c = 0; c < 0x10000; ++c) {
    const std::string bytes = Spelled(c);
    for (const std::string& text : {bytes, bytes + "x"}) {
      for (int width : {1, 2, 3}) {
        ASSERT_EQ(Fitted(text, width, Controls::kSpaces),
                  PlainFitted(DecodeUtf8(text), width, Controls::kSpaces))
            << "U+" << std::hex << static_cast<uint32_t>(c) << ", width " << width;
      }
    }
  }
}

std::string RandomText(std::mt19937& rng, int max_pieces) {
  return test::RandomPieces(rng, test::Utf8EdgePieces(), max_pieces);
}

// Texts fitted together stop at the first character that does not fit, whichever text it is
// in, as their decoded texts joined and fitted. A sequence cut at the end of one text is no
// sequence with the first bytes of the next.
TEST(Utf8FitAll, TextsFittedTogether) {
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    const std::string a = RandomText(rng, 5), b = RandomText(rng, 5);
    const int width = std::uniform_int_distribution<int>(1, 14)(rng);
    for (Controls controls : {Controls::kKept, Controls::kSpaces}) {
      std::string out(Utf8FittedBytes(width), '\0');
      Utf8Fitter fitter(out.data(), width, controls);
      fitter.Add(a);
      fitter.Add(b);
      out.resize(static_cast<size_t>(fitter.Finish() - out.data()));
      ASSERT_EQ(out, PlainFitted(DecodeUtf8(a) + DecodeUtf8(b), width, controls))
          << "width " << width;
    }
  }
}

// The characters cut out and the spaces trimmed on the bytes are those of the decoded text.
TEST(Utf8FitAll, MidAndTrimAreThoseOfTheDecodedText) {
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = RandomText(rng, 8);
    const std::u16string decoded = DecodeUtf8(text);
    const int start = std::uniform_int_distribution<int>(0, 9)(rng);
    const int count = std::uniform_int_distribution<int>(0, 11)(rng);
    ASSERT_EQ(DecodeUtf8(MidUtf8(text, start, count)), MidCharsView(decoded, start, count))
        << "start " << start << ", count " << count;
    ASSERT_EQ(DecodeUtf8(TrimSpacesUtf8(text)), TrimSpacesView(decoded));
  }
}

// The search forms folded from the bytes are the forms of the decoded text: for every
// character of the BMP (surrogates spelled out too) alone and after a letter, for characters
// beyond it with and without a case, and for random texts of every kind of piece.
TEST(Utf8SearchForm, FormsAreTheFormsOfTheDecodedText) {
  for (char32_t c = 0; c < 0x10000; ++c) {
    for (const std::string& text : {Spelled(c), "a" + Spelled(c), Spelled(c) + "\xE3"}) {
      ASSERT_EQ(Form(text), SearchForm(DecodeUtf8(text)))
          << "U+" << std::hex << static_cast<uint32_t>(c);
    }
  }
  for (char32_t c :
       {0x10000u, 0x10400u, 0x10428u, 0x1D400u, 0x1E900u, 0x20BB7u, 0x1F600u, 0x10FFFFu}) {
    ASSERT_EQ(Form(Spelled(c)), SearchForm(DecodeUtf8(Spelled(c))))
        << "U+" << std::hex << static_cast<uint32_t>(c);
  }
  std::mt19937 rng(13);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = RandomText(rng, 8);
    ASSERT_EQ(Form(text), SearchForm(DecodeUtf8(text)));
  }
  // Every two bytes, well-formed or not.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string text = {static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(Form(text), SearchForm(DecodeUtf8(text))) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace quorvel
