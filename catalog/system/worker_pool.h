// Threads kept for the workers of many scans. A scan that starts its own threads pays for them
// each time: starting fourteen took 2 to 18 ms on a host whose cores are shared, and each
// thread's end gave its stack back to the system with a call that stops every core the process
// runs on, while the other workers were still reading. A window searches again and again; the
// threads of a pool are started once, before the first reading, and wait between the scans.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace quorvel {

class WorkerPool {
 public:
  WorkerPool();
  // The idle threads end; a thread still at work ends once its work is done. Nothing waits
  // for them: a worker may be held up on a share that has gone away.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work` on a thread of the pool at once: an idle one, one still being started, or one
  // started for it. Throws std::system_error where none is idle and none can be started, as
  // std::thread does.
  void Run(std::function<void()> work);
  // Starts threads, on a thread of their own, until `count` are there: the caller goes on
  // meanwhile, and work given before they are up waits for the first of them.
  void StartAhead(size_t count);

  // The threads there are, and those of them idle: for the tests.
  size_t threads() const;
  size_t idle() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quorvel
