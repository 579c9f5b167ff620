// Reading one record.
#include "catalog/format/record_parser.h"

#include <algorithm>
#include <cstring>

#include "catalog/format/scan_kernels.h"

namespace quorvel {

// Parses one record by walking a window of file bytes that may be extended on the way. ParseRecord
// asks WindowByte for a byte wherever the window could end, and its answer separates the end of
// the file from the end of a fixed window. Growing can move the buffer, so items are kept as
// offsets and the view is taken anew after each call.
int WindowByte(const CatalogFile& file, Window& w, size_t pos) {
  while (pos >= w.view().size()) {
    const uint64_t end = w.offset + w.view().size();
    if (end >= file.end) return kEof;
    if (!w.grows) return kMore;
    const size_t have = w.bytes->size();
    // Doubles the window, but reads at least min_read and never past the file's end: 4096 bytes
    // held with ample file left ask for 4096 more, then 8192.
    const auto more =
        static_cast<size_t>(std::min<uint64_t>(std::max(have, w.min_read), file.end - end));
    if (w.growing) w.growing(have + more);
    ReadCatalogBytes(file, *w.bytes, have, end, more);
  }
  return static_cast<unsigned char>(w.view()[pos]);
}

Outcome ParseRecord(const CatalogFile& file, Window& w, size_t pos, Parsed& rec) {
  auto fail = [&rec](std::string cause) {
    rec.cause = std::move(cause);
    return Outcome::kFailed;
  };
  Separator last = Separator::kComma;
  for (int i = 0; i < kItemsPerRecord; ++i) {
    // The first item starts exactly at pos; leading spaces or blank lines before it are not
    // skipped.
    if (i > 0) {
      if (last == Separator::kEnd) return fail(EndsInRecord(i));
      // After a comma spaces are skipped; after a line end blank lines too.
      for (;;) {
        const int b = WindowByte(file, w, pos);
        if (b == kMore) return Outcome::kNeedMore;
        if (b == kEof) {
          if (last == Separator::kLineEnd) return fail(EndsInRecord(i));
          // The file ending after a comma still leaves an empty item: "a,b,c," at the end is a
          // whole record.
          break;
        }
        if (b != ' ' && (last != Separator::kLineEnd || (b != '\r' && b != '\n'))) break;
        ++pos;
      }
    }
    Span& item = rec.items[i];
    int b = WindowByte(file, w, pos);
    if (b == kMore) return Outcome::kNeedMore;
    item.begin = item.end = pos;
    if (b == '"') {
      item.begin = item.end = ++pos;
      for (;;) {
        const std::string_view s = w.view();
        const void* quote = std::memchr(s.data() + pos, '"', s.size() - pos);
        if (quote) {
          item.end = static_cast<size_t>(static_cast<const char*>(quote) - s.data());
          pos = item.end + 1;
          break;
        }
        pos = s.size();
        // Checked before the window grows, so an unclosed quote fails at the limit instead of
        // pulling in the rest of the file.
        if (pos - item.begin > file.max_item_bytes) return fail(ItemTooLong(file.max_item_bytes));
        b = WindowByte(file, w, pos);
        if (b == kMore) return Outcome::kNeedMore;
        if (b == kEof) return fail(UnclosedQuote());
      }
    }
    // Text after the closing quote belongs to the item too: "ab"cd has two bytes in each part and
    // size 4.
    item.tail_begin = pos;
    for (;;) {
      const std::string_view s = w.view();
      pos = static_cast<size_t>(FindSeparator(s.data() + pos, s.data() + s.size()) - s.data());
      if (pos < s.size()) break;
      item.tail_end = pos;
      if (item.size() > file.max_item_bytes) return fail(ItemTooLong(file.max_item_bytes));
      b = WindowByte(file, w, pos);
      if (b == kMore) return Outcome::kNeedMore;
      if (b == kEof) break;
    }
    item.tail_end = pos;
    if (item.size() > file.max_item_bytes) return fail(ItemTooLong(file.max_item_bytes));
    // Never kMore here: the loop above left either on a separator inside the window or at the
    // file's end.
    b = WindowByte(file, w, pos);
    if (b == kEof) {
      last = Separator::kEnd;
    } else {
      ++pos;
      last = b == ',' ? Separator::kComma : Separator::kLineEnd;
      // A CR and the LF after it are one line end; where the window ends after the CR, the
      // record is whole all the same.
      if (b == '\r' && WindowByte(file, w, pos) == '\n') ++pos;
    }
  }
  rec.next = pos;
  rec.last = last;
  return Outcome::kRecord;
}

}  // namespace quorvel
