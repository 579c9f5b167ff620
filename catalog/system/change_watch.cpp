// The change watch, on inotify and signalfd.
#include "catalog/system/change_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvel {

// Waits for either a change to one name in a folder or an ending signal, by polling two
// descriptors. The constructor blocks the signals before signalfd opens, since a signal left
// unblocked would take its usual action instead of queueing there. Wait reads both descriptors,
// and Close shuts them and restores the saved signal mask.
ChangeWatch::ChangeWatch(const std::string& folder, std::string name) : name_(std::move(name)) {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
  pthread_sigmask(SIG_BLOCK, &ending, &was_);
  signals_ = signalfd(-1, &ending, SFD_CLOEXEC);
  inotify_ = inotify_init1(IN_CLOEXEC);
  const int error = errno;
  if (signals_ < 0 || inotify_ < 0 ||
      inotify_add_watch(inotify_, folder.c_str(),
                        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                            IN_MODIFY | IN_ATTRIB) < 0) {
    // Where a descriptor could not be opened, errno was saved above; otherwise inotify_add_watch
    // has just set it. It is read before Close, whose calls may change errno.
    const int cause = signals_ < 0 || inotify_ < 0 ? error : errno;
    Close();
    throw std::system_error(cause, std::generic_category(), folder);
  }
}

ChangeWatch::~ChangeWatch() { Close(); }

void ChangeWatch::Close() {
  if (inotify_ >= 0) close(inotify_);
  if (signals_ >= 0) close(signals_);
  inotify_ = signals_ = -1;
  // A signal that came meanwhile is taken: the watch has told it.
  pthread_sigmask(SIG_SETMASK, &was_, nullptr);
}

ChangeWatch::Event ChangeWatch::Wait(std::chrono::milliseconds timeout) {
  // One deadline for all rounds, so that interrupted polls and events of other files do not
  // lengthen the wait.
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int wait = -1;
    if (timeout.count() >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Event::kQuiet;
      wait = static_cast<int>(left.count());
    }
    pollfd fds[2] = {{signals_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    const int ready = poll(fds, 2, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw std::system_error(errno, std::generic_category(), "poll");
    if (ready == 0) return Event::kQuiet;
    // Looked at first, so an ending signal wins over a change that is ready too.
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info;
      if (read(signals_, &info, sizeof info) > 0) return Event::kEnd;
    }
    if (fds[1].revents & POLLIN) {
      alignas(inotify_event) char buffer[16 * 1024];
      const ssize_t got = read(inotify_, buffer, sizeof buffer);
      bool changed = false;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // The folder's own changes (it was removed, its watch lost) count too.
        if (event->len == 0 || name_ == event->name || (event->mask & IN_IGNORED)) changed = true;
        // Records vary in length: len counts the name with its padding nulls, so a 16-byte header
        // with len 16 moves on 32 bytes.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      if (changed) return Event::kChanged;
    }
  }
}

}  // namespace quorvel
