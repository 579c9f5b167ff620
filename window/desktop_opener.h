// The window's opener: xdg-open, with its failures told to the user on the window's thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "catalog/lines/open_entry.h"
#include "catalog/system/xdg_opener.h"

namespace quorvel {

class Reporter;

class DesktopOpener : public Opener {
 public:
  explicit DesktopOpener(Reporter& reporter);
  ~DesktopOpener() override;
  DesktopOpener(const DesktopOpener&) = delete;
  DesktopOpener& operator=(const DesktopOpener&) = delete;

  void Open(const std::string& full_path) override;

 private:
  // Shared with the threads that wait for xdg-open, which may outlive this opener.
  struct Link {
    std::mutex mutex;
    Reporter* reporter;
  };
  std::shared_ptr<Link> link_;
  XdgOpener opener_;
};

}  // namespace quorvel
