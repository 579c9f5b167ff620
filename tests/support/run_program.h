// Running the built program as a user would from a terminal, for the tests of its command line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  long max_rss_kb = 0;  // the peak resident memory of this run alone
};

// How the program is started: the conditions a user's terminal or desktop may hand it.
struct RunOptions {
  bool as_nobody = false;           // for a test run as root that needs file permissions to count
  std::string cwd;                  // the folder it starts in, when given
  bool remove_cwd = false;          // that folder is deleted before the program starts
  std::string stdout_path;          // standard output goes there instead of into `out`
  bool close_stdout = false;        // standard output is closed
  bool stdout_reader_gone = false;  // standard output is a pipe nobody reads any more
  bool ignore_sigpipe = false;      // as some shells and desktops start programs
  std::string program;              // another copy of the program, when given
  std::vector<std::string> unset_env;  // variables taken out of its environment
  std::vector<std::pair<std::string, std::string>> set_env;  // and put into it
  std::vector<std::pair<int, long long>> limits;             // setrlimit resources and values
  int cpus = 0;        // the number of CPUs it may run on, as taskset gives; 0 for all
  std::string cgroup;  // the folder of a cgroup it runs in, when given
};

// A memory cgroup of its own with a limit, made where this system lets the test make one
// (cgroup v2 with the memory controller given to its cgroup's children, or v1's memory
// hierarchy), and removed again.
class MemoryCgroup {
 public:
  explicit MemoryCgroup(unsigned long long limit_bytes);
  ~MemoryCgroup();
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  // Empty where none could be made, with why in `why_not`.
  const std::string& path() const { return path_; }
  const std::string& why_not() const { return why_not_; }
  // Whether the kernel ended a process in it for want of memory.
  bool OutOfMemory() const;

 private:
  std::string path_, why_not_;
  bool v2_ = false;
};

ProgramRun RunProgram(const std::vector<std::string>& args, const RunOptions& options);

// The built program's path.
std::string ProgramPath();

// Runs the built program with `args`; as the user nobody when `as_nobody`; in the folder `cwd`
// when one is given.
ProgramRun RunProgram(const std::vector<std::string>& args, bool as_nobody = false,
                      const std::string& cwd = "");

}  // namespace quorvel::test
