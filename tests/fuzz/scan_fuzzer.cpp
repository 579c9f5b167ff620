// Fuzzes the parallel scan. Cut into chunks of a size the input chooses, on the caller's thread
// alone or on two workers, it hands on exactly what the sequential reader does: the list or the
// search for a keyword taken from the input, as lines or as the UTF-8 text written straight from
// the bytes under either rule on control characters. One of these a run, as the input chooses:
// each run costs one scan and one reading. Half of the inputs, as their size chooses, are read
// as UTF-8 behind a byte order mark; of the others, half, as the first byte chooses, are opened
// without telling their encoding, which the scan then tells.
#include <algorithm>
#include <limits>

#include "catalog/text/cp932.h"
#include "catalog/text/utf8.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/plain_scan.h"

using namespace quorvel;
using namespace quorvel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte is the chunk size, the threads and what is scanned; the rest is the catalog.
  const uint8_t how = data[0];
  const size_t chunk = 1 + (how & 0x3F) % 61;
  const bool utf8 = (size >> 2) % 2 == 1;
  const std::string& path =
      utf8 ? InMemory(Marked(data + 1, size - 1)) : InMemory(data + 1, size - 1);
  ScanOptions options;
  // Making threads and handing them tiny chunks costs more than all the rest of a run: an eighth
  // of the runs have two workers.
  options.threads = (how & 0xE0) == 0xE0 ? 2 : 1;
  options.chunk_bytes = chunk;
  const bool search = size % 2 == 1;
  const bool text = size % 4 >= 2;
  const uint64_t telling = how & 0x40 ? 0 : std::numeric_limits<uint64_t>::max();
  const Controls controls = text && how % 3 == 0 ? Controls::kSpaces : Controls::kKept;
  const test::Output output = text ? test::Output::kText : test::Output::kEachLine;
  if (!search) {
    const test::Events list = test::ReaderList(path);
    Check(test::ParallelList(path, options, output, controls, telling) ==
              (text ? test::AsText(list, controls) : list),
          "parallel list differs from the reader's");
    return 0;
  }
  const size_t at = data[size - 1] % size;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + at,
                               std::min<size_t>(3, size - at));
  const std::u16string cut = utf8 ? DecodeUtf8(bytes) : DecodeCp932(bytes);
  const std::u16string keyword = TrimSpaces(cut).empty() ? u"a" : cut;
  const test::Events found = test::ReaderSearch(path, keyword);
  Check(test::ParallelSearch(path, keyword, options, output, controls, telling) ==
            (text ? test::AsText(found, controls) : found),
        "parallel search differs from the reader's");
  return 0;
}
