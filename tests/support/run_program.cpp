// Running the built program.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "catalog/text.h"
#include "tests/support/test_files.h"

namespace quorvel::test {

ProgramRun RunProgram(const std::vector<std::string>& args, bool as_nobody,
                      const std::string& cwd) {
  std::vector<std::string> argv;
  if (as_nobody) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back(QUORVEL_PROGRAM);
  argv.insert(argv.end(), args.begin(), args.end());
  TempFolder scratch;
  const std::string out_path = scratch.path() + "out", err_path = scratch.path() + "err";
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(err, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  ProgramRun run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.max_rss_kb = usage.ru_maxrss;
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  run.out = slurp(out_path);
  run.err = slurp(err_path);
  return run;
}

std::vector<std::u16string> OutputLines(const std::string& utf8) {
  std::vector<std::u16string> lines;
  std::istringstream in(utf8);
  for (std::string line; std::getline(in, line);) lines.push_back(DecodeUtf8(line));
  return lines;
}

}  // namespace quorvel::test
