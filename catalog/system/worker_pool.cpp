// The threads of a pool and the work waiting for them.
#include "catalog/system/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "catalog/system/memory_limit.h"

namespace quorvel {

// Held by every thread of the pool as well as by the pool: a thread at work when the pool goes
// still finds it.
struct WorkerPool::Shared {
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> waiting;  // each has an idle or a starting thread to take it
  size_t threads = 0;                         // started or being started, not ended
  size_t idle = 0;
  size_t starting = 0;  // to be started ahead, not yet waiting for work
  bool stopping = false;

  // Whether work given now has a thread to take it at once.
  bool Taken() const { return idle + starting > waiting.size(); }

  // A thread of the pool: `work` first, if any, then whatever is given, until the pool goes.
  // `ahead`: one of the threads StartAhead counted as starting.
  static void Serve(const std::shared_ptr<Shared>& self, std::function<void()> work, bool ahead) {
    // Before any work, while the process does little else: opened in the middle of a scan,
    // the heap would hold up the other workers' page faults.
    if (ahead) OpenThreadHeap();
    std::unique_lock lock(self->mutex);
    if (ahead) --self->starting;
    for (;;) {
      if (work) {
        lock.unlock();
        work();
        // Let go before waiting: the work's captures may be what frees the scan that gave it.
        work = nullptr;
        lock.lock();
      }
      ++self->idle;
      self->wake.wait(lock, [&] { return self->stopping || !self->waiting.empty(); });
      --self->idle;
      // Work given before the pool went is still done: whoever gave it waits for it.
      if (self->waiting.empty()) break;
      work = std::move(self->waiting.front());
      self->waiting.pop_front();
    }
    --self->threads;
  }

  // Starts `count` threads counted as starting; this thread is the last of them.
  static void StartRest(const std::shared_ptr<Shared>& self, size_t count) {
    for (size_t made = 1; made < count; ++made) {
      try {
        std::thread(Serve, self, nullptr, true).detach();
      } catch (const std::system_error&) {
        // The threads not made are no longer counted on: work given from now on gets a thread
        // of its own, and work given before waits for one of those there are.
        std::lock_guard lock(self->mutex);
        self->starting -= count - made;
        self->threads -= count - made;
        break;
      }
    }
    Serve(self, nullptr, true);
  }
};

WorkerPool::WorkerPool() : shared_(std::make_shared<Shared>()) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
}

void WorkerPool::Run(std::function<void()> work) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->Taken()) {
      shared_->waiting.push_back(std::move(work));
      shared_->wake.notify_one();
      return;
    }
    ++shared_->threads;
  }
  try {
    std::thread(Shared::Serve, shared_, std::move(work), false).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(shared_->mutex);
    --shared_->threads;
    throw;
  }
}

void WorkerPool::StartAhead(size_t count) {
  size_t more = 0;
  {
    std::lock_guard lock(shared_->mutex);
    if (count <= shared_->threads) return;
    more = count - shared_->threads;
    shared_->threads += more;
    shared_->starting += more;
  }
  try {
    std::thread(Shared::StartRest, shared_, more).detach();
  } catch (const std::system_error&) {
    // None ahead: Run starts them as the work comes.
    std::lock_guard lock(shared_->mutex);
    shared_->threads -= more;
    shared_->starting -= more;
  }
}

size_t WorkerPool::threads() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->threads;
}

size_t WorkerPool::idle() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->idle;
}

}  // namespace quorvel
