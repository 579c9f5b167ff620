// The announcements of the window.
#include "window/announcement.h"

namespace quorvel {

Announcement::Announcement(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Announcement"));
  // A pixel in the corner, where no control lies, that draws nothing and takes no click: a
  // control of no size is not shown to a screen reader either.
  setGeometry(0, 0, 1, 1);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void Announcement::Say(const QString& text) {
  // Named before it shows, so that a screen reader reads the new text as it appears; hidden in
  // between, so that the same text twice is a new notification too.
  setAccessibleName(text);
  hide();
  show();
}

}  // namespace quorvel
