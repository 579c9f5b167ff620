// The start of the process, before the toolkit.
#include "window/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "catalog/cli/command_line.h"
#include "catalog/system/memory_limit.h"

namespace quorvel {
namespace {

[[noreturn]] void LastResort() {
  UnexpectedFailure(std::current_exception(), std::cerr);
  std::_Exit(1);
}

// The platforms the toolkit will try, in order: the one named on the command line, else those
// of the environment ("wayland;xcb" tries one, then the other); empty for Qt's own choice.
std::vector<std::string> PlatformNames(const std::vector<std::string>& toolkit_options) {
  for (size_t i = 0; i + 1 < toolkit_options.size(); ++i) {
    const std::string& option = toolkit_options[i];
    if (option == "-platform" || option == "--platform") return {toolkit_options[i + 1]};
  }
  std::vector<std::string> names;
  const char* environment = std::getenv("QT_QPA_PLATFORM");
  std::string list = environment ? environment : "";
  for (size_t from = 0; from <= list.size();) {
    const size_t to = std::min(list.find(';', from), list.size());
    if (to > from) names.push_back(list.substr(from, to - from));
    from = to + 1;
  }
  return names;
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free descriptor: this one.
      if (open("/dev/null", O_RDONLY) != fd) break;
    }
  }
  std::set_terminate(LastResort);
  GiveBackLargeBlocks();
}

std::optional<std::string> MissingDisplay(const std::vector<std::string>& toolkit_options) {
  std::vector<std::string> platforms = PlatformNames(toolkit_options);
  if (platforms.empty()) platforms = {"xcb", "wayland"};
  const bool display_option = std::any_of(
      toolkit_options.begin(), toolkit_options.end(),
      [](const std::string& option) { return option.find("display") != std::string::npos; });
  for (const std::string& platform : platforms) {
    // Other platforms (offscreen, vnc, eglfs, …) need no display server.
    const bool x11 = platform.rfind("xcb", 0) == 0;
    const bool wayland = platform.rfind("wayland", 0) == 0;
    if (!x11 && !wayland) return std::nullopt;
    if (x11 && (Set("DISPLAY") || display_option)) return std::nullopt;
    if (wayland && Set("WAYLAND_DISPLAY")) return std::nullopt;
  }
  return std::string(
      "ウィンドウを開けません: ディスプレイがありません（DISPLAY も WAYLAND_DISPLAY "
      "も設定されていません）。端末では --list か --search を使えます");
}

}  // namespace quorvel
