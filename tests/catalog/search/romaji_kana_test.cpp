// Romaji read as kana: the spellings of Hepburn, Kunrei and the input methods, and what is no
// romaji at all.
#include "catalog/search/romaji_kana.h"

#include <gtest/gtest.h>

#include <optional>

#include "catalog/text/utf8.h"
#include "tests/support/named_case.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::U;

// In KanaCase{"Hepburn", "shinchoku", "しんちょく"} the first string initialises the NamedCase base and
// the other two the fields here, so the order of the fields matters.
struct KanaCase : test::NamedCase<KanaCase> {
  const char* keyword;
  const char* hiragana;  // null: it does not convert
};

class Kana : public testing::TestWithParam<KanaCase> {};

TEST_P(Kana, ReadAsAnInputMethodWould) {
  const std::optional<std::u16string> kana = RomajiToHiragana(U(GetParam().keyword));
  if (GetParam().hiragana) {
    // ASSERT ends the test here, so an empty optional is not dereferenced on the next line.
    ASSERT_TRUE(kana);
    EXPECT_EQ(ToUtf8(*kana), GetParam().hiragana);
  } else {
    // The streamed text is evaluated when the check fails, which is when kana holds a value to
    // show.
    EXPECT_FALSE(kana) << ToUtf8(*kana);
  }
}

// The whole keyword must convert: kaigix gives nothing, though kaigi reads かいぎ. Before a consonant
// n and nn are both one ん (kanri, konnbanwa); in konnichiha the first n is ん and the second begins
// に; the apostrophe in kan'i keeps n from joining i as に. Length is tested on both sides of its
// limit, at 32 and 33 letters.
INSTANTIATE_TEST_SUITE_P(
    Spellings, Kana,
    testing::Values(
        KanaCase{"Hepburn", "shinchoku", "しんちょく"},
        KanaCase{"Kunrei", "sintyoku", "しんちょく"}, KanaCase{"ShiAndSi", "shisi", "しし"},
        KanaCase{"ChiAndTi", "chiti", "ちち"}, KanaCase{"TsuAndTu", "tsutu", "つつ"},
        KanaCase{"FuAndHu", "fuhu", "ふふ"}, KanaCase{"JiAndZi", "jizi", "じじ"},
        KanaCase{"ShaAndSya", "shasya", "しゃしゃ"}, KanaCase{"ChaAndTya", "chatya", "ちゃちゃ"},
        KanaCase{"JaJyaZya", "jajyazya", "じゃじゃじゃ"},
        KanaCase{"NBeforeConsonant", "kanri", "かんり"}, KanaCase{"NAtTheEnd", "hon", "ほん"},
        KanaCase{"DoubleNBeforeConsonant", "konnbanwa", "こんばんわ"},
        KanaCase{"NBeforeNAndVowel", "konnichiha", "こんにちは"},
        KanaCase{"NApostrophe", "kan'i", "かんい"},
        KanaCase{"HepburnMBeforeB", "shimbun", "しんぶん"},
        KanaCase{"DoubledConsonant", "kitte", "きって"},
        KanaCase{"TchIsSmallTsu", "matcha", "まっちゃ"}, KanaCase{"XtuAndLtu", "xtultu", "っっ"},
        KanaCase{"SmallVowels", "fuxalo", "ふぁぉ"},
        KanaCase{"HyphenIsLongMark", "ko-hi-", "こーひー"},
        KanaCase{"OhIsLong", "tohkyoh", "とうきょう"},
        KanaCase{"UpperCase", "GIJIROKU", "ぎじろく"},
        KanaCase{"MixedCase", "GiJiRoKu", "ぎじろく"},
        KanaCase{"FullWidth", "ＧＩＪＩＲＯＫＵ", "ぎじろく"},
        KanaCase{"FullWidthLower", "ｋａｉｇｉ", "かいぎ"}, KanaCase{"Vu", "vuxa", "ゔぁ"},
        KanaCase{"Wo", "wo", "を"}, KanaCase{"OneLetterIsTooShort", "a", nullptr},
        KanaCase{"ThirtyThreeLettersAreTooMany", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", nullptr},
        KanaCase{"ThirtyTwoLettersAreNot", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                 "ああああああああああああああああああああああああああああああああ"},
        KanaCase{"ConsonantsAlone", "pc", nullptr}, KanaCase{"PartlyRomaji", "kaigix", nullptr},
        KanaCase{"Digit", "kaigi2", nullptr}, KanaCase{"Space", "kaigi notes", nullptr},
        KanaCase{"Kana", "かいぎ", nullptr}, KanaCase{"OnlyMarks", "--", nullptr},
        KanaCase{"ApostropheNotAfterN", "ka'i", nullptr}, KanaCase{"LoneQ", "qa", nullptr}),
    test::CaseName());

TEST(Kana, KatakanaOfHiragana) { EXPECT_EQ(ToUtf8(Katakana(u"ぎじろく・ゔぁ")), "ギジロク・ヴァ"); }

// The ways a spelling reads, beyond the exact one: every long vowel written or left out.
TEST(Kana, StepsOfALongVowel) {
  const std::string letters = "tokyo";
  std::vector<std::u16string> after_to;
  // The place is two letters into tokyo, behind と. From there the reading may take an う or お that
  // the spelling leaves out, or go on to きょ; the comparison fixes that order too.
  const KanaPlace place = After(letters, {}, {u"と", 2, true});
  for (const KanaStep& step : KanaSteps(letters, place)) after_to.push_back(step.kana);
  EXPECT_EQ(after_to, (std::vector<std::u16string>{u"う", u"お", u"きょ"}));
  // All five letters are used up, so the two steps left are vowels written in; with 0 in place of
  // 'o' there is none.
  EXPECT_TRUE(KanaSteps(letters, {5, 'o'}).size() == 2) << "left out at the end";
  EXPECT_TRUE(KanaSteps(letters, {5, 0}).empty());
}

}  // namespace
}  // namespace quorvel
