// The window's opener.
#include "window/desktop_opener.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <QUrl>
#include <system_error>
#include <thread>

#include "window/reporter.h"

namespace quorvel {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Whether a file manager on the session bus takes the call, running or started on demand.
bool FileManagerOnBus(const QDBusConnection& bus) {
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString name = QString::fromLatin1(kFileManagerService);
  if (bus.interface()->isServiceRegistered(name).value()) return true;
  const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(name);
}

}  // namespace

DesktopOpener::DesktopOpener(Reporter& reporter)
    : link_(std::make_shared<Link>()),
      opener_([link = link_](const std::string& path, const std::string& cause) {
        const bool folder = !path.empty() && path.back() == '/';
        const QString message = QString::fromStdString(
            (folder ? "フォルダーを開けません: " : "ファイルを開けません: ") + path + ": " + cause);
        // A file that is gone from a folder that is still there: the folder is offered.
        const std::string offered =
            !folder && !Exists(path) && IsFolder(FolderOf(path)) ? FolderOf(path) : std::string();
        std::lock_guard lock(link->mutex);
        if (!link->reporter) return;
        // Queued, so the message box is made on the window's thread and the double-click
        // handler has returned before it shows.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [link, message, offered] {
              std::function<void()> open_folder;
              if (!offered.empty()) {
                open_folder = [link, offered] {
                  std::unique_lock inner(link->mutex);
                  DesktopOpener* opener = link->opener;
                  inner.unlock();
                  if (opener) opener->opener_.Open(offered);
                };
              }
              std::unique_lock inner(link->mutex);
              Reporter* target = link->reporter;
              inner.unlock();
              if (target) target->OpenFailure(message, open_folder);
            },
            Qt::QueuedConnection);
      }) {
  link_->reporter = &reporter;
  link_->opener = this;
}

DesktopOpener::~DesktopOpener() {
  std::lock_guard lock(link_->mutex);
  link_->reporter = nullptr;
  link_->opener = nullptr;
}

void DesktopOpener::Open(const std::string& full_path) { opener_.Open(full_path); }

void DesktopOpener::ShowInFolder(const std::string& full_path) {
  // The file and its folder are looked at on a thread of their own: on a share that has gone
  // away a stat hangs, and the window must not hang with it. The rest comes back to the
  // window's thread, which this opener belongs to.
  try {
    std::thread([link = link_, full_path] {
      const bool file = Exists(full_path);
      const bool folder = file || IsFolder(FolderOf(full_path));
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [link, full_path, file, folder] {
            std::unique_lock lock(link->mutex);
            DesktopOpener* opener = link->opener;
            lock.unlock();
            if (opener) opener->ShowLooked(full_path, file, folder);
          },
          Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error&) {
    opener_.ShowInFolder(full_path);
  }
}

void DesktopOpener::ShowLooked(const std::string& full_path, bool file, bool folder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!folder) {
    // Told as xdg-open's opener tells it.
    opener_.ShowInFolder(full_path);
    return;
  }
  if (!file || !FileManagerOnBus(bus)) {
    opener_.Start(FolderOf(full_path));
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kFileManagerService), QStringLiteral("/org/freedesktop/FileManager1"),
      QString::fromLatin1(kFileManagerService), QStringLiteral("ShowItems"));
  call << QStringList{QString::fromLatin1(
              QUrl::fromLocalFile(QString::fromStdString(full_path)).toEncoded())}
       << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [link = link_, full_path](QDBusPendingCallWatcher* done) {
                     done->deleteLater();
                     if (!done->isError()) return;
                     // The file manager said no, or went away: the folder alone.
                     std::unique_lock lock(link->mutex);
                     DesktopOpener* opener = link->opener;
                     lock.unlock();
                     if (opener) opener->opener_.Start(FolderOf(full_path));
                   });
}

}  // namespace quorvel
