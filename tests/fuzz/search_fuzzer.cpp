// Fuzzes the search forms through the search: on the raw bytes, with its prefilter, it gives
// exactly the lines that the plain test on the decoded text gives, for keywords cut from the
// input itself in another case or width, those before a failure included.
#include "catalog/search/search.h"
#include "tests/fuzz/fuzz_support.h"

using namespace quorvel;
using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InMemory(data, size);
  const Reading reading = Read(path, kReadChunkBytes);
  for (const std::u16string& keyword : KeywordsFrom(reading, data, size)) {
    std::vector<std::u16string> plain, found;
    for (const CatalogRecord& record : reading.records) {
      if (RecordMatches(record, Narrow(keyword))) plain.push_back(ResultLine(record));
    }
    try {
      EachLine sink([&](std::u16string line) { found.push_back(line); });
      ScanOptions options;
      options.threads = 1;
      SearchCatalog(OpenCatalogFile(path), keyword, sink, options);
      Check(!reading.failure, "search succeeds where the reader fails");
    } catch (const CatalogError& e) {
      Check(reading.failure && *reading.failure == e.what(), "search fails as the reader does");
    }
    Check(found == plain, "fast search differs from the plain one");
  }
  return 0;
}
