// Reading one record from its first byte: where each of its four items stands in a window of
// the file's bytes, where the record ends, and why it fails where it does. The reader and the
// parallel scan both read their records with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/format/catalog_file.h"
#include "catalog/format/grammar.h"

namespace quorvel {

// An item as it stands in a buffer: the part between its quotes (empty for an unquoted item),
// then what follows up to the separator.
struct Span {
  size_t begin = 0, end = 0, tail_begin = 0, tail_end = 0;
  size_t size() const { return end - begin + tail_end - tail_begin; }
};

enum class Separator { kComma, kLineEnd, kEnd };

struct Parsed {
  std::array<Span, kItemsPerRecord> items;
  size_t next = 0;  // just past the last item's separator
  Separator last = Separator::kEnd;
  std::string cause;
};

enum class Outcome { kRecord, kNeedMore, kFailed };

// Bytes of the file from `offset` on. A window that grows reads on into the file as a record
// needs, at least `min_read` bytes at a time; one that does not ends with its bytes. A window
// with no buffer of its own (`bytes` none) is the bytes of `fixed`, held elsewhere, and does not
// grow.
struct Window {
  std::string* bytes;
  uint64_t offset;
  bool grows;
  size_t min_read = 4096;
  // Told the size a growing window is about to reach, before it reads.
  std::function<void(size_t)> growing;
  std::string_view fixed;

  std::string_view view() const { return bytes ? std::string_view(*bytes) : fixed; }
};

inline constexpr int kEof = -1;   // the file ends here
inline constexpr int kMore = -2;  // the window ends here, the file does not

// The byte at `pos` of the window, reading on into the file where the window grows; kEof at the
// end of the file, kMore at the end of a window that does not grow. Throws CatalogError when
// the file cannot be read.
int WindowByte(const CatalogFile& file, Window& w, size_t pos);

// Reads the record whose first byte is at `pos` of the window into `rec`: kNeedMore where a
// window that does not grow ends first, kFailed with `rec.cause` where the record fails.
Outcome ParseRecord(const CatalogFile& file, Window& w, size_t pos, Parsed& rec);

}  // namespace quorvel
