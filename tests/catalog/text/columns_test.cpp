// Column fitting: padding, cutting, and never splitting a double-byte character.
#include "catalog/text/columns.h"

#include <gtest/gtest.h>

#include "catalog/text/utf8.h"
#include "catalog/text/width.h"
#include "tests/support/named_case.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::U;

// The first string of each initializer goes to the base as the name of the case, so the fields
// here start from the second value.
struct FitCase : test::NamedCase<FitCase> {
  const char* text;
  // Counted in columns, not characters; zero and negative widths are valid input and give an empty
  // text.
  int width;
  const char* expected;
};

class FitColumnsTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitColumnsTest, GivesExactlyTheWidth) {
  const FitCase& c = GetParam();
  std::u16string fitted = FitColumns(U(c.text), c.width);
  // Compared as UTF-8, the form in which the expected texts are written.
  EXPECT_EQ(ToUtf8(fitted), c.expected);
  // Measured apart from the text, so an expected value typed with the wrong number of spaces fails
  // too; a width of -5 must measure 0.
  EXPECT_EQ(AnsiWidth(fitted), c.width < 1 ? 0 : c.width);
}

// In "漢字表" at 5, two characters take 4 columns and the third needs 2, so a space fills the last
// one. In "é😀x" at 2, the space stands where the emoji did not fit, and the narrow x after it is
// not pulled forward.
INSTANTIATE_TEST_SUITE_P(
    Walk, FitColumnsTest,
    testing::Values(FitCase{"PadsShort", "ABC", 5, "ABC  "},
                    FitCase{"KeepsExact", "ABCDE", 5, "ABCDE"},
                    FitCase{"CutsLong", "ABCDEFG", 5, "ABCDE"},
                    FitCase{"SpaceForHalfOfKanji", "漢字表", 5, "漢字 "},
                    FitCase{"CutBeforeKanji", "漢字表", 4, "漢字"},
                    FitCase{"SpaceForHalfOfFullWidthLetter", "ＡＢ", 3, "Ａ "},
                    FitCase{"SpaceAfterLetter", "Aあ", 2, "A "},
                    FitCase{"OneColumnOfKanji", "漢", 1, " "},
                    FitCase{"EmptyToSpaces", "", 31, "                               "},
                    FitCase{"ZeroWidth", "ABC", 0, ""}, FitCase{"NegativeWidth", "ABC", -5, ""},
                    FitCase{"HalfWidthKatakana", "ｱｲｳ", 3, "ｱｲｳ"},
                    FitCase{"HalfWidthKatakanaCut", "ｱｲｳｴ", 3, "ｱｲｳ"},
                    FitCase{"MixedCut", "aあbいc", 6, "aあbい"},
                    FitCase{"UnrepresentableNarrowCountsOne", "éñx", 2, "éñ"},
                    FitCase{"UnrepresentableWideCountsTwo", "é😀x", 3, "é😀"},
                    FitCase{"UnrepresentableWideNeverSplit", "é😀x", 2, "é "},
                    FitCase{"HangulAndWaveDashCountTwo", "한〜x", 5, "한〜x"}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
