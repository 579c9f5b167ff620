// Asking whether files are there.
#include "window/file_presence.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QPointer>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorvel {

// The answers under way and come, shared with the threads that ask, which may outlive the
// window. An answer is kept only until the next Ask of its path, which asks again: the file may
// have come or gone meanwhile.
struct FilePresence::Shared {
  std::mutex mutex;
  std::condition_variable answered;
  std::map<std::string, State> asked;  // kUnknown while the answer is under way
};

FilePresence::FilePresence(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {}

FilePresence::~FilePresence() = default;

FilePresence::State FilePresence::Ask(const std::string& path, std::chrono::milliseconds wait) {
  std::unique_lock lock(shared_->mutex);
  auto it = shared_->asked.find(path);
  if (it != shared_->asked.end() && it->second != State::kUnknown) shared_->asked.erase(it);
  if (shared_->asked.find(path) == shared_->asked.end()) {
    shared_->asked.emplace(path, State::kUnknown);
    try {
      std::thread([shared = shared_, path, self = QPointer<FilePresence>(this)] {
        struct stat st {};
        const State state = ::stat(path.c_str(), &st) == 0 ? State::kThere : State::kMissing;
        {
          std::lock_guard inner(shared->mutex);
          shared->asked[path] = state;
        }
        shared->answered.notify_all();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, state] {
              if (self) emit self->Known(path, state);
            },
            Qt::QueuedConnection);
      }).detach();
    } catch (const std::system_error&) {
      shared_->asked.erase(path);
      return State::kUnknown;
    }
  }
  State state = State::kUnknown;
  shared_->answered.wait_for(lock, wait, [&] {
    auto found = shared_->asked.find(path);
    state = found == shared_->asked.end() ? State::kUnknown : found->second;
    return state != State::kUnknown;
  });
  return state;
}

}  // namespace quorvel
