// The owning file descriptor and reading at an offset.
#include "catalog/system/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace quorvel {

// Closes the descriptor an object still owns; a move takes it through Release, which leaves -1
// behind, so the moved-from object closes nothing.
FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this test a self-move would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

ssize_t ReadFileAt(int fd, void* into, size_t bytes, uint64_t offset) {
  ssize_t n;
  do {
    n = ::pread(fd, into, bytes, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace quorvel
