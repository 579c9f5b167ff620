// What tells that a file has changed: which file it is, its size and its time of
// change. An editor that saves by writing a new file and renaming it over the old one changes
// the file; so does one that writes in place.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

struct FileStamp {
  bool exists = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The file at `path`, and the open file `fd`; one that does not exist has the empty stamp.
FileStamp StampOf(const std::string& path);
FileStamp StampOf(int fd);

}  // namespace quorvel
