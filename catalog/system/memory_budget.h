// Memory shared out among threads that each need much of it now and then: a thread takes what
// it is about to use and gives it back when done. What does not fit waits, until nobody that
// holds some is at work any more: then the waiting one of the lowest order (the work in front)
// gets what it asks for, past the budget if need be. So nothing deadlocks, and past the budget
// one thread at a time works, as a single thread would.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace quorvel {

class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t bytes) : bytes_(bytes) {}

  // Takes `more` bytes for the holder `order` (one thread each), on top of what it holds. False,
  // having taken nothing, once stopped.
  bool Take(uint64_t order, uint64_t more);
  // Gives back all the holder holds.
  void GiveBack(uint64_t order);
  // Wakes the waiting and refuses from now on.
  void Stop();

  uint64_t held() const;
  // The most that was ever held at once.
  uint64_t most_held() const;

 private:
  bool MayTake(uint64_t order, uint64_t more) const;

  const uint64_t bytes_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint64_t, uint64_t> holders_;  // order -> bytes held
  std::set<uint64_t> waiting_;            // the orders waiting in Take
  uint64_t held_ = 0, most_held_ = 0;
  bool stopped_ = false;
};

}  // namespace quorvel
