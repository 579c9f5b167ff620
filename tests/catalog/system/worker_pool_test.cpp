// The threads kept for the scans: every piece of work given runs at once, beside the others, as on
// a thread of its own; the threads wait for more afterwards rather than end; those started ahead
// take the first work; and the pool's end waits for no thread still at work.
#include "catalog/system/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Lets `count` pieces of work through only once all of them are waiting at it: work that waited
// for a thread behind other work would never get there.
class Meeting {
 public:
  explicit Meeting(size_t count) : left_(count) {}
  bool Meet() {
    std::unique_lock lock(mutex_);
    if (--left_ == 0) met_.notify_all();
    return met_.wait_for(lock, 10s, [&] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable met_;
  size_t left_;
};

// Until `done` holds, or a while.
template <typename Done>
bool Eventually(Done done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(5ms);
  return done();
}

// Gives `count` pieces of work that must all run at once, and waits for them: whether they met,
// each on a thread of its own.
bool AllAtOnce(WorkerPool& pool, size_t count) {
  Meeting meeting(count);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<std::future<bool>> met;
  for (size_t i = 0; i < count; ++i) {
    auto promise = std::make_shared<std::promise<bool>>();
    met.push_back(promise->get_future());
    pool.Run([&, promise] {
      {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      promise->set_value(meeting.Meet());
    });
  }
  bool all = true;
  for (std::future<bool>& each : met) all = each.get() && all;
  return all && threads.size() == count && !threads.contains(std::this_thread::get_id());
}

TEST(WorkerPool, WorkRunsAtOnceAndTheThreadsAreKept) {
  WorkerPool pool;
  ASSERT_TRUE(AllAtOnce(pool, 6));
  EXPECT_TRUE(Eventually([&] { return pool.idle() == 6; }));
  EXPECT_EQ(pool.threads(), 6u);
  // The same threads take the next work, and one more is started where it needs it.
  ASSERT_TRUE(AllAtOnce(pool, 4));
  EXPECT_EQ(pool.threads(), 6u);
  ASSERT_TRUE(Eventually([&] { return pool.idle() == 6; }));
  ASSERT_TRUE(AllAtOnce(pool, 7));
  EXPECT_EQ(pool.threads(), 7u);
}

TEST(WorkerPool, ThreadsStartedAheadTakeTheFirstWork) {
  WorkerPool pool;
  pool.StartAhead(5);
  // Given before they are all up: it waits for them rather than starting more.
  ASSERT_TRUE(AllAtOnce(pool, 5));
  EXPECT_EQ(pool.threads(), 5u);
  EXPECT_TRUE(Eventually([&] { return pool.idle() == 5; }));
  pool.StartAhead(3);
  EXPECT_EQ(pool.threads(), 5u);
}

TEST(WorkerPool, WorkLetsGoOfWhatItHeldOnceDone) {
  WorkerPool pool;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> seen = held;
  pool.Run([held = std::move(held)] {});
  // The thread waits for more work without the last work's captures.
  EXPECT_TRUE(Eventually([&] { return seen.expired(); }));
}

TEST(WorkerPool, ItsEndWaitsForNoWorkUnderWay) {
  std::promise<void> release;
  std::promise<void> finished;
  auto pool = std::make_unique<WorkerPool>();
  pool->StartAhead(2);
  pool->Run([&] {
    release.get_future().wait();
    finished.set_value();
  });
  pool.reset();
  // The work goes on after the pool is gone, and ends.
  release.set_value();
  EXPECT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace quorvel
