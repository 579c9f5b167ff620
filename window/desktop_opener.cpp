// The window's opener.
#include "window/desktop_opener.h"

#include <QCoreApplication>
#include <QString>

#include "window/reporter.h"

namespace quorvel {

DesktopOpener::DesktopOpener(Reporter& reporter)
    : link_(std::make_shared<Link>()),
      opener_([link = link_](const std::string& path, const std::string& cause) {
        const QString message =
            QString::fromStdString("ファイルを開けません: " + path + ": " + cause);
        std::lock_guard lock(link->mutex);
        if (!link->reporter) return;
        // Queued, so the message box is made on the window's thread and the double-click
        // handler has returned before it shows.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [link, message] {
              std::lock_guard inner(link->mutex);
              if (link->reporter) link->reporter->OpenFailure(message);
            },
            Qt::QueuedConnection);
      }) {
  link_->reporter = &reporter;
}

DesktopOpener::~DesktopOpener() {
  std::lock_guard lock(link_->mutex);
  link_->reporter = nullptr;
}

void DesktopOpener::Open(const std::string& full_path) { opener_.Open(full_path); }

}  // namespace quorvel
