// Reading through a mapping: the bytes are the file's from any offset, a file cut short under
// the mapping reads as zeros and marks it instead of ending the process, and a fault outside
// these mappings still ends it.
#include "catalog/system/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "catalog/system/file_descriptor.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::TempFolder;

constexpr size_t kPage = 4096;

std::string Bytes(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

TEST(MappedFile, ReadsTheFileFromAnyOffset) {
  TempFolder folder;
  const std::string bytes = Bytes(3 * kPage + 100);
  const FileDescriptor fd(::open(folder.Write("f", bytes).c_str(), O_RDONLY));
  if (!MayMapFile(fd.get())) GTEST_SKIP() << "the temporary folder is on no local file system";
  for (uint64_t offset : {uint64_t{0}, uint64_t{1}, uint64_t{kPage - 1}, uint64_t{kPage + 7}}) {
    const size_t size = bytes.size() - offset;
    const MappedFile map(fd.get(), offset, size);
    ASSERT_TRUE(map.valid()) << offset;
    EXPECT_EQ(map.first(), offset);
    EXPECT_EQ(std::string(map.data(), map.size()), bytes.substr(offset)) << offset;
    EXPECT_FALSE(map.damaged());
  }
  EXPECT_FALSE(MappedFile(fd.get(), 0, 0).valid());
}

TEST(MappedFile, PipesAreNotMapped) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const FileDescriptor read_end(ends[0]), write_end(ends[1]);
  EXPECT_FALSE(MayMapFile(read_end.get()));
}

TEST(MappedFile, FileCutShortReadsAsZerosAndMarksTheMapping) {
  TempFolder folder;
  const std::string bytes = Bytes(3 * kPage);
  const std::string path = folder.Write("f", bytes);
  const std::string other_path = folder.Write("g", bytes);
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY));
  const FileDescriptor other_fd(::open(other_path.c_str(), O_RDONLY));
  const MappedFile map(fd.get(), 0, bytes.size());
  const MappedFile other(other_fd.get(), 0, bytes.size());
  ASSERT_TRUE(map.valid() && other.valid());
  EXPECT_EQ(map.data()[kPage], bytes[kPage]);
  ASSERT_EQ(::truncate(path.c_str(), kPage + 10), 0);
  // The page the file still has is read as it is; past it, zeros.
  EXPECT_EQ(std::string(map.data(), kPage + 10), bytes.substr(0, kPage + 10));
  EXPECT_FALSE(map.damaged());
  EXPECT_EQ(std::string(map.data() + 2 * kPage, kPage), std::string(kPage, '\0'));
  EXPECT_TRUE(map.damaged());
  // Another mapping is not marked with it.
  EXPECT_EQ(std::string(other.data(), other.size()), bytes);
  EXPECT_FALSE(other.damaged());
}

// A SIGBUS that is not a fault of these mappings is no concern of the handler's: a fault past
// the end of someone else's mapping, or the signal sent with kill(), ends the process as it would
// without the handler (by SIGBUS, or by a sanitizer's report).
bool EndedAsWithout(int status) {
  return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS
                             : WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3;
}

TEST(MappedFileDeathTest, OtherSignalsStillEndTheProcess) {
  TempFolder folder;
  const std::string path = folder.Write("f", Bytes(2 * kPage));
  EXPECT_EXIT(
      {
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY));
        const MappedFile ours(fd.get(), 0, 2 * kPage);
        void* theirs = ::mmap(nullptr, 2 * kPage, PROT_READ, MAP_SHARED, fd.get(), 0);
        if (!ours.valid() || theirs == MAP_FAILED || ::truncate(path.c_str(), 10) != 0) _exit(3);
        _exit(static_cast<volatile const char*>(theirs)[kPage]);
      },
      EndedAsWithout, "");
  EXPECT_EXIT(
      {
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY));
        const MappedFile ours(fd.get(), 0, 2 * kPage);
        if (!ours.valid()) _exit(3);
        ::kill(::getpid(), SIGBUS);
        _exit(0);
      },
      EndedAsWithout, "");
}

}  // namespace
}  // namespace quorvel
