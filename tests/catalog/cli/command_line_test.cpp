// The command line: parsing, the terminal modes on the demo catalog, and the built program's
// exit statuses and messages.
#include "catalog/cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <signal.h>
#include <sys/resource.h>

#include "catalog/format/app_folder.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/open_entry.h"
#include "catalog/search/search.h"
#include "catalog/text/chars.h"
#include "catalog/text/utf8.h"
#include "catalog/text/width.h"
#include "tests/support/named_case.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::OutputLines;
using test::ProgramRun;
using test::RunProgram;
using test::TempFolder;
using Mode = CommandLine::Mode;

struct ParseCase : test::NamedCase<ParseCase> {
  std::vector<std::string> args;
  bool ok;
  Mode mode;
  std::string keyword;
  std::optional<std::string> folder;
  bool utf8 = false;
  bool force = false;
};

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ModesAndFolder) {
  const ParseCase& c = GetParam();
  std::string error;
  std::optional<CommandLine> command = ParseCommandLine(c.args, error);
  ASSERT_EQ(command.has_value(), c.ok) << error;
  if (!c.ok) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(command->mode, c.mode);
  EXPECT_EQ(command->keyword, c.keyword);
  EXPECT_EQ(command->folder, c.folder);
  EXPECT_EQ(command->utf8, c.utf8);
  EXPECT_EQ(command->force, c.force);
}

INSTANTIATE_TEST_SUITE_P(
    Args, Parse,
    testing::Values(
        ParseCase{"Nothing", {}, true, Mode::kWindow, "", std::nullopt},
        ParseCase{"Folder", {"/media/cd"}, true, Mode::kWindow, "", "/media/cd"},
        ParseCase{"List", {"--list"}, true, Mode::kList, "", std::nullopt},
        ParseCase{"ListFolder", {"--list", "d"}, true, Mode::kList, "", "d"},
        ParseCase{"FolderList", {"d", "--list"}, true, Mode::kList, "", "d"},
        ParseCase{"Search", {"--search", "ＰＣ", "d"}, true, Mode::kSearch, "ＰＣ", "d"},
        ParseCase{"SearchDashKeyword", {"--search", "-x"}, true, Mode::kSearch, "-x", std::nullopt},
        ParseCase{"DashFolder", {"--list", "--", "-d"}, true, Mode::kList, "", "-d"},
        ParseCase{"Help", {"--help"}, true, Mode::kHelp, "", std::nullopt},
        ParseCase{"Version", {"--version"}, true, Mode::kVersion, "", std::nullopt},
        ParseCase{"SearchWithoutKeyword", {"--search"}, false, Mode::kWindow, "", {}},
        ParseCase{"Unknown", {"--lists"}, false, Mode::kWindow, "", {}},
        ParseCase{"TwoFolders", {"a", "b"}, false, Mode::kWindow, "", {}},
        ParseCase{"ListAndSearch", {"--list", "--search", "k"}, false, Mode::kWindow, "", {}},
        ParseCase{"Check", {"--check", "d"}, true, Mode::kCheck, "", "d"},
        ParseCase{"MakeCatalog", {"--make-catalog"}, true, Mode::kMakeCatalog, "", std::nullopt},
        ParseCase{"MakeCatalogUtf8Force",
                  {"d", "--force", "--make-catalog", "--utf8"},
                  true,
                  Mode::kMakeCatalog,
                  "",
                  "d",
                  true,
                  true},
        ParseCase{"Utf8WithoutMakeCatalog", {"--check", "--utf8"}, false, Mode::kWindow, "", {}},
        ParseCase{"ForceAlone", {"--force"}, false, Mode::kWindow, "", {}},
        ParseCase{
            "CheckAndMakeCatalog", {"--check", "--make-catalog"}, false, Mode::kWindow, "", {}}),
    test::CaseName());

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunMode(std::vector<std::string> args) {
  std::string error;
  std::optional<CommandLine> command = ParseCommandLine(args, error);
  EXPECT_TRUE(command) << error;
  std::ostringstream out, err;
  int status = RunCommandLine(*command, out, err);
  return {status, out.str(), err.str()};
}

const AppFolder kDemo(QUORVEL_DEMO_DIR);

TEST(TerminalModes, DemoListHasOneLinePerGroupAndEveryPathExists) {
  Outcome run = RunMode({"--list", QUORVEL_DEMO_DIR});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::u16string> lines = OutputLines(run.out);
  EXPECT_EQ(lines.size(), 8u);
  for (const std::u16string& line : lines) {
    EXPECT_EQ(AnsiWidth(line), kCatalogLineColumns);
    EXPECT_TRUE(std::filesystem::is_regular_file(FullPath(kDemo, line))) << FullPath(kDemo, line);
  }
}

TEST(TerminalModes, DemoSearchFoldsWidthBothWays) {
  for (const char* keyword : {"ＰＣ", "pc"}) {
    Outcome run = RunMode({"--search", keyword, QUORVEL_DEMO_DIR});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::u16string> lines = OutputLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << keyword << "\n" << run.out;
    for (const std::u16string& line : lines) {
      EXPECT_EQ(AnsiWidth(line), kResultLineColumns);
      EXPECT_TRUE(std::filesystem::is_regular_file(FullPath(kDemo, line))) << FullPath(kDemo, line);
    }
  }
  EXPECT_EQ(RunMode({"--search", "   ", QUORVEL_DEMO_DIR}).out, "");
}

TEST(TerminalModes, EveryDemoEntryFileExists) {
  // Every file name holds a dot, so this lists every record.
  Outcome run = RunMode({"--search", ".", QUORVEL_DEMO_DIR});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::u16string> lines = OutputLines(run.out);
  EXPECT_EQ(lines.size(), 20u);
  for (const std::u16string& line : lines) {
    EXPECT_TRUE(std::filesystem::is_regular_file(FullPath(kDemo, line))) << FullPath(kDemo, line);
  }
}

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

struct ToolkitCase : test::NamedCase<ToolkitCase> {
  std::vector<std::string> args, own, toolkit;
};

class ToolkitOptions : public testing::TestWithParam<ToolkitCase> {};

TEST_P(ToolkitOptions, AreTakenOutWithTheirValues) {
  std::vector<std::string> toolkit;
  EXPECT_EQ(WithoutToolkitOptions(GetParam().args, toolkit), GetParam().own);
  EXPECT_EQ(toolkit, GetParam().toolkit);
}

INSTANTIATE_TEST_SUITE_P(
    Args, ToolkitOptions,
    testing::Values(
        ToolkitCase{"None", {"--list", "d"}, {"--list", "d"}, {}},
        ToolkitCase{"PlatformWithValue",
                    {"-platform", "offscreen", "--list", "d"},
                    {"--list", "d"},
                    {"-platform", "offscreen"}},
        ToolkitCase{"EqualsAndDoubleDash",
                    {"-style=Fusion", "--platform", "xcb", "d"},
                    {"d"},
                    {"-style=Fusion", "--platform", "xcb"}},
        ToolkitCase{"Alone", {"-reverse", "d"}, {"d"}, {"-reverse"}},
        // Not the toolkit's: left for the program, which refuses it.
        ToolkitCase{"UnknownStays", {"--list", "-v", "d"}, {"--list", "-v", "d"}, {}},
        ToolkitCase{
            "AfterDoubleDash", {"--list", "--", "-platform"}, {"--list", "--", "-platform"}, {}},
        ToolkitCase{
            "KeywordLooksLikeOne", {"--search", "-style", "d"}, {"--search", "-style", "d"}, {}},
        // Regression: Qt's own -icon, -testability and the X11 -visual were refused as unknown.
        ToolkitCase{"IconTestabilityVisual",
                    {"-icon", "a.png", "-testability", "-visual", "TrueColor", "d"},
                    {"d"},
                    {"-icon", "a.png", "-testability", "-visual", "TrueColor"}}),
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
            "WrongOption", {}, {"--list", "-v"}, 2, "quorvel-menu: 不明なオプションです: -v", 0},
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

TEST(Program, UnexpectedFailureIsOneLineAndExitOne) {
  std::ostringstream err;
  EXPECT_EQ(UnexpectedFailure(std::make_exception_ptr(std::runtime_error("boom\x1B[2J")), err), 1);
  EXPECT_EQ(err.str(), "quorvel-menu: 予期しないエラーのため終了します: boom [2J\n");
  std::ostringstream memory;
  UnexpectedFailure(std::make_exception_ptr(std::bad_alloc()), memory);
  EXPECT_EQ(memory.str(), "quorvel-menu: 予期しないエラーのため終了します: メモリーが足りません\n");
}

}  // namespace
}  // namespace quorvel
