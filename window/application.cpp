// The program's start around the window.
#include "window/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QMessageLogContext>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "catalog/cli/command_line.h"
#include "catalog/system/memory_limit.h"
#include "catalog/text/chars.h"
#include "window/reporter.h"

namespace quorvel {
namespace {

[[noreturn]] void LastResort() {
  UnexpectedFailure(std::current_exception(), std::cerr);
  std::_Exit(1);
}

struct QtMessages {
  QtMessageHandler previous = nullptr;
  bool platform_up = false;
  QString cause;  // why the platform would not start, as Qt said it while it tried
};

QtMessages& Messages() {
  static QtMessages messages;
  return messages;
}

// Qt's messages, except that a fatal one, which Qt would follow with an abort, becomes one line
// and exit status 1. While the platform starts, its warnings are held back: the first one of
// the platform itself ("could not connect to display :1") is the cause of a fatal failure
// after it.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QtMessages& messages = Messages();
  if (type == QtFatalMsg) {
    const QString cause = messages.cause.isEmpty() ? message.section(u'\n', 0, 0) : messages.cause;
    std::cerr << "quorvel-menu: ウィンドウを開けません: " << ControlsToSpaces(cause.toStdString())
              << std::endl;
    std::_Exit(1);
  }
  if (!messages.platform_up) {
    const QLatin1StringView category(context.category ? context.category : "");
    if (messages.cause.isEmpty() && category.startsWith(QLatin1StringView("qt.qpa")) &&
        category != QLatin1StringView("qt.qpa.plugin")) {
      messages.cause = message;
    }
    return;
  }
  if (messages.previous) {
    messages.previous(type, context, message);
  } else {
    std::cerr << message.toStdString() << std::endl;
  }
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

void InstallStartupMessageHandler() { Messages().previous = qInstallMessageHandler(OnQtMessage); }

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // The platform is up: Qt's messages go where they always go, but for the fatal ones.
  Messages().platform_up = true;
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // The window's state is unknown after this; it is told and the program ends. Nothing is
    // lost: the program writes nothing.
    std::_Exit(ReportUnexpected(std::current_exception()));
  }
}

int ReportUnexpected(std::exception_ptr failure) {
  const int status = UnexpectedFailure(failure, std::cerr);
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    ShowFailureBox(QApplication::activeWindow(),
                   QString::fromStdString(UnexpectedFailureMessage(failure)));
  }
  return status;
}

}  // namespace quorvel
