// Replacing a file whole. The temporary file is the one thing a failure could leave behind: it
// goes on every error, on the signals that end a program and can be caught, and, where a run
// was killed outright, at a later run once it is an hour old.
#include "catalog/system/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace quorvel {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr auto kStale = std::chrono::hours(1);

// The temporary file being written, for the signal handler: a signal handler can reach nothing
// else. One replacement at a time per process.
char pending_temp[PATH_MAX];
struct sigaction previous[std::size(kEndingSignals)];

extern "C" void RemoveTempAndEnd(int signal) {
  ::unlink(pending_temp);
  // Ended by the signal as it would have been: the caller's shell sees why.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Makes the temporary file from `pattern` and holds the handlers while it exists. The signals
// wait while the handlers are set and the file is made, so that one that comes in between
// still finds the file's name to remove.
class TempGuard {
 public:
  explicit TempGuard(const std::string& pattern) {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : kEndingSignals) sigaddset(&ending, signal);
    sigset_t was;
    ::sigprocmask(SIG_BLOCK, &ending, &was);
    struct sigaction action {};
    action.sa_handler = RemoveTempAndEnd;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], nullptr, &previous[i]);
      // A signal the program was started to ignore stays ignored.
      if (previous[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
    pending_temp[0] = '\0';
    if (pattern.size() < sizeof pending_temp) {
      std::memcpy(pending_temp, pattern.c_str(), pattern.size() + 1);
      fd_ = ::mkstemp(pending_temp);
      error_ = fd_ < 0 ? errno : 0;
      if (fd_ < 0) pending_temp[0] = '\0';
    } else {
      error_ = ENAMETOOLONG;
    }
    ::sigprocmask(SIG_SETMASK, &was, nullptr);
  }
  ~TempGuard() {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &previous[i], nullptr);
    }
    pending_temp[0] = '\0';
  }
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }
  std::string path() const { return pending_temp; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// The temporary file's name for `target_name`, before mkstemp's six characters: a word of its
// own, so that no file a person names (.quorvelitiran.csv.backup) is taken for one.
std::string TempPrefix(const std::string& target_name) { return "." + target_name + ".writing-"; }

// Whether `name` is one of the temporary files ReplaceFile makes for `target_name`.
bool IsTempOf(const std::string& name, const std::string& target_name) {
  const std::string prefix = TempPrefix(target_name);
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// Removes the temporary files of a run killed outright, once they are an hour old: a run that
// is still writing its own is not disturbed.
void RemoveStaleTemps(const std::filesystem::path& folder, const std::string& target_name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!IsTempOf(it->path().filename().string(), target_name)) continue;
    // Only a regular file of this user's: never another user's, nor what a link points to.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      continue;
    }
    std::error_code entry_ec;
    const auto written = fs::last_write_time(it->path(), entry_ec);
    if (!entry_ec && now - written > kStale) fs::remove(it->path(), entry_ec);
  }
}

// Renames `temp` to `path` only where no file of that name is there. Atomically where the file
// system can (renameat2, or a hard link); where it can do neither (FAT, some network shares),
// a file written in the moment between the look and the rename is still replaced.
int RenameNoReplace(const std::string& temp, const std::string& path) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV) return errno;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return EEXIST;
  return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string WriteCause(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return "書き込みの権限がありません";
    case EROFS:
      return "読み取り専用の場所です";
    case ENOSPC:
    case EDQUOT:
      return "空き容量がありません";
    case EEXIST:
      return "書いている間に同じ名前のファイルができたので、置き換えません（置き換えるには "
             "--force を付けてください）";
    default:
      return std::string("書き込みに失敗しました（") + std::strerror(err) + "）";
  }
}

std::optional<std::string> ReplaceFile(const std::string& path, std::string_view bytes,
                                       bool replace) {
  const std::filesystem::path target(path);
  const std::string target_name = target.filename().string();
  RemoveStaleTemps(target.parent_path(), target_name);
  TempGuard guard((target.parent_path() / (TempPrefix(target_name) + "XXXXXX")).string());
  const int fd = guard.fd();
  if (fd < 0) return WriteCause(guard.error());
  const std::string temp = guard.path();
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return WriteCause(err);
  };
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<size_t>(n);
  }
  // mkstemp makes the file for its owner alone; a catalog is read by everyone who may.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return WriteCause(err);
  }
  const int renamed = replace ? (::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno)
                              : RenameNoReplace(temp, path);
  if (renamed != 0) {
    ::unlink(temp.c_str());
    return WriteCause(renamed);
  }
  return std::nullopt;
}

}  // namespace quorvel
