// Reading a file through a mapping of its pages. A page the file no longer has (it was cut short
// under the mapping) or that its disk cannot give raises SIGBUS where the page is touched; here
// the page reads as zeros instead, and the mapping is marked, so that the reader can tell that
// what it read was not the file. The mark is set by a SIGBUS handler that this installs, once,
// for the process; a fault outside these mappings goes on to the handler there was before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// Whether the file open as `fd` may be read through a mapping: it is on a disk of this machine
// or in memory, whose pages come from the page cache. A file on a share, a CD or a file system
// in user space is read with pread, whose errors are return values and whose reads may be slow
// one by one.
bool MayMapFile(int fd);

class MappedFile {
 public:
  MappedFile() = default;
  // `size` bytes of `fd` from `offset` on, which is rounded down to a page; none where the
  // mapping fails (no address space left, too many mappings at once).
  MappedFile(int fd, uint64_t offset, size_t size);
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool valid() const { return data_ != nullptr; }
  // The byte at `offset` of the file is data()[offset - first()].
  const char* data() const { return data_; }
  uint64_t first() const { return first_; }
  size_t size() const { return size_; }
  // Whether a page of the mapping could not be read and was read as zeros.
  bool damaged() const;

 private:
  void Unmap();

  const char* data_ = nullptr;
  uint64_t first_ = 0;
  size_t size_ = 0;
  void* map_ = nullptr;  // the whole mapping, from the page
  size_t map_size_ = 0;
  int guard_ = -1;  // its place among the mappings the SIGBUS handler knows
};

}  // namespace quorvel
