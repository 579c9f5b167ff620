// The window on a catalog that reads as slowly as a network share: it opens at once with the
// reading's progress painted in the catalog list, a search shows its progress in the results
// list, Escape and the cancel button stop a reading and keep what it found, a reading that fails
// keeps the window, and the catalog list follows its file as it changes.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "catalog/format/catalog_error.h"
#include "catalog/text/utf8.h"
#include "tests/support/plain_scan.h"
#include "tests/support/recording_opener.h"
#include "tests/support/test_files.h"
#include "tests/window/window_support.h"
#include "window/form1.h"
#include "window/line_list.h"
#include "window/twips.h"

using namespace quorvel;
using test::Cp932;
using test::ListedLines;
using test::RecordingOpener;
using test::RecordingReporter;
using test::TempFolder;

namespace {

// About 1 MB: 64 reads of 16 KiB, each of which waits 30 ms, take 2 s; every 50th record holds
// the keyword 休暇.
std::string SlowCatalog(int records = 20000, bool utf8 = false) {
  std::string out;
  for (int i = 0; i < records; ++i) {
    out += "1G" + std::to_string(i / 40) + ",f" + std::to_string(i) + ".pdf,";
    const std::string title = i % 50 == 0 ? "休暇の申請 " : "会議の記録 ";
    out += (utf8 ? title : Cp932(title)) + std::to_string(i) + ",remarks of the record\r\n";
  }
  return out;
}

ReadingOptions Slow() { return {ScanOptions{1, 16384, 0, {}}, std::chrono::milliseconds(30)}; }

bool IsPrefix(const test::Events& part, const test::Events& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

}  // namespace

class SlowReadingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void windowOpensAtOnceWithTheProgress();
  void searchShowsItsProgress();
  void cancelKeepsWhatWasFound_data();
  void cancelKeepsWhatWasFound();
  void cancelledLoadKeepsItsLines();
  void failedSearchKeepsTheWindow();
  void failureAtStartIsReportedAsFatal();
  void changedCatalogIsReadAgain();
  void reloadKeyAndItsFailure();
  void reloadShowsTheSelectedLineMovedDown();
  void searchDuringAReloadComesFirst();
  void cancelledLoadStaysCancelled();
  void utf8CatalogIsNotReadTwice();

 private:
  template <typename T>
  T* Find(const char* name) {
    return test::FindControl<T>(form_.get(), name);
  }
  LineList* List(const char* name) { return Find<LineList>(name); }
  void Open(ReadingOptions reading);
  void StartSearch(const QString& keyword);

  std::unique_ptr<TempFolder> folder_;
  std::string path_;
  RecordingOpener opener_;
  RecordingReporter reporter_;
  std::unique_ptr<Form1> form_;
};

void SlowReadingTest::init() {
  folder_ = std::make_unique<TempFolder>();
  path_ = folder_->WriteCatalog(SlowCatalog());
  reporter_ = {};
}

void SlowReadingTest::cleanup() {
  form_.reset();
  folder_.reset();
}

void SlowReadingTest::Open(ReadingOptions reading) {
  form_ = std::make_unique<Form1>(AppFolder(folder_->path()), opener_, reporter_, nullptr,
                                  std::move(reading));
  form_->Load();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void SlowReadingTest::StartSearch(const QString& keyword) {
  auto* text1 = Find<QLineEdit>("Text1");
  text1->setFocus();
  text1->setText(keyword);
  QTest::keyClick(text1, Qt::Key_Return);
}

void SlowReadingTest::windowOpensAtOnceWithTheProgress() {
  QElapsedTimer timer;
  timer.start();
  Open(Slow());
  QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
  QVERIFY(form_->busy());
  LineList* list1 = List("List1");
  const QRegularExpression progress(
      QStringLiteral("^読み込み中… (\\d+)%（(\\d+\\.\\d) / (\\d+\\.\\d) MB）$"));
  QRegularExpressionMatch match = progress.match(list1->progressText());
  QVERIFY2(match.hasMatch(), qPrintable(list1->progressText()));
  QCOMPARE(match.captured(3),
           QString::number(static_cast<double>(SlowCatalog().size()) / 1e6, 'f', 1));
  QVERIFY(Find<QPushButton>("List1Cancel")->isVisible());
  for (const char* name : {"Text1", "Command1", "Command2"}) {
    QVERIFY2(!form_->findChild<QWidget*>(name)->isEnabled(), name);
  }
  // The progress is painted: the list does not look as it does once filled.
  const QImage during = list1->viewport()->grab().toImage();
  // It grows as the bytes are read.
  const int first = match.captured(1).toInt();
  QTRY_VERIFY(progress.match(list1->progressText()).captured(1).toInt() > first || !form_->busy());

  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  QCOMPARE(ListedLines(list1), test::ReaderList(path_));
  QVERIFY(list1->progressText().isEmpty());
  QVERIFY(!Find<QPushButton>("List1Cancel")->isVisible());
  QVERIFY(!Find<QLabel>("List1Note")->isVisible());
  QVERIFY(list1->viewport()->grab().toImage() != during);
  for (const char* name : {"Text1", "Command1", "Command2"}) {
    QVERIFY2(form_->findChild<QWidget*>(name)->isEnabled(), name);
  }
  QVERIFY(reporter_.start.isEmpty() && reporter_.catalog.isEmpty());
}

void SlowReadingTest::searchShowsItsProgress() {
  Open(Slow());
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  StartSearch(QStringLiteral("休暇"));
  QVERIFY(form_->busy());
  // The focus waits in the results list, not in the disabled box, and comes back after.
  QCOMPARE(QApplication::focusWidget(), List("List2"));
  QTRY_VERIFY(List("List2")->progressText().startsWith(QStringLiteral("検索中… ")));
  QVERIFY(QRegularExpression(QStringLiteral("^検索中… \\d+%$"))
              .match(List("List2")->progressText())
              .hasMatch());
  QVERIFY(Find<QPushButton>("List2Cancel")->isVisible());
  QVERIFY(!Find<QLineEdit>("Text1")->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  QCOMPARE(ListedLines(List("List2")), test::ReaderSearch(path_, u"休暇"));
  QCOMPARE(QApplication::focusWidget(), Find<QLineEdit>("Text1"));
  QVERIFY(List("List2")->progressText().isEmpty());
}

void SlowReadingTest::cancelKeepsWhatWasFound_data() {
  QTest::addColumn<bool>("escape");
  QTest::newRow("Escape") << true;
  QTest::newRow("the cancel button") << false;
}

void SlowReadingTest::cancelKeepsWhatWasFound() {
  QFETCH(bool, escape);
  Open(Slow());
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  StartSearch(QStringLiteral("休暇"));
  QTRY_VERIFY(Find<QPushButton>("List2Cancel")->isVisible());
  // Some lines found already.
  QTest::qWait(600);
  QElapsedTimer timer;
  timer.start();
  if (escape) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  } else {
    QTest::mouseClick(Find<QPushButton>("List2Cancel"), Qt::LeftButton);
  }
  QVERIFY(!form_->busy());
  QVERIFY2(timer.elapsed() < 100, qPrintable(QString::number(timer.elapsed())));
  const test::Events found = ListedLines(List("List2"));
  const test::Events all = test::ReaderSearch(path_, u"休暇");
  QVERIFY(!found.empty());
  QVERIFY(found.size() < all.size());
  QVERIFY(IsPrefix(found, all));
  QVERIFY(Find<QLabel>("List2Note")->isVisible());
  QCOMPARE(Find<QLabel>("List2Note")->text(),
           QStringLiteral("検索を中止しました。ここまでに見つかった行です"));
  QVERIFY(List("List2")->emptyText().isEmpty());
  QVERIFY(Find<QLineEdit>("Text1")->isEnabled());
  // Back in the keyword box, the lists in their normal places: the cancel took no focus.
  QCOMPARE(QApplication::focusWidget(), Find<QLineEdit>("Text1"));
  QCOMPARE(List("List2")->geometry(), ToPixels(kResultsNormal, form_->twipsPerPixel()));
  QCOMPARE(List("List1")->geometry(), ToPixels(kCatalogNormal, form_->twipsPerPixel()));
  // The next search is whole, and says nothing of the last.
  form_ = nullptr;
  Open({});
  StartSearch(QStringLiteral("休暇"));
  QTRY_VERIFY(!form_->busy());
  QCOMPARE(ListedLines(List("List2")), all);
  QVERIFY(!Find<QLabel>("List2Note")->isVisible());
}

void SlowReadingTest::cancelledLoadKeepsItsLines() {
  Open(Slow());
  QTRY_VERIFY(Find<QPushButton>("List1Cancel")->isVisible());
  QTest::qWait(500);
  QTest::keyClick(List("List1"), Qt::Key_Escape);
  QVERIFY(!form_->busy());
  const test::Events listed = ListedLines(List("List1"));
  QVERIFY(!listed.empty());
  QVERIFY(IsPrefix(listed, test::ReaderList(path_)));
  QVERIFY(listed.size() < test::ReaderList(path_).size());
  QCOMPARE(Find<QLabel>("List1Note")->text(),
           QStringLiteral("読み込みを中止しました。カタログの途中までの行です"));
  QVERIFY(reporter_.start.isEmpty());
  // F5 reads it whole.
  QTest::keyClick(List("List1"), Qt::Key_F5);
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  QCOMPARE(ListedLines(List("List1")), test::ReaderList(path_));
  QVERIFY(!Find<QLabel>("List1Note")->isVisible());
}

// The catalog goes away in the middle of a search: the box, the lines found before, the window
// stays; the next search, with the file back, works.
void SlowReadingTest::failedSearchKeepsTheWindow() {
  Open(Slow());
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  StartSearch(QStringLiteral("休暇"));
  QTRY_VERIFY(List("List2")->progressText().startsWith(QStringLiteral("検索中… ")));
  const std::string whole = test::Slurp(path_);
  std::filesystem::resize_file(path_, whole.size() / 2);
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  // The search's box; the catalog list, read again as the file changed, may add its own.
  QVERIFY(!reporter_.catalog.isEmpty());
  QVERIFY2(reporter_.catalog[0].contains(QStringLiteral("quorvelitiran.csv")),
           qPrintable(reporter_.catalog[0]));
  QVERIFY(reporter_.start.isEmpty());
  const test::Events found = ListedLines(List("List2"));
  QVERIFY(IsPrefix(found, test::ReaderSearch(folder_->WriteCatalog(whole), u"休暇")));
  QVERIFY(Find<QLineEdit>("Text1")->isEnabled());
  QVERIFY(form_->isVisible());

  StartSearch(QStringLiteral("休暇"));
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  QCOMPARE(ListedLines(List("List2")), test::ReaderSearch(path_, u"休暇"));
}

void SlowReadingTest::failureAtStartIsReportedAsFatal() {
  // Within the first moment it is thrown, as it always was: no window.
  std::filesystem::resize_file(path_, 100);
  {
    RecordingReporter quiet;
    Form1 quick(AppFolder(folder_->path()), opener_, quiet);
    QVERIFY_THROWS_EXCEPTION(CatalogError, quick.Load());
  }
  // Later, with the window open, it goes to the reporter, which ends the program.
  folder_->WriteCatalog(SlowCatalog() + "9Z,bad.txt,\"never closed\r\n");
  Open(Slow());
  QVERIFY(form_->busy());
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  QCOMPARE(reporter_.start.size(), 1);
  QVERIFY(reporter_.catalog.isEmpty());
}

void SlowReadingTest::changedCatalogIsReadAgain() {
  folder_->WriteCatalog(SlowCatalog(200));
  Open({});
  LineList* list1 = List("List1");
  const int rows = list1->count();
  // A line that stays, moved down by the new group before it.
  QTest::mouseClick(list1->viewport(), Qt::LeftButton, {},
                    list1->visualRect(list1->lines().index(2)).center());
  const std::u16string selected = list1->lines().LineText(2);
  QTest::qWait(50);
  // Written as an editor saves: a new file renamed over the old one.
  const std::string renamed =
      folder_->Write("new.csv", "0NEW,n.pdf,新しい記録,r\r\n" + SlowCatalog(200));
  std::filesystem::rename(renamed, path_);
  QElapsedTimer timer;
  timer.start();
  // Other files of the folder change all the while, more often than once a second: they do not
  // put the reading off.
  QTimer others;
  int n = 0;
  connect(&others, &QTimer::timeout, this,
          [&] { folder_->Write("other" + std::to_string(n++ % 3) + ".txt", "x"); });
  others.start(300);
  QTRY_COMPARE_WITH_TIMEOUT(list1->count(), rows + 1, 2000);
  QVERIFY(timer.elapsed() >= 900);  // once the file has been still
  QCOMPARE(*list1->SelectedLine(), selected);
  QCOMPARE(list1->currentIndex().row(), 3);
  // And a change in place.
  {
    std::ofstream out(path_, std::ios::app | std::ios::binary);
    out << "9LAST,l.pdf,last,r\r\n";
  }
  QTRY_COMPARE_WITH_TIMEOUT(list1->count(), rows + 2, 2000);
  QVERIFY(reporter_.catalog.isEmpty());
}

// A reload runs beside the user's typing: the keyword box stays, and a search typed meanwhile
// is run at once, with the reload after it.
void SlowReadingTest::searchDuringAReloadComesFirst() {
  Open(Slow());
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  folder_->WriteCatalog(SlowCatalog() + "9NEW,n.pdf,新しい記録,r\r\n");
  auto* text1 = Find<QLineEdit>("Text1");
  text1->setFocus();
  QTest::keyClick(form_.get(), Qt::Key_F5);
  QVERIFY(form_->busy());
  QTRY_VERIFY(List("List1")->progressText().startsWith(QStringLiteral("読み込み中… ")));
  QVERIFY(text1->isEnabled());
  QCOMPARE(QApplication::focusWidget(), text1);
  StartSearch(QStringLiteral("休暇"));
  QTRY_VERIFY(List("List2")->progressText().startsWith(QStringLiteral("検索中… ")));
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 15000);
  QCOMPARE(ListedLines(List("List2")), test::ReaderSearch(path_, u"休暇"));
  QCOMPARE(ListedLines(List("List1")), test::ReaderList(path_));
  QVERIFY(!Find<QLabel>("List1Note")->isVisible());
}

// Escape stops the reading for good, also when a reload was asked for while it ran; a reload
// cancelled keeps the list it had, and says so.
void SlowReadingTest::cancelledLoadStaysCancelled() {
  Open(Slow());
  QTest::keyClick(List("List1"), Qt::Key_F5);
  QTRY_VERIFY(Find<QPushButton>("List1Cancel")->isVisible());
  QTest::keyClick(List("List1"), Qt::Key_Escape);
  QVERIFY(!form_->busy());
  QTest::qWait(200);
  QVERIFY(!form_->busy());
  QTest::keyClick(List("List1"), Qt::Key_F5);
  QTRY_VERIFY_WITH_TIMEOUT(!form_->busy(), 10000);
  const test::Events whole = ListedLines(List("List1"));
  QCOMPARE(whole, test::ReaderList(path_));
  QTest::keyClick(List("List1"), Qt::Key_F5);
  QTRY_VERIFY(Find<QPushButton>("List1Cancel")->isVisible());
  QTest::mouseClick(Find<QPushButton>("List1Cancel"), Qt::LeftButton);
  QVERIFY(!form_->busy());
  QCOMPARE(ListedLines(List("List1")), whole);
  QCOMPARE(Find<QLabel>("List1Note")->text(),
           QStringLiteral("読み直しを中止しました。一覧は前に読んだときのままです"));
}

// A UTF-8 catalog without a mark is told from CP932 as it is read, not read through once to tell
// it before: the progress knows the size as soon as the first bytes have come. Read through at
// this pace, 4.4 MB would take 17 reads of 256 KiB, 3.4 s, before it did.
void SlowReadingTest::utf8CatalogIsNotReadTwice() {
  folder_->WriteCatalog(SlowCatalog(80000, true));
  Open({ScanOptions{1, 16384, 0, {}}, std::chrono::milliseconds(200)});
  const QRegularExpression progress(QStringLiteral("^読み込み中… \\d+%"));
  QTRY_VERIFY_WITH_TIMEOUT(progress.match(List("List1")->progressText()).hasMatch(), 2500);
  QTest::mouseClick(Find<QPushButton>("List1Cancel"), Qt::LeftButton);
  QVERIFY(!form_->busy());
}

void SlowReadingTest::reloadKeyAndItsFailure() {
  Open({});
  LineList* list1 = List("List1");
  const test::Events before = ListedLines(list1);
  folder_->WriteCatalog(SlowCatalog(100));
  QTest::keyClick(list1, Qt::Key_F5);
  QTRY_VERIFY(!form_->busy());
  QCOMPARE(ListedLines(list1), test::ReaderList(path_));
  const test::Events good = ListedLines(list1);
  // A catalog saved broken: the old list stays, and the box says why.
  folder_->WriteCatalog(SlowCatalog(100) + "9Z,bad.txt,\"never closed\r\n");
  QTest::keyClick(list1, Qt::Key_F5);
  QTRY_VERIFY(!form_->busy());
  QCOMPARE(ListedLines(list1), good);
  QVERIFY(!reporter_.catalog.isEmpty());
  QVERIFY(reporter_.start.isEmpty());
  QVERIFY(before != good);
}

// The selected line, moved down by the lines added before it, is scrolled to where it shows.
void SlowReadingTest::reloadShowsTheSelectedLineMovedDown() {
  const auto groups = [](const char* code, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      out += code + std::to_string(i) + ",f" + std::to_string(i) + ".pdf,title " +
             std::to_string(i) + ",r\r\n";
    }
    return out;
  };
  folder_->WriteCatalog(groups("1G", 100));
  Open({});
  LineList* list1 = List("List1");
  QTest::mouseClick(list1->viewport(), Qt::LeftButton, {},
                    list1->visualRect(list1->lines().index(0)).center());
  QTest::keyClick(list1, Qt::Key_End, Qt::ControlModifier);
  const int last = list1->count() - 1;
  QCOMPARE(list1->currentIndex().row(), last);
  const std::u16string selected = *list1->SelectedLine();
  const auto shown = [list1](const QRect& line) {
    return line.top() >= 0 && line.bottom() < list1->viewport()->height();
  };
  QVERIFY(shown(list1->visualRect(list1->currentIndex())));
  folder_->WriteCatalog(groups("0N", 150) + groups("1G", 100));
  QTest::keyClick(list1, Qt::Key_F5);
  QTRY_VERIFY(!form_->busy());
  QCOMPARE(*list1->SelectedLine(), selected);
  QVERIFY(list1->currentIndex().row() > last);
  QTest::qWait(50);
  const QRect line = list1->visualRect(list1->currentIndex());
  QVERIFY2(shown(line),
           qPrintable(QStringLiteral("row %1 at %2, viewport height %3, scroll %4 of %5")
                          .arg(list1->currentIndex().row())
                          .arg(line.top())
                          .arg(list1->viewport()->height())
                          .arg(list1->verticalScrollBar()->value())
                          .arg(list1->verticalScrollBar()->maximum())));
}

QTEST_MAIN(SlowReadingTest)
#include "slow_reading_test.moc"
