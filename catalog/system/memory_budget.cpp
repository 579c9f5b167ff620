// The shared memory budget.
#include "catalog/system/memory_budget.h"

#include <algorithm>

namespace quorvel {

// Grants memory under one mutex: Take asks MayTake, waits on changed_ while refused, and adds the
// grant to its order's total. GiveBack and Stop wake the waiters to ask again.
bool MemoryBudget::MayTake(uint64_t order, uint64_t more) const {
  // A grant past the budget can leave held_ above bytes_; testing that first keeps the unsigned
  // subtraction from wrapping.
  if (held_ <= bytes_ && more <= bytes_ - held_) return true;
  for (const auto& [holder, bytes] : holders_) {
    if (holder != order && !waiting_.contains(holder)) return false;  // at work
  }
  // Every other holder is waiting here: with orders 3 and 5 waiting, 3 goes ahead past the budget
  // and 5 stays.
  return waiting_.empty() || *waiting_.begin() >= order;
}

bool MemoryBudget::Take(uint64_t order, uint64_t more) {
  std::unique_lock lock(mutex_);
  if (!stopped_ && !MayTake(order, more)) {
    waiting_.insert(order);
    // A holder that waits now may leave the waiting one in front to go.
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopped_ || MayTake(order, more); });
    waiting_.erase(order);
  }
  if (stopped_) return false;
  holders_[order] += more;
  held_ += more;
  most_held_ = std::max(most_held_, held_);
  return true;
}

void MemoryBudget::GiveBack(uint64_t order) {
  {
    std::lock_guard lock(mutex_);
    const auto it = holders_.find(order);
    if (it == holders_.end()) return;
    held_ -= it->second;
    holders_.erase(it);
  }
  changed_.notify_all();
}

void MemoryBudget::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

uint64_t MemoryBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

uint64_t MemoryBudget::most_held() const {
  std::lock_guard lock(mutex_);
  return most_held_;
}

}  // namespace quorvel
