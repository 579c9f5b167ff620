// The scan's workers share one memory budget for the long records that run on past their
// chunks: with little memory, one long record is worked on at a time, however many workers
// there are, and the records come as with one worker; a scan stopped while workers wait for
// memory ends at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalog/format/catalog_file.h"
#include "catalog/format/parallel_scan.h"
#include "catalog/format/progress.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

constexpr size_t kLong = size_t{3} << 19;  // 1.5 MiB: more than a worker has to spare

// Long records, each between two short ones, so that every worker meets some.
std::string LongRecords(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += "1A,short" + std::to_string(i) + ".txt,T,R\r\n";
    bytes += "2B,long" + std::to_string(i) + ".txt,\x8E\x91\x97\xBF," +
             std::string(kLong, static_cast<char>('a' + i % 26)) + "\r\n";
  }
  return bytes;
}

// The file names delivered, in order, and the most long records worked on at once.
class Watching : public ScanHandler {
 public:
  explicit Watching(Progress* cancel_on_first_long = nullptr) : cancel_(cancel_on_first_long) {}
  void Prepare(size_t slots, size_t, bool) override { names_.assign(slots, {}); }
  void BeginChunk(size_t slot, size_t, std::string_view, uint64_t) override {
    names_[slot].clear();
  }
  void Record(size_t slot, size_t, const ScannedRecord& record) override {
    names_[slot].emplace_back(record.items[1]);
    if (record.items[3].size() < kLong) return;
    const int now = ++working_;
    {
      std::lock_guard lock(mutex_);
      most = std::max(most, now);
    }
    if (cancel_) cancel_->Cancel();
    // Long enough for the other workers to reach their long records meanwhile.
    std::this_thread::sleep_for(20ms);
    --working_;
  }
  size_t EndChunk(size_t, size_t) override { return 0; }
  void Deliver(size_t slot) override {
    names.insert(names.end(), names_[slot].begin(), names_[slot].end());
  }

  std::vector<std::string> names;
  int most = 0;

 private:
  Progress* cancel_;
  std::vector<std::vector<std::string>> names_;
  std::atomic<int> working_{0};
  std::mutex mutex_;
};

TEST(ScanMemory, OneLongRecordAtATimeWhereMemoryIsShort) {
  TempFolder folder;
  const std::string path = folder.Write("c.csv", LongRecords(12));
  const CatalogFile file = OpenCatalogFile(path, kMaxItemBytes);
  Watching alone;
  ScanCatalog(file, alone, {1, 0, 0, {}});
  ASSERT_EQ(alone.names.size(), 24u);
  // A budget of one byte: any long record passes it, so each waits for the one before.
  Watching shared;
  ScanCatalog(file, shared, {8, 0, 1, {}});
  EXPECT_EQ(shared.names, alone.names);
  EXPECT_EQ(shared.most, 1) << "long records worked on at once";
}

// Regression guard for the waiting: workers held back by the budget are let go when the
// reading is cancelled, and the scan ends instead of waiting for them.
TEST(ScanMemory, CancelledWhileWorkersWaitForMemory) {
  TempFolder folder;
  const std::string path = folder.Write("c.csv", LongRecords(12));
  Progress progress;
  const CatalogFile file = OpenCatalogFile(path, kMaxItemBytes, &progress);
  Watching cancelling(&progress);
  EXPECT_THROW(ScanCatalog(file, cancelling, {8, 0, 1, {}}), ReadingCancelled);
  EXPECT_EQ(cancelling.most, 1);
}

}  // namespace
}  // namespace quorvel
