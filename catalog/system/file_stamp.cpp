// The stamp of a file.
#include "catalog/system/file_stamp.h"

#include <sys/stat.h>

namespace quorvel {

namespace {

// Turns the result of stat or fstat into a stamp that compares field by field; where the call
// fails, for whatever reason, the default stamp with exists false comes back.
FileStamp FromStat(const struct stat& st) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
  stamp.changed_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? FromStat(st) : FileStamp{};
}

FileStamp StampOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? FromStat(st) : FileStamp{};
}

}  // namespace quorvel
