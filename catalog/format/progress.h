// How far a reading of a catalog has come, and a request to stop it: the reading runs on one
// thread while another watches it (a progress bar, a cancel button). Progress is counted in
// bytes read from the file, the one measure that stays honest on a slow share.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

namespace quorvel {

// A reading that was asked to stop. What it handed on before stays handed on.
class ReadingCancelled : public std::exception {
 public:
  const char* what() const noexcept override;
};

class Progress {
 public:
  // The bytes of the whole reading, once it knows them; the bytes read so far start again from
  // none.
  void Begin(uint64_t total);
  bool begun() const { return begun_.load(std::memory_order_acquire); }
  void Read(uint64_t bytes) { read_.fetch_add(bytes, std::memory_order_relaxed); }
  uint64_t read() const { return read_.load(std::memory_order_relaxed); }
  uint64_t total() const { return total_.load(std::memory_order_relaxed); }

  // From any thread: the reading stops at its next read, throwing ReadingCancelled.
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  // Throws ReadingCancelled once Cancel has been called.
  void ThrowIfCancelled() const;

  // Before each read: throws ReadingCancelled once cancelled, and waits the pause, which a test
  // sets to read as slowly as a network share does (none otherwise).
  void BeforeRead() const;
  void SetPausePerRead(std::chrono::microseconds pause) { pause_ = pause; }

 private:
  std::atomic<uint64_t> read_{0};
  std::atomic<uint64_t> total_{0};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> begun_{false};
  std::chrono::microseconds pause_{0};
};

// What the reading has done in whole percent, 0 to 100; 100 for an empty reading.
int Percent(uint64_t read, uint64_t total);

// The progress as a person reads it: "読み込み中… 38%（12.4 / 32.6 MB）" for `what` 読み込み中, or
// "読み込み中…" alone while the reading does not know its size yet (the file is being opened).
std::string ProgressLine(const std::string& what, const Progress& progress);

}  // namespace quorvel
