// The progress of a reading on a terminal: one line on standard error once the reading has run
// for a second, redrawn as it goes and cleared at its end, so that a slow share shows life and a
// quick reading shows nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "catalog/format/progress.h"

namespace quorvel {

inline constexpr std::chrono::milliseconds kTerminalProgressAfter{1000};

class TerminalProgress {
 public:
  // Shows `progress` on `terminal` as its ProgressLine from `after` on.
  TerminalProgress(const Progress& progress, std::ostream& terminal, std::string what,
                   std::chrono::milliseconds after = kTerminalProgressAfter);
  // Clears the line, if one was drawn.
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // Runs `write` with the line cleared, for output to the same terminal; the line comes back
  // at its next redraw.
  template <typename Write>
  void Around(Write write) {
    std::lock_guard lock(mutex_);
    Clear();
    write();
  }

 private:
  void Draw();
  void Clear();
  void Run(std::chrono::milliseconds after);

  const Progress& progress_;
  std::ostream& terminal_;
  const std::string what_;
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  bool shown_ = false;
  std::thread thread_;
};

}  // namespace quorvel
