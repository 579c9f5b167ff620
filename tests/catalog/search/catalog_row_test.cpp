// The catalog line of a result line: the run its record stands in, found again among records
// whose result lines are the same, and among those only the ones the keyword matches.
#include "catalog/search/catalog_row.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalog/format/catalog_error.h"
#include "catalog/search/search.h"
#include "catalog/text/utf8.h"
#include "tests/support/named_case.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::Cp932;
using test::TempFolder;
using test::U;

// A leading blank group code, which the catalog list leaves out; three records with one result
// line in three runs, of which the second has another group code ("2Dup" for "1Dup").
const char* const kCatalog =
    " ,lead.txt,先頭,r\r\n"
    "1Dup,f.txt,同じ,r\r\n"
    "1Dup,g.txt,別,x\r\n"
    "2Dup,f.txt,同じ,r\r\n"
    "3Z,h.txt,別,x\r\n"
    "1dup,f.txt,同じ,r\r\n";

struct RowCase : test::NamedCase<RowCase> {
  const char* keyword;
  std::vector<int> rows;  // for each result line in order; -1 for none
};

class CatalogRows : public testing::TestWithParam<RowCase> {};

TEST_P(CatalogRows, AreTheRunsOfTheRecordsFound) {
  TempFolder folder;
  const CatalogFile file = OpenCatalogFile(folder.WriteCatalog(Cp932(kCatalog)));
  const std::u16string keyword = U(GetParam().keyword);
  std::vector<std::u16string> lines;
  EachLine sink([&](std::u16string line) { lines.push_back(std::move(line)); });
  SearchCatalog(file, keyword, sink);
  std::vector<int> rows;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto occurrence = static_cast<size_t>(
        std::count(lines.begin(), lines.begin() + static_cast<long>(i), lines[i]));
    const CatalogRowFound found = CatalogRowOf(file, {keyword}, lines[i], occurrence);
    EXPECT_TRUE(found.record);
    rows.push_back(found.row ? static_cast<int>(*found.row) : -1);
  }
  EXPECT_EQ(rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, CatalogRows,
    testing::Values(RowCase{"OneLineInThreeRuns", "同じ", {0, 1, 3}},
                    // 2Dup's record has the same line but does not hold the keyword.
                    RowCase{"OnlyTheMatchingRecordsCount", "1dup", {0, 0, 3}},
                    RowCase{"LeadingBlankGroupHasNoLine", "先頭", {-1}},
                    RowCase{"SecondRecordOfARun", "g.txt", {0}}),
    test::CaseName());

TEST(CatalogRowOf, RecordNoLongerThereHasNone) {
  TempFolder folder;
  const CatalogFile file = OpenCatalogFile(folder.WriteCatalog(Cp932(kCatalog)));
  std::u16string line;
  EachLine sink([&](std::u16string found) { line = std::move(found); });
  SearchCatalog(file, u"g.txt", sink);
  EXPECT_FALSE(CatalogRowOf(file, {u"g.txt"}, line, 1).record);
  EXPECT_FALSE(CatalogRowOf(file, {U("同じ")}, line, 0).record);
  // Found by one keyword of several, as a search for any of them finds it.
  const CatalogRowFound found = CatalogRowOf(file, {U("同じ"), u"g.txt"}, line, 0);
  EXPECT_TRUE(found.record);
  EXPECT_EQ(found.row, std::optional<size_t>(0));
}

}  // namespace
}  // namespace quorvel
