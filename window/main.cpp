// The program's start: the whole command line is read before the toolkit is loaded, so that
// only the window needs a display and the terminal modes run without the toolkit's libraries;
// otherwise the window's module opens the window.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "catalog/cli/command_line.h"
#include "catalog/text/chars.h"
#include "window/process_start.h"
#include "window/toolkit_options.h"
#include "window/window_module.h"

namespace {

int WrongCommandLine(const std::string& error) {
  std::cerr << "quorvel-menu: " << quorvel::ControlsToSpaces(error) << "\n\n" << quorvel::Usage();
  return 2;
}

int Run(int argc, char** argv) {
  std::vector<std::string> toolkit_options;
  const std::vector<std::string> own = quorvel::WithoutToolkitOptions(
      std::vector<std::string>(argv + 1, argv + argc), toolkit_options);
  std::string error;
  const std::optional<quorvel::CommandLine> command = quorvel::ParseCommandLine(own, error);
  if (!command) return WrongCommandLine(error);
  if (command->mode != quorvel::CommandLine::Mode::kWindow) {
    return quorvel::RunCommandLine(*command, std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
                                   isatty(STDOUT_FILENO) == 1);
  }
  if (const std::optional<std::string> missing = quorvel::MissingDisplay(toolkit_options)) {
    std::cerr << "quorvel-menu: " << *missing << std::endl;
    return 1;
  }
  return quorvel::RunWindowModule(argc, argv, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::PrepareProcess();
  try {
    return Run(argc, argv);
  } catch (...) {
    return quorvel::UnexpectedFailure(std::current_exception(), std::cerr);
  }
}
