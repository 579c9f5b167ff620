// CP932 written straight as UTF-8 against the way through UTF-16: decoding, fitting to the
// columns, the rule on control characters and encoding, for every byte and pair, at the edges
// of a column and of a text.
#include "catalog/text/cp932_utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/text/columns.h"
#include "catalog/text/chars.h"
#include "catalog/text/cp932.h"
#include "catalog/text/utf8.h"
#include "tests/support/named_case.h"
#include "tests/support/random_text.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::Cp932;

// The way through UTF-16 that the writer must match byte for byte.
std::string PlainFitted(std::u16string_view text, int width, Controls controls) {
  std::u16string fitted = FitColumns(text, width);
  if (controls == Controls::kSpaces) ControlsToSpaces(fitted);
  return ToUtf8(fitted);
}

std::string PlainFitted(std::string_view cp932, int width, Controls controls) {
  return PlainFitted(DecodeCp932(cp932), width, controls);
}

std::string Fitted(std::string_view cp932, int width, Controls controls) {
  std::string out(FittedBytes(width), '\0');
  char* end = WriteFittedCp932(cp932, width, controls, out.data());
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

struct FitCase : test::NamedCase<FitCase> {
  std::string bytes;
  int width;
};

class Cp932Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Cp932Fit, SameBytesAsThroughUtf16) {
  const FitCase& c = GetParam();
  for (Controls controls : {Controls::kKept, Controls::kSpaces}) {
    EXPECT_EQ(Fitted(c.bytes, c.width, controls), PlainFitted(c.bytes, c.width, controls))
        << (controls == Controls::kSpaces ? "controls as spaces" : "controls kept");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Cp932Fit,
    testing::Values(FitCase{"Pads", "ab", 5}, FitCase{"Cuts", "abcdef", 3},
                    FitCase{"PairAtTheLastColumnIsASpace", Cp932("a漢字"), 4},
                    FitCase{"PairThatFitsExactly", Cp932("a漢"), 3},
                    FitCase{"HalfWidthKanaIsOneColumn", Cp932("ｶﾞｲﾄﾞ"), 4},
                    FitCase{"LeadByteAtTheEndIsReplaced", "ab\x82", 6},
                    FitCase{"LeadByteBeforeABadTrail",
                            "\x82\xFF"
                            "b",
                            6},
                    FitCase{"PairOfTheRightShapeWithNoCharacter",
                            "\x85\x40"
                            "b",
                            6},
                    FitCase{"BytesThatAreNoCharacter", "\x80\xA0\xFD\xFE\xFF", 8},
                    FitCase{"ReplacementCutAtTheColumn", "a\x85\x40\x85\x40", 2},
                    FitCase{"ControlCharacters", std::string("a\tb\x01\x1A\x1C\x7F\r\n", 9), 12},
                    FitCase{"NulByte", std::string("a\0b", 3), 4},
                    FitCase{"ControlAtTheCut", "ab\x7F", 2}, FitCase{"Backslash", "a\\b~", 5},
                    FitCase{"ZeroWidth", "ab", 0}, FitCase{"Empty", "", 3}),
    test::CaseName());

// Every byte alone, every pair, and every pair before a letter, in a column of each width the
// character can meet: room for it, for only its first half and for none of it.
TEST(Cp932FitAll, EveryByteAndPair) {
  for (int b = 0; b < 256; ++b) {
    for (int t = -1; t < 256; ++t) {
      std::string bytes(1, static_cast<char>(b));
      if (t >= 0) bytes += static_cast<char>(t);
      for (const std::string& text : {bytes, bytes + "x"}) {
        for (int width : {1, 2, 3, 4}) {
          for (Controls controls : {Controls::kKept, Controls::kSpaces}) {
            ASSERT_EQ(Fitted(text, width, controls), PlainFitted(text, width, controls))
                << "bytes " << b << " " << t << ", width " << width;
          }
        }
      }
    }
  }
}


std::string RandomText(std::mt19937& rng, int max_pieces) {
  return test::RandomPieces(rng, test::Cp932EdgePieces(), max_pieces);
}

// Texts fitted together stop at the first character that does not fit, whichever text it is
// in, as their decoded texts joined and fitted: the relative path is a folder, a backslash and
// a file name. A lead byte that ends one text is no pair with the first byte of the next.
TEST(Cp932FitAll, TextsFittedTogether) {
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    const std::string a = RandomText(rng, 5), b = RandomText(rng, 5);
    const int width = std::uniform_int_distribution<int>(1, 14)(rng);
    for (Controls controls : {Controls::kKept, Controls::kSpaces}) {
      std::string out(FittedBytes(width), '\0');
      Cp932Fitter fitter(out.data(), width, controls);
      fitter.Add(a);
      fitter.Add(b);
      out.resize(static_cast<size_t>(fitter.Finish() - out.data()));
      ASSERT_EQ(out, PlainFitted(DecodeCp932(a) + DecodeCp932(b), width, controls))
          << "width " << width;
    }
  }
}

// The characters cut out and the spaces trimmed on the bytes are those of the decoded text.
TEST(Cp932FitAll, MidAndTrimAreThoseOfTheDecodedText) {
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = RandomText(rng, 8);
    const std::u16string decoded = DecodeCp932(text);
    const int start = std::uniform_int_distribution<int>(0, 9)(rng);
    const int count = std::uniform_int_distribution<int>(0, 11)(rng);
    ASSERT_EQ(DecodeCp932(MidCp932(text, start, count)), MidCharsView(decoded, start, count))
        << "start " << start << ", count " << count;
    ASSERT_EQ(DecodeCp932(TrimSpacesCp932(text)), TrimSpacesView(decoded));
  }
}


}  // namespace
}  // namespace quorvel
