// Memory shared among threads: what does not fit waits while a holder is at work; with nobody
// at work the one in front goes, past the budget if need be, so that two holders that both want
// more do not wait for each other; and a stop frees every waiter.
#include "catalog/system/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A Take on a thread of its own, and whether it has returned.
class Taking {
 public:
  Taking(MemoryBudget& budget, uint64_t order, uint64_t more)
      : thread_([&budget, order, more, this] {
          granted_ = budget.Take(order, more);
          done_ = true;
        }) {}
  ~Taking() {
    if (thread_.joinable()) thread_.join();
  }
  // Whether it is still waiting after a while.
  bool StillWaiting() {
    std::this_thread::sleep_for(50ms);
    return !done_;
  }
  bool Granted() {
    if (thread_.joinable()) thread_.join();
    return granted_;
  }

 private:
  std::atomic<bool> done_{false};
  bool granted_ = false;
  std::thread thread_;
};

TEST(MemoryBudget, WhatDoesNotFitWaitsWhileAHolderWorks) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.Take(1, 60));
  {
    Taking later(budget, 2, 60);
    EXPECT_TRUE(later.StillWaiting()) << "60 more do not fit beside 60";
    EXPECT_TRUE(budget.Take(3, 40)) << "40 do";
    budget.GiveBack(1);
    EXPECT_TRUE(later.Granted());
  }
  EXPECT_EQ(budget.held(), 100u);
  EXPECT_EQ(budget.most_held(), 100u);
}

// Alone, a holder gets what it asks for, past the budget too, as a single thread would; the
// others wait for it.
TEST(MemoryBudget, PastTheBudgetOneAtATime) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.Take(7, 500));
  ASSERT_TRUE(budget.Take(7, 500)) << "and more on top of its own";
  Taking other(budget, 3, 1);
  EXPECT_TRUE(other.StillWaiting()) << "a lower order does not pass one at work";
  budget.GiveBack(7);
  EXPECT_TRUE(other.Granted());
  EXPECT_EQ(budget.held(), 1u);
}

// Two holders that both want more than is left: the one in front goes once the other waits,
// and the other after it gives back.
TEST(MemoryBudget, HoldersThatBothWantMoreDoNotWaitForEachOther) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.Take(4, 50));
  ASSERT_TRUE(budget.Take(2, 50));
  Taking behind(budget, 4, 30);
  EXPECT_TRUE(behind.StillWaiting());
  EXPECT_TRUE(budget.Take(2, 30)) << "the one in front, with the other waiting";
  EXPECT_TRUE(behind.StillWaiting()) << "not while the one in front works";
  budget.GiveBack(2);
  EXPECT_TRUE(behind.Granted());
  EXPECT_EQ(budget.held(), 80u);
}

TEST(MemoryBudget, StopFreesTheWaitingAndRefusesFromThenOn) {
  MemoryBudget budget(10);
  ASSERT_TRUE(budget.Take(1, 10));
  Taking a(budget, 2, 5), b(budget, 3, 5);
  EXPECT_TRUE(a.StillWaiting());
  budget.Stop();
  EXPECT_FALSE(a.Granted());
  EXPECT_FALSE(b.Granted());
  EXPECT_FALSE(budget.Take(1, 1));
  EXPECT_EQ(budget.held(), 10u);
}

}  // namespace
}  // namespace quorvel
