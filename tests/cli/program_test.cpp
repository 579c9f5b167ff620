// The built program run as a user runs it from a terminal: its exit statuses and messages, lost
// output, control characters, a deleted current folder, tight limits and a missing display.
#include "catalog/cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <signal.h>
#include <sys/resource.h>

#include "catalog/lines/catalog_list.h"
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

TEST(Program, ExitStatusesAndMessages) {
  TempFolder empty;
  for (const char* mode : {"--list", "--check"}) {
    ProgramRun missing = RunProgram({mode, empty.path()});
    EXPECT_EQ(missing.status, 1) << mode;
    EXPECT_EQ(missing.out, "") << mode;
    EXPECT_EQ(missing.err, "カタログを読み込めません: " + empty.path() +
                               "quorvelitiran.csv: ファイルがありません\n");
  }

  TempFolder truncated;
  truncated.Write("quorvelitiran.csv", "1A,a,T,R\r\n2B,b,T,R\r\n3C,c,T\r\n");
  ProgramRun partial = RunProgram({"--search", "t", truncated.path()});
  EXPECT_EQ(partial.status, 1);
  EXPECT_EQ(OutputLines(partial.out).size(), 2u);  // the lines before the failure stay
  EXPECT_NE(partial.err.find("3 行目"), std::string::npos) << partial.err;

  ProgramRun wrong = RunProgram({"--bogus"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("使い方"), std::string::npos);
  // Regression: an empty folder (a script's unset "$DIR") read the catalog at the root, in the
  // window as on the command line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list", ""}, {""}, {"--search", "x", ""}}) {
    ProgramRun empty_folder = RunProgram(args);
    EXPECT_EQ(empty_folder.status, 2) << args.size();
    EXPECT_NE(empty_folder.err.find("フォルダーが空です"), std::string::npos) << empty_folder.err;
  }

  // Regression: a CD's QUORVELITIRAN.CSV was not found, as the folder or as the file.
  TempFolder cd;
  cd.Write("QUORVELITIRAN.CSV", "1A,a,T,R\r\n2B,b,U,R\r\n");
  for (const std::string& where : {cd.path(), cd.path() + "QUORVELITIRAN.CSV"}) {
    ProgramRun upper = RunProgram({"--list", where});
    EXPECT_EQ(upper.status, 0) << upper.err;
    EXPECT_EQ(OutputLines(upper.out).size(), 2u) << where;
  }

  ProgramRun help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, Usage());

  ProgramRun list = RunProgram({"--list", QUORVEL_DEMO_DIR});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(OutputLines(list.out).size(), 8u);
}

// A file manager hands the catalog file itself; the terminal modes take it as its folder too.
TEST(Program, CatalogFileInTheFolderPlace) {
  for (const char* mode : {"--list", "--check"}) {
    ProgramRun run = RunProgram({mode, std::string(QUORVEL_DEMO_DIR) + "quorvelitiran.csv"});
    EXPECT_EQ(run.status, 0) << mode << ": " << run.err;
  }
  ProgramRun list = RunProgram({"--list", std::string(QUORVEL_DEMO_DIR) + "quorvelitiran.csv"});
  EXPECT_EQ(OutputLines(list.out).size(), 8u);
}

TEST(Program, WithoutFolderReadsTheCatalogOfTheCurrentFolder) {
  // The built program's folder holds no catalog, as an installed program's does not.
  ProgramRun here = RunProgram({"--list"}, false, QUORVEL_DEMO_DIR);
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(OutputLines(here.out).size(), 8u);

  TempFolder empty;
  ProgramRun nowhere = RunProgram({"--search", "x"}, false, empty.path());
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("カタログが見つかりません: "), std::string::npos) << nowhere.err;
  EXPECT_NE(nowhere.err.find(" も " + empty.path() + "quorvelitiran.csv もありません"),
            std::string::npos)
      << nowhere.err;
}

// Output that is lost must never be reported as success; a reader that went away ends the
// output quietly.
struct OutputCase : test::NamedCase<OutputCase> {
  test::RunOptions options;
  std::vector<std::string> args;
  int status;
  int signal;
  std::string err;
};

class StandardOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(StandardOutput, FailedWritesAreErrors) {
  const OutputCase& c = GetParam();
  ProgramRun run = RunProgram(c.args, c.options);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.signal, c.signal);
  EXPECT_EQ(run.err, c.err);
}

test::RunOptions Output(std::string path, bool closed = false, bool gone = false,
                        bool ignore_sigpipe = false) {
  test::RunOptions options;
  options.stdout_path = std::move(path);
  options.close_stdout = closed;
  options.stdout_reader_gone = gone;
  options.ignore_sigpipe = ignore_sigpipe;
  return options;
}

INSTANTIATE_TEST_SUITE_P(Conditions, StandardOutput,
                         testing::Values(OutputCase{"FullDisk",
                                                    Output("/dev/full"),
                                                    {"--list", QUORVEL_DEMO_DIR},
                                                    1,
                                                    0,
                                                    "書き込めません: 空き容量がありません\n"},
                                         OutputCase{"FullDiskSearch",
                                                    Output("/dev/full"),
                                                    {"--search", "a", QUORVEL_DEMO_DIR},
                                                    1,
                                                    0,
                                                    "書き込めません: 空き容量がありません\n"},
                                         OutputCase{"FullDiskCheck",
                                                    Output("/dev/full"),
                                                    {"--check", QUORVEL_DEMO_DIR},
                                                    1,
                                                    0,
                                                    "書き込めません: 空き容量がありません\n"},
                                         OutputCase{"FullDiskHelp",
                                                    Output("/dev/full"),
                                                    {"--help"},
                                                    1,
                                                    0,
                                                    "書き込めません: 空き容量がありません\n"},
                                         OutputCase{"Closed",
                                                    Output("", true),
                                                    {"--list", QUORVEL_DEMO_DIR},
                                                    1,
                                                    0,
                                                    "書き込めません: 標準出力が閉じられています\n"},
                                         OutputCase{"ReaderGone",
                                                    Output("", false, true),
                                                    {"--list", QUORVEL_DEMO_DIR},
                                                    -1,
                                                    SIGPIPE,
                                                    ""},
                                         OutputCase{"ReaderGoneSignalIgnored",
                                                    Output("", false, true, true),
                                                    {"--list", QUORVEL_DEMO_DIR},
                                                    1,
                                                    0,
                                                    ""}),
                         test::CaseName());

// Escape sequences in a catalog must not reach the terminal, and a line end inside quotes must
// not split one line of the list into two.
TEST(Program, ControlCharactersPrintAsSpaces) {
  TempFolder app;
  app.Write("quorvelitiran.csv",
            "1A,a.txt,\"\x1B]0;owned\x07\x1B[2J\",\"two\r\nlines\ttab\x7F\x1A\"\r\n"
            "1\x1B[31mLong,0123456789012345678901234567.txt,T,R\r\n");
  for (const char* mode : {"--list", "--search"}) {
    std::vector<std::string> args = {mode};
    if (args[0] == "--search") args.push_back("t");
    args.push_back(app.path());
    ProgramRun run = RunProgram(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::u16string> lines = OutputLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    const int width = args[0] == "--list" ? kCatalogLineColumns : kResultLineColumns;
    for (const std::u16string& line : lines) {
      EXPECT_EQ(AnsiWidth(line), width);
      for (char16_t unit : line) EXPECT_FALSE(IsControl(unit)) << ToUtf8(line);
    }
    EXPECT_EQ(lines[0].substr(0, 12), u" ]0;owned  [");
    // The warning about the long path quotes it with the same rule.
    if (args[0] == "--list") {
      EXPECT_NE(run.err.find(" [31mLong"), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
  }
}

TEST(Program, DeletedCurrentFolderIsAPlaceWithoutACatalog) {
  TempFolder gone, portable;
  // A copy of the program beside its catalog, as on a CD.
  std::filesystem::copy_file(test::ProgramPath(), portable.path() + "quorvel-menu");
  portable.Write("quorvelitiran.csv", "1A,a.txt,T,R\r\n");
  test::RunOptions options;
  options.cwd = gone.path() + "here";
  options.remove_cwd = true;
  std::filesystem::create_directory(options.cwd);
  ProgramRun nowhere = RunProgram({"--list"}, options);
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("カタログが見つかりません: "), std::string::npos) << nowhere.err;

  std::filesystem::create_directory(options.cwd);
  options.program = portable.path() + "quorvel-menu";
  ProgramRun beside = RunProgram({"--list"}, options);
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(OutputLines(beside.out).size(), 1u);
}

// A search whose reading thread cannot be made (a limit on processes or memory) still searches.
TEST(Program, SearchWithoutThreads) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  test::RunOptions options;
  // Every new thread asks for a 4 GiB stack, which a 2 GB address space cannot give.
  options.limits = {{RLIMIT_STACK, 4LL << 30}, {RLIMIT_AS, 2LL << 30}};
  ProgramRun run = RunProgram({"--search", "pc", QUORVEL_DEMO_DIR}, options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(OutputLines(run.out).size(), 2u);
}

// Regression: the item limit bounded the reader's memory, but a search held whole batches of
// such items, so a catalog that --list reads in a 400 MB address space failed to search in it.
// Each core holds a record of its own, so the run gets two, as `taskset -c 0,1` gives.
TEST(Program, SearchMemoryIsBoundedByTheItemLimit) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  TempFolder app;
  std::string record = "1A,a.txt,T,\"" + std::string(kMaxItemBytes - 1, 'x') + "\"\r\n";
  std::string catalog;
  for (int i = 0; i < 8; ++i) catalog += record;
  app.Write("quorvelitiran.csv", catalog);
  test::RunOptions options;
  options.limits = {{RLIMIT_AS, 400LL << 20}};
  options.cpus = 2;
  ProgramRun list = RunProgram({"--list", app.path()}, options);
  EXPECT_EQ(list.status, 0) << list.err;
  ProgramRun search = RunProgram({"--search", "x", app.path()}, options);
  EXPECT_EQ(search.status, 0) << search.err;
  EXPECT_EQ(OutputLines(search.out).size(), 8u);
}

// Regression: the memory of a scan followed the cores. Each worker kept the longest record it
// had met and a heap of its own, so that on many cores a search failed half-way in a 400 MB
// address space and was killed in a small memory cgroup, where one core read it whole. Now
// the workers share one budget, and the lines are those of one core.
struct TightMemory : test::NamedCase<TightMemory> {
  bool cgroup;  // else an address-space limit
  std::vector<std::string> args;
};

class TightMemoryRuns : public testing::TestWithParam<TightMemory> {};

TEST_P(TightMemoryRuns, SameLinesAsOnOneCore) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's own memory does not fit the limits";
#endif
  const TightMemory& c = GetParam();
  std::optional<test::MemoryCgroup> cgroup;
  if (c.cgroup) {
    cgroup.emplace(100ULL << 20);
    if (cgroup->path().empty()) GTEST_SKIP() << cgroup->why_not();
  }
  TempFolder app;
  std::string catalog;
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 10000; ++j) {
      catalog += std::to_string(j % 40) + ",dir\\f" + std::to_string(j) +
                 ".pdf,\x8B\x63\x8E\x96\x98\x5E " + std::to_string(j) + ",\x94\xF5\x8D\x6C\r\n";
    }
    catalog += "9,long" + std::to_string(i) + ".txt,T," + std::string(3 << 20, 'x') + "\r\n";
  }
  app.Write("quorvelitiran.csv", catalog);
  std::vector<std::string> args = c.args;
  args.push_back(app.path());
  test::RunOptions one;
  one.cpus = 1;
  const ProgramRun expected = RunProgram(args, one);
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_GE(OutputLines(expected.out).size(), 12u);

  test::RunOptions tight;
  if (cgroup) {
    tight.cgroup = cgroup->path();
  } else {
    tight.limits = {{RLIMIT_AS, 400LL << 20}};
  }
  const ProgramRun run = RunProgram(args, tight);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == expected.out)
      << OutputLines(run.out).size() << " lines of " << OutputLines(expected.out).size();
  if (cgroup) {
    EXPECT_FALSE(cgroup->OutOfMemory());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Program, TightMemoryRuns,
    testing::Values(TightMemory{"ListInAddressSpace", false, {"--list"}},
                    TightMemory{"SearchInAddressSpace", false, {"--search", "x"}},
                    TightMemory{"SearchForFewInAddressSpace", false, {"--search", "f99"}},
                    TightMemory{"ListInCgroup", true, {"--list"}},
                    TightMemory{"SearchInCgroup", true, {"--search", "x"}},
                    TightMemory{"SearchForFewInCgroup", true, {"--search", "f99"}}),
    test::CaseName());

// Only the window needs a display: a wrong command line or a terminal mode never asks the
// toolkit for one, and a window with no display fails with one line instead of an abort.
struct DisplayCase : test::NamedCase<DisplayCase> {
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> args;
  int status;
  std::string err_start;  // standard error starts with this
  size_t lines;
};

class NoDisplay : public testing::TestWithParam<DisplayCase> {};

TEST_P(NoDisplay, ExitStatusWithoutAbort) {
  const DisplayCase& c = GetParam();
  test::RunOptions options;
  options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  options.set_env = c.env;
  std::vector<std::string> args = c.args;
  args.push_back(QUORVEL_DEMO_DIR);
  ProgramRun run = RunProgram(args, options);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start) << run.err;
  if (c.status == 1) {
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(OutputLines(run.out).size(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NoDisplay,
    testing::Values(
        DisplayCase{
            "WrongOption", {}, {"--list", "-x"}, 2, "quorvel-menu: 不明なオプションです: -x", 0},
        DisplayCase{"Window",
                    {},
                    {},
                    1,
                    "quorvel-menu: ウィンドウを開けません: ディスプレイがありません",
                    0},
        DisplayCase{"UnreachableDisplay",
                    {{"DISPLAY", ":7391"}},
                    {},
                    1,
                    "quorvel-menu: ウィンドウを開けません: ",
                    0},
        DisplayCase{"ListWithToolkitOption", {}, {"-platform", "offscreen", "--list"}, 0, "", 8},
        DisplayCase{"SearchWithStyle", {}, {"--search", "pc", "-style", "Fusion"}, 0, "", 2},
        // Regression: a platform that starts but has no screen (linuxfb without /dev/fb0)
        // aborted with status 134 once the window was made.
        DisplayCase{"PlatformWithoutScreen",
                    {{"QT_QPA_PLATFORM", "linuxfb"}},
                    {},
                    1,
                    "quorvel-menu: ウィンドウを開けません: ",
                    0}),
    test::CaseName());

// The terminal modes need only the program file; the window needs its module, found beside the
// program, but never in a folder anyone may write, where it could be anyone's code. A copy
// without a module it may use says so in one line.
struct PortableCase : test::NamedCase<PortableCase> {
  bool with_module;
  bool anyone_may_write;  // the copy's folder, as /tmp
  std::string err_start;  // standard error starts with this
};

class PortableCopy : public testing::TestWithParam<PortableCase> {};

TEST_P(PortableCopy, TerminalModesAloneAndTheWindowWithItsModule) {
  const PortableCase& c = GetParam();
  const std::filesystem::path built(test::ProgramPath());
  const std::filesystem::path module = built.parent_path() / "quorvel-menu-window.so";
  if (!c.with_module &&
      std::filesystem::exists("/usr/libexec/quorvel-menu/quorvel-menu-window.so")) {
    GTEST_SKIP() << "the package is installed, and a copy alone finds its module";
  }
  TempFolder portable;
  std::filesystem::copy_file(built, portable.path() + "quorvel-menu");
  if (c.with_module)
    std::filesystem::copy_file(module, portable.path() + module.filename().string());
  if (c.anyone_may_write) {
    std::filesystem::permissions(portable.path(), std::filesystem::perms::all);
  }
  test::RunOptions options;
  options.program = portable.path() + "quorvel-menu";
  ProgramRun list = RunProgram({"--list", QUORVEL_DEMO_DIR}, options);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(OutputLines(list.out).size(), 8u);

  // A platform that needs no display and cannot start here (no /dev/fb0): with the module the
  // toolkit is reached and says so; without it, the program says what is missing.
  options.set_env = {{"QT_QPA_PLATFORM", "linuxfb"}, {"QT_QPA_FB_DEV", "/nonexistent/fb"}};
  ProgramRun window = RunProgram({QUORVEL_DEMO_DIR}, options);
  EXPECT_EQ(window.status, 1) << window.err;
  EXPECT_EQ(window.err.substr(0, c.err_start.size()), c.err_start) << window.err;
  if (c.anyone_may_write) {
    EXPECT_NE(window.err.find("は誰でも書き換えられる場所にあるので使いません"), std::string::npos)
        << window.err;
  } else if (c.with_module) {
    EXPECT_EQ(window.err.find("部品"), std::string::npos) << window.err;
  }
  EXPECT_EQ(std::count(window.err.begin(), window.err.end(), '\n'), 1) << window.err;
}

INSTANTIATE_TEST_SUITE_P(
    Copies, PortableCopy,
    testing::Values(
        PortableCase{"WithModule", true, false, "quorvel-menu: ウィンドウを開けません: "},
        PortableCase{"Alone", false, false,
                     "quorvel-menu: ウィンドウを開けません: ウィンドウの部品を読み込めません: "
                     "quorvel-menu-window.so がありません"},
        PortableCase{"InAFolderAnyoneMayWrite", true, true,
                     "quorvel-menu: ウィンドウを開けません: ウィンドウの部品を読み込めません: "}),
    test::CaseName());

// Regression: a list of platforms to try ("wayland;xcb", as desktops set it) with DISPLAY set
// was refused as having no display, where Qt would have fallen back to X11.
TEST(Program, PlatformListFallsBackToX11) {
  test::RunOptions options;
  options.unset_env = {"WAYLAND_DISPLAY"};
  options.set_env = {{"DISPLAY", ":7391"}, {"QT_QPA_PLATFORM", "wayland;xcb"}};
  ProgramRun run = RunProgram({QUORVEL_DEMO_DIR}, options);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.find("ディスプレイがありません"), std::string::npos) << run.err;
}

// Regression: an unknown option was echoed to the terminal with its escape sequences.
TEST(Program, UnknownOptionIsQuotedWithoutControls) {
  ProgramRun wrong = RunProgram({"-\x1B]0;owned\x07\n"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err.find('\x1B'), std::string::npos) << wrong.err;
  EXPECT_EQ(wrong.err.substr(0, wrong.err.find("\n\n")).find('\n'), std::string::npos) << wrong.err;
}

// The romaji search from the command line, with the tests' small dictionary: the words it
// looks for, the lines a plain search of them would print, and the dictionary's absence.
TEST(Program, RomajiSearch) {
  TempFolder folder;
  // 議事録, ぎじろく and an English title, each a record of its own, in CP932.
  folder.Write("quorvelitiran.csv",
               "1A,a.txt,\"\x8B\x63\x8E\x96\x98\x5E\",\"\"\r\n"
               "1A,b.txt,\"\x82\xAC\x82\xB6\x82\xEB\x82\xAD\",\"\"\r\n"
               "1A,c.txt,\"gijiroku notes\",\"\"\r\n"
               "1A,d.txt,\"other\",\"\"\r\n");
  test::RunOptions office;
  office.set_env = {
      {"QUORVEL_ROMAJI_DICTIONARY", std::string(QUORVEL_SEARCH_DATA_DIR) + "office.skk"}};
  const ProgramRun words = RunProgram({"--romaji-words", "gijiroku"}, office);
  EXPECT_EQ(words.status, 0) << words.err;
  EXPECT_EQ(words.out, "gijiroku\nぎじろく\n議事録\n");
  EXPECT_EQ(words.err, "");

  const ProgramRun found = RunProgram({"--search", "gijiroku", "--romaji", folder.path()}, office);
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(OutputLines(found.out).size(), 3u) << found.out;
  // Each line as the plain search of its word prints it.
  const ProgramRun plain = RunProgram({"--search", "議事録", folder.path()}, office);
  EXPECT_EQ(OutputLines(found.out)[0], OutputLines(plain.out).at(0));
  EXPECT_EQ(OutputLines(RunProgram({"--search", "gijiroku", folder.path()}, office).out).size(),
            1u);

  test::RunOptions missing;
  missing.set_env = {{"QUORVEL_ROMAJI_DICTIONARY", folder.path() + "none.skk"}};
  const ProgramRun kana_only =
      RunProgram({"--search", "gijiroku", "--romaji", folder.path()}, missing);
  EXPECT_EQ(kana_only.status, 0);
  EXPECT_EQ(OutputLines(kana_only.out).size(), 2u) << kana_only.out;
  EXPECT_EQ(std::count(kana_only.err.begin(), kana_only.err.end(), '\n'), 1) << kana_only.err;
  EXPECT_NE(kana_only.err.find("none.skk"), std::string::npos) << kana_only.err;

  for (const std::vector<std::string>& args : {std::vector<std::string>{"--romaji"},
                                               {"--list", "--romaji"},
                                               {"--romaji-words", "gijiroku", folder.path()},
                                               {"--romaji-words"},
                                               {"--romaji-words", "a", "--search", "b"}}) {
    const ProgramRun wrong = RunProgram(args, office);
    EXPECT_EQ(wrong.status, 2) << args[0];
    EXPECT_NE(wrong.err.find("使い方"), std::string::npos) << wrong.err;
  }
}

}  // namespace
}  // namespace quorvel
