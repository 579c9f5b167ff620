// The sequential reader of a catalog: its records one by one, in file order, with the line each
// began on. The file is read in chunks and never held whole in memory: only the record being
// read and the chunk it stands in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "catalog/format/catalog_file.h"
#include "catalog/format/record.h"
#include "catalog/format/record_parser.h"

namespace quorvel {

// How many bytes the reader reads at a time; tests make it tiny so that every item crosses a
// refill.
inline constexpr size_t kReadChunkBytes = size_t{1} << 18;

class CatalogReader {
 public:
  // Reads the file `file` opened, which must outlive the reader.
  explicit CatalogReader(const CatalogFile& file, size_t chunk_bytes = kReadChunkBytes);
  // Opens the file at `path` itself; throws CatalogError when it cannot.
  explicit CatalogReader(const std::string& path, size_t chunk_bytes = kReadChunkBytes);
  CatalogReader(const CatalogReader&) = delete;
  CatalogReader& operator=(const CatalogReader&) = delete;

  // Reads the next record. False at the end of the file, which is only looked for before a
  // record; throws CatalogError when the file ends inside a record or cannot be read.
  bool Next(CatalogRecord& record);

  // The same, without decoding the items.
  bool NextRaw(RawRecord& record);

  // The line on which the record last returned by Next began.
  int64_t RecordLine() const { return record_line_; }

  const CatalogFile& file() const { return file_; }

 private:
  // Counts the lines up to `pos` of the window.
  void CountLinesTo(size_t pos);
  // Drops the bytes of the window before pos_, which no record needs any more.
  void DropRead();

  std::optional<CatalogFile> owned_;
  const CatalogFile& file_;
  size_t chunk_bytes_;
  std::string window_;  // the file's bytes from window_offset_ on
  uint64_t window_offset_;
  size_t pos_ = 0;      // the first byte of the window not read yet
  size_t counted_ = 0;  // the lines are counted up to here
  bool after_cr_ = false;
  int64_t line_ = 1;
  int64_t record_line_ = 0;
  Separator last_ = Separator::kLineEnd;  // after the last record read; the start is a line's
  bool ended_ = false;
  Parsed parsed_;
  RawRecord raw_;
};

// Runs `each` on every record of the file at `path`, in order, with the line it began on.
void ReadCatalog(const std::string& path,
                 const std::function<void(const CatalogRecord&, int64_t line)>& each,
                 size_t chunk_bytes = kReadChunkBytes);

}  // namespace quorvel
