// The catalog file: its records, the streaming reader of its comma-delimited items, and the
// relative path of an entry. The file is read in chunks and never held whole in memory.
//
// Item rules: items are separated by a comma or a line end (LF, CRLF or a lone CR); spaces
// before an item are skipped; a quoted item runs to the next double quote, line ends included,
// and any text after its closing quote up to the separator is kept as part of the value; an
// unquoted item runs to the next comma or line end and keeps its trailing spaces. A line that
// holds nothing but spaces, where a record or an item after a line end is expected, is skipped.
// Four items make a record, wherever the lines fall.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

struct CatalogRecord {
  std::u16string GroupCode;
  std::u16string FileName;
  std::u16string Title;
  std::u16string Remarks;
};

// A record's four items as the file holds them, before decoding: the fast paths look at these
// bytes and decode only what they show.
struct RawRecord {
  std::string GroupCode;
  std::string FileName;
  std::string Title;
  std::string Remarks;
  bool utf8 = false;  // the file is UTF-8 (a byte order mark, or IsUtf8File), not CP932
};

// The record of the raw items, decoded.
void DecodeRecord(const RawRecord& raw, CatalogRecord& record);

// Decodes one raw item of a file in the given encoding.
void DecodeItem(std::string_view bytes, bool utf8, std::u16string& out);

// A catalog that cannot be read: the file, the line where the failing record began (0 when the
// failure is not tied to a line) and the cause, in Japanese. what() is the whole message.
class CatalogError : public std::runtime_error {
 public:
  CatalogError(std::string path, int64_t line, std::string cause);
  const std::string& path() const { return path_; }
  int64_t line() const { return line_; }
  const std::string& cause() const { return cause_; }

 private:
  std::string path_;
  int64_t line_;
  std::string cause_;
};

// The folder of an entry is characters 2 to 11 of its group code: ten at most.
inline constexpr int kFolderChars = 10;

// The folder part (characters 2 to 11 of GroupCode, trimmed), a backslash, and the trimmed
// FileName.
std::u16string RelativePath(const CatalogRecord& record);

// The longest item the reader holds in memory, in bytes; a longer one fails the reading.
inline constexpr size_t kMaxItemBytes = size_t{16} << 20;

// How many bytes the reader reads at a time; tests make it tiny so that every item crosses a
// refill.
inline constexpr size_t kReadChunkBytes = size_t{1} << 18;

class CatalogReader {
 public:
  // Opens the file for reading; throws CatalogError when it cannot. The file is read only up to
  // the size it has now, so a file that keeps growing still ends; an MS-DOS end-of-file mark
  // (0x1A) as its very last byte is not part of it.
  explicit CatalogReader(std::string path, size_t chunk_bytes = kReadChunkBytes);
  ~CatalogReader();
  CatalogReader(const CatalogReader&) = delete;
  CatalogReader& operator=(const CatalogReader&) = delete;

  // Reads the next record. False at the end of the file, which is only looked for before a
  // record; throws CatalogError when the file ends inside a record or cannot be read.
  bool Next(CatalogRecord& record);

  // The same, without decoding the items.
  bool NextRaw(RawRecord& record);

  // The line on which the record last returned by Next began.
  int64_t RecordLine() const { return record_line_; }

  // The open file and its encoding, for the parallel scan, which reads the same file in chunks
  // of its own.
  int Descriptor() const { return fd_; }
  bool Utf8() const { return utf8_; }

 private:
  enum class Separator { kStart, kComma, kLineEnd, kEnd };

  int Peek();
  int Get();
  void Fill();
  size_t ReadAt(void* into, size_t bytes, uint64_t offset) const;
  void Append(std::string& value, const char* bytes, size_t length) const;
  bool SkipSpaces();  // false at the end of the file
  void SkipLineEnd();
  void ReadItem(std::string& value);
  [[noreturn]] void Fail(const std::string& cause) const;

  std::string path_;
  int fd_ = -1;
  std::string buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t offset_ = 0;  // of the next read in the file
  uint64_t size_ = 0;    // what is read of the file
  bool eof_ = false;
  bool utf8_ = false;
  int64_t line_ = 1;
  int64_t record_line_ = 0;
  Separator last_ = Separator::kStart;
  RawRecord raw_;
};

// Runs `each` on every record of the file at `path`, in order, with the line it began on.
void ReadCatalog(const std::string& path,
                 const std::function<void(const CatalogRecord&, int64_t line)>& each,
                 size_t chunk_bytes = kReadChunkBytes);

}  // namespace quorvel
