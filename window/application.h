// The toolkit's start and the window's last handlers, which turn any failure nothing else
// expected into a message and exit status 1 instead of an abort.
#pragma once

#include <QApplication>
#include <exception>

namespace quorvel {

class Application : public QApplication {
 public:
  // Construct it only after InstallStartupMessageHandler: a platform that cannot start then
  // ends the program with one line and exit status 1.
  Application(int& argc, char** argv);

  // An exception out of an event handler is shown in a box and on standard error, and ends
  // the program with exit status 1.
  bool notify(QObject* receiver, QEvent* event) override;
};

// Holds Qt's messages back while the platform starts; a fatal one, then or later, becomes one
// line and exit status 1 instead of an abort.
void InstallStartupMessageHandler();

// A failure that nothing else expected: on standard error, and in a box once the toolkit is up.
// Returns the exit status, 1.
int ReportUnexpected(std::exception_ptr failure);

}  // namespace quorvel
