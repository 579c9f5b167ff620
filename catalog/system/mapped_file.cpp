// Mappings of a file, and the SIGBUS handler that turns a page the file cannot give into zeros.
#include "catalog/system/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

namespace quorvel {
namespace {

// The file systems whose pages fault in from the page cache of this machine.
constexpr std::array<long, 7> kLocalFileSystems = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // XFS
    0x9123683E,  // Btrfs
    0xF2F52010,  // F2FS
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0x794C7630,  // overlay, as in a container
};

// A mapping the handler knows: [begin, end), and whether a page of it was read as zeros. The
// handler may run on any thread at any time, so the places are fixed and their fields atomic;
// begin is 0 where a place is free.
struct Guard {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> damaged{false};
};

// As many mappings as may be open at once: a scan keeps up to a few dozen. Past them a file is
// read.
constexpr size_t kGuards = 128;
std::array<Guard, kGuards> guards;
struct sigaction previous_handler;
uintptr_t page_size = 4096;

// A SIGBUS that is none of these mappings' goes where it went before this handler: to the
// handler there was, or to the default action, which ends the process.
void PassOn(int signal, siginfo_t* info, void* context) {
  const bool sent = info->si_code <= 0;  // by kill(), not by a fault
  if (previous_handler.sa_handler == SIG_IGN && sent) return;
  if (previous_handler.sa_handler != SIG_DFL && previous_handler.sa_handler != SIG_IGN) {
    if (previous_handler.sa_flags & SA_SIGINFO) {
      previous_handler.sa_sigaction(signal, info, context);
    } else {
      previous_handler.sa_handler(signal);
    }
    return;
  }
  // A fault comes again on return, a signal sent is raised again, and the default ends the
  // process, as it would have.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(SIGBUS, &fallback, nullptr);
  if (sent) ::raise(SIGBUS);
}

// Only calls that are safe in a signal handler on Linux: mmap is a system call there, though
// POSIX does not list it.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  // A signal sent by kill() names no page.
  for (Guard& guard : guards) {
    if (info->si_code <= 0) break;
    const uintptr_t begin = guard.begin.load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at >= guard.end.load(std::memory_order_acquire)) continue;
    // Zeros over the page: the read that faulted goes on, and so does every later one.
    void* page = reinterpret_cast<void*>(at & ~(page_size - 1));
    if (::mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      guard.damaged.store(true, std::memory_order_release);
      errno = saved_errno;
      return;
    }
    break;
  }
  errno = saved_errno;
  PassOn(signal, info, context);
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    page_size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous_handler);
  });
}

int Watch(uintptr_t begin, uintptr_t end) {
  for (size_t i = 0; i < kGuards; ++i) {
    uintptr_t free = 0;
    Guard& guard = guards[i];
    // The end is set after the begin: until then the place matches no address, and nothing reads
    // the mapping before it is returned.
    if (guard.begin.compare_exchange_strong(free, begin, std::memory_order_acq_rel)) {
      guard.damaged.store(false, std::memory_order_relaxed);
      guard.end.store(end, std::memory_order_release);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void StopWatching(int place) {
  Guard& guard = guards[static_cast<size_t>(place)];
  guard.end.store(0, std::memory_order_release);
  guard.begin.store(0, std::memory_order_release);
}

}  // namespace

bool MayMapFile(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  for (long type : kLocalFileSystems) {
    if (static_cast<long>(fs.f_type) == type) return true;
  }
  return false;
}

MappedFile::MappedFile(int fd, uint64_t offset, size_t size) {
  if (size == 0) return;
  InstallHandler();
  const uint64_t from = offset & ~static_cast<uint64_t>(page_size - 1);
  const size_t map_size = size + static_cast<size_t>(offset - from);
  void* map = ::mmap(nullptr, map_size, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(from));
  if (map == MAP_FAILED) return;
  const auto begin = reinterpret_cast<uintptr_t>(map);
  guard_ = Watch(begin, begin + map_size);
  if (guard_ < 0) {
    ::munmap(map, map_size);
    return;
  }
  map_ = map;
  map_size_ = map_size;
  first_ = offset;
  size_ = size;
  data_ = static_cast<const char*>(map) + (offset - from);
}

MappedFile::~MappedFile() { Unmap(); }

MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    first_ = std::exchange(other.first_, 0);
    size_ = std::exchange(other.size_, 0);
    map_ = std::exchange(other.map_, nullptr);
    map_size_ = std::exchange(other.map_size_, 0);
    guard_ = std::exchange(other.guard_, -1);
  }
  return *this;
}

bool MappedFile::damaged() const {
  return guard_ >= 0 && guards[static_cast<size_t>(guard_)].damaged.load(std::memory_order_acquire);
}

void MappedFile::Unmap() {
  if (!map_) return;
  // Not watched first, the addresses could be another mapping's by the time the handler looks.
  StopWatching(guard_);
  ::munmap(map_, map_size_);
  map_ = nullptr;
  data_ = nullptr;
  guard_ = -1;
}

}  // namespace quorvel
