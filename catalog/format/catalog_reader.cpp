// The catalog reader. Items are split on bytes before anything is decoded: in CP932 the
// comma, the double quote, the space and the line-end bytes never occur as the second byte of
// a double-byte character, so splitting first and decoding each item after is exact.
#include "catalog/format/catalog_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "catalog/text/chars.h"
#include "catalog/text/cp932.h"
#include "catalog/text/utf8.h"
#include "catalog/format/utf8_detection.h"
#include "catalog/system/file_descriptor.h"

namespace quorvel {
namespace {

// The bytes that end an unquoted item: the comma and the line-end bytes.
constexpr auto kEndsItem = [] {
  std::array<bool, 256> ends{};
  ends[','] = ends['\r'] = ends['\n'] = true;
  return ends;
}();

std::string FormatMessage(const std::string& path, int64_t line, const std::string& cause) {
  std::string message = "カタログを読み込めません: " + path;
  if (line > 0) message += " の " + std::to_string(line) + " 行目";
  return message + ": " + cause;
}

std::string OpenCause(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "ファイルがありません";
    case EACCES:
    case EPERM:
      return "読み取りの権限がありません";
    case EISDIR:
      return "ファイルではなくフォルダーです";
    default:
      return std::string("ファイルを開けません（") + std::strerror(err) + "）";
  }
}

}  // namespace

CatalogError::CatalogError(std::string path, int64_t line, std::string cause)
    : std::runtime_error(FormatMessage(path, line, cause)),
      path_(std::move(path)),
      line_(line),
      cause_(std::move(cause)) {}

std::u16string RelativePath(const CatalogRecord& record) {
  const std::u16string_view folder = TrimSpacesView(MidCharsView(record.GroupCode, 2, kFolderChars));
  const std::u16string_view file = TrimSpacesView(record.FileName);
  std::u16string path;
  path.reserve(folder.size() + 1 + file.size());
  path.append(folder).append(1, u'\\').append(file);
  return path;
}

CatalogReader::CatalogReader(std::string path, size_t chunk_bytes) : path_(std::move(path)) {
  // Not blocking, so that a named pipe in the catalog's place cannot stop the open.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw CatalogError(path_, 0, OpenCause(errno));
  try {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail(OpenCause(errno));
    if (S_ISDIR(st.st_mode)) Fail(OpenCause(EISDIR));
    // A pipe or a device (a link to /dev/zero, say) could be read forever.
    if (!S_ISREG(st.st_mode)) Fail("通常のファイルではありません");
    size_ = static_cast<uint64_t>(st.st_size);
    // Old Windows tools end a text file with 0x1A.
    unsigned char last = 0;
    if (size_ > 0 && ReadAt(&last, 1, size_ - 1) == 1 && last == 0x1A) --size_;
    // A CP932 file can never begin with these bytes (0xEF 0xBB is no valid pair), so a file
    // that does was saved as UTF-8 with a byte order mark.
    char head[3] = {};
    if (size_ >= 3 && ReadAt(head, 3, 0) == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
      utf8_ = true;
      offset_ = 3;
    }
    if (!utf8_) utf8_ = IsUtf8File(fd_);
    // A small catalog needs no full chunk.
    buffer_.resize(static_cast<size_t>(
        std::clamp<uint64_t>(size_ - offset_ + 1, 1, std::max<size_t>(chunk_bytes, 1))));
  } catch (...) {
    // The destructor does not run for an object that was never made.
    ::close(fd_);
    throw;
  }
}

CatalogReader::~CatalogReader() {
  if (fd_ >= 0) ::close(fd_);
}

void CatalogReader::Fail(const std::string& cause) const {
  throw CatalogError(path_, record_line_, cause);
}

size_t CatalogReader::ReadAt(void* into, size_t bytes, uint64_t offset) const {
  const ssize_t n = ReadFileAt(fd_, into, bytes, offset);
  if (n < 0) Fail(std::string("読み取りに失敗しました（") + std::strerror(errno) + "）");
  return static_cast<size_t>(n);
}

void CatalogReader::Fill() {
  // Only called once every byte of the buffer is used.
  pos_ = end_ = 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), size_ - offset_));
  const size_t n = want > 0 ? ReadAt(buffer_.data(), want, offset_) : 0;
  // A file cut shorter while it is read ends where it was cut.
  if (n == 0) {
    eof_ = true;
    return;
  }
  end_ = n;
  offset_ += n;
}

int CatalogReader::Peek() {
  while (pos_ == end_) {
    if (eof_) return -1;
    Fill();
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

int CatalogReader::Get() {
  int c = Peek();
  if (c >= 0) ++pos_;
  return c;
}

bool CatalogReader::SkipSpaces() {
  int c;
  while ((c = Peek()) == ' ') ++pos_;
  return c >= 0;
}

void CatalogReader::SkipLineEnd() {
  if (Get() == '\r' && Peek() == '\n') ++pos_;
  ++line_;
}

void CatalogReader::Append(std::string& value, const char* bytes, size_t length) const {
  // A file with no separator in gigabytes would otherwise be taken into memory whole.
  if (length > kMaxItemBytes - value.size()) {
    Fail("項目が長すぎます（" + std::to_string(kMaxItemBytes >> 20) + " MiB を超えています）");
  }
  value.append(bytes, length);
}

void CatalogReader::ReadItem(std::string& value) {
  value.clear();
  if (Peek() == '"') {
    ++pos_;
    bool after_cr = false;
    for (;;) {
      if (Peek() < 0) Fail("引用符が閉じられないままファイルが終わっています");
      const char* p = buffer_.data() + pos_;
      const size_t available = end_ - pos_;
      const void* quote = std::memchr(p, '"', available);
      const size_t length = quote ? static_cast<const char*>(quote) - p : available;
      // Line ends inside quotes are data, but they still count for the line numbers. They are
      // rare, so the bytes are only looked at one by one where there is one.
      if (std::memchr(p, '\n', length) || std::memchr(p, '\r', length)) {
        for (size_t i = 0; i < length; ++i) {
          if (p[i] == '\n') {
            if (!after_cr) ++line_;
            after_cr = false;
          } else {
            after_cr = p[i] == '\r';
            if (after_cr) ++line_;
          }
        }
      } else if (length > 0) {
        after_cr = false;
      }
      Append(value, p, length);
      pos_ += length;
      if (quote) {
        ++pos_;
        break;
      }
    }
  }
  // An unquoted item, or what follows a closing quote, runs to the separator.
  for (;;) {
    if (Peek() < 0) break;
    const char* p = buffer_.data() + pos_;
    const size_t available = end_ - pos_;
    size_t length = 0;
    while (length < available && !kEndsItem[static_cast<unsigned char>(p[length])]) ++length;
    Append(value, p, length);
    pos_ += length;
    if (length < available) break;
  }
  switch (Peek()) {
    case -1:
      last_ = Separator::kEnd;
      break;
    case ',':
      ++pos_;
      last_ = Separator::kComma;
      break;
    default:
      SkipLineEnd();
      last_ = Separator::kLineEnd;
  }
}

void DecodeItem(std::string_view bytes, bool utf8, std::u16string& out) {
  if (utf8) {
    out = DecodeUtf8(bytes);
  } else {
    DecodeCp932Into(bytes, out);
  }
}

void DecodeRecord(const RawRecord& raw, CatalogRecord& record) {
  DecodeItem(raw.GroupCode, raw.utf8, record.GroupCode);
  DecodeItem(raw.FileName, raw.utf8, record.FileName);
  DecodeItem(raw.Title, raw.utf8, record.Title);
  DecodeItem(raw.Remarks, raw.utf8, record.Remarks);
}

bool CatalogReader::Next(CatalogRecord& record) {
  if (!NextRaw(raw_)) return false;
  DecodeRecord(raw_, record);
  return true;
}

bool CatalogReader::NextRaw(RawRecord& record) {
  // After a comma the next item starts at once; after a line end, blank lines are skipped.
  auto skip_blank = [this] {
    for (;;) {
      if (!SkipSpaces()) return;
      int c = Peek();
      if (c != '\r' && c != '\n') return;
      SkipLineEnd();
    }
  };
  if (last_ == Separator::kEnd) return false;
  if (last_ == Separator::kComma) {
    SkipSpaces();
  } else {
    skip_blank();
  }
  if (Peek() < 0) return false;
  record_line_ = line_;
  record.utf8 = utf8_;
  std::string* fields[4] = {&record.GroupCode, &record.FileName, &record.Title, &record.Remarks};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      const bool at_end =
          last_ == Separator::kEnd || (last_ == Separator::kLineEnd && (skip_blank(), Peek() < 0));
      if (at_end) {
        Fail("レコードの途中でファイルが終わっています（4 項目のうち " + std::to_string(i) +
             " 項目しかありません）");
      }
      if (last_ == Separator::kComma) SkipSpaces();
    }
    ReadItem(*fields[i]);
  }
  return true;
}

void ReadCatalog(const std::string& path,
                 const std::function<void(const CatalogRecord&, int64_t line)>& each,
                 size_t chunk_bytes) {
  CatalogReader reader(path, chunk_bytes);
  CatalogRecord record;
  while (reader.Next(record)) each(record, reader.RecordLine());
}

}  // namespace quorvel
