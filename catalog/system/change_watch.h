// Waiting until a file changes or the program is told to end: the file's folder watched with
// inotify (an editor that saves by writing a new file and renaming it over the old one changes
// the folder, not the file), and the signals that end a program from the terminal (Ctrl+C) taken
// as an event instead of ending it at once.
#pragma once

#include <signal.h>

#include <chrono>
#include <string>

namespace quorvel {

class ChangeWatch {
 public:
  // Watches the file `name` in `folder`. Throws std::system_error where the system cannot
  // watch. Holds SIGINT, SIGTERM and SIGHUP back from the calling thread while it lives.
  ChangeWatch(const std::string& folder, std::string name);
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  enum class Event { kChanged, kQuiet, kEnd };
  // Waits up to `timeout` for a change of the file (kChanged), or for an ending signal (kEnd);
  // kQuiet when the time passed with neither. A negative timeout waits for ever.
  Event Wait(std::chrono::milliseconds timeout);

 private:
  void Close();

  std::string name_;
  int inotify_ = -1;
  int signals_ = -1;
  sigset_t was_;
};

}  // namespace quorvel
