// A reading of the catalog on a thread of its own.
#include "window/catalog_work.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorvel {

// Shared by the window and the reading's thread: either may end first.
struct WorkState {
  Progress progress;
  std::mutex mutex;
  std::condition_variable changed;  // ended, or more lines handed on
  bool ended = false;
  size_t lines = 0;       // handed on so far
  size_t wanted = 0;      // lines the window waits for; 0 while it waits for none
  bool given_up = false;  // the window has taken its lines: later ones are dropped
  CatalogWork::Outcome outcome;
  std::function<void()> on_end;
};

namespace {

// Hands each block over to the window's side as it comes.
class SharedSink : public LineSink {
 public:
  explicit SharedSink(std::shared_ptr<WorkState> state) : state_(std::move(state)) {}
  void Lines(LineBlock lines) override {
    bool enough = false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->given_up) return;
      state_->lines += lines.size();
      state_->outcome.blocks.push_back(std::move(lines));
      enough = state_->wanted > 0 && state_->lines >= state_->wanted;
    }
    // The window hears of the lines only once as many as it waits for have come.
    if (enough) state_->changed.notify_all();
  }

 private:
  std::shared_ptr<WorkState> state_;
};

void Run(const std::shared_ptr<WorkState>& state, const CatalogWork::Job& job) {
  CatalogWork::Ending ending = CatalogWork::Ending::kDone;
  std::exception_ptr failure;
  FileStamp stamp;
  try {
    SharedSink sink(state);
    job(state->progress, sink, stamp);
  } catch (const ReadingCancelled&) {
    ending = CatalogWork::Ending::kCancelled;
  } catch (...) {
    ending = CatalogWork::Ending::kFailed;
    failure = std::current_exception();
  }
  {
    std::lock_guard lock(state->mutex);
    state->ended = true;
    if (!state->given_up) {
      state->outcome.ending = ending;
      state->outcome.failure = failure;
      state->outcome.stamp = stamp;
      // Under the lock: whoever gives the reading up waits for this, so what it tells is there.
      if (state->on_end) state->on_end();
    }
  }
  state->changed.notify_all();
}

}  // namespace

CatalogWork::CatalogWork(Job job, std::shared_ptr<std::atomic<int>> running,
                         std::function<void()> ended)
    : state_(std::make_shared<WorkState>()), started_(std::chrono::steady_clock::now()) {
  state_->on_end = std::move(ended);
  running->fetch_add(1);
  try {
    std::thread([state = state_, job = std::move(job), running] {
      Run(state, job);
      running->fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    running->fetch_sub(1);
    state_->ended = true;
    state_->outcome.ending = Ending::kFailed;
    state_->outcome.failure = std::current_exception();
  }
}

CatalogWork::~CatalogWork() { Cancel(); }

bool CatalogWork::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->ended; });
}

std::vector<std::string> CatalogWork::FirstLines(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  state_->wanted = std::max<size_t>(count, 1);
  state_->changed.wait_for(
      lock, timeout, [&] { return state_->ended || state_->given_up || state_->lines >= count; });
  state_->wanted = 0;
  std::vector<std::string> first;
  for (const LineBlock& block : state_->outcome.blocks) {
    if (first.size() == count) break;
    for (size_t i = 0; i < block.size() && first.size() < count; ++i) {
      first.emplace_back(block.Line(i));
    }
  }
  return first;
}

bool CatalogWork::ended() const {
  std::lock_guard lock(state_->mutex);
  return state_->ended;
}

const Progress& CatalogWork::progress() const { return state_->progress; }

std::chrono::steady_clock::duration CatalogWork::elapsed() const {
  return std::chrono::steady_clock::now() - started_;
}

CatalogWork::Outcome CatalogWork::Cancel() {
  state_->progress.Cancel();
  std::lock_guard lock(state_->mutex);
  Outcome outcome;
  if (state_->given_up) return outcome;
  state_->given_up = true;
  outcome.blocks = std::move(state_->outcome.blocks);
  if (!state_->ended) {
    outcome.ending = Ending::kCancelled;
  } else {
    // It had ended before the cancel reached it: that is how it ended.
    outcome.ending = state_->outcome.ending;
    outcome.failure = state_->outcome.failure;
    outcome.stamp = state_->outcome.stamp;
  }
  return outcome;
}

CatalogWork::Outcome CatalogWork::Take() {
  std::lock_guard lock(state_->mutex);
  state_->given_up = true;
  return std::move(state_->outcome);
}

}  // namespace quorvel
