// Finding the catalog's folder.
#include "window/catalog_location.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <iostream>

#include "catalog/format/app_folder.h"
#include "catalog/text/chars.h"
#include "window/catalog_folder_dialog.h"

namespace quorvel {

namespace {
const QString kFolderKey = QStringLiteral("CatalogFolder");
}  // namespace

QString SettingsFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("quorvel-menu"));
}

QString SettingsFile() {
  return QDir(SettingsFolder()).filePath(QStringLiteral("quorvel-menu.conf"));
}

std::optional<std::string> LocateCatalogFolder(const std::string& program_folder,
                                               const std::string& current_folder) {
  if (auto found = FindCatalogFolder(program_folder, current_folder)) return found;
  // Read only when the file is there, so that nothing is created without the dialog; and only
  // when it is a regular file: a named pipe in its place would stop the window before it opens.
  const QFileInfo settings_file(SettingsFile());
  if (settings_file.exists() && !settings_file.isFile()) {
    std::cerr << "quorvel-menu: 設定ファイルが通常のファイルではないので読みません: "
              << ControlsToSpaces(SettingsFile().toStdString()) << std::endl;
  } else if (settings_file.exists()) {
    const QSettings settings(SettingsFile(), QSettings::IniFormat);
    const std::string remembered = settings.value(kFolderKey).toString().toStdString();
    if (!remembered.empty()) {
      if (auto found = FindCatalogFolder(remembered, remembered)) return found;
    }
  }
  // Qt's folder dialog keeps the folders it visited in Qt's own user settings: they go into
  // the program's folder of settings too, not beside the other programs' settings.
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, SettingsFolder());
  }
  std::optional<std::string> chosen =
      AskCatalogFolder(nullptr, QString::fromStdString(current_folder));
  if (chosen) {
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(kFolderKey, QString::fromStdString(*chosen));
  }
  return chosen;
}

}  // namespace quorvel
