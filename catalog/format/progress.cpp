// The progress of a reading.
#include "catalog/format/progress.h"

#include <thread>

namespace quorvel {

const char* ReadingCancelled::what() const noexcept { return "中止しました"; }

void Progress::Begin(uint64_t total) {
  total_.store(total, std::memory_order_relaxed);
  read_.store(0, std::memory_order_relaxed);
}

void Progress::ThrowIfCancelled() const {
  if (cancelled()) throw ReadingCancelled();
}

void Progress::BeforeRead() const {
  ThrowIfCancelled();
  if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
}

int Percent(uint64_t read, uint64_t total) {
  if (total == 0 || read >= total) return 100;
  // In floating point: a hundred times the bytes of a huge file would not fit.
  return static_cast<int>(100.0 * static_cast<double>(read) / static_cast<double>(total));
}

}  // namespace quorvel
