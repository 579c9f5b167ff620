// The progress line on a terminal: nothing for a quick reading, one line redrawn in place for a
// slow one, out of the way of the lines printed to the same terminal, and gone at the end.
#include "catalog/cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "catalog/cli/command_line.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(TerminalProgress, QuickReadingShowsNothing) {
  Progress progress;
  std::ostringstream terminal;
  { TerminalProgress shown(progress, terminal, "読み込み中"); }
  EXPECT_EQ(terminal.str(), "");
  // Nor does a whole command on a small catalog with standard error a terminal.
  std::string error;
  const std::optional<CommandLine> list = ParseCommandLine({"--list", QUORVEL_DEMO_DIR}, error);
  std::ostringstream out, err;
  EXPECT_EQ(RunCommandLine(*list, out, err, true), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(out.str().empty());
}

TEST(TerminalProgress, SlowReadingShowsOneLineAndClearsIt) {
  Progress progress;
  progress.Begin(32'600'000);
  progress.Read(12'400'000);
  std::ostringstream terminal;
  std::string seen;
  {
    TerminalProgress shown(progress, terminal, "検索中", 10ms);
    std::this_thread::sleep_for(300ms);
    shown.Around([&] {
      seen = terminal.str();
      terminal << "a line\n";
    });
    // Drawn again after the line.
    std::this_thread::sleep_for(300ms);
  }
  const std::string line = "\r検索中… 38%（12.4 / 32.6 MB）\x1b[K";
  ASSERT_GE(seen.size(), line.size());
  EXPECT_EQ(seen.substr(0, line.size()), line);
  // Redrawn in place, never a line break of its own.
  EXPECT_EQ(seen.find('\n'), std::string::npos);
  const std::string all = terminal.str();
  EXPECT_NE(all.find("\r\x1b[Ka line\n"), std::string::npos) << "cleared before the line";
  EXPECT_EQ(all.substr(all.size() - 4), "\r\x1b[K") << "cleared at the end";
}

}  // namespace
}  // namespace quorvel
