// The progress of a reading on a terminal.
#include "catalog/cli/terminal_progress.h"

namespace quorvel {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery{100};

}  // namespace

TerminalProgress::TerminalProgress(const Progress& progress, std::ostream& terminal,
                                   std::string what, std::chrono::milliseconds after)
    : progress_(progress), terminal_(terminal), what_(std::move(what)) {
  thread_ = std::thread([this, after] { Run(after); });
}

TerminalProgress::~TerminalProgress() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    Clear();
  }
  stop_cv_.notify_all();
  thread_.join();
}

void TerminalProgress::Run(std::chrono::milliseconds after) {
  std::unique_lock lock(mutex_);
  if (stop_cv_.wait_for(lock, after, [this] { return stop_; })) return;
  do {
    Draw();
  } while (!stop_cv_.wait_for(lock, kRedrawEvery, [this] { return stop_; }));
}

void TerminalProgress::Draw() {
  // Back to the line's start, the line, and the rest of the old one erased.
  terminal_ << '\r' << ProgressLine(what_, progress_) << "\x1b[K" << std::flush;
  shown_ = true;
}

void TerminalProgress::Clear() {
  if (!shown_) return;
  terminal_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

}  // namespace quorvel
