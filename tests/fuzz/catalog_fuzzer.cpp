// Fuzzes the catalog reader with the catalog list and the search behind it. Whatever the file
// holds, the reader either yields records or fails with a message naming a line, every line
// built from a record keeps its exact width and gives the record's path back, and the search on
// the raw bytes finds the records the plain test on the decoded text finds. The parallel scan,
// cut into chunks of a few bytes, hands on exactly what the sequential reader does, for a
// keyword taken from the input.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalog/catalog_list.h"
#include "catalog/catalog_reader.h"
#include "catalog/open_entry.h"
#include "catalog/search.h"
#include "catalog/text.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader opens a path; an in-memory file gives it one without touching the disk.
  static const int fd = memfd_create("catalog", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  const std::u16string keywords[] = {u"a", u"\uFF71", u"\u30AC", u" x", u"\\"};
  const std::u16string searched = u"\uFF41";
  try {
    size_t records = 0, plain_matches = 0;
    quorvel::ReadCatalog(path, [&](const quorvel::CatalogRecord& record, int64_t line) {
      Check(line >= 1, "record line");
      ++records;
      const std::u16string relative = quorvel::RelativePath(record);
      CheckLine(quorvel::CatalogLine(record), quorvel::kCatalogLineColumns, relative);
      CheckLine(quorvel::ResultLine(record), quorvel::kResultLineColumns, relative);
      for (const std::u16string& keyword : keywords) {
        quorvel::RecordMatches(record, quorvel::Narrow(keyword));
      }
      plain_matches += quorvel::RecordMatches(record, quorvel::Narrow(searched));
    });
    size_t listed = 0, found = 0;
    quorvel::ListCatalog(path, [&](std::u16string line) {
      ++listed;
      Check(quorvel::AnsiWidth(line) == quorvel::kCatalogLineColumns, "catalog line width");
    });
    quorvel::SearchFile(path, searched, [&](std::u16string line) {
      ++found;
      Check(quorvel::AnsiWidth(line) == quorvel::kResultLineColumns, "result line width");
    });
    Check(listed <= records, "more catalog lines than records");
    // The search on the bytes finds exactly the records the plain test on the text finds.
    Check(found == plain_matches, "fast search differs from the plain one");
  } catch (const quorvel::CatalogError& e) {
    // Only a file that ends inside a record fails here, and it names where the record began.
    Check(e.line() >= 1, "error line");
    Check(!e.cause().empty(), "error cause");
  }

  // A few bytes of the input, where its first byte points, as the keyword.
  const size_t at = size > 0 ? data[0] % size : 0;
  const std::u16string cut = quorvel::DecodeCp932(
      std::string_view(reinterpret_cast<const char*>(data) + at, std::min<size_t>(3, size - at)));
  const std::u16string keyword = quorvel::TrimSpaces(cut).empty() ? u"a" : cut;
  // A final end-of-file byte is no part of the catalog to the scan, and has tests of its own.
  if (size > 0 && data[size - 1] == 0x1A) return 0;
  quorvel::ScanOptions options;
  options.threads = 3;
  options.chunk_bytes = size > 0 ? 1 + data[size - 1] % 7 : 1;
  Check(quorvel::test::ParallelList(path, options) == quorvel::test::PlainList(path),
        "parallel list differs from the reader's");
  Check(quorvel::test::ParallelSearch(path, keyword, options) ==
            quorvel::test::PlainSearch(path, keyword),
        "parallel search differs from the reader's");
  return 0;
}
