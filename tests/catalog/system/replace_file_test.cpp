// Replacing a file whole: a file that is there is replaced only when asked to, also one that
// appeared while the bytes were written; no temporary file outlives a failure or a signal; and
// the temporary files of a run killed outright go once they are an hour old.
#include "catalog/system/replace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::Slurp;
using test::TempFolder;

TEST(ReplaceFile, ReplacesOnlyWhenAsked) {
  TempFolder folder;
  const std::string path = folder.path() + "quorvelitiran.csv";
  EXPECT_EQ(ReplaceFile(path, "first", false), std::nullopt);
  EXPECT_EQ(Slurp(path), "first");
  // Regression: a catalog written by someone else meanwhile was replaced without --force.
  const std::optional<std::string> refused = ReplaceFile(path, "second", false);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("置き換えません"), std::string::npos) << *refused;
  EXPECT_EQ(Slurp(path), "first");
  EXPECT_EQ(ReplaceFile(path, "third", true), std::nullopt);
  EXPECT_EQ(Slurp(path), "third");
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"quorvelitiran.csv"});
}

TEST(ReplaceFile, StaleTemporaryFilesOfItsOwnGo) {
  TempFolder folder;
  const std::string stale =
      folder.Write(".quorvelitiran.csv.writing-Ab3dE9", "left by a killed run");
  folder.Write(".quorvelitiran.csv.writing-Fr35h0", "a run still writing");
  const std::string other = folder.Write(".quorvelitiran.csv.backup", "a person's own");
  const std::string foreign = folder.Write(".other.csv.writing-Ab3dE9", "another file's");
  for (const std::string& old : {stale, other, foreign}) {
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(2));
  }
  EXPECT_EQ(ReplaceFile(folder.path() + "quorvelitiran.csv", "new"), std::nullopt);
  EXPECT_EQ(Entries(folder.path()),
            (std::vector<std::string>{".other.csv.writing-Ab3dE9", ".quorvelitiran.csv.backup",
                                      ".quorvelitiran.csv.writing-Fr35h0", "quorvelitiran.csv"}));
}

// Regression: an interrupted --make-catalog left its hidden temporary file for good.
TEST(ReplaceFile, SignalLeavesNoTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM}) {
    TempFolder folder;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Writing again and again, so that the signal finds it writing however late it comes;
      // ended by the alarm should the signal never come.
      alarm(60);
      // A test run as a shell's background job ignores SIGINT, which ReplaceFile then leaves
      // ignored: the child takes the default, as a program started at a terminal has.
      ::signal(signal, SIG_DFL);
      const std::string big(size_t{64} << 20, 'x');
      for (;;) ReplaceFile(folder.path() + "quorvelitiran.csv", big);
    }
    auto temporary = [&] {
      const std::vector<std::string> names = Entries(folder.path());
      return std::any_of(names.begin(), names.end(),
                         [](const std::string& name) { return name != "quorvelitiran.csv"; });
    };
    bool writing = false;
    for (int i = 0; i < 20000 && !writing; ++i) {
      writing = temporary();
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(writing) << "the temporary file was never seen";
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended by the signal, as without the handler";
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(temporary()) << signal;
  }
}

}  // namespace
}  // namespace quorvel
