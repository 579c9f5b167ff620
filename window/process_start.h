// The start of the process, before the toolkit is loaded: standard streams that stay safe when
// closed, freed memory that goes back, the handler of last resort, and a display looked for
// before the toolkit is asked for one. No Qt here: the terminal modes run without its libraries.
#pragma once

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

}  // namespace quorvel
