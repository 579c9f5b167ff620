// The window lives in a module of its own, loaded only when the window opens: the terminal modes
// start without the toolkit's libraries, which cost more to map than a search of a small catalog
// takes. This side needs no Qt.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "catalog/cli/command_line.h"

namespace quorvel {

// The module's entry: opens the window for the command line, with the toolkit's own options
// and the program's name as the toolkit is to see them; returns the exit status.
using WindowEntry = int(const CommandLine& command, const std::vector<std::string>& toolkit_options,
                        const char* program);
inline constexpr char kWindowEntryName[] = "quorvel_window_main";
inline constexpr char kWindowModuleName[] = "quorvel-menu-window.so";

// Where the module is looked for, in order: beside the program (a build, or a folder the
// program was copied into with it), where an installation puts it relative to the program, and
// where the package puts it (for a copy of the program alone, on a CD beside its catalog).
std::vector<std::string> WindowModulePaths(const std::string& program_folder);

// Loads the first module there is and runs its entry; without one, tells why on `err` and
// returns 1.
int RunWindowModule(const CommandLine& command, const std::vector<std::string>& toolkit_options,
                    const char* program, std::ostream& err);

}  // namespace quorvel
