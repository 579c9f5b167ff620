// Running the built program.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_files.h"

namespace quorvel::test {

ProgramRun RunProgram(const std::vector<std::string>& args, bool as_nobody,
                      const std::string& cwd) {
  RunOptions options;
  options.as_nobody = as_nobody;
  options.cwd = cwd;
  return RunProgram(args, options);
}

std::string ProgramPath() { return QUORVEL_PROGRAM; }

ProgramRun RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv;
  // setpriv replaces itself with the program, so the process waited for below is still the
  // program.
  if (options.as_nobody) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back(options.program.empty() ? ProgramPath() : options.program);
  argv.insert(argv.end(), args.begin(), args.end());
  TempFolder scratch;
  const std::string out_path = scratch.path() + "out", err_path = scratch.path() + "err";
  pid_t pid = fork();
  if (pid == 0) {
    // Output goes to files rather than pipes, so the program cannot block on a full pipe while the
    // parent only waits. They are opened before the change of folder and of user: a relative
    // `stdout_path` counts from the caller's folder.
    const std::string& stdout_path = options.stdout_path.empty() ? out_path : options.stdout_path;
    int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    if (options.close_stdout) close(1);
    int ends[2];
    // With the read end closed, a write to stdout raises SIGPIPE, or fails with EPIPE where the
    // signal is ignored.
    if (options.stdout_reader_gone && pipe(ends) == 0) {
      dup2(ends[1], 1);
      close(ends[0]);
      close(ends[1]);
    }
    // An ignored signal stays ignored across exec.
    if (options.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
    // _exit keeps the child from running the parent's exit handlers or flushing its copied
    // buffers. Status 126 means a setup step failed, 127 that exec did.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // The child is already inside the folder, so `cwd` must be an absolute path here, and the
    // folder empty.
    if (options.remove_cwd && rmdir(options.cwd.c_str()) != 0) _exit(126);
    // Unset first, so a name in both lists ends up set.
    for (const std::string& name : options.unset_env) unsetenv(name.c_str());
    for (const auto& [name, value] : options.set_env) setenv(name.c_str(), value.c_str(), 1);
    if (options.cpus > 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int cpu = 0; cpu < options.cpus; ++cpu) CPU_SET(cpu, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    }
    if (!options.cgroup.empty()) {
      std::ofstream procs(options.cgroup + "/cgroup.procs");
      // Writing 0 moves the writing process itself; the flush brings a refusal to light before the
      // test of the stream.
      procs << "0\n" << std::flush;
      if (!procs) _exit(126);
    }
    // Set last, since a low limit on files or memory could make the steps above fail.
    for (const auto& [resource, value] : options.limits) {
      const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (setrlimit(resource, &limit) != 0) _exit(126);
    }
    std::vector<char*> raw;
    // By reference, so the pointers lead into `argv` and not into a copy that is gone after each
    // turn.
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  ProgramRun run;
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child alone, so the peak memory of earlier runs does not mix in.
  wait4(pid, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.max_rss_kb = usage.ru_maxrss;
  run.out = Slurp(out_path);
  run.err = Slurp(err_path);
  return run;
}

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text << std::flush;
  return static_cast<bool>(out);
}

}  // namespace

MemoryCgroup::MemoryCgroup(unsigned long long limit_bytes) {
  namespace fs = std::filesystem;
  const std::string name = "quorvel-test-" + std::to_string(getpid());
  const std::string own = FileText("/proc/self/cgroup");
  // cgroup v2: a child of this process's cgroup, where the memory controller reaches children.
  const size_t v2 = own.find("0::");
  if (v2 != std::string::npos) {
    // For "0::/a/b\n" this cuts out "/a/b": 4 characters from position 3.
    const std::string here = "/sys/fs/cgroup" + own.substr(v2 + 3, own.find('\n', v2) - v2 - 3);
    if (FileText(here + "/cgroup.subtree_control").find("memory") != std::string::npos) {
      const std::string dir = here + "/" + name;
      std::error_code error;
      if (fs::create_directory(dir, error) &&
          WriteText(dir + "/memory.max", std::to_string(limit_bytes)) &&
          WriteText(dir + "/memory.swap.max", "0")) {
        path_ = dir;
        v2_ = true;
        return;
      }
      fs::remove(dir, error);
    }
  }
  // cgroup v1's memory hierarchy.
  const std::string v1 = "/sys/fs/cgroup/memory/" + name;
  std::error_code error;
  if (fs::create_directory(v1, error)) {
    if (WriteText(v1 + "/memory.limit_in_bytes", std::to_string(limit_bytes))) {
      // After the plain limit, since this one may not be lower than it. The result is ignored: the
      // file is missing where swap is not accounted.
      WriteText(v1 + "/memory.memsw.limit_in_bytes", std::to_string(limit_bytes));
      path_ = v1;
      return;
    }
    fs::remove(v1, error);
  }
  why_not_ = "no memory cgroup can be made here";
}

MemoryCgroup::~MemoryCgroup() {
  std::error_code error;
  // Removes just the folder, as its control files cannot be deleted; this works only once no
  // process is left in it.
  if (!path_.empty()) std::filesystem::remove(path_, error);
}

bool MemoryCgroup::OutOfMemory() const {
  if (v2_) {
    const std::string events = FileText(path_ + "/memory.events");
    const size_t at = events.find("oom_kill ");
    // The count starts 9 characters on: "0\n" means no kill, while "10\n" differs at its first
    // character.
    return at != std::string::npos && events.compare(at + 9, 2, "0\n") != 0;
  }
  return FileText(path_ + "/memory.oom_control").find("oom_kill 0") == std::string::npos;
}

}  // namespace quorvel::test
