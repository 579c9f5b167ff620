// Opening a catalog file. UTF-8 is told by reading the file, in chunks, before the first record
// is read; a CP932 file gives itself away at its first Japanese character, so only an ASCII or
// a UTF-8 file is read on, to its end or as far as the caller lets the opening read.
#include "catalog/format/catalog_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "catalog/format/catalog_error.h"
#include "catalog/text/utf8.h"

namespace quorvel {
namespace {

constexpr size_t kUtf8Chunk = 1 << 18;

}  // namespace

void ReadCatalogBytes(const CatalogFile& file, std::string& out, size_t at, uint64_t offset,
                      size_t n) {
  out.resize(at + n);
  for (size_t got = 0; got < n;) {
    if (file.progress) file.progress->BeforeRead();
    const ssize_t r = ReadFileAt(file.fd.get(), out.data() + at + got, n - got, offset + got);
    if (r < 0) throw CatalogError(file.path, 0, ReadFailure(errno));
    if (r == 0) throw CatalogError(file.path, 0, ShortenedWhileRead());
    got += static_cast<size_t>(r);
    if (file.progress) file.progress->Read(static_cast<uint64_t>(r));
  }
}

CatalogFile OpenCatalogFile(std::string path, size_t max_item_bytes, Progress* progress,
                            uint64_t telling_bytes) {
  CatalogFile file;
  file.path = std::move(path);
  file.max_item_bytes = max_item_bytes;
  file.progress = progress;
  if (progress) progress->ThrowIfCancelled();
  // Not blocking, so that a named pipe in the catalog's place cannot stop the open.
  file.fd = FileDescriptor(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.fd.valid()) throw CatalogError(file.path, 0, OpenFailure(errno));
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0) throw CatalogError(file.path, 0, OpenFailure(errno));
  if (S_ISDIR(st.st_mode)) throw CatalogError(file.path, 0, OpenFailure(EISDIR));
  // A pipe or a device (a link to /dev/zero, say) could be read forever.
  if (!S_ISREG(st.st_mode)) throw CatalogError(file.path, 0, NotARegularFile());
  file.end = static_cast<uint64_t>(st.st_size);
  std::string bytes;
  if (file.end > 0) {
    ReadCatalogBytes(file, bytes, 0, file.end - 1, 1);
    if (bytes[0] == kEndOfFileMark) --file.end;
  }
  if (file.end >= kByteOrderMark.size()) {
    ReadCatalogBytes(file, bytes, 0, 0, kByteOrderMark.size());
    if (bytes == kByteOrderMark) {
      file.utf8 = true;
      file.begin = kByteOrderMark.size();
    }
  }
  if (!file.utf8) {
    const std::optional<bool> told =
        IsUtf8FileUpTo(file.fd.get(), file.end, telling_bytes, progress);
    file.utf8 = told.value_or(true);
    file.utf8_pending = !told;
  }
  // Only now: a UTF-8 file without a mark was read whole to tell so, and the bar would run twice.
  if (progress) progress->Begin(file.end - file.begin);
  return file;
}

bool IsUtf8File(int fd, uint64_t size, const Progress* progress) {
  return IsUtf8FileUpTo(fd, size, size, progress).value_or(false);
}

std::optional<bool> IsUtf8FileUpTo(int fd, uint64_t size, uint64_t limit,
                                   const Progress* progress) {
  // A small catalog needs no full chunk, whose pages would all be written as zeros first.
  std::vector<unsigned char> buffer(static_cast<size_t>(std::min<uint64_t>(kUtf8Chunk, size)) +
                                    kLongestUtf8Sequence);
  size_t kept = 0;  // the start of a sequence that the last chunk cut, moved to the front
  uint64_t offset = 0;
  bool beyond_katakana = false;
  // The bytes to read are counted from the first that is not ASCII: ASCII reads the same either
  // way, and only the first byte past it tells a CP932 file, so a file of ASCII alone is read to
  // its end as before.
  uint64_t until_offset = UINT64_MAX;
  // Small pieces where little is to be read past that byte, so that no more is.
  const uint64_t piece = std::clamp<uint64_t>(limit, 16, kUtf8Chunk);
  for (;;) {
    if (offset >= until_offset && offset < size) return std::nullopt;
    const size_t want = static_cast<size_t>(std::min(
        {piece, size - offset, until_offset == UINT64_MAX ? piece : until_offset - offset}));
    ssize_t n = 0;
    if (want > 0) {
      if (progress) progress->BeforeRead();
      n = ReadFileAt(fd, buffer.data() + kept, want, offset);
      if (n < 0) return false;
    }
    if (until_offset == UINT64_MAX) {
      const auto* read = buffer.data() + kept;
      const auto* high = std::find_if(read, read + n, [](unsigned char b) { return b >= 0x80; });
      if (high != read + n) {
        const uint64_t at = offset + static_cast<uint64_t>(high - read);
        until_offset = limit > UINT64_MAX - at ? UINT64_MAX - 1 : at + limit;
      }
    }
    offset += static_cast<uint64_t>(n);
    const bool last = n == 0 || offset >= size;
    const size_t have = kept + static_cast<size_t>(n);
    // Short of the end, a sequence that starts in the last three bytes may go on in the next
    // chunk.
    const size_t until = last ? have : have - std::min(have, kLongestUtf8Sequence - 1);
    const int64_t checked = CheckUtf8Sequences(buffer.data(), until, have, beyond_katakana);
    if (checked < 0) return false;
    if (last) return static_cast<size_t>(checked) == have && beyond_katakana;
    kept = have - static_cast<size_t>(checked);
    std::memmove(buffer.data(), buffer.data() + checked, kept);
  }
}

}  // namespace quorvel
