// Replacing a file whole.
#include "catalog/system/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace quorvel {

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
    default:
      return std::string("書き込みに失敗しました（") + std::strerror(err) + "）";
  }
}

std::optional<std::string> ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path target(path);
  std::string name = target.filename().string();
  name.insert(0, 1, '.').append(".XXXXXX");
  std::string temp = (target.parent_path() / name).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return WriteCause(errno);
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
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return WriteCause(err);
  }
  return std::nullopt;
}

}  // namespace quorvel
