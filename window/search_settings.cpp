// The remembered choice of the search.
#include "window/search_settings.h"

#include <QFileInfo>
#include <QSettings>
#include <iostream>

#include "catalog/text/chars.h"
#include "window/catalog_location.h"

namespace quorvel {

namespace {
const QString kRomajiKey = QStringLiteral("RomajiSearch");

// Only a regular file is read or written: a named pipe in its place would stop the window.
bool Usable(const QFileInfo& file) {
  if (!file.exists() || file.isFile()) return true;
  std::cerr << "quorvel-menu: 設定ファイルが通常のファイルではないので使いません: "
            << ControlsToSpaces(file.filePath().toStdString()) << std::endl;
  return false;
}
}  // namespace

bool RomajiByDefault() {
  const QFileInfo file(SettingsFile());
  if (!file.exists() || !Usable(file)) return false;
  return QSettings(SettingsFile(), QSettings::IniFormat).value(kRomajiKey, false).toBool();
}

bool SetRomajiByDefault(bool on) {
  if (!Usable(QFileInfo(SettingsFile()))) return false;
  QSettings settings(SettingsFile(), QSettings::IniFormat);
  settings.setValue(kRomajiKey, on);
  settings.sync();
  return settings.status() == QSettings::NoError;
}

}  // namespace quorvel
