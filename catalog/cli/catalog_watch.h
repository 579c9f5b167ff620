// The author's preview: the catalog checked again each time it is saved, until Ctrl+C.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "catalog/format/app_folder.h"

namespace quorvel {

// How long a catalog that changed must stay still before it is checked again: an editor's
// save, or a copy, is often several writes.
inline constexpr std::chrono::milliseconds kStillBeforeCheck{1000};

// Checks the catalog of `app`, named `shown` in the report (every finding with `every`), and again
// each time it changes and then stays still for kStillBeforeCheck, until an ending signal (Ctrl+C)
// comes. On a terminal the screen is cleared before each report; elsewhere the reports follow each
// other, a blank line between. Returns the exit status: 0 once told to end, 1 when the folder
// cannot be watched.
int WatchCatalog(const AppFolder& app, const std::string& shown, bool every, std::ostream& out,
                 std::ostream& err, bool out_is_terminal);

}  // namespace quorvel
