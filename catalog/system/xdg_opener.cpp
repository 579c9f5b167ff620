// Starting xdg-open. posix_spawnp runs the program directly with the path as its only
// argument, so no character of a file name can reach a shell.
#include "catalog/system/xdg_opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel {

namespace {

// Openers started while no thread could wait for them, not yet reaped. Only the window's thread
// opens files.
std::vector<pid_t>& LeftToReap() {
  static std::vector<pid_t> pids;
  return pids;
}

void ReapFinished() {
  std::vector<pid_t>& pids = LeftToReap();
  std::erase_if(pids, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

XdgOpener::XdgOpener(FailureHandler on_failure) : on_failure_(std::move(on_failure)) {}

std::string XdgOpenFailure(int exit_status) {
  switch (exit_status) {
    case 2:
      return "ファイルがありません";
    case 3:
      return "このファイルを開くアプリケーションが見つかりません";
    case 4:
      return "アプリケーションがファイルを開けませんでした";
    default:
      return "xdg-open が失敗しました（終了コード " + std::to_string(exit_status) + "）";
  }
}

std::string FolderOf(const std::string& path) {
  const size_t end = path.size() > 1 && path.back() == '/' ? path.size() - 1 : path.size();
  const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void XdgOpener::ShowInFolder(const std::string& full_path) { Open(FolderOf(full_path)); }

void XdgOpener::Open(const std::string& full_path) {
  // A file that is not there gets a plain message at once instead of whatever the desktop's
  // opener makes of it. The paths of folders end with a slash.
  struct stat st {};
  if (::stat(full_path.c_str(), &st) != 0) {
    const bool folder = !full_path.empty() && full_path.back() == '/';
    if (on_failure_) {
      on_failure_(full_path, errno == EACCES ? folder ? "フォルダーを読む権限がありません"
                                                      : "ファイルを読む権限がありません"
                             : folder        ? "フォルダーがありません"
                                             : "ファイルがありません");
    }
    return;
  }
  Start(full_path);
}

void XdgOpener::Start(const std::string& full_path) {
  ReapFinished();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A session of its own: closing the terminal or the program does not take the opened
  // application with it.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string program = "xdg-open";
  std::string argument = full_path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // The desktop cannot be asked through xdg-open to show the application maximised; the
  // application picks its own window size.
  int err = posix_spawnp(&pid, "xdg-open", &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);

  if (err != 0) {
    if (on_failure_) {
      on_failure_(full_path, err == ENOENT ? "xdg-open が見つかりません（xdg-utils が必要です）"
                                           : std::string("xdg-open を起動できません（") +
                                                 std::strerror(err) + "）");
    }
    return;
  }
  try {
    WaitInBackground(pid, full_path);
  } catch (const std::system_error&) {
    // No thread to wait with (a limit on processes or memory): the file is being opened all the
    // same; the opener's exit status goes unseen, and it is reaped on a later open.
    LeftToReap().push_back(pid);
  }
}

void XdgOpener::WaitInBackground(pid_t pid, const std::string& full_path) {
  std::thread([pid, full_path, handler = on_failure_] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!handler) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      handler(full_path, XdgOpenFailure(WEXITSTATUS(status)));
    } else if (WIFSIGNALED(status)) {
      handler(full_path,
              "xdg-open が異常終了しました（シグナル " + std::to_string(WTERMSIG(status)) + "）");
    }
  }).detach();
}

}  // namespace quorvel
