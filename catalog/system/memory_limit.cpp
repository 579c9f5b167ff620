// The process's memory limits, read from the system.
#include "catalog/system/memory_limit.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace quorvel {
namespace {

// Above this a limit is no limit: cgroup v1 writes "no limit" as a number near 2^63.
constexpr uint64_t kNoLimit = uint64_t{1} << 62;
// The C library's default stack where the stack limit is unlimited, and the heap it reserves
// for each thread that allocates (twice its largest mmap threshold of 32 MiB on 64-bit).
constexpr uint64_t kDefaultStack = uint64_t{8} << 20;
constexpr uint64_t kThreadHeap = uint64_t{64} << 20;
// Blocks from this size on are mapped apart and unmapped when freed. Below it, the few that a
// scan frees and allocates again for every chunk stay in the heap.
constexpr int kLargeBlock = 4 << 20;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t to = text.find(at, from);
    parts.push_back(text.substr(from, to == std::string_view::npos ? to : to - from));
    if (to == std::string_view::npos) return parts;
    from = to + 1;
  }
}

// The limit written in a cgroup's file: a number, or "max" for none.
uint64_t LimitIn(const std::string& path) {
  const std::string text = ReadText(path);
  uint64_t value = 0;
  size_t digits = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    if (value > (UINT64_MAX - 9) / 10) return UINT64_MAX;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    ++digits;
  }
  return digits == 0 || value >= kNoLimit ? UINT64_MAX : value;
}

// The least limit of the cgroup at `path` in a hierarchy whose `root` is mounted at `mount`,
// and of those above it up to the mount.
uint64_t LeastLimitUp(std::string_view mount, std::string_view root, std::string_view path,
                      const char* file) {
  if (root != "/") {
    if (path.substr(0, root.size()) != root ||
        (path.size() > root.size() && path[root.size()] != '/')) {
      return UINT64_MAX;  // the process's cgroup is not below what is mounted here
    }
    path.remove_prefix(root.size());
  }
  std::string dir(mount);
  std::string rest(path);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  uint64_t least = UINT64_MAX;
  for (;;) {
    least = std::min(least, LimitIn(dir + rest + "/" + file));
    if (rest.empty()) return least;
    rest.erase(rest.rfind('/'));
  }
}

}  // namespace

uint64_t CgroupMemoryLimit(const std::string& proc_cgroup, const std::string& mountinfo) {
  std::string_view v2_path, v1_path;
  bool v2 = false, v1 = false;
  for (std::string_view line : Split(proc_cgroup, '\n')) {
    const std::vector<std::string_view> f = Split(line, ':');
    if (f.size() < 3) continue;
    // The path may hold a colon itself.
    const std::string_view path = line.substr(f[0].size() + f[1].size() + 2);
    if (f[0] == "0" && f[1].empty()) {
      v2 = true;
      v2_path = path;
    }
    for (std::string_view controller : Split(f[1], ',')) {
      if (controller == "memory") {
        v1 = true;
        v1_path = path;
      }
    }
  }
  uint64_t least = UINT64_MAX;
  for (std::string_view line : Split(mountinfo, '\n')) {
    const std::vector<std::string_view> f = Split(line, ' ');
    const auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 5 || dash == f.end() || f.end() - dash < 4) continue;
    const std::string_view type = dash[1], options = dash[3];
    if (v2 && type == "cgroup2") {
      least = std::min(least, LeastLimitUp(f[4], f[3], v2_path, "memory.max"));
    } else if (v1 && type == "cgroup") {
      const std::vector<std::string_view> opts = Split(options, ',');
      if (std::find(opts.begin(), opts.end(), "memory") != opts.end()) {
        least = std::min(least, LeastLimitUp(f[4], f[3], v1_path, "memory.limit_in_bytes"));
      }
    }
  }
  return least;
}

MemoryLimit ProcessMemoryLimit() {
  MemoryLimit limit;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0)
    limit.bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
  limit.bytes = std::min(limit.bytes, CgroupMemoryLimit(ReadText("/proc/self/cgroup"),
                                                        ReadText("/proc/self/mountinfo")));
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY && as.rlim_cur < limit.bytes) {
    limit.bytes = as.rlim_cur;
    limit.address_space = true;
  }
  return limit;
}

uint64_t ThreadAddressSpace() {
  rlimit stack{};
  uint64_t bytes = kDefaultStack;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    bytes = stack.rlim_cur;
  }
  return bytes + kThreadHeap;
}

void GiveBackLargeBlocks() { mallopt(M_MMAP_THRESHOLD, kLargeBlock); }

void OpenThreadHeap() {
  // Blocks the heap itself gives, being below the threshold above; freed the last first, they
  // join its free top, which goes back to the system, and the heap stays writable.
  constexpr size_t kBlock = kLargeBlock - (size_t{64} << 10);
  constexpr size_t kBlocks = (kThreadHeap - (size_t{8} << 20)) / kBlock;
  std::array<void*, kBlocks> blocks{};
  for (void*& block : blocks) block = std::malloc(kBlock);
  for (size_t i = kBlocks; i-- > 0;) std::free(blocks[i]);
}

}  // namespace quorvel
