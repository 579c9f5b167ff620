// Fuzzes the catalog reader with the catalog list and the search behind it. Whatever the file
// holds, the reader either yields records or fails with a message naming a line, every line
// built from a record keeps its exact width and gives the record's path back, and the search on
// the raw bytes finds the records the plain test on the decoded text finds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalog/catalog_list.h"
#include "catalog/catalog_reader.h"
#include "catalog/open_entry.h"
#include "catalog/search.h"
#include "catalog/text.h"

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
  // Full-width a; a hiragana that the mark rule keeps from voiced kana; a JIS twin.
  const std::u16string searched[] = {u"\uFF41", u"\u304B", u"\u301C"};
  try {
    size_t records = 0, plain_matches[3] = {};
    quorvel::ReadCatalog(path, [&](const quorvel::CatalogRecord& record, int64_t line) {
      Check(line >= 1, "record line");
      ++records;
      const std::u16string relative = quorvel::RelativePath(record);
      CheckLine(quorvel::CatalogLine(record), quorvel::kCatalogLineColumns, relative);
      CheckLine(quorvel::ResultLine(record), quorvel::kResultLineColumns, relative);
      for (const std::u16string& keyword : keywords) {
        quorvel::RecordMatches(record, quorvel::Narrow(keyword));
      }
      for (int i = 0; i < 3; ++i) {
        plain_matches[i] += quorvel::RecordMatches(record, quorvel::Narrow(searched[i]));
      }
    });
    size_t listed = 0;
    quorvel::ListCatalog(path, [&](std::u16string line) {
      ++listed;
      Check(quorvel::AnsiWidth(line) == quorvel::kCatalogLineColumns, "catalog line width");
    });
    Check(listed <= records, "more catalog lines than records");
    for (int i = 0; i < 3; ++i) {
      size_t found = 0;
      quorvel::SearchFile(path, searched[i], [&](std::u16string line) {
        ++found;
        Check(quorvel::AnsiWidth(line) == quorvel::kResultLineColumns, "result line width");
      });
      // The search on the bytes finds exactly the records the plain test on the text finds.
      Check(found == plain_matches[i], "fast search differs from the plain one");
    }
  } catch (const quorvel::CatalogError& e) {
    // Only a file that ends inside a record fails here, and it names where the record began.
    Check(e.line() >= 1, "error line");
    Check(!e.cause().empty(), "error cause");
  }
  return 0;
}
