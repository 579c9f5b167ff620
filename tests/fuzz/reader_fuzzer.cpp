// Fuzzes the sequential reader. Whatever the file holds, it either yields records or fails with
// a message naming a line; a read size of a few bytes, so that every item crosses refills,
// yields the same records and the same failure as the usual one; and every line built from a
// record keeps its exact width and gives the record's path back.
#include "tests/fuzz/fuzz_support.h"

using namespace quorvel;
using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InMemory(data, size);
  const Reading reading = Read(path, kReadChunkBytes);
  // A few bytes at a time for small inputs; for large ones that would be a system call a byte,
  // so a size still small enough that most items cross a refill.
  const Reading tiny = Read(path, size < 4096 ? 1 + size % 7 : 61 + size % 67);
  Check(tiny.records.size() == reading.records.size(), "tiny reads: record count");
  for (size_t i = 0; i < reading.records.size(); ++i) {
    Check(SameRecords(tiny.records[i], reading.records[i]), "tiny reads: records");
  }
  Check(tiny.lines == reading.lines, "tiny reads: lines");
  Check(tiny.failure == reading.failure, "tiny reads: failure");
  for (const CatalogRecord& record : reading.records) {
    const std::u16string relative = RelativePath(record);
    CheckLine(CatalogLine(record), kCatalogLineColumns, relative);
    CheckLine(ResultLine(record), kResultLineColumns, relative);
  }
  return 0;
}
