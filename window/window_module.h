// The window lives in a module of its own, loaded only when the window opens: the terminal modes
// start without the toolkit's libraries, which cost more to map than a search of a small catalog
// takes. This side needs no Qt.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel {

// The module's entry: the program's own arguments, as main has them; opens the window and
// returns the exit status. Plain C types and a name that carries the version, so that a program
// and a module of different versions never call each other with objects of another layout.
using WindowEntry = int(int argc, char** argv);
#define QUORVEL_ENTRY_NAME(version) QUORVEL_ENTRY_NAME_OF(version)
#define QUORVEL_ENTRY_NAME_OF(version) quorvel_window_main_##version
#define QUORVEL_STRING(name) QUORVEL_STRING_OF(name)
#define QUORVEL_STRING_OF(name) #name
inline constexpr char kWindowEntryName[] =
    QUORVEL_STRING(QUORVEL_ENTRY_NAME(QUORVEL_VERSION_SYMBOL));
inline constexpr char kWindowModuleName[] = "quorvel-menu-window.so";

// Where the module is looked for, in order, for a program in `program_folder` (nullopt where
// the program's own file cannot be told): beside the program (a build, or a folder the program
// was copied into with it); where an installation puts it relative to the program, only for a
// program in a folder named as an installation's; and where the package puts it (for a copy of
// the program alone, on a CD beside its catalog). RunWindowModule passes over a module that
// anyone may write, or one in such a folder (/tmp): what it holds could be anyone's code.
std::vector<std::string> WindowModulePaths(const std::optional<std::string>& program_folder);

// Loads the first module there is and runs its entry; without one, tells why on `err` in one
// line and returns 1.
int RunWindowModule(int argc, char** argv, std::ostream& err);

}  // namespace quorvel
