// The output pipe, through fcntl(F_SETPIPE_SZ), which an unprivileged process may raise up to
// /proc/sys/fs/pipe-max-size (1 MiB by default).
#include "catalog/system/output_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvel {

void WidenOutputPipe(int fd) {
  constexpr int kPipeBytes = 1 << 20;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int now = ::fcntl(fd, F_GETPIPE_SZ);
  if (now >= 0 && now < kPipeBytes) ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
}

}  // namespace quorvel
