// The catalog check run by the built program: its exit statuses, which leave the folder
// untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/named_case.h"
#include "tests/support/output_lines.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ProgramRun;
using test::RunProgram;
using test::Slurp;
using test::TempFolder;

// What is in a folder, with the time each entry last changed.
std::vector<std::pair<std::string, fs::file_time_type>> Snapshot(const std::string& folder) {
  std::vector<std::pair<std::string, fs::file_time_type>> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    entries.emplace_back(entry.path().string(), fs::last_write_time(entry.path()));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(CheckProgram, ExitStatusesAndNothingWritten) {
  ProgramRun demo = RunProgram({"--check", QUORVEL_DEMO_DIR});
  EXPECT_EQ(demo.status, 0) << demo.out;
  const std::string demo_catalog = std::string(QUORVEL_DEMO_DIR) + "quorvelitiran.csv";
  EXPECT_EQ(demo.out, demo_catalog + ": シフトJIS として読みました\n" + demo_catalog +
                          ": レコード 20 件、一覧の行 8 行、エラー 0 件、警告 0 件、注記 0 件\n");
  EXPECT_EQ(demo.err, "");

  TempFolder warned;
  warned.Write("A/a.txt", "");
  warned.Write("quorvelitiran.csv", "1A,a.txt," + std::string(61, 'T') + ",R\r\n");
  const auto before = Snapshot(warned.path());
  ProgramRun warnings = RunProgram({"--check", warned.path()});
  EXPECT_EQ(warnings.status, 0) << warnings.out;              // warnings alone are no failure
  EXPECT_EQ(Lines(warnings.out).size(), 3u) << warnings.out;  // the reading, the warning, the sum
  EXPECT_EQ(Snapshot(warned.path()), before);

  TempFolder broken;
  broken.Write("quorvelitiran.csv", "1A,a.txt,T,R\r\n");
  const auto broken_before = Snapshot(broken.path());
  ProgramRun errors = RunProgram({"--check", broken.path()});
  EXPECT_EQ(errors.status, 1) << errors.out;
  EXPECT_EQ(errors.err, "");
  EXPECT_EQ(Snapshot(broken.path()), broken_before);

  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"--check", "--force"}, {"--check", "--list"}, {"--check", "a", "b"}}) {
    ProgramRun run = RunProgram(wrong);
    EXPECT_EQ(run.status, 2) << wrong[1];
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
// --watch checks the catalog again each time it is saved, whether the editor renames a new file
// over it or writes it in place, once for each save however many writes it takes, and ends with
// status 0 on Ctrl+C.
TEST(CheckProgram, WatchChecksEachSave) {
  TempFolder app;
  app.Write("A/a.txt", "");
  auto catalog = [](int records) {
    std::string bytes;
    for (int i = 0; i < records; ++i) bytes += "1A,a.txt,\x8E\x91\x97\xBF,R\r\n";
    return bytes;
  };
  app.Write("quorvelitiran.csv", catalog(1));
  const std::string out = app.path() + "../watch-out-" + std::to_string(getpid());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    // Ctrl+C reaches it as it would at a terminal, also from a test run as a background job.
    signal(SIGINT, SIG_DFL);
    execl(test::ProgramPath().c_str(), "quorvel-menu", "--watch", app.path().c_str(), nullptr);
    _exit(127);
  }
  // The reports printed so far: the records each counted.
  auto reports = [&] {
    std::vector<std::string> counted;
    for (const std::string& line : Lines(Slurp(out))) {
      const size_t at = line.find(": レコード ");
      if (at == std::string::npos) continue;
      const size_t end = line.find(" 件", at) + std::string(" 件").size();
      counted.push_back(line.substr(at + 2, end - at - 2));
    }
    return counted;
  };
  auto wait_for = [&](size_t count) {
    for (int i = 0; i < 200 && reports().size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return reports().size();
  };
  EXPECT_EQ(wait_for(1), 1u);
  // As an editor that saves by renaming a new file over the old one.
  app.Write("quorvelitiran.csv.new", catalog(2));
  fs::rename(app.path() + "quorvelitiran.csv.new", app.path() + "quorvelitiran.csv");
  EXPECT_EQ(wait_for(2), 2u);
  // As one that writes in place, in two writes.
  {
    std::ofstream file(app.path() + "quorvelitiran.csv", std::ios::binary | std::ios::trunc);
    file << catalog(1) << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    file << catalog(2);
  }
  EXPECT_EQ(wait_for(3), 3u);
  app.Write("quorvelitiran.csv", catalog(4));
  EXPECT_EQ(wait_for(4), 4u);
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(reports(), (std::vector<std::string>{"レコード 1 件", "レコード 2 件", "レコード 3 件",
                                                 "レコード 4 件"}));
  fs::remove(out);
}

// The catalog is named as the person would type it: relative to the folder the command was
// started in when it lies below it, and never with a "." step (it printed …/school/./…).
struct ShownCase : test::NamedCase<ShownCase> {
  std::string cwd;                // below the scratch folder
  std::vector<std::string> args;  // TREE/ stands for the scratch folder
  std::string shown;              // how the first line begins; TREE/ as above
};

class ShownPaths : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownPaths, RelativeBelowTheCurrentFolderAndClean) {
  const ShownCase& c = GetParam();
  TempFolder tree;
  tree.Write("school/A/a.txt", "");
  tree.Write("school/quorvelitiran.csv", "1A,a.txt,T,R\r\n");
  tree.Write("other/x", "");
  auto expand = [&](std::string text) {
    if (text.rfind("TREE/", 0) == 0) text.replace(0, 5, tree.path());
    return text;
  };
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(expand(arg));
  ProgramRun run = RunProgram(args, false, tree.path() + c.cwd);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find(' ')), expand(c.shown)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    CheckProgram, ShownPaths,
    testing::Values(
        ShownCase{"InTheFolder", "school", {"--check"}, "quorvelitiran.csv:"},
        ShownCase{"Dot", "school", {"--check", "."}, "quorvelitiran.csv:"},
        ShownCase{"DotSlashBelow", "", {"--check", "./school/"}, "school/quorvelitiran.csv:"},
        ShownCase{"UpAndBack", "school/A", {"--check", ".."}, "../quorvelitiran.csv:"},
        ShownCase{
            "Elsewhere", "other", {"--check", "TREE/school/./"}, "TREE/school/quorvelitiran.csv:"},
        ShownCase{"MakeCatalog",
                  "",
                  {"--make-catalog", "--force", "./school"},
                  "school/quorvelitiran.csv"},
        ShownCase{"MakeCatalogHere", "school", {"--make-catalog", "--force"}, "quorvelitiran.csv"}),
    test::CaseName());

// Regression: every finding of the raw lines was held to the end, so the memory of --check grew
// with the findings (33 MB of catalog took 672 MB); and where a quoted item does not close, the
// findings of every line after it were held until the end. 400,000 lines with bytes CP932 does
// not hold now check in an address space their findings alone would fill.
struct ManyFindings : test::NamedCase<ManyFindings> {
  std::string first;  // the catalog's first line
  size_t lines;       // of the report
  const char* last;   // in the report's last line
};

class CheckMemory : public testing::TestWithParam<ManyFindings> {};

TEST_P(CheckMemory, DoesNotGrowWithTheFindings) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  const ManyFindings& c = GetParam();
  TempFolder app;
  std::string catalog = c.first;
  for (int i = 0; i < 400000; ++i) {
    catalog += "1G,a" + std::to_string(i) + ".txt,T\xFF\xFE" + std::to_string(i) + ",r\r\n";
  }
  app.Write("quorvelitiran.csv", catalog);
  test::RunOptions options;
  options.limits = {{RLIMIT_AS, 200LL << 20}};
  options.cpus = 2;
  ProgramRun check = RunProgram({"--check", app.path()}, options);
  EXPECT_EQ(check.err, "");
  const std::vector<std::string> lines = Lines(check.out);
  ASSERT_EQ(lines.size(), c.lines);
  EXPECT_NE(lines.back().find(c.last), std::string::npos) << lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    CheckProgram, CheckMemory,
    testing::Values(ManyFindings{"Records", "", 800002, "レコード 400000 件"},
                    // The quote on the first line never closes: the whole file is its record.
                    ManyFindings{"UnclosedQuote", "1G,b.txt,\"open,r\r\n", 400003,
                                 "レコード 0 件"}),
    test::CaseName());

}  // namespace quorvel
