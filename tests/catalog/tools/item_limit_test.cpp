// One item limit for every reading of a catalog: the limit the file is opened with is the one
// the reader, the parallel scan and the check all refuse an item by, at the same record, with
// the same words.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "catalog/format/app_folder.h"
#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_file.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/format/parallel_scan.h"
#include "catalog/tools/catalog_check.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::TempFolder;

// Counts the records a scan hands on.
class CountRecords : public ScanHandler {
 public:
  void Prepare(size_t, size_t, bool) override {}
  void BeginChunk(size_t, size_t, std::string_view, uint64_t) override {}
  void Record(size_t, size_t, const ScannedRecord&) override { ++records; }
  size_t EndChunk(size_t, size_t) override { return 0; }
  void Deliver(size_t) override {}
  std::atomic<int> records = 0;
};

// The message a reading fails with, or "" when it does not.
template <typename Read>
std::string Failure(Read&& read) {
  try {
    read();
  } catch (const CatalogError& e) {
    return e.what();
  }
  return "";
}

TEST(ItemLimit, OneLimitForTheReaderTheScanAndTheCheck) {
  TempFolder folder;
  // The second record's title is nine bytes, one over the limit.
  const std::string path =
      folder.WriteCatalog("1A,a.txt,eightbyt,r\r\n\r\n2B,b.txt,ninebytes,r\r\n");
  const CatalogFile file = OpenCatalogFile(path, 8);
  const std::string expected = "カタログを読み込めません: " + path +
                               " の 3 行目: 項目が長すぎます（8 バイトを超えています）";

  CatalogReader reader(file);
  int read = 0;
  CatalogRecord record;
  EXPECT_EQ(Failure([&] {
              while (reader.Next(record)) ++read;
            }),
            expected);
  EXPECT_EQ(read, 1);

  for (size_t chunk : {size_t{0}, size_t{5}}) {
    CountRecords scanned;
    ScanOptions options;
    options.threads = 2;
    options.chunk_bytes = chunk;
    EXPECT_EQ(Failure([&] { ScanCatalog(file, scanned, options); }), expected) << chunk;
    EXPECT_EQ(scanned.records, 1) << chunk;
  }

  std::ostringstream out;
  const CheckCounts counts = CheckCatalog(file, AppFolder(folder.path()), out);
  EXPECT_NE(out.str().find(path + ":3: エラー: 項目が長すぎます（8 バイトを超えています）\n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(counts.records, 1);

  // Opened with the usual limit, the same file reads whole.
  EXPECT_EQ(Failure([&] { ReadCatalog(path, [](const CatalogRecord&, int64_t) {}); }), "");
}

}  // namespace
}  // namespace quorvel
