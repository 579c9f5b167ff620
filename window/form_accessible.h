// What a screen reader is told of the window as a whole: the main window is a frame, its
// controls read in the Tab order, and an announcement is a notification.
#pragma once

class QWidget;

namespace quorvel {

// Makes the accessible interfaces of the main window and its announcements; once a process.
void InstallFormAccessibility();

}  // namespace quorvel
