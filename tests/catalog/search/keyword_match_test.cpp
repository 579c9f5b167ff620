// The parts of a result line that a keyword matched, for the window to highlight: every
// occurrence in the title, the remarks and the path column, never the filling spaces or the
// backslash the path is joined with.
#include "catalog/search/keyword_match.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalog/lines/list_lines.h"
#include "tests/support/named_case.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::U;

struct RangeCase : test::NamedCase<RangeCase> {
  CatalogRecord record;
  const char* keyword;
  std::vector<TextRange> ranges;  // in the result line, which has the title at 0
};

class ResultLineRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(ResultLineRanges, AreWhereTheKeywordStands) {
  const RangeCase& c = GetParam();
  EXPECT_EQ(ResultLineMatches(ResultLine(c.record), MakeSearchKey(U(c.keyword))), c.ranges);
}

// The remarks start at unit 60 and the path at 134 where the title and remarks are ASCII.
INSTANTIATE_TEST_SUITE_P(
    Lines, ResultLineRanges,
    testing::Values(
        RangeCase{"InTitle", {u"1Guide", u"a.txt", u"ＬＩＳＴ of files", u"r"}, "list", {{0, 4}}},
        RangeCase{"EveryOccurrence",
                  {u"1G", u"a.txt", u"ab xab", u"ab"},
                  "AB",
                  {{0, 2}, {4, 6}, {60, 62}}},
        RangeCase{"OverlappingOccurrences", {u"1G", u"a.txt", u"aaa", u"r"}, "aa", {{0, 3}}},
        RangeCase{
            "AcrossTitleAndRemarks", {u"1G", u"a.txt", u"abc", u"def"}, "cd", {{2, 3}, {60, 61}}},
        RangeCase{"CutTitleDoesNotRunIntoRemarks",
                  {u"1G", u"a.txt", std::u16string(61, u'x'), u"yz"},
                  "xy",
                  {}},
        RangeCase{"PathFolderAndFileJoined",
                  {u"1Guide", u"intro.txt", u"t", u"r"},
                  "guideintro",
                  {{134, 139}, {140, 145}}},
        RangeCase{"NotTheJoiningBackslash", {u"1Guide", u"intro.txt", u"t", u"r"}, "\\", {}},
        RangeCase{"BackslashOfTheFileName", {u"1G", u"sub\\f.txt", u"t", u"r"}, "¥", {{139, 140}}},
        RangeCase{"NotTheFillingSpaces", {u"1G", u"a.txt", u"a", u"b"}, "  ", {}},
        RangeCase{
            "KanaOfAnotherKindAndWidth", {u"1G", u"a.txt", u"ｶﾞｲﾄﾞ", u"r"}, "がいど", {{0, 5}}},
        RangeCase{"PlainKanaNotBeforeAMark", {u"1G", u"a.txt", u"ガカｶﾞ", u"r"}, "か", {{1, 2}}},
        RangeCase{"MarkInsideAVoicedKana", {u"1G", u"a.txt", u"ガ", u"r"}, "ﾞ", {{0, 1}}},
        RangeCase{"TwinCharacter", {u"1G", u"a.txt", u"9:00～17:00", u"r"}, "〜", {{4, 5}}},
        RangeCase{"SupplementaryCharacter", {u"1G", u"a.txt", u"𠮷野家", u"r"}, "𠮷", {{0, 2}}},
        RangeCase{"OnlyInGroupCode", {u"1Guide", u"a.txt", u"t", u"r"}, "1guide", {}}),
    test::CaseName());

TEST(ResultLineRanges, EmptyKeywordMatchesNothing) {
  const std::u16string line = ResultLine({u"1G", u"a.txt", u"t", u"r"});
  EXPECT_TRUE(ResultLineMatches(line, MakeSearchKey(u"")).empty());
}

}  // namespace
}  // namespace quorvel
