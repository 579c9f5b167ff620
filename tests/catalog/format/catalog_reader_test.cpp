// The catalog reader's item rules, its failures, and the relative path of a record.
#include "catalog/format/catalog_reader.h"
#include "catalog/format/catalog_error.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <vector>

#include "catalog/text/utf8.h"
#include "tests/support/named_case.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::TempFolder;
using test::U;
using Fields = std::array<std::string, 4>;

// Reads a whole catalog into a list, with each item turned into UTF-8 so that it compares with
// plain literals. The line number given with each record is dropped. A CatalogError passes through
// to the caller, and the records read before it are lost, so the failure tests look at the error
// alone.
std::vector<Fields> ReadAll(const std::string& path, size_t chunk_bytes = kReadChunkBytes) {
  std::vector<Fields> out;
  ReadCatalog(
      path,
      [&](const CatalogRecord& r, int64_t) {
        out.push_back(
            {ToUtf8(r.GroupCode), ToUtf8(r.FileName), ToUtf8(r.Title), ToUtf8(r.Remarks)});
      },
      chunk_bytes);
  return out;
}

// Read chunks so small that every item, quote and line end crosses a refill, and the usual one.
constexpr size_t kChunkSizes[] = {1, 2, 3, 7, kReadChunkBytes};

// The bytes of a catalog file and the records they must give, the same at every chunk size.
struct ReadCase : test::NamedCase<ReadCase> {
  std::string bytes;
  std::vector<Fields> expected;
};

class ReaderItems : public testing::TestWithParam<ReadCase> {};

// Reads the same file once per chunk size. At one byte a chunk, a CR is always parted from its LF
// and an opening quote from its item, so state the reader failed to carry over a refill would show
// up as a different record.
TEST_P(ReaderItems, ReadsRecords) {
  TempFolder folder;
  const std::string path = folder.Write("c.csv", GetParam().bytes);
  for (size_t chunk : kChunkSizes) {
    EXPECT_EQ(ReadAll(path, chunk), GetParam().expected) << "chunk " << chunk;
  }
}

// Four items make a record, however they are spread over lines. A line end where a new item could
// start is skipped, as are spaces, so blank lines give nothing; straight after a comma it ends an
// empty item instead. Thus "1A,a,T,\n" gives a record whose last item is empty, while "\n\r\n1A"
// begins with 1A. A quote opens a quoted item only as its first character, so a"b keeps its quote
// and "a"b becomes ab.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReaderItems,
    testing::Values(
        ReadCase{"OneRecordPerLine",
                 "1A,a.txt,T,R\n2B,b.txt,U,S\n",
                 {{"1A", "a.txt", "T", "R"}, {"2B", "b.txt", "U", "S"}}},
        ReadCase{"Cp932Fields",
                 // 1案内,校内図.txt,漢字,ｱｲｳ
                 "1\x88\xc4\x93\xe0,\x8d\x5a\x93\xe0\x90\x7d.txt,\x8a\xbf\x8e\x9a,\xb1\xb2\xb3\r\n",
                 {{"1案内", "校内図.txt", "漢字", "ｱｲｳ"}}},
        ReadCase{"QuotesKeepCommasAndSpaces",
                 "\"1A\",\" a.txt \",\"T, with comma\",\" R \"\n",
                 {{"1A", " a.txt ", "T, with comma", " R "}}},
        ReadCase{"LeadingSpacesSkipped", "   1A,   a.txt,  T,    R\n", {{"1A", "a.txt", "T", "R"}}},
        ReadCase{"QuotedLeadingSpaceKept", "\" X01\",f,T,R\n", {{" X01", "f", "T", "R"}}},
        ReadCase{"TrailingSpacesOfUnquotedKept",
                 "1A ,a.txt  ,T ,R \n",
                 {{"1A ", "a.txt  ", "T ", "R "}}},
        ReadCase{"LineEndsSeparateLikeCommas", "1A\na.txt\nT\nR\n", {{"1A", "a.txt", "T", "R"}}},
        ReadCase{
            "CrLfFile", "1A,a,T,R\r\n2B,b,U,S\r\n", {{"1A", "a", "T", "R"}, {"2B", "b", "U", "S"}}},
        ReadCase{
            "LoneCrFile", "1A,a,T,R\r2B,b,U,S\r", {{"1A", "a", "T", "R"}, {"2B", "b", "U", "S"}}},
        ReadCase{"MixedLineEnds",
                 "1A,a,T,R\r\n2B,b,U,S\r3C,c,V,W\n4D,d,X,Y",
                 {{"1A", "a", "T", "R"},
                  {"2B", "b", "U", "S"},
                  {"3C", "c", "V", "W"},
                  {"4D", "d", "X", "Y"}}},
        ReadCase{"NoLineEndAtTheEnd", "1A,a,T,R", {{"1A", "a", "T", "R"}}},
        ReadCase{"BlankLinesSkipped",
                 "\n\r\n1A,a,T,R\n\n   \n2B,b,U,S\n\n\n",
                 {{"1A", "a", "T", "R"}, {"2B", "b", "U", "S"}}},
        ReadCase{"EmptyItems", "1A,,,\n,b,\"\",S\n", {{"1A", "", "", ""}, {"", "b", "", "S"}}},
        ReadCase{"CommaBeforeLineEndGivesEmptyItem",
                 "1A,a,T,\n2B,b,U,S\n",
                 {{"1A", "a", "T", ""}, {"2B", "b", "U", "S"}}},
        ReadCase{"QuoteInsideUnquotedIsData", "1A,a\"b,T\"x,R\n", {{"1A", "a\"b", "T\"x", "R"}}},
        ReadCase{"TextAfterClosingQuoteKept", "1A,\"a\"b,T,R\n", {{"1A", "ab", "T", "R"}}},
        ReadCase{"LineEndInsideQuotesIsData",
                 "1A,a,\"two\nlines\",R\n",
                 {{"1A", "a", "two\nlines", "R"}}},
        ReadCase{"TabsAreData", "1A,\ta,T\t,R\n", {{"1A", "\ta", "T\t", "R"}}},
        // Five items on a line shift the next record: the reader does not resynchronise.
        ReadCase{"ExtraItemShiftsRecords",
                 "1A,a,T,R,X\n2B,b,U\n",
                 {{"1A", "a", "T", "R"}, {"X", "2B", "b", "U"}}},
        ReadCase{"EmptyFile", "", {}}, ReadCase{"OnlyLineEnds", "\r\n\n\r", {}},
        // Old Windows tools end a file with 0x1A; there it ends the file, elsewhere it is data.
        ReadCase{"EndOfFileMark", "1A,a,T,R\r\n\x1A", {{"1A", "a", "T", "R"}}},
        ReadCase{"EndOfFileMarkRightAfterTheLastItem", "1A,a,T,R\x1A", {{"1A", "a", "T", "R"}}},
        ReadCase{"EndOfFileMarkAlone", "\x1A", {}},
        ReadCase{"Utf8EndOfFileMark",
                 "\xEF\xBB\xBF"
                 "1A,a,T,R\n\x1A",
                 {{"1A", "a", "T", "R"}}},
        ReadCase{"ControlByte1AElsewhereIsData",
                 "1A,a,T\x1A,\x1AR\r\n",
                 {{"1A", "a", "T\x1A", "\x1AR"}}}),
    test::CaseName());

// A catalog that must fail, the line its error must name, counted from 1, and a piece of the cause
// text.
struct FailCase : test::NamedCase<FailCase> {
  std::string bytes;
  int64_t line;
  const char* cause;
};

class ReaderFailures : public testing::TestWithParam<FailCase> {};

TEST_P(ReaderFailures, NameTheLineWhereTheRecordBegan) {
  TempFolder folder;
  std::string path = folder.Write("c.csv", GetParam().bytes);
  for (size_t chunk : kChunkSizes) {
    try {
      ReadAll(path, chunk);
      // Reached only if nothing was thrown. It records the failure without leaving the test, so
      // the other chunk sizes are still tried.
      ADD_FAILURE() << "no error, chunk " << chunk;
    } catch (const CatalogError& e) {
      EXPECT_EQ(e.path(), path);
      EXPECT_EQ(e.line(), GetParam().line) << "chunk " << chunk;
      EXPECT_NE(e.cause().find(GetParam().cause), std::string::npos) << e.cause();
      // The text of what() must stand on its own, with both the path and the line in it.
      std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos);
      EXPECT_NE(what.find(std::to_string(GetParam().line) + " 行目"), std::string::npos) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EndOfFile, ReaderFailures,
    testing::Values(FailCase{"LastRecordHasThreeFields", "1A,a,T,R\n2B,b,U\n", 2, "3 項目"},
                    FailCase{"OnlyOneField", "1A,a,T,R\n\n\n2B", 4, "1 項目"},
                    FailCase{"UnclosedQuote", "1A,a,T,R\n2B,\"b,U,S\n3C,c,V,W\n", 2, "引用符"},
                    // Only the very last 0x1A ends the file; the one before it is an item.
                    FailCase{"TwoEndOfFileMarks", "1A,a,T,R\r\n\x1A\x1A", 2, "1 項目"}),
    test::CaseName());

// Both errors come from the constructor, before any record has begun, so the line is 0.
TEST(ReaderFailures, MissingFileOrFolderNamesPathAndCause) {
  TempFolder folder;
  struct {
    std::string path;
    const char* cause;
  } cases[] = {{folder.path() + "missing.csv", "ファイルがありません"},
               {folder.path(), "ファイルではなくフォルダーです"}};
  for (const auto& c : cases) {
    try {
      CatalogReader reader(c.path);
      FAIL() << c.path;
    } catch (const CatalogError& e) {
      EXPECT_EQ(e.line(), 0);
      EXPECT_EQ(e.cause(), c.cause);
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos);
    }
  }
}

TEST(Reader, RecordsLongerThanTheReadChunk) {
  // Items that cross the reader's chunk boundaries, quoted and not, come out whole.
  std::string big(700000, 'x');
  std::string bytes = "1A,a,\"" + big + "\"," + big + "\r\n2B,b,T,R\r\n";
  TempFolder folder;
  CatalogReader reader(folder.Write("c.csv", bytes));
  CatalogRecord record;
  ASSERT_TRUE(reader.Next(record));
  // The text is ASCII, so the decoded length equals the byte count. Comparing lengths keeps 700000
  // characters out of a failure message.
  EXPECT_EQ(record.Title.size(), big.size());
  EXPECT_EQ(record.Remarks.size(), big.size());
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(reader.RecordLine(), 2);
  EXPECT_EQ(record.Remarks, u"R");
  EXPECT_FALSE(reader.Next(record));
}

// A file with no separator in gigabytes must fail, not be taken into memory whole.
TEST(ReaderFailures, ItemLongerThanTheLimit) {
  TempFolder folder;
  // An item of exactly this many bytes is still accepted, and one byte more fails. The quotes
  // don't count, as the last case shows. In the third case one byte less than the limit stands
  // inside the quotes and two follow them, which is one too many. The second case has neither a
  // separator nor a line end after the item, so the limit must act without waiting for one.
  const std::string limit(kMaxItemBytes, 'x');
  struct {
    std::string bytes;
    int64_t line;  // where the failing record begins; 0 for no failure
  } cases[] = {{"1A,a,T,R\r\n2B,b,\"" + limit + "x\",R\r\n", 2},
               {"1A,a,T,R\r\n2B,b,T," + limit + "x", 2},
               // The text after a closing quote counts too.
               {"1A,a,\"" + limit.substr(1) + "\"xy,R\r\n", 1},
               {"1A,a,\"" + limit + "\",R\r\n", 0}};
  for (const auto& c : cases) {
    const std::string path = folder.Write("c.csv", c.bytes);
    // The case at the limit must read as one whole record; the others must throw.
    if (c.line == 0) {
      EXPECT_EQ(ReadAll(path).size(), 1u);
      continue;
    }
    try {
      ReadAll(path);
      ADD_FAILURE() << "no error";
    } catch (const CatalogError& e) {
      EXPECT_EQ(e.cause(), "項目が長すぎます（16 MiB を超えています）");
      EXPECT_EQ(e.line(), c.line);
    }
  }
}

// A catalog that keeps growing while it is read (a log, a copy still in progress) must still end.
TEST(Reader, ReadsOnlyTheSizeTheFileHadWhenOpened) {
  TempFolder folder;
  const std::string path = folder.Write("c.csv", "1A,a,T,R\r\n");
  // With chunks of 4 bytes the 10-byte file takes several reads, so without the size taken at
  // opening, later reads would run on into the record appended below.
  CatalogReader reader(path, 4);
  {
    // The inner block closes the stream, which puts the added bytes in the file before the reader
    // goes on.
    std::ofstream more(path, std::ios::app | std::ios::binary);
    more << "2B,b,U,S\r\n";
  }
  CatalogRecord record;
  ASSERT_TRUE(reader.Next(record));
  // The end must be a clean one: the appended record is neither returned nor reported as an
  // incomplete record.
  EXPECT_FALSE(reader.Next(record));
}

TEST(Reader, LineNumbersCountQuotedLineEnds) {
  TempFolder folder;
  CatalogReader reader(folder.Write("c.csv", "1A,a,\"x\r\ny\",R\r\n\r\n2B,b,T,R\n"));
  CatalogRecord record;
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(reader.RecordLine(), 1);
  ASSERT_TRUE(reader.Next(record));
  EXPECT_EQ(reader.RecordLine(), 4);
}

// A group code and file name as they stand in a record, and the relative path they must give.
struct PathCase : test::NamedCase<PathCase> {
  const char* group;
  const char* file;
  const char* expected;
};

class RelativePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(RelativePathTest, FolderFromGroupCodeAndTrimmedFile) {
  // Title and remarks are left empty, as the expected path is made of the other two alone.
  CatalogRecord record{U(GetParam().group), U(GetParam().file), u"", u""};
  EXPECT_EQ(ToUtf8(RelativePath(record)), GetParam().expected);
}

// The folder is the group code without its first character, cut to ten characters and then
// trimmed: "*ABCDEFGHIJKLM" gives ABCDEFGHIJ, and "1 ab  " gives ab. The first character goes even
// if it is a space, so " X01" gives X01. A code of one character or none leaves the folder empty,
// but the backslash stays, as in "\f.txt". The file name loses the spaces around it.
INSTANTIATE_TEST_SUITE_P(
    Parts, RelativePathTest,
    testing::Values(PathCase{"Short", "1Guide", " intro.txt ", "Guide\\intro.txt"},
                    PathCase{"LongGroupCode", "*ABCDEFGHIJKLM", "f", "ABCDEFGHIJ\\f"},
                    PathCase{"LeadingSpaceIsDropped", " X01", "f", "X01\\f"},
                    PathCase{"SpacesAroundFolder", "1 ab  ", "f", "ab\\f"},
                    PathCase{"OneCharacter", "A", "f.txt", "\\f.txt"},
                    PathCase{"Empty", "", "f.txt", "\\f.txt"},
                    PathCase{"DoubleByte", "5案内", "校内図.txt", "案内\\校内図.txt"}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
