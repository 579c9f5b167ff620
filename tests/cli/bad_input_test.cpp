// Catalogs a user may hand the program, fed to the built program's command line: each gives a
// clear message and the right exit status, or reads as data, and memory stays bounded by the
// longest record, never by the size of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "catalog/lines/catalog_list.h"
#include "catalog/lines/open_entry.h"
#include "catalog/search/search.h"
#include "catalog/text/chars.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"
#include "tests/support/named_case.h"
#include "tests/support/output_lines.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::OutputLines;
using test::ProgramRun;
using test::RunProgram;
using test::TempFolder;
using namespace std::string_literals;

struct BadCatalog : test::NamedCase<BadCatalog> {
  std::string bytes;  // the catalog; empty name of a kind below for special set-ups
  std::vector<std::string> args;
  int status;
  const char* message;  // expected in standard error; empty for none
  size_t lines;
};

class Catalogs : public testing::TestWithParam<BadCatalog> {};

TEST_P(Catalogs, ClearMessageOrReadAsData) {
  const BadCatalog& c = GetParam();
  TempFolder app;
  app.Write("quorvelitiran.csv", c.bytes);
  std::vector<std::string> args = c.args;
  args.push_back(app.path());
  ProgramRun run = RunProgram(args);
  EXPECT_EQ(run.status, c.status) << run.err;
  if (*c.message) {
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(app.path() + "quorvelitiran.csv"), std::string::npos) << run.err;
  } else {
    EXPECT_EQ(run.err, "");
  }
  std::vector<std::u16string> lines = OutputLines(run.out);
  EXPECT_EQ(lines.size(), c.lines);
  const int width = args[0] == "--list" ? kCatalogLineColumns : kResultLineColumns;
  for (const std::u16string& line : lines) EXPECT_EQ(AnsiWidth(line), width) << ToUtf8(line);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Catalogs,
    testing::Values(
        BadCatalog{"Empty", "", {"--list"}, 0, "", 0},
        BadCatalog{"OnlyLineEnds", "\r\n\n\r\r\n", {"--list"}, 0, "", 0},
        BadCatalog{"LastRecordThreeFields",
                   "1A,a,T,R\r\n2B,b,T\r\n",
                   {"--list"},
                   1,
                   "の 2 行目: レコードの途中でファイルが終わっています",
                   1},
        BadCatalog{"UnclosedQuote",
                   "1A,a,T,R\r\n2B,b,\"T,R\r\n3C,c,T,R\r\n",
                   {"--list"},
                   1,
                   "の 2 行目: 引用符が閉じられないままファイルが終わっています",
                   1},
        BadCatalog{"SearchStopsAtTheCut",
                   "1A,a,T,R\r\n2B,b,T,R\r\n3C,c,T\r\n",
                   {"--search", "t"},
                   1,
                   "の 3 行目",
                   2},
        BadCatalog{
            "MixedLineEnds", "1A,a,T,R\n2B,b,T,R\r\n3C,c,T,R\r4D,d,T,R", {"--list"}, 0, "", 4},
        BadCatalog{"InvalidBytes",
                   "1A,a,\x82\xFF\x80\xA0\xFD\xFE\xFFtitle,R\r\n2B,b,T,\x81",
                   {"--list"},
                   0,
                   "",
                   2},
        BadCatalog{
            "NulAndTabs", "1A,a\0b,T\tx\0,R\r\n2B,b,\t,\0\r\n"s, {"--search", "b"}, 0, "", 2},
        BadCatalog{"Utf8ByteOrderMark",
                   "\xEF\xBB\xBF"
                   "1案内,校内図.txt,é¥😀 title,備考\r\n",
                   {"--list"},
                   0,
                   "",
                   1},
        BadCatalog{"PathTooLong",
                   "1A,a,T,R\r\n1ABCDEFGHIJ,0123456789012345678901.txt,T,R\r\n",
                   {"--list"},
                   0,
                   "の 2 行目: ファイルの場所「ABCDEFGHIJ\\0123456789012345678901.txt」",
                   2}),
    test::CaseName());

TEST(Catalogs, InvalidBytesBecomeOneColumnEachAndLeaveThePathAlone) {
  TempFolder app;
  app.Write("quorvelitiran.csv", "1Dir,\x8d\x5a.txt,\x82\xFF\x80title,R\r\n");
  ProgramRun run = RunProgram({"--list", app.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::u16string> lines = OutputLines(run.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 8), u"\uFFFD\uFFFD\uFFFDtitle");
  EXPECT_EQ(TrimSpaces(PathColumn(lines[0])), u"Dir\\\u6821.txt");
}

TEST(Catalogs, Utf8CatalogCountsCp932Columns) {
  TempFolder app;
  app.Write("quorvelitiran.csv",
            "\xEF\xBB\xBF"
            "1案内,校内図.txt,é¥😀,備考\r\n");
  ProgramRun run = RunProgram({"--list", app.path()});
  std::vector<std::u16string> lines = OutputLines(run.out);
  ASSERT_EQ(lines.size(), 1u);
  // é, ¥ and the emoji are not in CP932: é and ¥ one column each, the emoji, East Asian Wide,
  // two, so 56 spaces follow them.
  EXPECT_EQ(lines[0], test::U("é¥😀") + std::u16string(56, u' ') + test::U("案内\\校内図.txt") +
                          std::u16string(16, u' '));
}

TEST(Catalogs, MissingFolderPipeOrDevice) {
  TempFolder app;
  struct {
    std::string folder;
    const char* cause;
  } cases[] = {{app.path() + "none/", "ファイルがありません"},
               {app.path(), "ファイルではなくフォルダーです"},
               {app.path() + "pipe/", "通常のファイルではありません"},
               {app.path() + "device/", "通常のファイルではありません"}};
  std::filesystem::create_directory(app.path() + "quorvelitiran.csv");
  // A named pipe nobody writes to, and a link to a device that never ends: neither may hang.
  std::filesystem::create_directory(app.path() + "pipe");
  ASSERT_EQ(mkfifo((app.path() + "pipe/quorvelitiran.csv").c_str(), 0644), 0);
  std::filesystem::create_directory(app.path() + "device");
  std::filesystem::create_symlink("/dev/zero", app.path() + "device/quorvelitiran.csv");
  for (const auto& c : cases) {
    ProgramRun run = RunProgram({"--list", c.folder});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "カタログを読み込めません: " + c.folder + "quorvelitiran.csv: " + c.cause + "\n");
  }
}

TEST(Catalogs, NoReadPermission) {
  TempFolder app;
  const std::string catalog = app.Write("quorvelitiran.csv", "1A,a,T,R\r\n");
  chmod(catalog.c_str(), 0);
  chmod(app.path().c_str(), 0755);
  // Root reads any file, so the program runs as nobody when the tests run as root.
  const bool as_nobody = geteuid() == 0;
  ProgramRun run = RunProgram({"--list", app.path()}, as_nobody);
  if (as_nobody && run.status == 127) GTEST_SKIP() << "cannot run the program as nobody here";
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "カタログを読み込めません: " + catalog + ": 読み取りの権限がありません\n");
}

// The reader holds one chunk of the file and one record, whatever the file's size.
TEST(Catalogs, MemoryFollowsTheLongestRecordNotTheFile) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's own memory hides the program's";
#endif
  TempFolder app;
  std::string one_line;
  for (int i = 0; i < 200000; ++i) {
    one_line += "G" + std::to_string(i) + ",f.txt,T" + std::to_string(i) + ",R,";
  }
  app.Write("quorvelitiran.csv", one_line);
  ProgramRun many = RunProgram({"--list", app.path()});
  ASSERT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(OutputLines(many.out).size(), 200000u);

  TempFolder big;
  const std::string field(5 << 20, 'x');
  big.Write("quorvelitiran.csv", "1A,a,\"" + field + "\"," + field + "y\r\n2B,b,T,R\r\n");
  ProgramRun large = RunProgram({"--search", "xy", big.path()});
  ASSERT_EQ(large.status, 0) << large.err;
  ASSERT_EQ(OutputLines(large.out).size(), 1u);

  // An item over the limit is refused before it is all in memory: 48 MB with no separator.
  TempFolder huge;
  huge.Write("quorvelitiran.csv", "1A,a,T," + std::string(48 << 20, 'x'));
  ProgramRun refused = RunProgram({"--list", huge.path()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("の 1 行目: 項目が長すぎます（16 MiB を超えています）"),
            std::string::npos)
      << refused.err;

  ProgramRun small_file = RunProgram({"--list", QUORVEL_DEMO_DIR});
  const long base_kb = small_file.max_rss_kb;
  // Reading 200,000 records costs what reading 20 does, give or take allocator slack.
  EXPECT_LT(many.max_rss_kb, base_kb + 8 * 1024) << "base " << base_kb << " KiB";
  // A 10 MB record (20 MB as UTF-16) costs a small multiple of itself.
  EXPECT_LT(large.max_rss_kb, base_kb + 8 * 20 * 1024) << "base " << base_kb << " KiB";
  // At most the limit and the string's growth beyond it.
  EXPECT_LT(refused.max_rss_kb, base_kb + 2 * 16 * 1024 + 4 * 1024) << "base " << base_kb;
}

}  // namespace
}  // namespace quorvel
