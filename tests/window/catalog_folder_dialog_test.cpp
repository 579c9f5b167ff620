// The catalog folder dialog, answered with real key events as a user answers it: a folder
// without a catalog is refused with a warning, one with a catalog is taken, Escape cancels. And
// where the window looks for its catalog: the folder or catalog file named, the program's and
// the current folder, the folder remembered from the dialog, which only the dialog writes.
#include <sys/stat.h>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <filesystem>

#include "catalog/format/app_folder.h"
#include "tests/support/test_files.h"
#include "window/catalog_folder_dialog.h"
#include "window/catalog_location.h"

using quorvel::test::TempFolder;

class CatalogFolderDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void refusesAFolderWithoutACatalog();
  void escapeCancels();
  void folderOfArgument_data();
  void folderOfArgument();
  void remembersTheFolderChosen();
  void writesNothingWithoutTheDialog_data();
  void writesNothingWithoutTheDialog();
  void rememberedFolderWithoutCatalogAsksAgain();
  void settingsThatAreNoFileAreLeftAlone();

 private:
  // Answers each modal window as it comes up, in turn, from the event loop of the dialog. A
  // window is answered once it is active and holds the keyboard focus, as a person sees it ready:
  // typed into earlier, on a loaded machine, the file dialog writes the entries it selects while
  // the name is typed over the keys typed.
  void Answer(std::function<void(QWidget*)> answer) {
    answering_ = std::make_unique<QTimer>();
    connect(answering_.get(), &QTimer::timeout, this,
            [answer, last = QPointer<QWidget>()]() mutable {
              QWidget* modal = QApplication::activeModalWidget();
              if (!modal || modal == last || !modal->isActiveWindow()) return;
              QWidget* focus = QApplication::focusWidget();
              if (!focus || !modal->isAncestorOf(focus)) return;
              last = modal;
              answer(modal);
            });
    answering_->start(50);
  }

  // Types the folder into each folder dialog that comes up and takes it.
  // Each dialog counted and closed with Escape.
  void Decline(int* dialogs) {
    Answer([dialogs](QWidget* modal) {
      ++*dialogs;
      QTest::keyClick(modal, Qt::Key_Escape);
    });
  }

  void AnswerWith(const std::string& folder, int* dialogs) {
    Answer([folder, dialogs](QWidget* modal) {
      ++*dialogs;
      auto* name = modal->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(name);
      QCOMPARE(QApplication::focusWidget(), name);
      name->clear();
      QTest::keyClicks(name, QString::fromStdString(folder));
      QTest::keyClick(name, Qt::Key_Return);
    });
  }

  std::unique_ptr<QTimer> answering_;
  std::unique_ptr<TempFolder> config_;
};

void CatalogFolderDialogTest::init() {
  config_ = std::make_unique<TempFolder>();
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_->path()));
}

void CatalogFolderDialogTest::cleanup() {
  answering_.reset();
  config_.reset();
}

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
      QCOMPARE(QApplication::focusWidget(), name);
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

void CatalogFolderDialogTest::folderOfArgument_data() {
  QTest::addColumn<QString>("argument");  // below a scratch folder holding a/quorvelitiran.csv
  QTest::addColumn<QString>("folder");
  QTest::newRow("a folder") << "a"
                            << "a";
  QTest::newRow("the catalog file itself") << "a/quorvelitiran.csv"
                                           << "a";
  QTest::newRow("a catalog that is not there") << "b/quorvelitiran.csv"
                                               << "b";
  QTest::newRow("a folder named as the catalog") << "quorvelitiran.csv"
                                                 << "quorvelitiran.csv";
  QTest::newRow("another file") << "a/other.csv"
                                << "a/other.csv";
}

void CatalogFolderDialogTest::folderOfArgument() {
  QFETCH(QString, argument);
  QFETCH(QString, folder);
  TempFolder root;
  root.Write("a/quorvelitiran.csv", "1A,a.txt,T,R\r\n");
  std::filesystem::create_directory(root.path() + "quorvelitiran.csv");
  QCOMPARE(QString::fromStdString(quorvel::FolderOfArgument(root.path() + argument.toStdString())),
           QString::fromStdString(root.path()) + folder);
  // A bare file name is in the current folder.
  QCOMPARE(QString::fromStdString(quorvel::FolderOfArgument("quorvelitiran.csv")), QString("."));
}

// The folder chosen in the dialog is tried at the next start, after the program's and the
// current folder, without asking again.
void CatalogFolderDialogTest::remembersTheFolderChosen() {
  TempFolder program, current, chosen;
  chosen.Write(quorvel::kCatalogFileName, "1A,a.txt,T,R\r\n");
  int dialogs = 0;
  AnswerWith(chosen.path(), &dialogs);
  std::optional<std::string> found = quorvel::LocateCatalogFolder(program.path(), current.path());
  QVERIFY(found);
  QCOMPARE(quorvel::WithTrailingSlash(*found), chosen.path());
  QCOMPARE(dialogs, 1);
  QVERIFY(QFileInfo::exists(QString::fromStdString(config_->path()) +
                            "quorvel-menu/quorvel-menu.conf"));
  QCOMPARE(quorvel::SettingsFile(),
           QString::fromStdString(config_->path()) + "quorvel-menu/quorvel-menu.conf");
  // Nothing was written beside the catalog.
  QCOMPARE(QDir(QString::fromStdString(chosen.path()))
               .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
           QStringList{"quorvelitiran.csv"});

  found = quorvel::LocateCatalogFolder(program.path(), current.path());
  QVERIFY(found);
  QCOMPARE(quorvel::WithTrailingSlash(*found), chosen.path());
  QCOMPARE(dialogs, 1);
  // The current folder comes first once it holds a catalog.
  current.Write(quorvel::kCatalogFileName, "1A,a.txt,T,R\r\n");
  QCOMPARE(quorvel::LocateCatalogFolder(program.path(), current.path()), current.path());
}

void CatalogFolderDialogTest::writesNothingWithoutTheDialog_data() {
  QTest::addColumn<bool>("catalog_here");  // false: none anywhere, and the dialog is cancelled
  QTest::newRow("catalog in the current folder") << true;
  QTest::newRow("dialog cancelled") << false;
}

// Without the dialog nothing at all is written; a cancelled dialog remembers no folder, and
// what Qt's dialog keeps of its own stays in the program's folder of settings.
void CatalogFolderDialogTest::writesNothingWithoutTheDialog() {
  QFETCH(bool, catalog_here);
  TempFolder program, current;
  if (catalog_here) current.Write(quorvel::kCatalogFileName, "1A,a.txt,T,R\r\n");
  Answer([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  QCOMPARE(quorvel::LocateCatalogFolder(program.path(), current.path()).has_value(), catalog_here);
  const QDir config(QString::fromStdString(config_->path()));
  const auto entries = QDir::NoDotAndDotDot | QDir::AllEntries;
  QCOMPARE(config.entryList(entries), catalog_here ? QStringList() : QStringList{"quorvel-menu"});
  if (!catalog_here) {
    QCOMPARE(QDir(quorvel::SettingsFolder()).entryList(entries), QStringList{"QtProject.conf"});
  }
}

// A remembered folder whose catalog has gone is passed over: the dialog asks again.
void CatalogFolderDialogTest::rememberedFolderWithoutCatalogAsksAgain() {
  TempFolder program, current;
  config_->Write("quorvel-menu/quorvel-menu.conf",
                 "[General]\nCatalogFolder=" + current.path() + "gone\n");
  int dialogs = 0;
  Decline(&dialogs);
  QCOMPARE(quorvel::LocateCatalogFolder(program.path(), current.path()), std::nullopt);
  QCOMPARE(dialogs, 1);
}

// Regression: a named pipe in the settings' place stopped the window for good, before it showed
// anything. It is passed over: the dialog asks, and the pipe is never opened.
void CatalogFolderDialogTest::settingsThatAreNoFileAreLeftAlone() {
  TempFolder program, current;
  const std::string pipe = config_->path() + "quorvel-menu/quorvel-menu.conf";
  std::filesystem::create_directories(config_->path() + "quorvel-menu");
  QCOMPARE(mkfifo(pipe.c_str(), 0600), 0);
  int dialogs = 0;
  Decline(&dialogs);
  QCOMPARE(quorvel::LocateCatalogFolder(program.path(), current.path()), std::nullopt);
  QCOMPARE(dialogs, 1);
  QVERIFY(std::filesystem::is_fifo(pipe));
}

QTEST_MAIN(CatalogFolderDialogTest)
#include "catalog_folder_dialog_test.moc"
