// Fuzzes the catalog reader with the catalog list and the search behind it. Whatever the file
// holds, the reader either yields records or fails with a message naming a line; a read size of
// a few bytes, so that every item crosses refills, yields the same records and the same failure
// as the usual one; every line built from a record keeps its exact width and gives the record's
// path back; and the search on the raw bytes gives exactly the lines the plain test on the
// decoded text gives, for keywords cut from the input itself in another case or width. The check
// of the catalog reads as many records as the reader and counts an error wherever it fails.
// The parallel scan, cut into chunks of a few bytes, hands on exactly what the sequential reader
// does, for a keyword taken from the input, also as the UTF-8 text written straight from the
// bytes, under either rule on control characters.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/format/app_folder.h"
#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/open_entry.h"
#include "catalog/search/search.h"
#include "catalog/text/chars.h"
#include "catalog/text/cp932.h"
#include "catalog/text/width.h"
#include "catalog/tools/catalog_check.h"
#include "tests/support/plain_scan.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void CheckLine(const std::u16string& line, int columns, const std::u16string& relative) {
  Check(quorvel::AnsiWidth(line) == columns, "line width");
  if (quorvel::AnsiWidth(relative) <= quorvel::kPathColumns) {
    Check(quorvel::TrimSpaces(quorvel::PathColumn(line)) == relative, "path column");
  }
}

struct Reading {
  std::vector<quorvel::CatalogRecord> records;
  std::vector<int64_t> lines;
  std::optional<std::string> failure;  // the whole message
};

Reading Read(const std::string& path, size_t chunk_bytes) {
  Reading reading;
  try {
    quorvel::ReadCatalog(
        path,
        [&](const quorvel::CatalogRecord& record, int64_t line) {
          reading.records.push_back(record);
          reading.lines.push_back(line);
        },
        chunk_bytes);
  } catch (const quorvel::CatalogError& e) {
    // Only a file that ends inside a record, or an item too long, fails here, and it names
    // where the record began.
    Check(e.line() >= 1, "error line");
    Check(!e.cause().empty(), "error cause");
    reading.failure = e.what();
  }
  return reading;
}

bool SameRecords(const quorvel::CatalogRecord& a, const quorvel::CatalogRecord& b) {
  return a.GroupCode == b.GroupCode && a.FileName == b.FileName && a.Title == b.Title &&
         a.Remarks == b.Remarks;
}

// Keywords as a user would type them for text the catalog holds: a slice of a record, upper
// case, full-width ASCII, or narrowed.
std::vector<std::u16string> KeywordsFrom(const Reading& reading, const uint8_t* data, size_t size) {
  // Full-width a; a hiragana that the voiced-mark rule keeps from voiced kana; a JIS twin.
  std::vector<std::u16string> keywords = {u"\uFF41", u"\u30AC", u"\u304B", u"\u301C"};
  for (size_t k = 0; k < 3 && !reading.records.empty() && size > k; ++k) {
    const quorvel::CatalogRecord& r = reading.records[data[k] % reading.records.size()];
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
    keywords.push_back(k == 0 ? quorvel::Narrow(keyword) : keyword);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader opens a path; an in-memory file gives it one without touching the disk.
  static const int fd = memfd_create("catalog", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  const Reading reading = Read(path, quorvel::kReadChunkBytes);
  // A few bytes at a time for small inputs; for large ones that would be a system call a byte,
  // so a size still small enough that most items cross a refill.
  const Reading tiny = Read(path, size < 4096 ? 1 + size % 7 : 61 + size % 67);
  Check(tiny.records.size() == reading.records.size(), "tiny reads: record count");
  for (size_t i = 0; i < reading.records.size(); ++i) {
    Check(SameRecords(tiny.records[i], reading.records[i]), "tiny reads: records");
  }
  Check(tiny.lines == reading.lines, "tiny reads: lines");
  Check(tiny.failure == reading.failure, "tiny reads: failure");

  for (const quorvel::CatalogRecord& record : reading.records) {
    const std::u16string relative = quorvel::RelativePath(record);
    CheckLine(quorvel::CatalogLine(record), quorvel::kCatalogLineColumns, relative);
    CheckLine(quorvel::ResultLine(record), quorvel::kResultLineColumns, relative);
  }
  static const ScratchFolder scratch;
  std::ostringstream report;
  const quorvel::CheckCounts checked = quorvel::CheckCatalog(
      quorvel::OpenCatalogFile(path), quorvel::AppFolder(scratch.path), report);
  try {
    size_t listed = 0;
    quorvel::EachLine sink([&](std::u16string line) {
      ++listed;
      Check(quorvel::AnsiWidth(line) == quorvel::kCatalogLineColumns, "catalog line width");
    });
    quorvel::LoadCatalogList(quorvel::OpenCatalogFile(path), sink);
    Check(listed <= reading.records.size(), "more catalog lines than records");
    Check(checked.records == static_cast<int64_t>(reading.records.size()),
          "the check read other records");
    Check(checked.catalog_lines == static_cast<int64_t>(listed), "the check counted other lines");
  } catch (const quorvel::CatalogError& e) {
    Check(reading.failure && *reading.failure == e.what(), "list fails as the reader does");
    Check(checked.errors >= 1, "the check found no error where the reader failed");
  }
  for (const std::u16string& keyword : KeywordsFrom(reading, data, size)) {
    std::vector<std::u16string> plain, found;
    for (const quorvel::CatalogRecord& record : reading.records) {
      if (quorvel::RecordMatches(record, quorvel::Narrow(keyword))) {
        plain.push_back(quorvel::ResultLine(record));
      }
    }
    try {
      quorvel::EachLine sink([&](std::u16string line) { found.push_back(line); });
      quorvel::SearchCatalog(quorvel::OpenCatalogFile(path), keyword, sink);
      Check(!reading.failure, "search succeeds where the reader fails");
    } catch (const quorvel::CatalogError& e) {
      Check(reading.failure && *reading.failure == e.what(), "search fails as the reader does");
    }
    // The search on the bytes gives exactly the lines of the plain test on the text, those
    // before a failure included.
    Check(found == plain, "fast search differs from the plain one");
  }

  // A few bytes of the input, where its first byte points, as the keyword.
  const size_t at = size > 0 ? data[0] % size : 0;
  const std::u16string cut = quorvel::DecodeCp932(
      std::string_view(reinterpret_cast<const char*>(data) + at, std::min<size_t>(3, size - at)));
  const std::u16string keyword = quorvel::TrimSpaces(cut).empty() ? u"a" : cut;
  quorvel::ScanOptions options;
  options.threads = 3;
  options.chunk_bytes = size > 0 ? 1 + data[size - 1] % 7 : 1;
  const quorvel::test::Events list = quorvel::test::ReaderList(path);
  const quorvel::test::Events search = quorvel::test::ReaderSearch(path, keyword);
  Check(quorvel::test::ParallelList(path, options) == list,
        "parallel list differs from the reader's");
  Check(quorvel::test::ParallelSearch(path, keyword, options) == search,
        "parallel search differs from the reader's");
  const quorvel::Controls controls =
      size % 2 == 1 ? quorvel::Controls::kSpaces : quorvel::Controls::kKept;
  Check(quorvel::test::ParallelList(path, options, quorvel::test::Output::kText, controls) ==
            quorvel::test::AsText(list, controls),
        "parallel list text differs from the reader's");
  Check(quorvel::test::ParallelSearch(path, keyword, options, quorvel::test::Output::kText,
                                      controls) == quorvel::test::AsText(search, controls),
        "parallel search text differs from the reader's");
  return 0;
}
