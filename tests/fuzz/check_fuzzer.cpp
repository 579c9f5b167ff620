// Fuzzes the catalog check: it reads as many records as the reader and makes as many catalog
// lines as the list, and counts an error wherever the reader fails.
#include <sstream>

#include "catalog/format/app_folder.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/tools/catalog_check.h"
#include "tests/fuzz/fuzz_support.h"

using namespace quorvel;
using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InMemory(data, size);
  const Reading reading = Read(path, kReadChunkBytes);
  static const ScratchFolder scratch;
  std::ostringstream report;
  const CheckCounts checked = CheckCatalog(OpenCatalogFile(path), AppFolder(scratch.path), report);
  try {
    size_t listed = 0;
    EachLine sink([&](std::u16string line) {
      ++listed;
      Check(AnsiWidth(line) == kCatalogLineColumns, "catalog line width");
    });
    LoadCatalogList(OpenCatalogFile(path), sink);
    Check(listed <= reading.records.size(), "more catalog lines than records");
    Check(checked.records == static_cast<int64_t>(reading.records.size()),
          "the check read other records");
    Check(checked.catalog_lines == static_cast<int64_t>(listed), "the check counted other lines");
  } catch (const CatalogError& e) {
    Check(reading.failure && *reading.failure == e.what(), "list fails as the reader does");
    Check(checked.errors >= 1, "the check found no error where the reader failed");
  }
  return 0;
}
