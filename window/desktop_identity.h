// How the desktop tells the program's windows as those of its menu entry: the desktop file's
// name, the window class and the icon.
#pragma once

#include <QIcon>

namespace quorvel {

// The menu entry's name, org.quorvel.menu, as its .desktop file and its icon are named.
inline constexpr const char* kDesktopId = "org.quorvel.menu";

// The icon of the installed theme, or the one built into the program where none is installed,
// as in a portable folder.
QIcon WindowIcon();

// Sets the desktop file name, the application's name (the class of its windows, which the menu
// entry's StartupWMClass names) and the windows' icon. Called once the application exists.
void SetDesktopIdentity();

}  // namespace quorvel
