// Fuzzes the parallel scan. Cut into chunks of a size the input chooses, on the caller's thread
// alone or on two workers, it hands on exactly what the sequential reader does: the list or the
// search for a keyword taken from the input, as lines or as the UTF-8 text written straight from
// the bytes under either rule on control characters. One of these a run, as the input chooses:
// each run costs one scan and one reading. Half of the inputs, as their size chooses, are read
// as UTF-8 behind a byte order mark; of the others, half, as the first byte chooses, are opened
// without telling their encoding, which the scan then tells; the UTF-8 check of each chunk
// walked with vectors gives then what the walk a byte at a time gives, and so does the shape of
// each chunk walked 64 bytes at a time.
#include <algorithm>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "catalog/format/chunk_shape.h"
#include "catalog/text/cp932.h"
#include "catalog/text/utf8.h"
#include "catalog/text/utf8_simd.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/plain_scan.h"

using namespace quorvel;
using namespace quorvel::fuzz;

namespace {

bool SameFacts(const Utf8Piece& a, const Utf8Piece& b) {
  return a.size == b.size && a.valid == b.valid && a.beyond_katakana == b.beyond_katakana &&
         a.ascii == b.ascii && a.lead == b.lead && a.overrun == b.overrun;
}

// Each chunk of the bytes with the up to three after it, as the scan checks them.
void CheckUtf8Walks(const unsigned char* p, size_t size, size_t chunk) {
  for (size_t at = 0; at < size; at += chunk) {
    const size_t n = std::min(chunk, size - at);
    const size_t end = std::min(n + kLongestUtf8Sequence - 1, size - at);
    const Utf8Piece want = CheckUtf8PieceBytewise(p + at, n, end);
    Check(SameFacts(CheckUtf8Piece(p + at, n, end), want), "UTF-8 check differs from bytewise");
#if defined(__x86_64__)
    Check(SameFacts(CheckUtf8Piece16(p + at, n, end), want),
          "16-byte UTF-8 check differs from bytewise");
    if (HasAvx512()) {
      Check(SameFacts(CheckUtf8Piece32(p + at, n, end), want),
            "32-byte UTF-8 check differs from bytewise");
    }
#endif
  }
}

// Each chunk's shape, walked 64 bytes at a time, is the one walked item by item.
void CheckShapes(const char* p, size_t size, size_t chunk) {
  for (size_t at = 0; at < size; at += chunk) {
    const std::string_view bytes(p + at, std::min(chunk, size - at));
    const Shape by_items = ShapeOf(bytes, BlockWidth::kNone);
    for (const BlockWidth width : {BlockWidth::k32, BlockWidth::k64}) {
      if (width <= WidestBlocks()) {
        Check(ShapeOf(bytes, width) == by_items, "shape in blocks differs from item by item");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte is the chunk size, the threads and what is scanned; the rest is the catalog.
  const uint8_t how = data[0];
  const size_t chunk = 1 + (how & 0x3F) % 61;
  const bool utf8 = (size >> 2) % 2 == 1;
  const std::string& path =
      utf8 ? InMemory(Marked(data + 1, size - 1)) : InMemory(data + 1, size - 1);
  // The scan's workers end by themselves after it returns; each input waits for its own, so that
  // what they free is freed within the input, where the leak check looks for it.
  struct Workers {
    std::vector<std::thread> threads;
    ~Workers() {
      for (std::thread& t : threads) t.join();
    }
  } workers;
  ScanOptions options;
  options.start_thread = [&workers](std::function<void()> work) {
    workers.threads.emplace_back(std::move(work));
  };
  // Making threads and handing them tiny chunks costs more than all the rest of a run: an eighth
  // of the runs have two workers.
  options.threads = (how & 0xE0) == 0xE0 ? 2 : 1;
  options.chunk_bytes = chunk;
  // Read with pread in half the runs, through mappings of a few chunks each in the others.
  options.map = (size >> 3) % 2 == 1;
  options.map_bytes = 3 * chunk;
  // A chunk still checked or shaped when the other worker has nothing to do is done again.
  options.retake_after = {};
  const bool search = size % 2 == 1;
  const bool text = size % 4 >= 2;
  const uint64_t telling = how & 0x40 ? 0 : std::numeric_limits<uint64_t>::max();
  // In chunks of the size chosen, and in chunks of many blocks.
  CheckShapes(reinterpret_cast<const char*>(data) + 1, size - 1, chunk);
  CheckShapes(reinterpret_cast<const char*>(data) + 1, size - 1, chunk * 61);
  if (!utf8) {
    CheckUtf8Walks(data + 1, size - 1, chunk);
    // And the whole, through the blocks of 16 and 32 bytes rather than the last short one.
    CheckUtf8Walks(data + 1, size - 1, size);
  }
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
