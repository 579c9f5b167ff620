// slow_share: a FUSE file system that mirrors a folder read-only the way a slow, flaky network
// share serves it, for the end-to-end tests of reading a catalog off a share.
//
//   slow_share SOURCE_DIR MOUNTPOINT [--latency-ms N] [--rate-kbps N] [-f] [-s] [-d] [-o OPTS]
//
//   --latency-ms N  every read waits N ms before it is served (default 2)
//   --rate-kbps N   all reads together get N kilobytes (1000 bytes) a second (default 10000,
//                   10 MB/s); 0 lifts the limit
//   -f              stays in the foreground (test scripts start it in the background)
//   -o OPTS         FUSE mount options, e.g. -o auto_unmount
//
// Unmount with `fusermount3 -u MOUNTPOINT`. The page cache is bypassed and no attribute or name
// is cached, so every read is slow again and a file replaced in SOURCE_DIR shows through at once.
// While a file named .offline exists in SOURCE_DIR the share is gone: reads (also those already
// under way), opens, stats and listings fail with EIO; only the mount's root still stats, so that
// it can be unmounted. .offline itself never shows through the mount.

#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)
#include <fuse.h>
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kOfflineName = ".offline";

struct Share {
  std::string source;   // absolute, without a trailing slash
  std::string offline;  // source + "/.offline"
  std::chrono::milliseconds latency{};
  std::uint64_t bytes_per_second = 0;  // 0: no limit

  // The moment the shared link has sent everything asked of it so far; each read books its
  // bytes after it, so parallel readers split the bandwidth instead of each getting all of it.
  std::mutex link_mutex;
  Clock::time_point link_free = Clock::now();
};

Share share;

std::string source_path(const char* path) { return share.source + path; }

bool offline() { return access(share.offline.c_str(), F_OK) == 0; }

bool hidden(const char* path) { return path[0] == '/' && std::strcmp(path + 1, kOfflineName) == 0; }

// Waits as long as sending `bytes` over the shared link takes, behind what is already booked.
bool send_over_link(std::size_t bytes) {
  if (share.bytes_per_second == 0 || bytes == 0) return true;
  const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
      static_cast<double>(bytes) / static_cast<double>(share.bytes_per_second)));
  Clock::time_point done;
  {
    std::lock_guard lock(share.link_mutex);
    const auto now = Clock::now();
    if (share.link_free < now) share.link_free = now;
    share.link_free += duration;
    done = share.link_free;
  }
  // A reader killed meanwhile is let go at once, as a share's client gives up on a dying process.
  while (Clock::now() < done) {
    if (fuse_interrupted()) return false;
    std::this_thread::sleep_until(std::min(done, Clock::now() + std::chrono::milliseconds(5)));
  }
  return true;
}

void* share_init(fuse_conn_info*, fuse_config* config) {
  // Nothing may be answered from the kernel's caches: a share's content changes underneath.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->direct_io = 1;
  config->kernel_cache = 0;
  config->auto_cache = 0;
  return nullptr;
}

int share_getattr(const char* path, struct stat* st, fuse_file_info*) {
  if (hidden(path)) return -ENOENT;
  if (std::strcmp(path, "/") != 0 && offline()) return -EIO;
  return stat(source_path(path).c_str(), st) == 0 ? 0 : -errno;
}

int share_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
  if (offline()) return -EIO;
  DIR* dir = opendir(source_path(path).c_str());
  if (dir == nullptr) return -errno;
  const bool root = std::strcmp(path, "/") == 0;
  while (const dirent* entry = readdir(dir)) {
    if (root && std::strcmp(entry->d_name, kOfflineName) == 0) continue;
    if (fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(dir);
  return 0;
}

int share_open(const char* path, fuse_file_info* file) {
  if (hidden(path)) return -ENOENT;
  if (offline()) return -EIO;
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  const int fd = open(source_path(path).c_str(), O_RDONLY);
  if (fd < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(fd);
  // Every read goes to the share, never to the page cache.
  file->direct_io = 1;
  file->keep_cache = 0;
  return 0;
}

int share_read(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
  if (offline()) return -EIO;
  std::this_thread::sleep_for(share.latency);
  if (size > INT_MAX) size = INT_MAX;
  const ssize_t got = pread(static_cast<int>(file->fh), buffer, size, offset);
  if (got < 0) return -errno;
  if (!send_over_link(static_cast<std::size_t>(got))) return -EINTR;
  // A share that went away while the bytes were under way loses them.
  if (offline()) return -EIO;
  return static_cast<int>(got);
}

int share_release(const char*, fuse_file_info* file) {
  close(static_cast<int>(file->fh));
  return 0;
}

int share_statfs(const char* path, struct statvfs* st) {
  if (offline()) return -EIO;
  return statvfs(source_path(path).c_str(), st) == 0 ? 0 : -errno;
}

struct Options {
  unsigned latency_ms = 2;
  unsigned rate_kbps = 10000;
  std::string source;
};

enum OptionKey { kLatencyKey = 1, kRateKey };

// FUSE hands either form, "--latency-ms N" and "--latency-ms=N", over as one word: the name
// and then the value, with or without the '='.
// FUSE_OPT_KEY spelt out: its -1U trips clang's -Wconversion.
constexpr unsigned long kByKey = std::numeric_limits<unsigned>::max();
const fuse_opt option_specs[] = {
    {"--latency-ms ", kByKey, kLatencyKey},
    {"--rate-kbps ", kByKey, kRateKey},
    FUSE_OPT_END,
};

bool parse_value(const char* text, unsigned* value) {
  if (*text == '=') ++text;
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long parsed = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed > UINT_MAX) return false;
  *value = static_cast<unsigned>(parsed);
  return true;
}

// Takes the options of the share and, of the plain arguments, the first: the source folder. The
// next one, the mount point, is left for FUSE's own parsing.
int take_option(void* data, const char* arg, int key, fuse_args*) {
  auto* options = static_cast<Options*>(data);
  switch (key) {
    case kLatencyKey:
    case kRateKey: {
      const char* name = key == kLatencyKey ? "--latency-ms" : "--rate-kbps";
      const char* value = arg + std::strlen(name);
      if (!parse_value(value, key == kLatencyKey ? &options->latency_ms : &options->rate_kbps)) {
        std::fprintf(stderr, "slow_share: %s takes a whole number, not '%s'\n", name, value);
        return -1;
      }
      return 0;
    }
    case FUSE_OPT_KEY_NONOPT:
      if (!options->source.empty()) return 1;
      options->source = arg;
      return 0;
    default:
      return 1;
  }
}

void usage(const char* program) {
  std::printf(
      "usage: %s SOURCE_DIR MOUNTPOINT [--latency-ms N] [--rate-kbps N] [options]\n\n"
      "    --latency-ms N     wait N ms before serving each read (default 2)\n"
      "    --rate-kbps N      share N kB/s among all reads, 0 for no limit "
      "(default 10000)\n\n",
      program);
  fuse_cmdline_help();
}

}  // namespace

int main(int argc, char* argv[]) {
  fuse_args args = FUSE_ARGS_INIT(argc, argv);
  Options options;
  if (fuse_opt_parse(&args, &options, option_specs, take_option) != 0) return 1;
  // Before FUSE's parsing, which names a subtype itself when none is given.
  fuse_opt_add_arg(&args, "-oro,default_permissions,fsname=slow_share,subtype=slow_share");
  fuse_cmdline_opts command{};
  if (fuse_parse_cmdline(&args, &command) != 0) return 1;
  if (command.show_version) {
    fuse_lowlevel_version();
    return 0;
  }
  if (command.show_help || options.source.empty() || command.mountpoint == nullptr) {
    usage(argv[0]);
    if (command.show_help) fuse_lib_help(&args);
    return command.show_help ? 0 : 1;
  }

  // Absolute, because a daemon that goes to the background changes to /.
  char* source = realpath(options.source.c_str(), nullptr);
  struct stat source_stat {};
  if (source == nullptr || stat(source, &source_stat) != 0 || !S_ISDIR(source_stat.st_mode)) {
    std::fprintf(stderr, "slow_share: %s is not a folder\n", options.source.c_str());
    return 1;
  }
  share.source = std::strcmp(source, "/") == 0 ? "" : source;
  std::free(source);
  share.offline = share.source + "/" + kOfflineName;
  share.latency = std::chrono::milliseconds(options.latency_ms);
  share.bytes_per_second = std::uint64_t{options.rate_kbps} * 1000;

  fuse_operations operations{};
  operations.getattr = share_getattr;
  operations.open = share_open;
  operations.read = share_read;
  operations.release = share_release;
  operations.statfs = share_statfs;
  operations.init = share_init;
  operations.readdir = share_readdir;

  int status = 1;
  fuse* fs = fuse_new(&args, &operations, sizeof operations, nullptr);
  if (fs != nullptr) {
    if (fuse_mount(fs, command.mountpoint) == 0) {
      fuse_session* session = fuse_get_session(fs);
      if (fuse_daemonize(command.foreground) == 0 && fuse_set_signal_handlers(session) == 0) {
        if (command.singlethread) {
          status = fuse_loop(fs) == 0 ? 0 : 1;
        } else {
          // At least enough threads that every reader of the program waits on the link at
          // once, not on a free thread here.
          fuse_loop_config* loop = fuse_loop_cfg_create();
          fuse_loop_cfg_set_clone_fd(loop, static_cast<unsigned>(command.clone_fd));
          fuse_loop_cfg_set_max_threads(loop, std::max(command.max_threads, 64u));
          status = fuse_loop_mt(fs, loop) == 0 ? 0 : 1;
          fuse_loop_cfg_destroy(loop);
        }
        fuse_remove_signal_handlers(session);
      }
      fuse_unmount(fs);
    }
    fuse_destroy(fs);
  }
  std::free(command.mountpoint);
  fuse_opt_free_args(&args);
  return status;
}
