// The program's start around the window: standard streams that stay safe when closed, freed
// memory that goes back, a display looked for before the toolkit is asked for one, and the last
// handlers that turn any failure nothing else expected into a message and exit status 1
// instead of an abort.
#pragma once

#include <QApplication>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Opens a closed standard input, output or error on /dev/null for reading only: no file the
// program opens can take its place, and a write to it still fails as it should. Installs the
// handler of last resort for exceptions that reach std::terminate, from any thread. Makes the
// allocator give large blocks back as they are freed.
void PrepareProcess();

// Why the window cannot open on this desktop, asked before the toolkit, which would abort:
// nullopt when a display is there or the platform named needs none.
std::optional<std::string> MissingDisplay(const std::vector<std::string>& toolkit_options);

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
