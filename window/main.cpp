// The program's start: the terminal modes run without a window.
#include <iostream>
#include <string>
#include <vector>

#include "catalog/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  std::optional<quorvel::CommandLine> command = quorvel::ParseCommandLine(args, error);
  if (!command) {
    std::cerr << "quorvel-menu: " << error << "\n\n" << quorvel::Usage();
    return 2;
  }
  if (command->mode != quorvel::CommandLine::Mode::kWindow) {
    return quorvel::RunCommandLine(*command, std::cout, std::cerr);
  }
  std::cerr << "quorvel-menu: the window is not built yet; use --list or --search\n";
  return 2;
}
