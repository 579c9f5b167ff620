// The catalog list: runs of group keys and the 91-column lines.
#include "catalog/lines/catalog_list.h"

#include <gtest/gtest.h>

#include <vector>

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

std::vector<std::string> ListLines(const std::string& catalog_bytes) {
  TempFolder folder;
  const std::string catalog = folder.WriteCatalog(catalog_bytes);
  std::vector<std::string> lines;
  EachLine sink([&](std::u16string line) {
    EXPECT_EQ(AnsiWidth(line), kCatalogLineColumns) << ToUtf8(line);
    lines.push_back(ToUtf8(TrimSpaces(PathColumn(line))));
  });
  LoadCatalogList(OpenCatalogFile(catalog), sink);
  return lines;
}

struct RunCase : test::NamedCase<RunCase> {
  std::string catalog;
  std::vector<std::string> paths;  // the path columns of the listed lines
};

class Runs : public testing::TestWithParam<RunCase> {};

TEST_P(Runs, ListTheFirstRecordOfEachRun) {
  EXPECT_EQ(ListLines(GetParam().catalog), GetParam().paths);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Runs,
    testing::Values(
        RunCase{"AABA", "1A,a,T,R\n1A,b,T,R\n1B,c,T,R\n1A,d,T,R\n", {"A\\a", "B\\c", "A\\d"}},
        RunCase{"LetterCaseIgnored", "xab,a,T,R\nXAB,b,T,R\n", {"ab\\a"}},
        RunCase{"SurroundingSpacesIgnored", "\"1A  \",a,T,R\n\"  1A\",b,T,R\n1A,c,T,R\n", {"A\\a"}},
        RunCase{"FullWidthLetterCaseIgnored", Cp932("１ＡＢ,a,T,R\n１ａｂ,b,T,R\n"), {"ＡＢ\\a"}},
        RunCase{"LeadingBlankKeysNotListed",
                "\"\",a,T,R\n\" \",b,T,R\n1A,c,T,R\n\"\",d,T,R\n",
                {"A\\c", "\\d"}},
        RunCase{"SameKeyAgainLater", "1A,a,T,R\n1B,b,T,R\n1A,c,T,R\n", {"A\\a", "B\\b", "A\\c"}},
        // What the search ignores beyond case does not join groups: kana type, width, twins.
        RunCase{"KanaTypeAndWidthKeepGroupsApart",
                Cp932("1あ,a,T,R\n1ア,b,T,R\n1ｱ,c,T,R\n1～,d,T,R\n1~,e,T,R\n"),
                {"あ\\a", "ア\\b", "ｱ\\c", "～\\d", "~\\e"}},
        RunCase{"NoRecords", "", {}}),
    test::CaseName());

TEST(CatalogLine, TitleInSixtyColumnsThenPath) {
  CatalogRecord record{u"1Guide", u" intro.txt ", u"Title", u"ignored"};
  std::u16string line = CatalogLine(record);
  EXPECT_EQ(line,
            u"Title" + std::u16string(55, u' ') + u"Guide\\intro.txt" + std::u16string(16, u' '));
  // A title of exactly 60 columns is followed directly by the path.
  record.Title = std::u16string(30, u'\u6F22');
  line = CatalogLine(record);
  EXPECT_EQ(line.substr(0, 31), std::u16string(30, u'\u6F22') + u"G");
  // A longer title is cut, and a double-byte character that does not fit leaves a space.
  record.Title = u"x" + std::u16string(40, u'\u6F22');
  line = CatalogLine(record);
  EXPECT_EQ(line.substr(0, 32), u"x" + std::u16string(29, u'\u6F22') + u" G");
  EXPECT_EQ(AnsiWidth(line), kCatalogLineColumns);
}

}  // namespace
}  // namespace quorvel
