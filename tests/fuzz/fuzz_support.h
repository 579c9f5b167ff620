// What the fuzz targets share: the invariant check, the catalog as an in-memory file the real
// reader opens by path, the sequential reading, and keywords cut from the input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/lines/list_lines.h"
#include "catalog/lines/open_entry.h"
#include "catalog/text/chars.h"
#include "catalog/text/width.h"

namespace quorvel::fuzz {

// The input as a file: an in-memory one, so that no run touches the disk. Its path names it.
inline const std::string& InMemory(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("catalog", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  return path;
}

inline const std::string& InMemory(const std::string& bytes) {
  return InMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The input behind a byte order mark: read as UTF-8 whatever its bytes.
inline std::string Marked(const uint8_t* data, size_t size) {
  return "\xEF\xBB\xBF" + std::string(reinterpret_cast<const char*>(data), size);
}

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

inline void CheckLine(const std::u16string& line, int columns, const std::u16string& relative) {
  Check(AnsiWidth(line) == columns, "line width");
  if (AnsiWidth(relative) <= kPathColumns) {
    Check(TrimSpaces(PathColumn(line)) == relative, "path column");
  }
}

struct Reading {
  std::vector<CatalogRecord> records;
  std::vector<int64_t> lines;
  std::optional<std::string> failure;  // the whole message
};

inline Reading Read(const std::string& path, size_t chunk_bytes) {
  Reading reading;
  try {
    ReadCatalog(
        path,
        [&](const CatalogRecord& record, int64_t line) {
          reading.records.push_back(record);
          reading.lines.push_back(line);
        },
        chunk_bytes);
  } catch (const CatalogError& e) {
    // Only a file that ends inside a record, or an item too long, fails here, and it names
    // where the record began.
    Check(e.line() >= 1, "error line");
    Check(!e.cause().empty(), "error cause");
    reading.failure = e.what();
  }
  return reading;
}

inline bool SameRecords(const CatalogRecord& a, const CatalogRecord& b) {
  return a.GroupCode == b.GroupCode && a.FileName == b.FileName && a.Title == b.Title &&
         a.Remarks == b.Remarks;
}

// Keywords as a user would type them for text the catalog holds: a slice of a record, upper
// case, full-width ASCII, or narrowed; and one of a few that each try a rule of the folding,
// as the input chooses.
inline std::vector<std::u16string> KeywordsFrom(const Reading& reading, const uint8_t* data,
                                                size_t size) {
  // Full-width a; a hiragana that the voiced-mark rule keeps from voiced kana; a JIS twin.
  static const std::u16string kRules[] = {u"\uFF41", u"\u30AC", u"\u304B", u"\u301C"};
  std::vector<std::u16string> keywords = {kRules[size % 4]};
  for (size_t k = 0; k < 3 && !reading.records.empty() && size > k; ++k) {
    const CatalogRecord& r = reading.records[data[k] % reading.records.size()];
    const std::u16string text = r.FileName + r.Title + r.Remarks;
    if (text.empty()) continue;
    const size_t at = data[size - 1 - k] % text.size();
    std::u16string keyword = text.substr(at, 1 + data[k] % 4);
    // Whole characters, as typed: no half of a surrogate pair at either end.
    if (!keyword.empty() && keyword.back() >= 0xD800 && keyword.back() < 0xDC00) keyword.pop_back();
    if (!keyword.empty() && keyword.front() >= 0xDC00 && keyword.front() < 0xE000) {
      keyword.erase(0, 1);
    }
    if (keyword.empty()) continue;
    for (char16_t& unit : keyword) {
      if (k == 1 && unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 0x20);
      if (k == 2 && unit > u' ' && unit < 0x7F) unit = static_cast<char16_t>(unit + 0xFEE0);
    }
    keywords.push_back(k == 0 ? Narrow(keyword) : keyword);
  }
  return keywords;
}

// A scratch application folder for the entries the check looks for, removed at exit.
struct ScratchFolder {
  ScratchFolder() {
    char made[] = "/tmp/quorvel-fuzz-XXXXXX";
    if (!mkdtemp(made)) std::abort();
    path = made;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

}  // namespace quorvel::fuzz
