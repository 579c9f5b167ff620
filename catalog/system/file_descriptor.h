// Files as the operating system has them: an owning file descriptor, and reading at an offset.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace quorvel {

// Owns an open file descriptor and closes it; -1 for none. Moves, never copies.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up the descriptor without closing it.
  int Release();

 private:
  int fd_ = -1;
};

// pread(2), tried again while a signal interrupts it: the bytes read (0 at the end of the
// file), or -1 with errno set.
ssize_t ReadFileAt(int fd, void* into, size_t bytes, uint64_t offset);

}  // namespace quorvel
