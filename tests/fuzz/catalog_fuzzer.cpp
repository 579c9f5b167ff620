// Fuzzes the catalog reader with the catalog list and the search behind it. Whatever the file
// holds, the reader either yields records or fails with a message naming a line, every line
// built from a record keeps its exact width and gives the record's path back, and the search on
// the raw bytes finds the records the plain test on the decoded text finds. The check of the
// catalog reads as many records as the reader and counts an error wherever the reader fails.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "catalog/app_folder.h"
#include "catalog/catalog_check.h"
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

// A scratch application folder whose catalog is a link to `catalog`, removed at exit.
struct AppFolder {
  explicit AppFolder(const std::string& catalog) {
    char made[] = "/tmp/quorvel-fuzz-XXXXXX";
    if (!mkdtemp(made)) std::abort();
    path = made;
    quorvel::SetAppFolder(path);
    std::filesystem::create_symlink(catalog, quorvel::CatalogFile());
  }
  ~AppFolder() {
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
  // The check reads the catalog of an application folder: one whose catalog is that file.
  static const AppFolder folder(path);
  std::ostringstream report;
  const quorvel::CheckCounts checked = quorvel::CheckCatalog(report);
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
    Check(checked.records == static_cast<int64_t>(records), "the check read other records");
    Check(checked.catalog_lines == static_cast<int64_t>(listed), "the check counted other lines");
  } catch (const quorvel::CatalogError& e) {
    Check(checked.errors >= 1, "the check found no error where the reader failed");
    // Only a file that ends inside a record fails here, and it names where the record began.
    Check(e.line() >= 1, "error line");
    Check(!e.cause().empty(), "error cause");
  }
  return 0;
}
