// The opener the program uses: the freedesktop opener `xdg-open`, started without a shell.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "catalog/system/opener.h"

namespace quorvel {

class XdgOpener : public Opener {
 public:
  // Called with the path and a Japanese cause when the file is not there, or xdg-open cannot be
  // started or reports failure. It may run on the thread that waits for xdg-open.
  using FailureHandler = std::function<void(const std::string& path, const std::string& cause)>;

  explicit XdgOpener(FailureHandler on_failure = {});

  // Starts `xdg-open PATH` detached in a session of its own and returns at once; a thread
  // collects its exit status so that no zombie is left behind.
  void Open(const std::string& full_path) override;
  // Opens the folder that holds the file (FolderOf) the same way: a file manager shows it.
  void ShowInFolder(const std::string& full_path) override;

  // Starts xdg-open on a path already known to be there, as Open does after its look.
  void Start(const std::string& full_path);

 private:
  // A thread collects the exit status of `pid` and reports a failure; throws std::system_error
  // when no thread can be made.
  void WaitInBackground(pid_t pid, const std::string& full_path);

  FailureHandler on_failure_;
};

// The folder that holds the file or folder at `path`, with its closing slash: the path up to its
// last slash, the one at the end of a folder's path left out.
std::string FolderOf(const std::string& path);

// The Japanese cause for an exit status of xdg-open other than 0.
std::string XdgOpenFailure(int exit_status);

}  // namespace quorvel
