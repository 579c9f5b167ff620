// A reading of the catalog (the list, or a search) on a thread of its own, watched from the
// window's thread: its progress, a cancel, and the lines it has handed on so far. The window
// never waits for a reading it has given up: a read that hangs on a dead share keeps only its
// own thread, which ends when the read returns.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/format/progress.h"
#include "catalog/lines/line_sink.h"
#include "catalog/system/file_stamp.h"

namespace quorvel {

struct WorkState;

class CatalogWork {
 public:
  // What the thread runs: it opens the catalog with the progress, tells the stamp of the file it
  // opened, and hands its lines to the sink. It may throw ReadingCancelled, CatalogError or
  // anything else.
  using Job = std::function<void(Progress& progress, LineSink& sink, FileStamp& stamp)>;

  enum class Ending { kDone, kCancelled, kFailed };
  struct Outcome {
    Ending ending = Ending::kDone;
    std::vector<LineBlock> blocks;  // the lines handed on, in order
    std::exception_ptr failure;     // why it failed: a CatalogError, or what nothing expected
    FileStamp stamp;                // the file as the job opened it; none when it could not
  };

  // Starts the job at once. `running` counts the threads of all readings that have not ended,
  // those given up included. `ended` is called on the reading's thread as it ends, unless the
  // reading was given up (cancelled, taken, destroyed) before. Where no thread can be made, the
  // work has ended at once, failed with the std::system_error.
  CatalogWork(Job job, std::shared_ptr<std::atomic<int>> running, std::function<void()> ended = {});
  // Cancels a reading still under way and leaves its thread to end by itself.
  ~CatalogWork();
  CatalogWork(const CatalogWork&) = delete;
  CatalogWork& operator=(const CatalogWork&) = delete;

  // Whether the job has ended, waiting for it at most `timeout`.
  bool WaitFor(std::chrono::milliseconds timeout);
  // A copy of the first `count` lines, waiting at most `timeout` for that many to be handed on
  // or for the end; fewer when fewer have come.
  std::vector<std::string> FirstLines(size_t count, std::chrono::milliseconds timeout);
  bool ended() const;
  const Progress& progress() const;
  std::chrono::steady_clock::duration elapsed() const;

  // Asks the job to stop, and takes at once what it has handed on: the outcome is kCancelled
  // with those lines; whatever the thread hands on later is dropped.
  Outcome Cancel();
  // Once ended: how it ended, with every line.
  Outcome Take();

 private:
  std::shared_ptr<WorkState> state_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace quorvel
