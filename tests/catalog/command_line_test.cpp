// The command line: parsing, the terminal modes on the demo catalog, and the built program's
// exit statuses and messages.
#include "catalog/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/app_folder.h"
#include "catalog/catalog_list.h"
#include "catalog/open_entry.h"
#include "catalog/search.h"
#include "catalog/text.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::OutputLines;
using test::ProgramRun;
using test::RunProgram;
using test::TempFolder;
using Mode = CommandLine::Mode;

// One argument list and what ParseCommandLine must make of it. When ok is false the test compares
// none of the fields after it, so the mode in a refused row only fills the place.
struct ParseCase {
  const char* name;
  // GoogleTest finds this through argument-dependent lookup and prints a failing case by its name
  // instead of dumping the bytes of the struct.
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
  std::vector<std::string> args;
  bool ok;
  Mode mode;
  std::string keyword;
  std::optional<std::string> folder;
  // The defaults let rows that don't name these two options leave them out, and such an accepted
  // row still checks that both come out false.
  bool utf8 = false;
  bool force = false;
};

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ModesAndFolder) {
  const ParseCase& c = GetParam();
  std::string error;
  std::optional<CommandLine> command = ParseCommandLine(c.args, error);
  // This has to stop the test on a mismatch, because the comparisons below dereference command.
  ASSERT_EQ(command.has_value(), c.ok) << error;
  // A refused list must come with a message, but its wording is left open here.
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

// The rows fix how dashes are read. The argument after --search is the keyword even if it starts
// with a dash, so "-x" is searched for, and after "--" the argument "-d" is a folder. --utf8 and
// --force are refused unless --make-catalog is there too, while the order of options and folder
// doesn't matter. The lambda turns each name into part of a test name, so names must be unique and
// hold no spaces or dashes.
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
    [](const auto& info) { return info.param.name; });

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs a command inside the test process with string streams in place of the standard ones. The
// arguments must be ones the parser accepts, as command is dereferenced right after the check.
// That check is an EXPECT because an ASSERT returns without a value, which a function returning
// Outcome can't do.
Outcome RunMode(std::vector<std::string> args) {
  std::string error;
  std::optional<CommandLine> command = ParseCommandLine(args, error);
  EXPECT_TRUE(command) << error;
  std::ostringstream out, err;
  int status = RunCommandLine(*command, out, err);
  return {status, out.str(), err.str()};
}

TEST(TerminalModes, DemoListHasOneLinePerGroupAndEveryPathExists) {
  Outcome run = RunMode({"--list", QUORVEL_DEMO_DIR});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::u16string> lines = OutputLines(run.out);
  // Tied to the demo catalog: a group added there changes this count and the two in the Program
  // tests below.
  EXPECT_EQ(lines.size(), 8u);
  for (const std::u16string& line : lines) {
    EXPECT_EQ(AnsiWidth(line), kCatalogLineColumns);
    // The path is worked out from the printed line itself, so a line whose path can't be recovered
    // fails here even if the catalog is right.
    EXPECT_TRUE(std::filesystem::is_regular_file(FullPath(line))) << FullPath(line);
  }
}

TEST(TerminalModes, DemoSearchFoldsWidthBothWays) {
  // The two keywords differ in both width and letter case, yet each must find the same number of
  // records.
  for (const char* keyword : {"ＰＣ", "pc"}) {
    Outcome run = RunMode({"--search", keyword, QUORVEL_DEMO_DIR});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::u16string> lines = OutputLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << keyword << "\n" << run.out;
    for (const std::u16string& line : lines) {
      EXPECT_EQ(AnsiWidth(line), kResultLineColumns);
      EXPECT_TRUE(std::filesystem::is_regular_file(FullPath(line))) << FullPath(line);
    }
  }
  // A keyword of spaces alone matches nothing rather than everything.
  EXPECT_EQ(RunMode({"--search", "   ", QUORVEL_DEMO_DIR}).out, "");
}

TEST(TerminalModes, EveryDemoEntryFileExists) {
  // Every file name holds a dot, so this lists every record.
  Outcome run = RunMode({"--search", ".", QUORVEL_DEMO_DIR});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::u16string> lines = OutputLines(run.out);
  // Counts records, where the 8 of the list test counts groups, so the two numbers change
  // independently.
  EXPECT_EQ(lines.size(), 20u);
  for (const std::u16string& line : lines) {
    EXPECT_TRUE(std::filesystem::is_regular_file(FullPath(line))) << FullPath(line);
  }
}

// Runs the built program as a process of its own. Status 0 is success, 1 a catalog that can't be
// found or read to its end, and 2 a wrong command line.
TEST(Program, ExitStatusesAndMessages) {
  TempFolder empty;
  for (const char* mode : {"--list", "--check"}) {
    ProgramRun missing = RunProgram({mode, empty.path()});
    EXPECT_EQ(missing.status, 1) << mode;
    EXPECT_EQ(missing.out, "") << mode;
    // The file name follows the folder directly because TempFolder's path already ends in a slash.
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
  // The usage text goes to standard error after a wrong option, whereas --help below prints it to
  // standard output.
  EXPECT_NE(wrong.err.find("使い方"), std::string::npos);

  ProgramRun help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, Usage());

  ProgramRun list = RunProgram({"--list", QUORVEL_DEMO_DIR});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(OutputLines(list.out).size(), 8u);
}

TEST(Program, WithoutFolderReadsTheCatalogOfTheCurrentFolder) {
  // The built program's folder holds no catalog, as an installed program's does not.
  ProgramRun here = RunProgram({"--list"}, false, QUORVEL_DEMO_DIR);
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(OutputLines(here.out).size(), 8u);

  TempFolder empty;
  // The keyword is of no account, since the command fails before there is a catalog to search.
  ProgramRun nowhere = RunProgram({"--search", "x"}, false, empty.path());
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("カタログが見つかりません: "), std::string::npos) << nowhere.err;
  // Only the second place is compared in full, because the first depends on where the program was
  // built.
  EXPECT_NE(nowhere.err.find(" も " + empty.path() + "quorvelitiran.csv もありません"),
            std::string::npos)
      << nowhere.err;
}

}  // namespace
}  // namespace quorvel
