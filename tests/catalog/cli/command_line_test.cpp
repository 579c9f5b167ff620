// The command line: parsing, the toolkit's options, the terminal modes on the demo catalog, and
// the message of an unexpected failure.
#include "catalog/cli/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "catalog/format/app_folder.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/open_entry.h"
#include "catalog/search/search.h"
#include "catalog/text/width.h"
#include "tests/support/named_case.h"
#include "tests/support/output_lines.h"

namespace quorvel {
namespace {

using test::OutputLines;
using Mode = CommandLine::Mode;

// One row of the parser table. It is filled by position, the case's name going to the NamedCase
// base first, so a new field belongs at the end with a default, or the existing rows shift or stop
// compiling.
struct ParseCase : test::NamedCase<ParseCase> {
  std::vector<std::string> args;
  // When false, the fields after it are not compared; the failing rows fill them with kWindow, an
  // empty keyword and no folder just to complete the initializer.
  bool ok;
  Mode mode;
  std::string keyword;
  // Unset means that no folder was given, which is different from an empty string; `{}` in a row
  // also gives the unset value.
  std::optional<std::string> folder;
  // Defaults let rows leave both flags out; MakeCatalogUtf8Force is the one row that sets them.
  bool utf8 = false;
  bool force = false;
};

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ModesAndFolder) {
  const ParseCase& c = GetParam();
  std::string error;
  std::optional<CommandLine> command = ParseCommandLine(c.args, error);
  // ASSERT rather than EXPECT, since the checks below dereference `command`. A wrongly refused
  // command line shows the parser's message.
  ASSERT_EQ(command.has_value(), c.ok) << error;
  if (!c.ok) {
    // A refusal must come with a message, though its wording is left open here.
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(command->mode, c.mode);
  EXPECT_EQ(command->keyword, c.keyword);
  EXPECT_EQ(command->folder, c.folder);
  EXPECT_EQ(command->utf8, c.utf8);
  EXPECT_EQ(command->force, c.force);
}

// The rows fix how arguments combine. The folder may stand before or after the mode, `--search`
// takes the next argument even if it starts with a dash, and after `--` a dashed argument is a
// folder: `--list -- -d` lists "-d". Two modes, two folders, or an option without the mode it
// belongs to are refused; `--prune` needs `--update` even beside `--make-catalog`.
INSTANTIATE_TEST_SUITE_P(
    Args, Parse,
    testing::Values(
        ParseCase{"Nothing", {}, true, Mode::kWindow, "", std::nullopt},
        ParseCase{"Folder", {"/media/cd"}, true, Mode::kWindow, "", "/media/cd"},
        // An unset "$DIR" names no folder, and not the root either.
        ParseCase{"EmptyFolder", {""}, false, Mode::kWindow, "", std::nullopt},
        ParseCase{"ListEmptyFolder", {"--list", ""}, false, Mode::kWindow, "", std::nullopt},
        ParseCase{"EmptyAfterDashes",
                  {"--search", "x", "--", ""},
                  false,
                  Mode::kWindow,
                  "",
                  std::nullopt},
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
        ParseCase{"Watch", {"--watch", "d"}, true, Mode::kWatch, "", "d"},
        ParseCase{"WatchAndCheck", {"--watch", "--check"}, false, Mode::kWindow, "", {}},
        ParseCase{"EveryWithoutCheck", {"--list", "-v"}, false, Mode::kWindow, "", {}},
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
        ParseCase{"UpdateWithoutMakeCatalog", {"--update"}, false, Mode::kWindow, "", {}},
        ParseCase{
            "PruneWithoutUpdate", {"--make-catalog", "--prune"}, false, Mode::kWindow, "", {}},
        ParseCase{
            "CheckAndMakeCatalog", {"--check", "--make-catalog"}, false, Mode::kWindow, "", {}}),
    test::CaseName());

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Takes the same two steps as a real command, parsing and then running, with string streams in
// place of the terminal so that output and messages can be checked apart. The arguments must be
// ones the parser accepts, because `*command` is read next.
Outcome RunMode(std::vector<std::string> args) {
  std::string error;
  std::optional<CommandLine> command = ParseCommandLine(args, error);
  EXPECT_TRUE(command) << error;
  std::ostringstream out, err;
  int status = RunCommandLine(*command, out, err);
  return {status, out.str(), err.str()};
}

// The same folder that the runs get as an argument, kept as an AppFolder so that FullPath can turn
// a printed line back into a file's path.
const AppFolder kDemo(QUORVEL_DEMO_DIR);

TEST(TerminalModes, DemoListHasOneLinePerGroupAndEveryPathExists) {
  Outcome run = RunMode({"--list", QUORVEL_DEMO_DIR});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::u16string> lines = OutputLines(run.out);
  // Tied to the demo catalog: adding or removing a group there changes this number.
  EXPECT_EQ(lines.size(), 8u);
  for (const std::u16string& line : lines) {
    // Columns, not characters: a line is padded to a fixed width on screen, whatever mix of wide
    // and narrow characters it holds.
    EXPECT_EQ(AnsiWidth(line), kCatalogLineColumns);
    EXPECT_TRUE(std::filesystem::is_regular_file(FullPath(kDemo, line))) << FullPath(kDemo, line);
  }
}

TEST(TerminalModes, DemoSearchFoldsWidthBothWays) {
  // The keywords differ in both width and letter case, yet each must find the same number of
  // records.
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
  // A keyword of nothing but spaces prints no line, rather than matching every record.
  EXPECT_EQ(RunMode({"--search", "   ", QUORVEL_DEMO_DIR}).out, "");
}

TEST(TerminalModes, EveryDemoEntryFileExists) {
  // Every file name holds a dot, so this lists every record.
  Outcome run = RunMode({"--search", ".", QUORVEL_DEMO_DIR});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::u16string> lines = OutputLines(run.out);
  // EXPECT, so that a changed record count still lets the loop name any missing file.
  EXPECT_EQ(lines.size(), 20u);
  for (const std::u16string& line : lines) {
    EXPECT_TRUE(std::filesystem::is_regular_file(FullPath(kDemo, line))) << FullPath(kDemo, line);
  }
}

TEST(Program, UnexpectedFailureIsOneLineAndExitOne) {
  std::ostringstream err;
  // The escape character in the text must come out as a space, "boom [2J", so that a message
  // cannot send control sequences to the terminal.
  EXPECT_EQ(UnexpectedFailure(std::make_exception_ptr(std::runtime_error("boom\x1B[2J")), err), 1);
  EXPECT_EQ(err.str(), "quorvel-menu: 予期しないエラーのため終了します: boom [2J\n");
  std::ostringstream memory;
  // Running out of memory gets its own wording in place of the exception's what() text.
  UnexpectedFailure(std::make_exception_ptr(std::bad_alloc()), memory);
  EXPECT_EQ(memory.str(), "quorvel-menu: 予期しないエラーのため終了します: メモリーが足りません\n");
}

}  // namespace
}  // namespace quorvel
