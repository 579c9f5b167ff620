// The keyword search: width and case folding, matches in and across every field, and the
// 165-column result lines.
#include "catalog/search/search.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalog/lines/catalog_list.h"
#include "catalog/lines/open_entry.h"
#include "catalog/text/chars.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"
#include "tests/support/named_case.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::Cp932;
using test::TempFolder;
using test::U;

// GroupCode, FileName, Title, Remarks; one record per line.
const std::string kCatalog = std::string(test::kSampleCatalog) + "4Misc,zz.txt,\"abc\",\"def\"\r\n";

// Runs one keyword over a fresh copy of kCatalog and returns the paths found, in the order the
// sink receives them. The folder is a local, so the catalog exists for the whole search; the paths
// are copies and outlive it.
std::vector<std::string> Search(const std::string& keyword) {
  TempFolder folder;
  const std::string catalog = folder.WriteCatalog(Cp932(kCatalog));
  std::vector<std::string> paths;
  EachLine sink([&](std::u16string line) {
    // Width is counted in columns, not characters: a full-width letter takes two, so lines of
    // equal width can differ in size().
    EXPECT_EQ(AnsiWidth(line), kResultLineColumns) << ToUtf8(line);
    // Trimming takes off the padding of the column, so that the cases can give bare paths such as
    // Guide\list.txt.
    paths.push_back(ToUtf8(TrimSpaces(PathColumn(line))));
  });
  SearchCatalog(OpenCatalogFile(catalog), U(keyword), sink);
  return paths;
}

struct SearchCase : test::NamedCase<SearchCase> {
  const char* keyword;
  std::vector<std::string> paths;
};

class Matches : public testing::TestWithParam<SearchCase> {};

TEST_P(Matches, FindTheRecordsInCatalogOrder) {
  // Whole vectors are compared, so a wrong order or a file reported twice fails just as a missing
  // one does.
  EXPECT_EQ(Search(GetParam().keyword), GetParam().paths);
}

// The record of zz.txt serves the matches across fields: cde takes c from the title and de from
// the remarks, and txtabc runs from the file name into the title, so no comma or quote may stand
// between the fields searched. 2forms needs the digit of the group code, which the path
// Forms\form.pdf does not show. A leading space counts: with it, list no longer finds
// Guide\list.txt.
INSTANTIATE_TEST_SUITE_P(
    Keywords, Matches,
    testing::Values(
        SearchCase{
            "FullWidthKeywordFindsHalfWidth", "ｌｉｓｔ", {"Guide\\list.txt", "Forms\\form.pdf"}},
        SearchCase{"HalfWidthKeywordFindsFullWidth", "pc", {"案内\\校内図.txt"}},
        SearchCase{"UpperCaseFindsLower", "LIST", {"Guide\\list.txt", "Forms\\form.pdf"}},
        SearchCase{"FullWidthKatakanaFindsHalfWidth", "カタカナ", {"Forms\\form.pdf"}},
        SearchCase{"LeadingSpaceMustMatchToo", " list", {"Forms\\form.pdf"}},
        SearchCase{"AcrossTitleAndRemarks", "cde", {"Misc\\zz.txt"}},
        SearchCase{"AcrossFileNameAndTitle", "txtabc", {"Misc\\zz.txt"}},
        SearchCase{"OnlyInGroupCode", "2forms", {"Forms\\form.pdf"}},
        SearchCase{"OnlyInFileName", "intro", {"Guide\\intro.txt"}},
        SearchCase{"TwoOfOneGroup", "guide", {"Guide\\intro.txt", "Guide\\list.txt"}},
        SearchCase{"DoubleByteWord", "案内", {"案内\\校内図.txt"}},
        SearchCase{"IdeographicSpaceIsASpace", "と　ＰＣ", {"案内\\校内図.txt"}},
        SearchCase{"NoMatch", "存在しない", {}}),
    test::CaseName());

// What the search ignores beyond case and width, one record to a catalog: a keyword, the title
// it is looked for in, and whether it is found. The catalog is CP932 unless the title holds
// characters that CP932 lacks; then it is UTF-8 without a byte order mark.
struct FoldCase : test::NamedCase<FoldCase> {
  const char* keyword;
  const char* title;
  bool found;
};

class Folding : public testing::TestWithParam<FoldCase> {};

TEST_P(Folding, FindsWhatIsTheSameToAReader) {
  const FoldCase& c = GetParam();
  std::string title;
  std::string mark;
  // Cp932 throws for a character it cannot encode, such as the emoji in 休暇の申請 😀. For the other
  // titles mark stays empty, so one expression below builds both kinds of catalog.
  try {
    title = Cp932(c.title);
  } catch (const std::exception&) {
    // A UTF-8 catalog, marked: ¢ alone (C2 A2) is two half-width katakana to CP932 too.
    title = c.title;
    mark = "\xEF\xBB\xBF";
  }
  TempFolder folder;
  // The other fields hold 1A, a.txt and r, where no keyword of the cases occurs, so the title
  // alone decides the result.
  const std::string catalog = folder.WriteCatalog(mark + "1A,a.txt,\"" + title + "\",r\r\n");
  std::vector<std::u16string> lines;
  EachLine sink([&](std::u16string line) { lines.push_back(line); });
  SearchCatalog(OpenCatalogFile(catalog), U(c.keyword), sink);
  // ASSERT stops on a wrong count, before lines[0] is read.
  ASSERT_EQ(lines.size(), c.found ? 1u : 0u);
  // The line shows the title as read, whatever the keyword matched it as.
  if (c.found) {
    // The title stands at the start of the line. Both sides are measured in UTF-16 units, so an
    // emoji counts two in each.
    EXPECT_EQ(lines[0].substr(0, U(c.title).size()), U(c.title));
  }
}

// The true cases pair spellings that must fold alike, the false ones bound the folding. Half-width
// ｼﾞ is ｼ followed by a separate voicing mark, so はし agrees with the first two characters of ﾊｼﾞﾒﾆ
// and must still be refused because of the mark; in ﾊｼﾗﾒﾆ no mark follows and it is found. The yen
// sign and the backslash match each other: ￥100 finds \100.
INSTANTIATE_TEST_SUITE_P(
    Keywords, Folding,
    testing::Values(FoldCase{"HiraganaFindsKatakana", "がいど", "ガイドブック", true},
                    FoldCase{"HiraganaFindsHalfWidthKatakana", "がいど", "ｶﾞｲﾄﾞ", true},
                    FoldCase{"HiraganaFindsHiragana", "がいど", "がいど", true},
                    FoldCase{"KatakanaFindsHiragana", "ガイド", "がいど", true},
                    FoldCase{"HalfWidthFindsHiragana", "ｶﾞｲﾄﾞ", "がいどぶっく", true},
                    FoldCase{"SmallKanaInTheWord", "まにゅある", "マニュアル", true},
                    FoldCase{"HiraganaVuFindsKatakanaVu", "ゔ", "ヴァイオリン", true},
                    FoldCase{"HiraganaVuFindsHalfWidthVu", "ゔぁ", "ｳﾞｧｲｵﾘﾝ", true},
                    FoldCase{"IterationMarks", "ゝ", "ヽ", true},
                    FoldCase{"DecomposedVoicedKana", "がいど", "か\u3099いと\u3099", true},
                    FoldCase{"VoicedIsNotPlain", "がいど", "カイト", false},
                    FoldCase{"PlainIsNotVoiced", "かいと", "ガイド", false},
                    FoldCase{"PlainLastKanaIsNotVoiced", "か", "ガ", false},
                    FoldCase{"PlainLastKanaIsNotVoicedHalfWidth", "はし", "ﾊｼﾞﾒﾆ", false},
                    FoldCase{"PlainLastKanaFindsPlain", "はし", "ﾊｼﾗﾒﾆ", true},
                    FoldCase{"SemiVoicedIsNotVoiced", "ぱ", "バ", false},
                    FoldCase{"SmallKanaFound", "ふぁいる", "ファイル", true},
                    FoldCase{"SmallIsNotLarge", "ふぁいる", "フアイル", false},
                    FoldCase{"LargeIsNotSmall", "つ", "ッ", false},
                    FoldCase{"KanjiStayKanji", "あん", "案内", false},
                    FoldCase{"WaveDashFindsFullWidthTilde", "〜", "9:00～17:00", true},
                    FoldCase{"FullWidthTildeFindsWaveDash", "～", "9:00〜17:00", true},
                    FoldCase{"TimesWithWaveDash", "9:00〜17:00", "受付 9:00～17:00", true},
                    FoldCase{"DoubleVerticalLine", "‖", "a∥b", true},
                    FoldCase{"ParallelTo", "∥", "a‖b", true},
                    FoldCase{"MinusSign", "−5", "－5", true},
                    FoldCase{"FullWidthHyphenMinus", "－5", "−5", true},
                    FoldCase{"EmDash", "—", "―", true}, FoldCase{"HorizontalBar", "―", "—", true},
                    FoldCase{"Cent", "¢", "￠", true}, FoldCase{"FullWidthCent", "￠", "¢", true},
                    FoldCase{"Pound", "£", "￡", true}, FoldCase{"FullWidthPound", "￡", "£", true},
                    FoldCase{"Not", "¬", "￢", true}, FoldCase{"FullWidthNot", "￢", "¬", true},
                    FoldCase{"YenFindsBackslash", "¥", "C:\\tmp", true},
                    FoldCase{"BackslashFindsYen", "\\", "100¥", true},
                    FoldCase{"FullWidthYenFindsBackslash", "￥100", "\\100", true},
                    FoldCase{"DashIsNotMinus", "―", "－", false},
                    FoldCase{"WaveDashIsNotHyphen", "〜", "9:00-17:00", false},
                    FoldCase{"DoubleLineIsNotBar", "‖", "a|b", false},
                    FoldCase{"YenIsNotDollar", "¥", "$100", false},
                    FoldCase{"Utf8CatalogKanji", "休暇", "休暇の申請 😀", true},
                    FoldCase{"Utf8CatalogKana", "がいど", "ガイド 한국어", true},
                    FoldCase{"Utf8CatalogNoMatch", "休日", "休暇の申請 😀", false}),
    test::CaseName());

TEST(ResultLine, ShowsTheFieldsAsReadAndThePathOfTheCatalogList) {
  TempFolder folder;
  const CatalogFile file = OpenCatalogFile(folder.WriteCatalog(Cp932(kCatalog)));
  std::vector<std::u16string> results;
  EachLine found([&](std::u16string line) { results.push_back(line); });
  SearchCatalog(file, u"list", found);
  ASSERT_EQ(results.size(), 2u);
  // The full-width title stays full-width: only the matching narrows.
  EXPECT_EQ(results[0].substr(0, 13), U("ＬＩＳＴ of files"));
  // Offsets here are UTF-16 units, not columns. The four full-width letters of the title take 4
  // units but 8 columns, so with single-width padding after it the 56 units before the remarks
  // fill 60 columns.
  EXPECT_EQ(results[0].substr(56, 69), U("全角の題名") + std::u16string(64, u' '));

  std::vector<std::u16string> catalog;
  EachLine listed([&](std::u16string line) { catalog.push_back(line); });
  LoadCatalogList(file, listed);
  // The list has four lines, though the cases above find five files, two of them in Guide.
  // Forms\form.pdf has index 1 both here and in the results.
  ASSERT_EQ(catalog.size(), 4u);
  // The columns are compared untrimmed, so their padding must agree as well as the path.
  EXPECT_EQ(PathColumn(results[1]), PathColumn(catalog[1]));
}

}  // namespace
}  // namespace quorvel
