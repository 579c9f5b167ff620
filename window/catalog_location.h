// Where the window takes its catalog from: the folder or catalog file named on the command line,
// or, without one, the program's folder, the current folder, the folder chosen in the dialog
// last time, and the dialog itself; and the settings file that remembers that choice.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "catalog/format/app_folder.h"

namespace quorvel {

// The program's folder, then the current folder, then the folder remembered from the dialog,
// the first that holds a catalog; when none does, the folder dialog asks, and the folder chosen
// there is remembered. nullopt when the dialog is cancelled.
std::optional<std::string> LocateCatalogFolder(const std::string& program_folder,
                                               const std::string& current_folder);

// The folder of the program's settings, $XDG_CONFIG_HOME/quorvel-menu, and the settings file
// in it. Written only when the dialog was used (the folder chosen, and the folders Qt's dialog
// visited) or the romaji search was chosen for Enter in the keyword box's menu.
QString SettingsFolder();
QString SettingsFile();

}  // namespace quorvel
