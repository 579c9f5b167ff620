// The toolkit's start and its last handlers.
#include "window/application.h"

#include <QMessageLogContext>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "catalog/cli/command_line.h"
#include "catalog/text/chars.h"
#include "window/reporter.h"

namespace quorvel {
namespace {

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

}  // namespace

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
