// Running the built program as a user would from a terminal, for the tests of its command line.
#pragma once

#include <string>
#include <vector>

namespace quorvel::test {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
  long max_rss_kb = 0;  // the peak resident memory of this run alone
};

// Runs the built program with `args`; as the user nobody when `as_nobody` (for a test run as
// root that needs file permissions to count); in the folder `cwd` when one is given.
ProgramRun RunProgram(const std::vector<std::string>& args, bool as_nobody = false,
                      const std::string& cwd = "");

// The UTF-8 output split into lines, as UTF-16.
std::vector<std::u16string> OutputLines(const std::string& utf8);

}  // namespace quorvel::test
