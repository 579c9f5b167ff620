// The window's opener: xdg-open, with its failures told to the user on the window's thread,
// and the folder of a file shown with the file selected where the file manager takes the
// freedesktop FileManager1 call on the session bus.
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
  // Through FileManager1 where a file manager on the session bus offers it and the file is
  // there; xdg-open on the folder otherwise, and where the call fails.
  void ShowInFolder(const std::string& full_path) override;

 private:
  // Goes on once the file and its folder have been looked at.
  void ShowLooked(const std::string& full_path, bool file, bool folder);

  // Shared with the threads that wait for xdg-open, which may outlive this opener, and with
  // the message boxes of failed opens, which offer the folder.
  struct Link {
    std::mutex mutex;
    Reporter* reporter;
    DesktopOpener* opener;
  };
  std::shared_ptr<Link> link_;
  XdgOpener opener_;
};

// The well-known name of the freedesktop file manager interface on the session bus.
inline constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";

}  // namespace quorvel
