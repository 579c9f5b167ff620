// Opening an entry: the path column of both kinds of line, the full path, and the real
// xdg-opener handing exactly that path to the program first on PATH.
#include "catalog/lines/open_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "catalog/format/app_folder.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/list_lines.h"
#include "catalog/system/xdg_opener.h"
#include "catalog/text/chars.h"
#include "catalog/text/columns.h"
#include "catalog/text/utf8.h"
#include "tests/support/named_case.h"
#include "tests/support/recording_opener.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::RecordingOpener;
using test::TempFolder;
using test::U;

// The first character of the group is not part of the path, and the backslash of the line's path
// column becomes a slash: "1Guide" with "intro.txt" gives Guide/intro.txt.
struct LineCase : test::NamedCase<LineCase> {
  const char* group;
  const char* file;
  const char* title;
  const char* path;  // the full path below the application folder
};

class PathColumnTest : public testing::TestWithParam<LineCase> {};

TEST_P(PathColumnTest, CatalogAndResultLinesGiveTheSameFile) {
  const LineCase& c = GetParam();
  // The remarks take 48 full-width characters, 96 columns, so they overrun their place in the
  // result line; the path column must still be found where it belongs.
  CatalogRecord record{U(c.group), U(c.file), U(c.title),
                       U("備考は全角で七十四桁を超えるほど長く書かれていても経路の桁には影響しない"
                         "はずですよね、確認します")};
  TempFolder folder;
  const AppFolder app(folder.path());
  for (const std::u16string& line : {CatalogLine(record), ResultLine(record)}) {
    // Compared untrimmed: the column comes back with the spaces that pad the path to 31 columns,
    // and OpenEntry has to drop them.
    EXPECT_EQ(PathColumn(line), FitColumns(RelativePath(record), 31)) << ToUtf8(line);
    RecordingOpener opener;
    OpenEntry(app, line, opener);
    ASSERT_EQ(opener.paths.size(), 1u);
    EXPECT_EQ(opener.paths[0], folder.path() + c.path);
  }
}

// The edges are a title of 30 full-width characters, which fills its 60 columns with no space
// before the path, and a path of 10 + 1 + 20 = 31 columns, which leaves no padding. The
// one-character group "A" has an empty folder part, so its slash follows the one that ends the
// application folder.
INSTANTIATE_TEST_SUITE_P(
    Lines, PathColumnTest,
    testing::Values(
        LineCase{"Ascii", "1Guide", "intro.txt", "はじめに", "Guide/intro.txt"},
        LineCase{"DoubleBytePathFullTitle", "5案内図書室", "校内の見取り図.txt",
                 "六十桁ちょうどの題名を全角文字だけで書くと三十文字になります",
                 "案内図書室/校内の見取り図.txt"},
        LineCase{"TitleLongerThanSixty", "1Guide", "a.txt",
                 "題名が六十桁を超える長さなので途中で切られてしまうけれど経路は大丈夫ですか",
                 "Guide/a.txt"},
        LineCase{"HalfWidthKatakana", "1ｶﾀﾛｸﾞ", "ﾌｧｲﾙ.txt", "x", "ｶﾀﾛｸﾞ/ﾌｧｲﾙ.txt"},
        LineCase{"EmptyFolderGivesTwoSlashes", "A", "f.txt", "t", "/f.txt"},
        LineCase{"PathOfExactly31", "1abcdefghij", "012345678901234567.x", "t",
                 "abcdefghij/012345678901234567.x"}),
    test::CaseName());

TEST(OpenEntry, NoSelectionOpensTheApplicationFolder) {
  TempFolder folder;
  RecordingOpener opener;
  OpenEntry(AppFolder(folder.path()), std::nullopt, opener);
  EXPECT_EQ(opener.paths, std::vector<std::string>{folder.path()});
}

TEST(OpenEntry, PathColumnAfterDoubleByteTitleEndingAtColumn60) {
  // A title cut with a space at column 60 must not shift the path column.
  std::u16string line = FitColumns(std::u16string(31, u'\u6F22'), 60) + FitColumns(u"A\\b", 31);
  // The 31 characters need 62 columns and are cut to 30, so the path begins at index 30 of the
  // string though at column 60: the column has to be found by width, not by index.
  EXPECT_EQ(TrimSpaces(PathColumn(line)), u"A\\b");
}

struct FolderCase : test::NamedCase<FolderCase> {
  const char* path;
  const char* folder;
};

class FolderOfTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfTest, IsThePathUpToItsLastStep) {
  EXPECT_EQ(FolderOf(GetParam().path), GetParam().folder);
}

// The slash that ends the result is kept, and one that ends the input does not count as a step:
// /app/Guide/ gives /app/. The root has nothing above it and gives itself.
INSTANTIATE_TEST_SUITE_P(
    Paths, FolderOfTest,
    testing::Values(FolderCase{"File", "/app/Guide/intro.txt", "/app/Guide/"},
                    FolderCase{"FileInTheApplicationFolder", "/app/a.txt", "/app/"},
                    // An empty folder part of a relative path: the application folder.
                    FolderCase{"TwoSlashes", "/app//f.txt", "/app//"},
                    FolderCase{"Folder", "/app/Guide/", "/app/"}, FolderCase{"Root", "/", "/"},
                    FolderCase{"NoSlash", "a.txt", "./"}),
    test::CaseName());

// A fake xdg-open first on PATH that writes its arguments, one per line, to a file.
class FakeXdgOpen : public testing::Test {
 protected:
  void SetUp() override {
    log_ = bin_.path() + "args";
    // The number of arguments goes first, so a path split at a space would show. The text is
    // written under another name and then moved, so the log is never seen half written.
    // FAKE_STATUS sets the exit status, 0 when unset.
    bin_.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + log_ + ".tmp\"\nmv \"" +
                               log_ + ".tmp\" \"" + log_ + "\"\nexit ${FAKE_STATUS:-0}\n");
    chmod((bin_.path() + "xdg-open").c_str(), 0755);
    old_path_ = getenv("PATH");
    // The old folders stay behind the fake's, as its script needs mv from them.
    setenv("PATH", (bin_.path() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("FAKE_STATUS");
  }

  // The arguments the fake received, waiting for it to have run.
  std::string Received() {
    // Waits 5 seconds at most, 500 steps of 10 ms, since the opener may return before the program
    // has run.
    for (int i = 0; i < 500 && !std::filesystem::exists(log_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string text = test::Slurp(log_);
    // Removed so that the next call waits for the next run instead of reading this one again.
    std::filesystem::remove(log_);
    return text;
  }

  TempFolder bin_;
  std::string log_;
  std::string old_path_;
};

TEST_F(FakeXdgOpen, ReceivesExactlyThePathAsOneArgument) {
  TempFolder app;
  const AppFolder folder(app.path());
  const char* names[] = {"with space.txt", "quote\"s'.txt",  "semi;colon.txt",
                         "$(touch x).txt", "back`tick`.txt", "-leading.txt",
                         "hash#.txt",      "per%20cent.txt", "資料 一覧.pdf"};
  XdgOpener opener;
  for (const char* name : names) {
    // The file has to exist, or the opener reports it missing and starts nothing.
    app.Write(std::string("Dir/") + name, "entry");
    CatalogRecord record{u"1Dir", U(name), u"t", u"r"};
    OpenEntry(folder, CatalogLine(record), opener);
    EXPECT_EQ(Received(), "1\n" + app.path() + "Dir/" + name + "\n") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(app.path() + "x"));
}

TEST_F(FakeXdgOpen, ShowsTheFolderOfAFile) {
  TempFolder app;
  const std::string file = app.Write("資料 一覧/a.pdf", "entry");
  XdgOpener opener;
  opener.ShowInFolder(file);
  EXPECT_EQ(Received(), "1\n" + app.path() + "資料 一覧/\n");
  // The folder is there though the file is not.
  opener.ShowInFolder(app.path() + "資料 一覧/gone.pdf");
  EXPECT_EQ(Received(), "1\n" + app.path() + "資料 一覧/\n");
}

TEST_F(FakeXdgOpen, FailureIsReportedWithTheCause) {
  // Set before Open, as the script takes it from the environment it is started with.
  setenv("FAKE_STATUS", "4", 1);
  std::mutex mutex;
  std::condition_variable done;
  std::string reported;
  XdgOpener opener([&](const std::string& path, const std::string& cause) {
    // The report may come from another thread, so the text is written and read under the mutex.
    std::lock_guard lock(mutex);
    reported = path + ": " + cause;
    done.notify_all();
  });
  const std::string file = bin_.Write("x.txt", "entry");
  opener.Open(file);
  std::unique_lock lock(mutex);
  // The condition is checked before waiting too, so a report that came earlier is not missed.
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(5), [&] { return !reported.empty(); }));
  EXPECT_EQ(reported, file + ": " + XdgOpenFailure(4));
}

TEST_F(FakeXdgOpen, MissingProgramIsReported) {
  // With the fake's folder alone on PATH and the fake removed, no installed xdg-open can be found
  // in its place.
  setenv("PATH", bin_.path().c_str(), 1);
  std::filesystem::remove(bin_.path() + "xdg-open");
  std::string reported;
  XdgOpener opener([&](const std::string&, const std::string& cause) { reported = cause; });
  opener.Open(bin_.Write("x.txt", "entry"));
  // Read without waiting: this failure has to be reported before Open returns.
  EXPECT_NE(reported.find("xdg-open が見つかりません"), std::string::npos);
}

TEST_F(FakeXdgOpen, MissingFileIsReportedWithoutStartingTheOpener) {
  std::string reported;
  XdgOpener opener(
      [&](const std::string& path, const std::string& cause) { reported = path + ": " + cause; });
  opener.Open(bin_.path() + "gone.txt");
  EXPECT_EQ(reported, bin_.path() + "gone.txt: ファイルがありません");
  opener.ShowInFolder(bin_.path() + "gone/a.txt");
  // The cause names the folder, with its closing slash, not the file asked for.
  EXPECT_EQ(reported, bin_.path() + "gone/: フォルダーがありません");
  // Gives a program started by mistake time to leave its log, which the next check would otherwise
  // miss.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(log_));
}

}  // namespace
}  // namespace quorvel
