// The catalog folder dialog.
#include "window/catalog_folder_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "catalog/format/app_folder.h"
#include "window/reporter.h"

namespace quorvel {

// Keeps one modal dialog in a loop: an accepted folder is returned as UTF-8 if the catalog's path
// in it exists, otherwise a warning is shown and the same dialog runs again. Cancelling or an
// empty selection leaves the loop with nullopt.
std::optional<std::string> AskCatalogFolder(QWidget* parent, const QString& start) {
  const QString catalog = QString::fromLatin1(kCatalogFileName);
  // Qt's own dialog, so that it speaks Japanese with Qt's translation on every desktop.
  QFileDialog dialog(
      parent, QStringLiteral("カタログ（%1）のあるフォルダーを選んでください").arg(catalog), start);
  dialog.setObjectName(QStringLiteral("CatalogFolderDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  // The emptiness check comes before first(), which needs a non-empty list.
  while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    const QString folder = dialog.selectedFiles().first();
    // Only existence is tested; the catalog is not opened here.
    if (QFileInfo::exists(QString::fromStdString(AppFolder(folder.toStdString()).CatalogPath()))) {
      return folder.toStdString();
    }
    ShowFailureBox(parent,
                   QStringLiteral("このフォルダーにはカタログ（%1）がありません: %2")
                       .arg(catalog, QDir::toNativeSeparators(folder)),
                   QMessageBox::Warning);
  }
  return std::nullopt;
}

}  // namespace quorvel
