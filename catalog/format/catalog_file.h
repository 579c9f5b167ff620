// Opening a catalog file, once for every reading of it: the reader, the parallel scan and the
// check all read through what this opens. The file must be a regular file; it is read only up
// to the size it has when opened, so that a file that keeps growing still ends; an end mark
// as its last byte and a byte order mark at its start are no part of the records; and whether
// it is UTF-8 or CP932 is decided here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "catalog/format/grammar.h"
#include "catalog/format/progress.h"
#include "catalog/system/file_descriptor.h"

namespace quorvel {

struct CatalogFile {
  std::string path;
  FileDescriptor fd;
  uint64_t begin = 0;  // the first byte of the records: past a byte order mark
  uint64_t end = 0;    // the size at open, without an end mark
  bool utf8 = false;   // a byte order mark, or IsUtf8File
  // UTF-8 is yet to be told: the file has no byte order mark, and what the opening read of it is
  // UTF-8. `utf8` is then the guess, true; only the parallel scan reads such a file, and tells
  // the rest as it reads.
  bool utf8_pending = false;
  size_t max_item_bytes = kMaxItemBytes;
  // Told of every read, and asked before it whether to stop; none when nobody watches.
  Progress* progress = nullptr;
};

// Opens the catalog at `path`; throws CatalogError when it cannot be opened or is no regular
// file. `max_item_bytes` is the longest item any reading of it holds. Every reading of the file
// reports to `progress`, which begins once the file is open, with the records' bytes as its
// total. Throws ReadingCancelled when the progress is cancelled, the opening's reads included.
// Of a file without a byte order mark the opening reads up to `telling_bytes` past its first
// byte that is not ASCII to tell UTF-8 from CP932 (a CP932 file gives itself away at its first
// Japanese character, and ASCII alone tells nothing); where they do not tell, the file is left
// for the parallel scan to tell (utf8_pending), so that a UTF-8 file is not read twice.
CatalogFile OpenCatalogFile(std::string path, size_t max_item_bytes = kMaxItemBytes,
                            Progress* progress = nullptr,
                            uint64_t telling_bytes = std::numeric_limits<uint64_t>::max());

// What the opening of a catalog for the parallel scan reads to tell UTF-8 from CP932.
inline constexpr uint64_t kScanTellingBytes = uint64_t{1} << 18;

// Reads `n` bytes of the file from `offset` on into `out` from `at` on, resizing it to `at + n`;
// throws CatalogError when they cannot be read or the file has become shorter, and
// ReadingCancelled when the file's progress is cancelled.
void ReadCatalogBytes(const CatalogFile& file, std::string& out, size_t at, uint64_t offset,
                      size_t n);

// Whether the first `size` bytes of the open file `fd` are UTF-8 that CP932 would not read as well
// (IsUtf8Text), read in pieces. False also when the file cannot be read; the reading then tells
// why. Throws ReadingCancelled when `progress` is cancelled.
bool IsUtf8File(int fd, uint64_t size, const Progress* progress = nullptr);

// IsUtf8File, reading no further than `limit` bytes past the first byte that is not ASCII:
// nullopt where the bytes read are UTF-8 and the file goes on past them, so that the rest must
// tell.
std::optional<bool> IsUtf8FileUpTo(int fd, uint64_t size, uint64_t limit,
                                   const Progress* progress = nullptr);

}  // namespace quorvel
