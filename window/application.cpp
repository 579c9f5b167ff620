// The program's start around the window.
#include "window/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QMessageLogContext>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "catalog/command_line.h"
#include "catalog/text.h"
#include "window/reporter.h"

namespace quorvel {
namespace {

[[noreturn]] void LastResort() {
  UnexpectedFailure(std::current_exception(), std::cerr);
  std::_Exit(1);
}

// The first thing Qt said while the platform started ("could not connect to display :1"): the
// cause of a fatal failure after it.
QString& StartupWarning() {
  static QString warning;
  return warning;
}

void StartupMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    if (StartupWarning().isEmpty()) StartupWarning() = message;
    return;
  }
  const QString cause =
      StartupWarning().isEmpty() ? message.section(u'\n', 0, 0) : StartupWarning();
  std::cerr << "quorvel-menu: ウィンドウを開けません: " << ControlsToSpaces(cause.toStdString())
            << std::endl;
  std::_Exit(1);
}

// The platform the toolkit will start: the one named on the command line, else the one of the
// environment; empty for Qt's own choice.
std::string PlatformName(const std::vector<std::string>& toolkit_options) {
  for (size_t i = 0; i < toolkit_options.size(); ++i) {
    const std::string& option = toolkit_options[i];
    const std::string name = option.substr(option.rfind('-', 1) + 1);
    if (name == "platform" && i + 1 < toolkit_options.size()) return toolkit_options[i + 1];
    if (name.rfind("platform=", 0) == 0) return name.substr(9);
  }
  const char* environment = std::getenv("QT_QPA_PLATFORM");
  return environment ? environment : "";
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
}

std::optional<std::string> MissingDisplay(const std::vector<std::string>& toolkit_options) {
  const std::string platform = PlatformName(toolkit_options);
  const bool x11 = platform.empty() || platform.rfind("xcb", 0) == 0;
  const bool wayland = platform.empty() || platform.rfind("wayland", 0) == 0;
  // Other platforms (offscreen, vnc, eglfs, …) need no display server.
  if (!x11 && !wayland) return std::nullopt;
  if (x11 && Set("DISPLAY")) return std::nullopt;
  if (wayland && Set("WAYLAND_DISPLAY")) return std::nullopt;
  for (const std::string& option : toolkit_options) {
    if (x11 && option.find("display") != std::string::npos) return std::nullopt;
  }
  return std::string(
      "ウィンドウを開けません: ディスプレイがありません（DISPLAY も WAYLAND_DISPLAY "
      "も設定されていません）。端末では --list か --search を使えます");
}

void InstallStartupMessageHandler() { qInstallMessageHandler(StartupMessage); }

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // The platform is up: Qt's messages go where they always go.
  qInstallMessageHandler(nullptr);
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
