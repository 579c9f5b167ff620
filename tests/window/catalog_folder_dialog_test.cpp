// The catalog folder dialog, answered with real key events as a user answers it: a folder
// without a catalog is refused with a warning, one with a catalog is taken, Escape cancels.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "catalog/app_folder.h"
#include "tests/support/test_files.h"
#include "window/catalog_folder_dialog.h"

using quorvel::test::TempFolder;

class CatalogFolderDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { answering_.reset(); }
  void refusesAFolderWithoutACatalog();
  void escapeCancels();

 private:
  // Answers each modal window as it comes up, in turn, from the event loop of the dialog.
  void Answer(std::function<void(QWidget*)> answer) {
    answering_ = std::make_unique<QTimer>();
    connect(answering_.get(), &QTimer::timeout, this,
            [answer, last = QPointer<QWidget>()]() mutable {
              QWidget* modal = QApplication::activeModalWidget();
              if (!modal || modal == last) return;
              last = modal;
              answer(modal);
            });
    answering_->start(50);
  }

  std::unique_ptr<QTimer> answering_;
};

void CatalogFolderDialogTest::refusesAFolderWithoutACatalog() {
  TempFolder empty, good;
  good.Write(quorvel::kCatalogFileName, "1A,a.txt,T,R\r\n");
  QStringList typed;
  int warnings = 0;
  Answer([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      QCOMPARE(dialog->windowTitle(),
               QString("カタログ（quorvelitiran.csv）のあるフォルダーを選んでください"));
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(name);
      const QString folder = QString::fromStdString(typed.isEmpty() ? empty.path() : good.path());
      typed << folder;
      name->clear();
      QTest::keyClicks(name, folder);
      QTest::keyClick(name, Qt::Key_Return);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      ++warnings;
      QVERIFY(box->text().contains("このフォルダーにはカタログ（quorvelitiran.csv）がありません"));
      // The folder's name is shown as it is, never read as markup.
      QCOMPARE(box->textFormat(), Qt::PlainText);
      QTest::keyClick(box, Qt::Key_Return);
    }
  });
  const std::optional<std::string> found = quorvel::AskCatalogFolder(nullptr, "/");
  QVERIFY(found);
  QCOMPARE(quorvel::WithTrailingSlash(*found), good.path());
  QCOMPARE(typed.size(), 2);
  QCOMPARE(warnings, 1);
}

void CatalogFolderDialogTest::escapeCancels() {
  Answer([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  QCOMPARE(quorvel::AskCatalogFolder(nullptr, "/"), std::nullopt);
}

QTEST_MAIN(CatalogFolderDialogTest)
#include "catalog_folder_dialog_test.moc"
