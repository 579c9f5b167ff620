// The program's desktop identity.
#include "window/desktop_identity.h"

#include <QApplication>

namespace quorvel {

QIcon WindowIcon() {
  return QIcon::fromTheme(QString::fromLatin1(kDesktopId),
                          QIcon(QStringLiteral(":/quorvel/org.quorvel.menu.svg")));
}

void SetDesktopIdentity() {
  // Named so whatever the program file is called, as in a copy beside a catalog.
  QCoreApplication::setApplicationName(QStringLiteral("quorvel-menu"));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
  QApplication::setWindowIcon(WindowIcon());
}

}  // namespace quorvel
