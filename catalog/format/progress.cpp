// The progress of a reading.
#include "catalog/format/progress.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace quorvel {

// Shares one reading's progress between threads through atomics: the reading thread sets the total
// and adds up bytes, while a watcher polls them or asks for a stop. The stop surfaces as an
// exception from BeforeRead, so it takes effect between reads.
const char* ReadingCancelled::what() const noexcept { return "中止しました"; }

void Progress::Begin(uint64_t total) {
  total_.store(total, std::memory_order_relaxed);
  read_.store(0, std::memory_order_relaxed);
  // Stored last with release: a watcher that sees begun() true also sees the total stored above.
  begun_.store(true, std::memory_order_release);
}

void Progress::ThrowIfCancelled() const {
  if (cancelled()) throw ReadingCancelled();
}

void Progress::BeforeRead() const {
  ThrowIfCancelled();
  if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
}

int Percent(uint64_t read, uint64_t total) {
  // Also keeps zero out of the division. Below the total the fraction is cut, so 199 of 200 gives
  // 99.
  if (total == 0 || read >= total) return 100;
  // In floating point: a hundred times the bytes of a huge file would not fit.
  return static_cast<int>(100.0 * static_cast<double>(read) / static_cast<double>(total));
}

namespace {

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

std::string ProgressLine(const std::string& what, const Progress& progress) {
  if (!progress.begun()) return what + "…";
  const uint64_t total = progress.total();
  const uint64_t read = std::min(progress.read(), total);
  return what + "… " + std::to_string(Percent(read, total)) + "%（" + Megabytes(read) + " / " +
         Megabytes(total) + " MB）";
}

}  // namespace quorvel
