// The output pipe is widened where it is a pipe, and nothing else is touched.
#include "catalog/system/output_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace quorvel {
namespace {

TEST(OutputPipe, APipeGetsOneMebibyte) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int before = fcntl(ends[1], F_GETPIPE_SZ);
  WidenOutputPipe(ends[1]);
  const int after = fcntl(ends[1], F_GETPIPE_SZ);
  // A system whose pipes may not grow so far (pipe-max-size) keeps the pipe as it was.
  std::ifstream max_size("/proc/sys/fs/pipe-max-size");
  int allowed = 0;
  if (max_size >> allowed && allowed >= (1 << 20)) {
    EXPECT_EQ(after, 1 << 20);
  } else {
    EXPECT_EQ(after, before);
  }
  close(ends[0]);
  close(ends[1]);
}

TEST(OutputPipe, AFileIsLeftAlone) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  WidenOutputPipe(fileno(file));
  EXPECT_EQ(fcntl(fileno(file), F_GETPIPE_SZ), -1);
  std::fclose(file);
}

}  // namespace
}  // namespace quorvel
