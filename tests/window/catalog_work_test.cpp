// A reading's first lines, taken while it goes on: as many as asked for, across its blocks, as
// soon as they have come; fewer at its end or once the wait is over.
#include "window/catalog_work.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

LineBlock Block(std::initializer_list<std::string_view> lines) {
  LineBlock block;
  for (std::string_view line : lines) {
    block.text += line;
    block.ends.push_back(block.text.size());
  }
  return block;
}

// A job that hands on its blocks one at a time, each when the test lets it.
struct Paced {
  std::mutex mutex;
  std::condition_variable cv;
  int allowed = 0;
  bool finish = false;

  void Allow(int blocks) {
    {
      std::lock_guard lock(mutex);
      allowed += blocks;
    }
    cv.notify_all();
  }
  void Finish() {
    {
      std::lock_guard lock(mutex);
      finish = true;
    }
    cv.notify_all();
  }
  CatalogWork::Job Job(std::vector<LineBlock> blocks) {
    return [this, blocks = std::move(blocks)](Progress&, LineSink& sink, FileStamp&) {
      for (size_t i = 0; i < blocks.size(); ++i) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return allowed > static_cast<int>(i) || finish; });
        if (finish) return;
        lock.unlock();
        sink.Lines(blocks[i]);
      }
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return finish; });
    };
  }
};

std::vector<LineBlock> ThreeBlocks() {
  return {Block({"一", "二"}), Block({"三"}), Block({"四", "五", "六"})};
}

TEST(FirstLines, AreTakenAcrossBlocksAsSoonAsEnoughHaveCome) {
  Paced paced;
  CatalogWork work(paced.Job(ThreeBlocks()), std::make_shared<std::atomic<int>>(0));
  paced.Allow(1);
  std::thread later([&] {
    std::this_thread::sleep_for(50ms);
    paced.Allow(2);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(work.FirstLines(4, 10s), (std::vector<std::string>{"一", "二", "三", "四"}));
  // Not the whole wait: the lines that were asked for ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  later.join();
  paced.Finish();
  EXPECT_TRUE(work.WaitFor(10s));
}

TEST(FirstLines, AreFewerWhenTheReadingEndsOrTheWaitIsOver) {
  Paced paced;
  CatalogWork work(paced.Job(ThreeBlocks()), std::make_shared<std::atomic<int>>(0));
  paced.Allow(1);
  ASSERT_EQ(work.FirstLines(2, 10s).size(), 2u);
  // The reading goes on, but no more lines come within the wait.
  EXPECT_EQ(work.FirstLines(10, 30ms), (std::vector<std::string>{"一", "二"}));
  paced.Allow(2);
  std::thread later([&] {
    std::this_thread::sleep_for(50ms);
    paced.Finish();
  });
  // All six have come, or will; the end tells there are no more.
  EXPECT_EQ(work.FirstLines(10, 10s).size(), 6u);
  later.join();
  EXPECT_TRUE(work.WaitFor(10s));
  EXPECT_EQ(work.Take().blocks.size(), 3u);
}

}  // namespace
}  // namespace quorvel
