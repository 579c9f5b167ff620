// Fuzzes the parallel scan. Cut into chunks of a size the input chooses, on the caller's thread
// alone or on two workers (making threads is most of a run's time), it hands
// on exactly what the sequential reader does, for the list and for a keyword taken from the
// input, also as the UTF-8 text written straight from the bytes, under either rule on control
// characters.
#include <algorithm>

#include "catalog/text/cp932.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/plain_scan.h"

using namespace quorvel;
using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte is the chunk size and the threads; the rest is the catalog.
  const size_t chunk = 1 + (data[0] & 0x7F) % 61;
  const std::string& path = InMemory(data + 1, size - 1);
  const size_t at = data[size - 1] % size;
  const std::u16string cut = DecodeCp932(
      std::string_view(reinterpret_cast<const char*>(data) + at, std::min<size_t>(3, size - at)));
  const std::u16string keyword = TrimSpaces(cut).empty() ? u"a" : cut;
  ScanOptions options;
  options.threads = data[0] & 0x80 ? 2 : 1;
  options.chunk_bytes = chunk;
  const test::Events list = test::ReaderList(path);
  const test::Events search = test::ReaderSearch(path, keyword);
  Check(test::ParallelList(path, options) == list, "parallel list differs from the reader's");
  Check(test::ParallelSearch(path, keyword, options) == search,
        "parallel search differs from the reader's");
  const Controls controls = size % 2 == 1 ? Controls::kSpaces : Controls::kKept;
  Check(test::ParallelList(path, options, test::Output::kText, controls) ==
            test::AsText(list, controls),
        "parallel list text differs from the reader's");
  Check(test::ParallelSearch(path, keyword, options, test::Output::kText, controls) ==
            test::AsText(search, controls),
        "parallel search text differs from the reader's");
  return 0;
}
