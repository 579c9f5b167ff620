// A reading watched from outside: it counts the bytes it reads, and stops at its next read once
// cancelled, after handing on whole chunks only.
#include "catalog/format/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_file.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/format/parallel_scan.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::TempFolder;

// 2,000 records of about 20 bytes: many chunks of 1 KiB.
std::string ManyRecords() {
  std::string bytes;
  for (int i = 0; i < 2000; ++i) {
    bytes += "G" + std::to_string(i % 7) + ",f" + std::to_string(i) + ".txt,\x91\xE8,r\r\n";
  }
  return bytes;
}

// Counts the records delivered, chunk by chunk, and cancels the progress once `cancel_after`
// chunks holding records are delivered.
class Counting : public ScanHandler {
 public:
  Counting(Progress& progress, size_t cancel_after)
      : progress_(progress), cancel_after_(cancel_after) {}
  void Prepare(size_t slots, size_t, bool) override { counts_.assign(slots, 0); }
  void BeginChunk(size_t slot, size_t, std::string_view, uint64_t) override { counts_[slot] = 0; }
  void Record(size_t slot, size_t, const ScannedRecord&) override { ++counts_[slot]; }
  size_t EndChunk(size_t, size_t) override { return 0; }
  void Deliver(size_t slot) override {
    delivered += counts_[slot];
    if (++chunks == cancel_after_) progress_.Cancel();
  }
  size_t delivered = 0;
  size_t chunks = 0;

 private:
  Progress& progress_;
  size_t cancel_after_;
  std::vector<size_t> counts_;
};

TEST(Progress, CountsEveryByteOfAWholeScan) {
  TempFolder folder;
  const std::string bytes = ManyRecords();
  const std::string path = folder.Write("c.csv", "\xEF\xBB\xBF" + bytes);
  for (unsigned threads : {1u, 4u}) {
    Progress progress;
    const CatalogFile file = OpenCatalogFile(path, kMaxItemBytes, &progress);
    EXPECT_EQ(progress.total(), bytes.size()) << "the records' bytes, without the mark";
    EXPECT_EQ(progress.read(), 0u) << "the opening's reads are not the reading's";
    Counting count(progress, SIZE_MAX);
    ScanCatalog(file, count, {threads, 1024, 0, {}});
    EXPECT_EQ(count.delivered, 2000u);
    // A record that runs on past its chunk is read again with the bytes after it.
    EXPECT_GE(progress.read(), bytes.size());
    EXPECT_EQ(Percent(progress.read(), progress.total()), 100);
  }
}

TEST(Progress, CancelledScanStopsAfterTheChunksHandedOn) {
  TempFolder folder;
  const std::string path = folder.Write("c.csv", ManyRecords());
  for (unsigned threads : {1u, 2u, 8u}) {
    Progress progress;
    const CatalogFile file = OpenCatalogFile(path, kMaxItemBytes, &progress);
    Counting count(progress, 3);
    EXPECT_THROW(ScanCatalog(file, count, {threads, 1024, 0, {}}), ReadingCancelled);
    EXPECT_EQ(count.chunks, 3u) << threads << " threads";
    EXPECT_GT(count.delivered, 0u);
    EXPECT_LT(count.delivered, 2000u);
  }
}

TEST(Progress, CancelledBeforeOrWhileOpeningOrReading) {
  TempFolder folder;
  const std::string path = folder.Write("c.csv", ManyRecords());
  {
    Progress progress;
    progress.Cancel();
    EXPECT_THROW(OpenCatalogFile(path, kMaxItemBytes, &progress), ReadingCancelled);
  }
  {
    // A UTF-8 file without a mark is read whole to tell its encoding; the reading stops too.
    const std::string utf8 = folder.Write("u.csv", std::string(1 << 20, 'a') + "休,b,c,d\n");
    Progress progress;
    progress.Cancel();
    EXPECT_THROW(OpenCatalogFile(utf8, kMaxItemBytes, &progress), ReadingCancelled);
  }
  {
    Progress progress;
    const CatalogFile file = OpenCatalogFile(path, kMaxItemBytes, &progress);
    CatalogReader reader(file, 512);
    RawRecord record;
    ASSERT_TRUE(reader.NextRaw(record));
    progress.Cancel();
    EXPECT_THROW(
        {
          while (reader.NextRaw(record)) {
          }
        },
        ReadingCancelled);
  }
}

TEST(Progress, BeginsOnceTheFileIsOpen) {
  TempFolder folder;
  // Read whole to tell that it is UTF-8: that reading is not the bar's, which would run twice.
  const std::string bytes = std::string(300000, 'a') + "休,b,c,d\n";
  const std::string path = folder.Write("u.csv", bytes);
  Progress progress;
  EXPECT_FALSE(progress.begun());
  EXPECT_EQ(ProgressLine("読み込み中", progress), "読み込み中…") << "no 100% of nothing";
  const CatalogFile file = OpenCatalogFile(path, kMaxItemBytes, &progress);
  EXPECT_TRUE(file.utf8);
  EXPECT_TRUE(progress.begun());
  EXPECT_EQ(progress.read(), 0u);
  EXPECT_EQ(progress.total(), bytes.size());
  EXPECT_EQ(ProgressLine("読み込み中", progress), "読み込み中… 0%（0.0 / 0.3 MB）");
}

TEST(Progress, Line) {
  Progress progress;
  progress.Begin(32'600'000);
  progress.Read(12'400'000);
  EXPECT_EQ(ProgressLine("検索中", progress), "検索中… 38%（12.4 / 32.6 MB）");
  progress.Read(30'000'000);
  EXPECT_EQ(ProgressLine("検索中", progress), "検索中… 100%（32.6 / 32.6 MB）")
      << "a record read again past its chunk";
  progress.Begin(0);
  EXPECT_EQ(ProgressLine("読み込み中", progress), "読み込み中… 100%（0.0 / 0.0 MB）");
}

TEST(Progress, PercentOfTheBytes) {
  EXPECT_EQ(Percent(0, 0), 100);
  EXPECT_EQ(Percent(0, 200), 0);
  EXPECT_EQ(Percent(199, 200), 99);
  EXPECT_EQ(Percent(250, 200), 100) << "a record read again past its chunk";
  EXPECT_EQ(Percent(uint64_t{1} << 62, uint64_t{1} << 63), 50) << "no overflow";
}

}  // namespace
}  // namespace quorvel
