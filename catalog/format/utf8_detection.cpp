// UTF-8 detection. The whole file is looked at, in chunks, before the first record is read; a
// CP932 file gives itself away at its first Japanese character, so only an ASCII or a UTF-8
// file is read to its end.
#include "catalog/format/utf8_detection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "catalog/format/catalog_reader.h"
#include "catalog/system/file_descriptor.h"
#include "catalog/text/utf8.h"

namespace quorvel {
namespace {

constexpr size_t kChunk = 1 << 18;

}  // namespace

bool IsUtf8File(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  // A small catalog needs no full chunk, whose pages would all be written as zeros first.
  std::vector<unsigned char> buffer(static_cast<size_t>(std::min<uint64_t>(kChunk, size)) +
                                    kLongestUtf8Sequence);
  size_t kept = 0;  // the start of a sequence that the last chunk cut, moved to the front
  uint64_t offset = 0;
  bool non_ascii = false;
  for (;;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - offset));
    ssize_t n = 0;
    if (want > 0) {
      n = ReadFileAt(fd, buffer.data() + kept, want, offset);
      if (n < 0) return false;
    }
    offset += static_cast<uint64_t>(n);
    const bool last = n == 0 || offset >= size;
    const size_t have = kept + static_cast<size_t>(n);
    // Short of the end, a sequence that starts in the last three bytes may go on in the next
    // chunk.
    const size_t limit = last ? have : have - std::min(have, kLongestUtf8Sequence - 1);
    const int64_t end = CheckUtf8Sequences(buffer.data(), limit, have, non_ascii);
    if (end < 0) return false;
    if (last) return static_cast<size_t>(end) == have && non_ascii;
    kept = have - static_cast<size_t>(end);
    std::memmove(buffer.data(), buffer.data() + end, kept);
  }
}

}  // namespace quorvel
