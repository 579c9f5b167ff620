// The main window driven with real events on the offscreen platform: its controls and load
// settings, the fonts, the three layouts reached through real focus changes and clicks, the
// search by Enter and by button, failures during a search, double-clicks, the keys of the lists,
// buttons and keyword box, dark palettes, and what a screen reader is told.
#include <QAccessible>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "catalog/format/app_folder.h"
#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_reader.h"
#include "catalog/lines/open_entry.h"
#include "catalog/text/columns.h"
#include "catalog/text/utf8.h"
#include "tests/support/plain_scan.h"
#include "tests/support/recording_opener.h"
#include "tests/support/test_files.h"
#include "tests/window/window_support.h"
#include "window/desktop_identity.h"
#include "window/desktop_opener.h"
#include "window/file_presence.h"
#include "window/fonts.h"
#include "window/form1.h"
#include "window/line_list.h"
#include "window/line_painter.h"
#include "window/readable_palette.h"
#include "window/reporter.h"
#include "window/spoken_line.h"
#include "window/twips.h"

using namespace quorvel;
using test::Cp932;
using test::ListedLines;
using test::RecordingOpener;
using test::RecordingReporter;
using test::TempFolder;

namespace {

const char* const kCatalog = test::kSampleCatalog;

// Types the text key by key; a character beyond ASCII arrives as a key event carrying its
// text, as one committed by an input method without preedit does.
void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) {
    if (ch.unicode() < 0x80) {
      QTest::keyClick(widget, static_cast<char>(ch.unicode()));
    } else {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
}

// A catalog of many chunks: runs of one to three records of a group, quoted titles that hold line
// ends and commas, the keyword "ab" in every seventh record, and now and then a path too wide
// for its column, whose warning parts a chunk's lines. With `unclosed`, a quote half-way is
// never closed: the rest of the file is its item, and the reading fails at its end.
std::string ManyChunks(bool unclosed) {
  const std::string title = Cp932("漢字の題名");
  std::string out;
  for (int i = 0; i < 20000; ++i) {
    if (unclosed && i == 12000) out += "9Z,bad.txt,\"never closed\r\n";
    out += "1G" + std::to_string(i * 7 / 17) + ",";
    out += i % 1000 == 3 ? "a-file-name-far-too-wide-for-its-column.txt,"
                         : "f" + std::to_string(i) + ".txt,";
    out +=
        i % 5 == 0 ? "\"" + title + "\r\nline two, with a comma\"," : "T" + std::to_string(i) + ",";
    out += i % 7 == 0 ? "\"ab " + title + "\"\r\n" : "r\r\n";
  }
  return out;
}

// The lines of the sequential reader's events, and its failure message last, if any.
test::Events WithoutWarnings(const test::Events& events) {
  test::Events kept;
  for (const std::string& event : events) {
    if (event[0] != 'W') kept.push_back(event);
  }
  return kept;
}

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void controls_data();
  void controls();
  void loadSettings();
  void tabOrder();
  void scrollRanges_data();
  void scrollRanges();
  void listFont();
  void layouts_data();
  void layouts();
  void enterPressesTheSearchButton();
  void secondSearchReplacesFirst();
  void blankKeywordDoesNotReadTheCatalog();
  void searchFailureKeepsTheLinesBefore();
  void loadFailureThrows();
  void linesOfManyChunks_data();
  void linesOfManyChunks();
  void doubleClick_data();
  void doubleClick();
  void doubleClickWithoutSelectionOpensTheFolder();
  void clickBelowTheLastLineKeepsTheSelection_data();
  void clickBelowTheLastLineKeepsTheSelection();
  void enterOnALineOpensIt();
  void listKeys_data();
  void listKeys();
  void buttonKeys_data();
  void buttonKeys();
  void shortcutsSelectTheKeyword_data();
  void shortcutsSelectTheKeyword();
  void escapeClearsTheKeyword();
  void inputMethodCommitDoesNotSearch();
  void captionsFit_data();
  void captionsFit();
  void wholeWindowOnScreen();
  void darkPalette();
  void noMatchIsPainted();
  void accessibleNames();
  void spokenLines_data();
  void spokenLines();
  void desktopIdentity();
  void openFailures_data();
  void openFailures();
  void openFailureMessageDoesNotBlock();
  void openFailuresShareOnePlainTextBox();
  void catalogFailureBoxIsPlainText();
  void searchReadsTheCatalogAsItIsNow();
  void displayedColumnsLineUp();
  void wideCharactersOutsideCp932();
  void titleBeginningWithAByteOrderMark();
  void highlightedMatches();
  void filePresence();
  void lineTooltips_data();
  void lineTooltips();
  void sidewaysKeys_data();
  void sidewaysKeys();
  void lineMenu_data();
  void lineMenu();
  void lineMenuWithoutALine();
  void copyKeys();
  void drag_data();
  void drag();
  void clickOnAListWithoutTheFocus();
  void tooltipAfterTheListChanged();
  void menuActsOnTheLineItWasOpenedFor();
  void goToCatalogLineRefused_data();
  void goToCatalogLineRefused();
  void failedSearchIsNotAnnounced();
  void keywordBoxLeadsToTheResults_data();
  void keywordBoxLeadsToTheResults();
  void focusFrameOnAnEmptyList();
  void searchIsAnnounced();
  void readingOrderIsTheTabOrder();
  void onlyTheFocusedListHasAFocusedLine();
  void romajiSearch_data();
  void romajiSearch();
  void romajiByDefaultIsRemembered();
  void romajiHighlight();
  void romajiWithoutADictionary();

 private:
  template <typename T>
  T* Find(const char* name) {
    return test::FindControl<T>(form_.get(), name);
  }
  LineList* List(const char* name) { return Find<LineList>(name); }
  QString Layout();
  void Search(const QString& keyword, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The window's catalog in place of the sample: minutes in kanji and in romaji.
  void UseMinutes();
  void Step(const QString& step);
  // The line menu of the list, opened as `how` says, at its `row`.
  QMenu* OpenLineMenu(LineList* list, const QString& how, int row);

  std::unique_ptr<TempFolder> folder_;
  // The settings and the romaji dictionary of the tests, not the user's.
  TempFolder config_;
  TempFolder dictionary_;
  RecordingOpener opener_;
  RecordingReporter reporter_;
  std::unique_ptr<Form1> form_;
};

// A small SKK dictionary of the test's own, in EUC-JP: かいぎ 会議, ぎじろく 議事録.
const char kDictionary[] =
    ";; -*- coding: euc-jp -*-\n;; okuri-ari entries.\n;; okuri-nasi entries.\n"
    "\xa4\xab\xa4\xa4\xa4\xae /\xb2\xf1\xb5\xc4/\n"
    "\xa4\xae\xa4\xb8\xa4\xed\xa4\xaf /\xb5\xc4\xbb\xf6\xcf\xbf/\n";

void Form1Test::initTestCase() {
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_.path()));
  qputenv("QUORVEL_ROMAJI_DICTIONARY",
          QByteArray::fromStdString(dictionary_.Write("SKK-JISYO.test", kDictionary)));
}

void Form1Test::init() {
  std::filesystem::remove_all(config_.path() + "quorvel-menu");
  folder_ = std::make_unique<TempFolder>();
  folder_->WriteCatalog(Cp932(kCatalog));
  opener_ = {};
  reporter_.start.clear();
  reporter_.catalog.clear();
  reporter_.open.clear();
  reporter_.offered_folder = nullptr;
  form_ = std::make_unique<Form1>(AppFolder(folder_->path()), opener_, reporter_);
  form_->Load();
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void Form1Test::cleanup() {
  form_.reset();
  folder_.reset();
}

QString Form1Test::Layout() {
  // The places of the two lists in each layout, in twips (left, top, width, height), as the
  // window's design gives them.
  struct Places {
    const char* layout;
    TwipRect list1, list2;
  };
  static const Places kLayouts[] = {
      {"normal", {150, 225, 5115, 7260}, {5400, 225, 9690, 6000}},
      {"catalog widened", {150, 225, 7200, 7260}, {7600, 225, 7450, 6000}},
      {"results widened", {150, 225, 5115, 7260}, {150, 225, 14940, 6000}},
  };
  const int tpp = form_->twipsPerPixel();
  const QRect list1 = List("List1")->geometry();
  const QRect list2 = List("List2")->geometry();
  for (const Places& places : kLayouts) {
    if (list1 == ToPixels(places.list1, tpp) && list2 == ToPixels(places.list2, tpp)) {
      return places.layout;
    }
  }
  return QString("other: List1 %1,%2 %3x%4, List2 %5,%6 %7x%8")
      .arg(list1.x())
      .arg(list1.y())
      .arg(list1.width())
      .arg(list1.height())
      .arg(list2.x())
      .arg(list2.y())
      .arg(list2.width())
      .arg(list2.height());
}

// Clicks into the keyword box, types the keyword and presses Enter, as a user does.
void Form1Test::Search(const QString& keyword, Qt::KeyboardModifiers modifiers) {
  auto* text1 = Find<QLineEdit>("Text1");
  QTest::mouseClick(text1, Qt::LeftButton);
  text1->selectAll();
  QTest::keyClick(text1, Qt::Key_Delete);
  TypeText(text1, keyword);
  QTest::keyClick(text1, Qt::Key_Return, modifiers);
  QTRY_VERIFY(!form_->busy());
}

void Form1Test::Step(const QString& step) {
  if (step == "text1") {
    QTest::mouseClick(Find<QLineEdit>("Text1"), Qt::LeftButton);
  } else if (step == "list1") {
    // The lower part of the catalog list stays visible below even the widened results list.
    QWidget* viewport = List("List1")->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5));
  } else if (step == "command2") {
    QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);
  } else if (step == "tab") {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  } else if (step == "search") {
    Search("list");
  } else if (step == "nohit") {
    Search("zzz");
  } else {
    QFAIL(qPrintable("unknown step " + step));
  }
}

void Form1Test::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("twips");
  QTest::addColumn<QString>("text");
  QTest::newRow("List1") << "List1" << QRect(150, 225, 5115, 7260) << "";
  QTest::newRow("List2") << "List2" << QRect(5400, 225, 9690, 6060) << "";
  QTest::newRow("Command1") << "Command1" << QRect(11850, 7050, 915, 465) << "検　索";
  QTest::newRow("Text1") << "Text1" << QRect(7650, 7050, 3915, 390) << "";
  QTest::newRow("Label1") << "Label1" << QRect(7725, 6525, 4965, 240)
                          << "キーワードによる検索で、該当ファイルが表示します";
  QTest::newRow("Command2") << "Command2" << QRect(13125, 6525, 1740, 465) << "表示サイズの切替";
}

// The places as designed, on a window that has not been shown, so no focus change has moved
// the lists yet.
void Form1Test::controls() {
  QFETCH(QString, name);
  QFETCH(QRect, twips);
  QFETCH(QString, text);
  Form1 fresh(AppFolder(folder_->path()), opener_, reporter_);
  QWidget* control = fresh.findChild<QWidget*>(name);
  QVERIFY(control);
  const int tpp = fresh.twipsPerPixel();
  QCOMPARE(tpp, 15);
  QCOMPARE(control->geometry(),
           ToPixels({twips.x(), twips.y(), twips.width(), twips.height()}, tpp));
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QCOMPARE(button->text(), text);
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    QCOMPARE(label->text(), text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    QCOMPARE(edit->text(), QString());
  } else if (auto* list = qobject_cast<LineList*>(control)) {
    QCOMPARE(list->toolTip(), QString("ダブルクリックすると関連付け起動します"));
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
  }
}

void Form1Test::loadSettings() {
  QCOMPARE(form_->windowTitle(), QString("クオルヴェルメニュー"));
  QCOMPARE(form_->frameGeometry(), QRect(0, 0, 1024, 548));
  // A fixed frame: the window cannot be resized or maximised.
  QCOMPARE(form_->minimumSize(), form_->size());
  QCOMPARE(form_->maximumSize(), form_->size());
  QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
  QCOMPARE(List("List2")->palette().color(QPalette::Base), QColor(255, 227, 240));
  QVERIFY(List("List1")->palette().color(QPalette::Base) != QColor(255, 227, 240));
  // The catalog list in catalog order, one line per group; the focus in it.
  LineList* list1 = List("List1");
  QCOMPARE(list1->count(), 3);
  QVERIFY(list1->lines().Line(0).startsWith("はじめに"));
  QVERIFY(list1->lines().Line(2).startsWith("校内案内図"));
  QCOMPARE(QApplication::focusWidget(), list1);
  QCOMPARE(List("List2")->count(), 0);
  QCOMPARE(Find<QLineEdit>("Text1")->text(), QString());
  // Lines scroll exactly as far as the horizontal extent reaches.
  Search("list");
  for (auto [name, extent] : {std::pair{"List1", 680}, std::pair{"List2", 1256}}) {
    LineList* list = List(name);
    QCOMPARE(list->horizontalExtent(), extent);
    QTRY_COMPARE(list->horizontalScrollBar()->maximum(), extent - list->viewport()->width());
  }
  // The results list is drawn above the catalog list where they overlap.
  QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);
  QWidget* top = form_->childAt(List("List1")->geometry().center() - QPoint(0, 100));
  QVERIFY(top && List("List2")->isAncestorOf(top));
}

void Form1Test::tabOrder() {
  QStringList order{QApplication::focusWidget()->objectName()};
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(order, QStringList({"List1", "List2", "Command1", "Text1", "Command2", "List1"}));
}

void Form1Test::scrollRanges_data() {
  QTest::addColumn<double>("dpi");
  QTest::addColumn<int>("tpp");
  QTest::addColumn<int>("list1");
  QTest::addColumn<int>("list2");
  QTest::newRow("96 dpi") << 96.0 << 15 << 680 << 1256;
  QTest::newRow("120 dpi") << 120.0 << 12 << 850 << 1570;
  QTest::newRow("144 dpi") << 144.0 << 10 << 1020 << 1884;
  QTest::newRow("72 dpi") << 72.0 << 20 << 510 << 942;
  // 1440 / 110 is 13.09: the twips per pixel are rounded before the range is divided.
  QTest::newRow("110 dpi") << 110.0 << 13 << 784 << 1449;
}

void Form1Test::scrollRanges() {
  QFETCH(double, dpi);
  QFETCH(int, tpp);
  QFETCH(int, list1);
  QFETCH(int, list2);
  QCOMPARE(TwipsPerPixel(dpi), tpp);
  QCOMPARE(ExtentToPixels(10200, tpp), list1);
  QCOMPARE(ExtentToPixels(18840, tpp), list2);
}

void Form1Test::listFont() {
  Form1 demo(AppFolder(QUORVEL_DEMO_DIR), opener_, reporter_);
  demo.Load();
  LineList* list = demo.findChild<LineList*>("List1");
  const QFont font = list->font();
  QCOMPARE(font.pointSizeF(), 12.0);
  QCOMPARE(font.weight(), QFont::Normal);
  QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
  const QString family = QFontInfo(font).family();
  QVERIFY2(family == "IPAGothic" || family.contains("Gothic") || family.contains("ゴシック"),
           qPrintable(family));
  const QFontMetrics metrics(font);
  const int half = metrics.horizontalAdvance(QStringLiteral("A"));
  QVERIFY(half > 0);
  for (const QString& ch :
       {QStringLiteral("漢"), QStringLiteral("あ"), QStringLiteral("Ａ"), QStringLiteral("　")}) {
    QCOMPARE(metrics.horizontalAdvance(ch), 2 * half);
  }
  QCOMPARE(metrics.horizontalAdvance(QStringLiteral("ｱﾞ")), 2 * half);
  // Every line of the demo catalog puts its path column at the same pixel offset.
  QVERIFY(list->count() >= 5);
  for (int row = 0; row < list->count(); ++row) {
    const QString line = list->lines().Line(row);
    const auto path_chars = static_cast<qsizetype>(PathColumn(ToU16(line)).size());
    QCOMPARE(metrics.horizontalAdvance(line.left(line.size() - path_chars)), 60 * half);
    QCOMPARE(metrics.horizontalAdvance(line), 91 * half);
  }
  // By whichever of its names the locale lists it.
  QCOMPARE(QFontInfo(demo.findChild<QLabel*>("Label1")->font()).family(),
           InstalledFamilyName("IPAPGothic"));
  QCOMPARE(QFontInfo(font).family(), InstalledFamilyName("IPAGothic"));
  QCOMPARE(demo.findChild<QLabel*>("Label1")->font().pointSizeF(), 11.25);
}

void Form1Test::layouts_data() {
  QTest::addColumn<QString>("steps");
  QTest::addColumn<QString>("layout");
  QTest::newRow("window opens") << ""
                                << "catalog widened";
  QTest::newRow("into the keyword box") << "text1"
                                        << "normal";
  QTest::newRow("tab out of the catalog list") << "tab"
                                               << "normal";
  QTest::newRow("back with no results") << "text1 list1"
                                        << "catalog widened";
  QTest::newRow("back after a search without hits") << "nohit list1"
                                                    << "catalog widened";
  QTest::newRow("back with results") << "search list1"
                                     << "normal";
  QTest::newRow("size button") << "command2"
                               << "results widened";
  QTest::newRow("size button twice") << "command2 command2"
                                     << "normal";
  QTest::newRow("size button with results") << "search command2"
                                            << "results widened";
  QTest::newRow("catalog list while widened") << "search command2 list1"
                                              << "normal";
  QTest::newRow("catalog list while widened, empty") << "command2 list1"
                                                     << "normal";
  QTest::newRow("size button after leaving") << "text1 command2 command2"
                                             << "normal";
}

void Form1Test::layouts() {
  QFETCH(QString, steps);
  QFETCH(QString, layout);
  for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) Step(step);
  QCOMPARE(Layout(), layout);
  // List2 always ends 6000 twips high once moved.
  if (layout != "catalog widened" || !steps.isEmpty()) {
    QCOMPARE(List("List2")->height(), TwipsToPixels(6000, form_->twipsPerPixel()));
  }
}

void Form1Test::enterPressesTheSearchButton() {
  auto* text1 = Find<QLineEdit>("Text1");
  LineList* list2 = List("List2");
  QSignalSpy returns(text1, &QLineEdit::returnPressed);
  Search(QStringLiteral("ｌｉｓｔ"));
  QCOMPARE(returns.count(), 0);  // the key never reached the box
  QCOMPARE(text1->text(), QStringLiteral("ｌｉｓｔ"));
  QCOMPARE(QApplication::focusWidget(), text1);
  QCOMPARE(list2->count(), 2);
  const QString first = list2->lines().Line(0), second = list2->lines().Line(1);
  QVERIFY(first.startsWith("ＬＩＳＴ of files"));
  QVERIFY(second.startsWith("申請書"));

  QTest::mouseClick(Find<QPushButton>("Command1"), Qt::LeftButton);
  QCOMPARE(list2->count(), 2);
  QCOMPARE(list2->lines().Line(0), first);
  QCOMPARE(list2->lines().Line(1), second);
  // The keypad's Enter does the same.
  QTest::mouseClick(text1, Qt::LeftButton);
  QTest::keyClick(text1, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(list2->count(), 2);
  QCOMPARE(returns.count(), 0);
}

void Form1Test::secondSearchReplacesFirst() {
  LineList* list2 = List("List2");
  Search("guide");
  QCOMPARE(list2->count(), 2);
  Search("申請");
  QCOMPARE(list2->count(), 1);
  QVERIFY(list2->lines().Line(0).startsWith("申請書"));
  Search("zzz");
  QCOMPARE(list2->count(), 0);
  QVERIFY(reporter_.catalog.isEmpty());
}

void Form1Test::blankKeywordDoesNotReadTheCatalog() {
  LineList* list2 = List("List2");
  Search("list");
  QCOMPARE(list2->count(), 2);
  std::filesystem::remove(folder_->path() + kCatalogFileName);
  Search("   ");
  QCOMPARE(list2->count(), 0);
  QVERIFY(reporter_.catalog.isEmpty());
  // The same catalog read with a real keyword now fails, so the blank one did not read it.
  Search("list");
  QCOMPARE(reporter_.catalog.size(), 1);
  QVERIFY(
      reporter_.catalog[0].contains(QString::fromStdString(folder_->path() + kCatalogFileName)));
  QVERIFY(reporter_.catalog[0].contains("ファイルがありません"));
}

void Form1Test::searchFailureKeepsTheLinesBefore() {
  folder_->WriteCatalog(Cp932(std::string(kCatalog) + "4Misc,x.txt,\"list\"\r\n"));
  Search("list");
  QCOMPARE(List("List2")->count(), 2);
  QCOMPARE(reporter_.catalog.size(), 1);
  QVERIFY2(reporter_.catalog[0].contains("5 行目"), qPrintable(reporter_.catalog[0]));
}

void Form1Test::loadFailureThrows() {
  std::filesystem::remove(folder_->path() + kCatalogFileName);
  Form1 broken(AppFolder(folder_->path()), opener_, reporter_);
  QVERIFY_THROWS_EXCEPTION(CatalogError, broken.Load());
}

void Form1Test::linesOfManyChunks_data() {
  QTest::addColumn<bool>("unclosed");
  QTest::newRow("whole") << false;
  QTest::newRow("fails half-way") << true;
}

// Guards the handover of lines in blocks: the window's lists hold the sequential reader's lines,
// none lost, doubled or out of order, and a failure keeps exactly the lines before it.
void Form1Test::linesOfManyChunks() {
  QFETCH(bool, unclosed);
  const std::string path = folder_->WriteCatalog(ManyChunks(unclosed));
  const test::Events list = WithoutWarnings(test::ReaderList(path));
  const test::Events search = test::ReaderSearch(path, u"ab");
  QCOMPARE(list.back()[0] == 'E', unclosed);
  QVERIFY(list.size() > 5000 && search.size() > 1000);

  Form1 window(AppFolder(folder_->path()), opener_, reporter_);
  test::Events loaded;
  try {
    window.Load();
  } catch (const CatalogError& e) {
    loaded.push_back(std::string("E") + e.what());
  }
  // Read beside the window where it takes longer (a sanitizer's build): a failure then goes to
  // the reporter instead of out of Load.
  QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000);
  for (const QString& failure : reporter_.start) loaded.push_back("E" + failure.toStdString());
  test::Events listed = ListedLines(window.findChild<LineList*>("List1"));
  listed.insert(listed.end(), loaded.begin(), loaded.end());
  QVERIFY(listed == list);

  Search("ab");
  test::Events found = ListedLines(List("List2"));
  for (const QString& failure : reporter_.catalog) found.push_back("E" + failure.toStdString());
  QVERIFY(found == search);
}

void Form1Test::doubleClick_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("path");
  QTest::newRow("catalog first") << "List1" << 0 << "Guide/intro.txt";
  QTest::newRow("catalog double-byte") << "List1" << 2 << "案内/校内図.txt";
  QTest::newRow("results first") << "List2" << 0 << "Guide/list.txt";
  QTest::newRow("results second") << "List2" << 1 << "Forms/form.pdf";
}

void Form1Test::doubleClick() {
  QFETCH(QString, list);
  QFETCH(int, row);
  QFETCH(QString, path);
  Search("list");
  LineList* view = List(qPrintable(list));
  QVERIFY(!view->selectionModel()->hasSelection());
  const QRect line = view->visualRect(view->model()->index(row, 0));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, line.center());
  QCOMPARE(opener_.paths.size(), size_t{1});
  QCOMPARE(QString::fromStdString(opener_.paths[0]),
           QString::fromStdString(folder_->path()) + path);
}

void Form1Test::doubleClickWithoutSelectionOpensTheFolder() {
  LineList* list2 = List("List2");
  QTest::mouseDClick(list2->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  QCOMPARE(opener_.paths, std::vector<std::string>{folder_->path()});
}

// Enter on a selected line opens it as a double-click does; with no line selected it opens the
// current line, and Enter still moves no layout.
void Form1Test::enterOnALineOpensIt() {
  LineList* list1 = List("List1");
  QCOMPARE(QApplication::focusWidget(), list1);
  QTest::keyClick(list1, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(list1, Qt::Key_Down);
  QTest::keyClick(list1, Qt::Key_Return);
  QCOMPARE(opener_.paths, std::vector<std::string>{folder_->path() + "Forms/form.pdf"});
  QCOMPARE(Layout(), QString("catalog widened"));

  Search("list");
  LineList* list2 = List("List2");
  QTest::keyClick(Find<QLineEdit>("Text1"), Qt::Key_Tab);     // to Command2
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // to List1
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // to List2
  QCOMPARE(QApplication::focusWidget(), list2);
  QTest::keyClick(list2, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(list2, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(opener_.paths.size(), size_t{2});
  QCOMPARE(opener_.paths[1], folder_->path() + "Forms/form.pdf");
}

void Form1Test::openFailures_data() {
  QTest::addColumn<QString>("entry");     // the file, its folder alone, or nothing
  QTest::addColumn<QString>("xdg_open");  // the fake's script; empty for none on PATH
  QTest::addColumn<QString>("cause");
  QTest::newRow("file and folder missing") << "nothing"
                                           << "exit 0"
                                           << "ファイルがありません";
  QTest::newRow("file missing, folder there") << "folder"
                                              << "exit 0"
                                              << "ファイルがありません";
  QTest::newRow("xdg-open fails") << "file"
                                  << "exit 4"
                                  << "アプリケーションがファイルを開けませんでした";
  QTest::newRow("xdg-open missing") << "file"
                                    << ""
                                    << "xdg-open が見つかりません";
}

// The real opener of the window, with xdg-open failing in each way: a message naming the file
// and the cause reaches the reporter, and the window stays as it was. A file gone from a folder
// that is there gets its folder offered, which the opener then opens.
void Form1Test::openFailures() {
  QFETCH(QString, entry);
  QFETCH(QString, xdg_open);
  QFETCH(QString, cause);
  TempFolder bin;
  if (!xdg_open.isEmpty()) {
    bin.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"" + bin.path() + "opened\"\n" +
                              xdg_open.toStdString() + "\n");
    std::filesystem::permissions(bin.path() + "xdg-open", std::filesystem::perms::owner_all);
  }
  const QByteArray old_path = qgetenv("PATH");
  qputenv("PATH",
          QByteArray::fromStdString(bin.path()) + (xdg_open.isEmpty() ? "" : ":" + old_path));
  if (entry == "file") folder_->Write("Guide/intro.txt", "entry");
  if (entry == "folder") std::filesystem::create_directory(folder_->path() + "Guide");

  DesktopOpener desktop(reporter_);
  Form1 form(AppFolder(folder_->path()), desktop, reporter_);
  form.Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  LineList* list1 = form.findChild<LineList*>("List1");
  const QRect before = list1->geometry();
  const QRect line = list1->visualRect(list1->model()->index(0, 0));
  QTest::mouseDClick(list1->viewport(), Qt::LeftButton, {}, line.center());
  QTRY_COMPARE(reporter_.open.size(), 1);
  qputenv("PATH", old_path);
  const QString message = reporter_.open[0];
  QVERIFY2(message.contains(QString::fromStdString(folder_->path()) + "Guide/intro.txt"),
           qPrintable(message));
  QVERIFY2(message.contains(cause), qPrintable(message));
  QCOMPARE(list1->geometry(), before);
  QCOMPARE(list1->count(), 3);
  QVERIFY(form.isVisible());
  QVERIFY(reporter_.catalog.isEmpty());
  QCOMPARE(static_cast<bool>(reporter_.offered_folder), entry == "folder");
  if (reporter_.offered_folder) {
    qputenv("PATH", QByteArray::fromStdString(bin.path()) + ":" + old_path);
    reporter_.offered_folder();
    QTRY_COMPARE(QString::fromStdString(test::Slurp(bin.path() + "opened")),
                 QString::fromStdString(folder_->path() + "Guide/\n"));
    qputenv("PATH", old_path);
  }
}

void Form1Test::openFailureMessageDoesNotBlock() {
  MessageBoxReporter boxes;
  boxes.SetOwner(form_.get());
  boxes.OpenFailure("ファイルを開けません: /x/a.txt: ファイルがありません");
  // The call returned with the box up, and the window still takes input.
  QMessageBox* box = form_->findChild<QMessageBox*>();
  QVERIFY(box);
  QTRY_VERIFY(box->isVisible());
  QVERIFY(box->text().contains("/x/a.txt"));
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  Search("list");
  QCOMPARE(List("List2")->count(), 2);
  // The folder of a file that is gone is offered by a button, for that failure only.
  auto* button = box->findChild<QPushButton*>("OpenFolderButton");
  QVERIFY(button && !button->isVisible());
  int opened = 0;
  boxes.OpenFailure("ファイルを開けません: /x/a.txt: ファイルがありません", [&] { ++opened; });
  QCOMPARE(button->text(), QString("フォルダーを開く(&F)"));
  QVERIFY(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(opened, 1);
  QTRY_VERIFY(!boxes.openFailureBox());
  boxes.OpenFailure("ファイルを開けません: /x/b.txt: ファイルがありません");
  QTRY_VERIFY(boxes.openFailureBox() && boxes.openFailureBox()->isVisible());
  QVERIFY(!boxes.openFailureBox()->findChild<QPushButton*>("OpenFolderButton")->isVisible());
  boxes.openFailureBox()->close();
}

// A file name from the catalog is shown as it is: markup in it must not become a heading or a
// link that opens a web page; and a storm of failed opens gives one box, not a hundred.
void Form1Test::openFailuresShareOnePlainTextBox() {
  folder_->WriteCatalog(
      "1Dir,<h1>BIG</h1>x,\"<b>title</b>\",r\r\n"
      "2D,<a href=http://e.x>c</a>,link,r\r\n");
  MessageBoxReporter boxes;
  DesktopOpener desktop(boxes);
  Form1 form(AppFolder(folder_->path()), desktop, boxes);
  boxes.SetOwner(&form);
  form.Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  LineList* list1 = form.findChild<LineList*>("List1");
  QCOMPARE(list1->count(), 2);
  auto double_click = [list1](int row) {
    const QRect line = list1->visualRect(list1->model()->index(row, 0));
    QTest::mouseDClick(list1->viewport(), Qt::LeftButton, {}, line.center());
  };
  for (int i = 0; i < 100; ++i) double_click(0);
  QTRY_VERIFY(boxes.openFailureBox() && boxes.openFailureBox()->isVisible());
  QTest::qWait(50);
  QCOMPARE(form.findChildren<QMessageBox*>().size(), 1);
  auto shown = [&boxes] {
    const auto* label = boxes.openFailureBox()->findChild<QLabel*>("qt_msgbox_label");
    return label && label->textFormat() == Qt::PlainText ? label->text() : QString();
  };
  QVERIFY2(shown().contains("Dir/<h1>BIG</h1>x: ファイルがありません"), qPrintable(shown()));

  double_click(1);
  QTRY_VERIFY2(shown().contains("D/<a href=http://e.x>c</a>"), qPrintable(shown()));
  QCOMPARE(form.findChildren<QMessageBox*>().size(), 1);
}

void Form1Test::catalogFailureBoxIsPlainText() {
  QString format, text;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    format = box->textFormat() == Qt::PlainText ? "plain" : "other";
    text = box->text();
    box->close();
  });
  ShowCatalogFailure(nullptr, "カタログを読み込めません: /m/<i>x</i>/quorvelitiran.csv");
  QCOMPARE(format, QString("plain"));
  QCOMPARE(text, QString("カタログを読み込めません: /m/<i>x</i>/quorvelitiran.csv"));
}

void Form1Test::searchReadsTheCatalogAsItIsNow() {
  Search("list");
  QCOMPARE(List("List2")->count(), 2);
  folder_->WriteCatalog(Cp932("9New,n.txt,\"list of new\",\"r\"\r\n"));
  Search("list");
  QCOMPARE(List("List2")->count(), 1);
  QVERIFY(List("List2")->lines().Line(0).startsWith("list of new"));
  QCOMPARE(List("List1")->count(), 3);  // the catalog list is read once, at load
}

// Tabs, NUL bytes, invalid bytes and characters from other fonts are drawn in their columns,
// so the path column still starts where it does on every other line.
void Form1Test::displayedColumnsLineUp() {
  folder_->WriteCatalog(std::string("1A,a.txt,\"tab\there\",r\r\n") +
                        std::string("2B,b.txt,nul\0here,r\r\n", 21) +
                        "3C,c.txt,bad\x82\xFF\x80"
                        "bytes,r\r\n");
  Form1 form(AppFolder(folder_->path()), opener_, reporter_);
  form.Load();
  LineList* list1 = form.findChild<LineList*>("List1");
  QCOMPARE(list1->count(), 3);
  const QFontMetrics metrics(list1->font());
  const int cell = metrics.horizontalAdvance(QLatin1Char('0'));
  for (int row = 0; row < list1->count(); ++row) {
    const QString& line = list1->lines().Line(row);
    const std::vector<Cell> cells = LayOutLine(line, list1->font());
    QCOMPARE(cells.back().column + cells.back().columns, 91);
    for (const Cell& c : cells) {
      // A character drawn as it is has a glyph exactly as wide as its columns.
      if (c.drawn == Drawn::kAsIs) {
        QCOMPARE(metrics.horizontalAdvance(line.mid(c.start, c.units)), c.columns * cell);
      }
    }
  }
  // The lines themselves keep what the catalog holds.
  QVERIFY(list1->lines().Line(0).startsWith("tab\there"));
  auto drawn = [&](const QString& text) {
    QList<Drawn> how;
    for (const Cell& c : LayOutLine(text, list1->font())) how << c.drawn;
    return how;
  };
  QCOMPARE(drawn(QStringLiteral("漢字 ok")), QList<Drawn>(5, Drawn::kAsIs));
  QCOMPARE(drawn(QStringLiteral("\t\x7F")), QList<Drawn>(2, Drawn::kBlank));
  // No font here has U+E000 (CP932's first user-defined character), and one has ¥ in another
  // width than a column's.
  QCOMPARE(drawn(QStringLiteral("\uE000\u00A5")), (QList<Drawn>{Drawn::kMark, Drawn::kFitted}));
}

// A U+FEFF that begins a title (a text pasted from a file saved with a byte order mark) is a
// character of the line like any other: the line shows it and keeps its columns.
void Form1Test::titleBeginningWithAByteOrderMark() {
  folder_->WriteCatalog(
      "\xEF\xBB\xBF"
      "1A,a.txt,\xEF\xBB\xBFT,r\r\n");
  Form1 form(AppFolder(folder_->path()), opener_, reporter_);
  form.Load();
  LineList* list1 = form.findChild<LineList*>("List1");
  QCOMPARE(list1->count(), 1);
  const QString line = list1->lines().Line(0);
  QCOMPARE(line.size(), 91);
  QCOMPARE(line.at(0).unicode(), char16_t{0xFEFF});
  QCOMPARE(line.at(1), QLatin1Char('T'));
}

// A UTF-8 catalog's characters that CP932 lacks take the columns of their East Asian Width and
// are drawn there from whatever font has them, so the path column stays in its place.
void Form1Test::wideCharactersOutsideCp932() {
  folder_->WriteCatalog("1A,a.txt,\u26A1\U0001F600\u301C\uD55C title,r\r\n");
  Form1 form(AppFolder(folder_->path()), opener_, reporter_);
  form.Load();
  LineList* list1 = form.findChild<LineList*>("List1");
  QCOMPARE(list1->count(), 1);
  const QString line = list1->lines().Line(0);
  QVERIFY(line.startsWith(QString::fromUtf8("\u26A1\U0001F600\u301C\uD55C title")));
  const std::vector<Cell> cells = LayOutLine(line, list1->font());
  for (int i = 0; i < 4; ++i) {
    QCOMPARE(cells[static_cast<size_t>(i)].column, 2 * i);
    QCOMPARE(cells[static_cast<size_t>(i)].columns, 2);
    const char32_t c = line.mid(cells[static_cast<size_t>(i)].start, 2).toUcs4()[0];
    // Drawn as itself wherever a font has the glyph; only a character no font has is a mark.
    QCOMPARE(cells[static_cast<size_t>(i)].drawn == Drawn::kMark,
             !QFontMetrics(list1->font()).inFontUcs4(c));
  }
  const auto path =
      std::find_if(cells.begin(), cells.end(), [](const Cell& c) { return c.column == 60; });
  QVERIFY(path != cells.end());
  QCOMPARE(line.mid(path->start), QStringLiteral("A\\a.txt") + QString(24, u' '));
}

// The characters of each result line that the keyword matched are drawn on the marker colour,
// every occurrence, and nothing else of the line is.
void Form1Test::highlightedMatches() {
  Search(QString::fromUtf8("ＬＩＳＴ"));
  LineList* list2 = List("List2");
  QCOMPARE(list2->count(), 2);
  // The list holds the lines as they are; the keyword stands in columns 0-7 of the first line's
  // title and in its path Guide\list.txt, out of sight, and in columns 68-71 of the second
  // line's remarks.
  QVERIFY(list2->lines().Line(0).startsWith(QString::fromUtf8("ＬＩＳＴ of files")));
  QCOMPARE(list2->Matches(list2->lines().Line(0)), (std::vector<TextRange>{{0, 4}, {131, 135}}));
  QCOMPARE(list2->Matches(list2->lines().Line(1)), (std::vector<TextRange>{{64, 68}}));

  QCoreApplication::processEvents();  // the view lays its new lines out
  const QImage image = list2->viewport()->grab().toImage();
  const int cell = QFontMetrics(list2->font()).horizontalAdvance(QLatin1Char('0'));
  // The runs of marker pixels along the top edge of each line: [first x, last x + 1).
  auto marked = [&](int row) {
    const int y = static_cast<int>(list2->visualRect(list2->model()->index(row, 0)).top() *
                                   image.devicePixelRatio());
    QList<QPair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != MatchBackground()) continue;
      if (!runs.isEmpty() && runs.back().second == x) {
        runs.back().second = x + 1;
      } else {
        runs.append({x, x + 1});
      }
    }
    return runs;
  };
  const QList<QPair<int, int>> first = marked(0);
  QCOMPARE(first.size(), 1);
  const int left = first[0].first;  // where the line's first column starts
  QCOMPARE(first[0].second - left, 8 * cell);
  QCOMPARE(marked(1), (QList<QPair<int, int>>{{left + 68 * cell, left + 72 * cell}}));

  // A new keyword moves the highlight; a search with no match leaves nothing marked.
  Search("files");
  QCOMPARE(list2->Matches(list2->lines().Line(0)), (std::vector<TextRange>{{8, 13}}));
  Search("zzz");
  QCOMPARE(list2->count(), 0);
}

void Form1Test::clickBelowTheLastLineKeepsTheSelection_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QString>("path");
  QTest::newRow("catalog list") << "List1"
                                << "Guide/intro.txt";
  QTest::newRow("results list") << "List2"
                                << "Guide/list.txt";
}

// Regression: a click below the last line cleared the selection, and the double-click there
// then opened the application folder instead of the selected line.
void Form1Test::clickBelowTheLastLineKeepsTheSelection() {
  QFETCH(QString, list);
  QFETCH(QString, path);
  Search("list");
  LineList* view = List(qPrintable(list));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(view->model()->index(0, 0)).center());
  QCOMPARE(view->SelectedLine().has_value(), true);
  const QPoint below(20, view->viewport()->height() - 5);
  QVERIFY(!view->indexAt(below).isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, below);
  QCOMPARE(QApplication::focusWidget(), view);
  QVERIFY(view->SelectedLine().has_value());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, below);
  QCOMPARE(opener_.paths, std::vector<std::string>{folder_->path() + path.toStdString()});
}

void Form1Test::listKeys_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QString>("keyword");  // searched first, so that the results list has lines
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QString>("opened");  // by the Enter pressed after the keys; empty for none
  QTest::newRow("first Down takes the current line")
      << "List1"
      << "" << QList<int>{Qt::Key_Down} << "Guide/intro.txt";
  QTest::newRow("first Up takes the current line")
      << "List1"
      << "" << QList<int>{Qt::Key_Up} << "Guide/intro.txt";
  QTest::newRow("second Down moves")
      << "List1"
      << "" << QList<int>{Qt::Key_Down, Qt::Key_Down} << "Forms/form.pdf";
  QTest::newRow("Ctrl+End") << "List1"
                            << "" << QList<int>{(Qt::CTRL | Qt::Key_End).toCombined()}
                            << "案内/校内図.txt";
  QTest::newRow("Ctrl+Home on the current line")
      << "List1"
      << "" << QList<int>{(Qt::CTRL | Qt::Key_Home).toCombined()} << "Guide/intro.txt";
  QTest::newRow("Enter alone opens the current line") << "List1"
                                                      << "" << QList<int>{} << "Guide/intro.txt";
  // Regression: with one line, Down could not select it.
  QTest::newRow("one line, Down") << "List2"
                                  << "申請" << QList<int>{Qt::Key_Down} << "Forms/form.pdf";
  QTest::newRow("one line, Enter alone") << "List2"
                                         << "申請" << QList<int>{} << "Forms/form.pdf";
  QTest::newRow("empty list") << "List2"
                              << "" << QList<int>{Qt::Key_Down} << "";
}

// The list reached by Tab, as from the keyboard alone: its current line is outlined, not
// selected, and the keys take it.
void Form1Test::listKeys() {
  QFETCH(QString, list);
  QFETCH(QString, keyword);
  QFETCH(QList<int>, keys);
  QFETCH(QString, opened);
  if (!keyword.isEmpty()) Search(keyword);
  LineList* view = List(qPrintable(list));
  for (int i = 0; i < 6 && QApplication::focusWidget() != view; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(QApplication::focusWidget(), view);
  if (view->count() > 0) QVERIFY(view->currentIndex().isValid());
  QVERIFY(!view->SelectedLine());
  for (int key : keys) {
    QTest::keyClick(view, static_cast<Qt::Key>(key & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
  }
  if (!keys.isEmpty()) QCOMPARE(view->SelectedLine().has_value(), !opened.isEmpty());
  QTest::keyClick(view, Qt::Key_Return);
  std::vector<std::string> expected;
  if (!opened.isEmpty()) expected.push_back(folder_->path() + opened.toStdString());
  QCOMPARE(opener_.paths, expected);
}

void Form1Test::buttonKeys_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::newRow("search, Return") << "Command1" << int(Qt::Key_Return);
  QTest::newRow("search, keypad Enter") << "Command1" << int(Qt::Key_Enter);
  QTest::newRow("search, Space") << "Command1" << int(Qt::Key_Space);
  QTest::newRow("size, Return") << "Command2" << int(Qt::Key_Return);
  QTest::newRow("size, Space") << "Command2" << int(Qt::Key_Space);
}

// A button reached by Tab is pressed by Enter as by Space, though neither is a default button.
void Form1Test::buttonKeys() {
  QFETCH(QString, button);
  QFETCH(int, key);
  auto* text1 = Find<QLineEdit>("Text1");
  QTest::mouseClick(text1, Qt::LeftButton);
  TypeText(text1, "list");
  // Command1 comes before the keyword box in the tab order, Command2 after it.
  QTest::keyClick(text1, Qt::Key_Tab, button == "Command1" ? Qt::ShiftModifier : Qt::NoModifier);
  auto* pressed = Find<QPushButton>(qPrintable(button));
  QCOMPARE(QApplication::focusWidget(), pressed);
  QTest::keyClick(pressed, static_cast<Qt::Key>(key),
                  key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
  if (button == "Command1") {
    QCOMPARE(List("List2")->count(), 2);
  } else {
    QCOMPARE(Layout(), QString("results widened"));
    QCOMPARE(List("List2")->count(), 0);
  }
  QVERIFY(!pressed->isDefault());
  QCOMPARE(QApplication::focusWidget(), pressed);
}

void Form1Test::shortcutsSelectTheKeyword_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Ctrl+F") << int(Qt::Key_F);
  QTest::newRow("Ctrl+L") << int(Qt::Key_L);
}

void Form1Test::shortcutsSelectTheKeyword() {
  QFETCH(int, key);
  auto* text1 = Find<QLineEdit>("Text1");
  Search("list");
  QTest::mouseClick(List("List1")->viewport(), Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), List("List1"));
  QTest::keyClick(List("List1"), static_cast<Qt::Key>(key), Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), text1);
  QCOMPARE(text1->selectedText(), QString("list"));
  // A focus move like any other: leaving the catalog list restores the normal layout.
  QCOMPARE(Layout(), QString("normal"));
  // Typing replaces the selected keyword.
  TypeText(text1, "guide");
  QCOMPARE(text1->text(), QString("guide"));
}

void Form1Test::escapeClearsTheKeyword() {
  auto* text1 = Find<QLineEdit>("Text1");
  Search("list");
  QTest::keyClick(text1, Qt::Key_Escape);
  QCOMPARE(text1->text(), QString());
  QCOMPARE(QApplication::focusWidget(), text1);
  QCOMPARE(List("List2")->count(), 2);  // the results stay until the next search
}

// The Enter that commits an input method's conversion reaches the box as the committed text,
// not as a key: it does not search. Only a further Enter does.
void Form1Test::inputMethodCommitDoesNotSearch() {
  auto* text1 = Find<QLineEdit>("Text1");
  QTest::mouseClick(text1, Qt::LeftButton);
  QInputMethodEvent preedit(QStringLiteral("しんせい"), {});
  QApplication::sendEvent(text1, &preedit);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("申請"));
  QApplication::sendEvent(text1, &commit);
  QCOMPARE(text1->text(), QStringLiteral("申請"));
  QCOMPARE(List("List2")->count(), 0);
  QCOMPARE(List("List2")->emptyText(), QString());  // no search ran
  QTest::keyClick(text1, Qt::Key_Return);
  QCOMPARE(List("List2")->count(), 1);
}

void Form1Test::captionsFit_data() {
  QTest::addColumn<double>("desktop_points");
  QTest::newRow("9 pt desktop") << 9.0;
  QTest::newRow("12 pt desktop") << 12.0;
  QTest::newRow("20 pt desktop") << 20.0;
}

// Regression: at a desktop font of 12 pt the caption 表示サイズの切替 was clipped. Whatever the
// desktop's font, each caption fits inside its button's frame, and the label and the keyword
// box fit their fixed heights.
void Form1Test::captionsFit() {
  QFETCH(double, desktop_points);
  const QFont desktop = QApplication::font();
  QFont big = desktop;
  big.setPointSizeF(desktop_points);
  QApplication::setFont(big);
  Form1 form(AppFolder(folder_->path()), opener_, reporter_);
  form.Load();
  form.show();
  QApplication::setFont(desktop);
  for (const char* name : {"Command1", "Command2"}) {
    auto* button = form.findChild<QPushButton*>(name);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect inside =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics(button->font());
    QVERIFY2(metrics.horizontalAdvance(button->text()) <= inside.width(),
             qPrintable(QString("%1: %2 px in %3 px")
                            .arg(name)
                            .arg(metrics.horizontalAdvance(button->text()))
                            .arg(inside.width())));
    QVERIFY(metrics.height() <= inside.height());
  }
  auto* label = form.findChild<QLabel*>("Label1");
  const QFontMetrics label_metrics(label->font());
  QVERIFY(label_metrics.horizontalAdvance(label->text()) <= label->width());
  QVERIFY(label_metrics.height() <= label->height());
  auto* text1 = form.findChild<QLineEdit*>("Text1");
  QVERIFY(QFontMetrics(text1->font()).height() <= text1->height() - 4);
  QCOMPARE(QFontInfo(text1->font()).family(), InstalledFamilyName("IPAPGothic"));
}

// On every screen the window fits whole: at the screen's DPI where it can, else at the least
// larger twips per pixel at which it does, with its fonts shrunk alike.
void Form1Test::wholeWindowOnScreen() {
  const QRect available = form_->screen()->availableGeometry();
  const int dpi_tpp = TwipsPerPixel(form_->logicalDpiX());
  const int tpp = form_->twipsPerPixel();
  QVERIFY2(available.contains(form_->frameGeometry()),
           qPrintable(QString("%1x%2 on %3x%4")
                          .arg(form_->frameGeometry().width())
                          .arg(form_->frameGeometry().height())
                          .arg(available.width())
                          .arg(available.height())));
  QCOMPARE(form_->frameGeometry().size(),
           QSize(TwipsToPixels(15360, tpp), TwipsToPixels(8220, tpp)));
  QVERIFY(tpp >= dpi_tpp);
  if (tpp > dpi_tpp) {
    QVERIFY(TwipsToPixels(15360, tpp - 1) > available.width() ||
            TwipsToPixels(8220, tpp - 1) > available.height());
  }
  const double scale = tpp == dpi_tpp ? 1.0 : 1440.0 / (tpp * form_->logicalDpiX());
  QCOMPARE(List("List1")->font().pointSizeF(), 12 * scale);
  QCOMPARE(Find<QLabel>("Label1")->font().pointSizeF(), 11.25 * scale);
  QCOMPARE(List("List2")->geometry(), ToPixels(kResultsNarrow, tpp));
  auto* label = Find<QLabel>("Label1");
  QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width());
}

namespace {

// The contrast of the text drawn in `area` of `image` with its background: the background is
// the commonest colour, the text the colour that stands out from it most.
double TextContrast(const QImage& image, const QRect& area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  }
  QRgb background = 0;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) std::tie(background, most) = std::pair(it.key(), it.value());
  }
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    best = std::max(best, ContrastRatio(QColor(background), QColor(it.key())));
  }
  return best;
}

}  // namespace

// Regression: under a dark palette the results list drew near-white text on its fixed pink.
// Rendered under a dark palette, both lists' lines, selected or not, and the text of an empty
// results list keep a contrast of at least 4.5:1; the catalog list follows the palette.
void Form1Test::darkPalette() {
  const QPalette light = QApplication::palette();
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, QColor(238, 238, 238));
  dark.setColor(QPalette::Base, QColor(36, 36, 36));
  dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
  dark.setColor(QPalette::Text, QColor(238, 238, 238));
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, QColor(238, 238, 238));
  dark.setColor(QPalette::Highlight, QColor(53, 132, 228));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  QApplication::setPalette(dark);
  QCOMPARE(ContrastRatio(Qt::black, Qt::white), 21.0);
  QVERIFY(ContrastRatio(dark.color(QPalette::Highlight), Qt::white) < 4.5);  // as some themes have
  Form1 form(AppFolder(folder_->path()), opener_, reporter_);
  form.Load();
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  auto* text1 = form.findChild<QLineEdit*>("Text1");
  QTest::mouseClick(text1, Qt::LeftButton);
  TypeText(text1, "list");
  QTest::keyClick(text1, Qt::Key_Return);
  LineList* list1 = form.findChild<LineList*>("List1");
  LineList* list2 = form.findChild<LineList*>("List2");
  QCOMPARE(list2->count(), 2);
  QCOMPARE(list1->palette().color(QPalette::Base), dark.color(QPalette::Base));
  QCOMPARE(list2->palette().color(QPalette::Base), QColor(255, 227, 240));
  for (LineList* list : {list1, list2}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    // The selection is drawn as the window shows it once the focus has gone elsewhere too.
    for (bool focused : {true, false}) {
      if (!focused) QTest::mouseClick(text1, Qt::LeftButton);
      const QImage image = list->viewport()->grab().toImage();
      for (int row : {0, 1}) {
        const QRect line = list->visualRect(list->model()->index(row, 0)) & image.rect();
        const double contrast = TextContrast(image, line);
        QVERIFY2(contrast >= 4.5, qPrintable(QString("%1 line %2%3: contrast %4")
                                                 .arg(list->objectName())
                                                 .arg(row)
                                                 .arg(row == 1 ? " (selected)" : "")
                                                 .arg(contrast)));
      }
    }
  }
  const QString shot = QStringLiteral(QUORVEL_BUILD_DIR "/dark_palette.png");
  form.grab().save(shot);
  qInfo("the window under a dark palette: %s", qPrintable(shot));
  TypeText(text1, "zzz");
  QTest::keyClick(text1, Qt::Key_Return);
  QCOMPARE(list2->count(), 0);
  const QImage empty = list2->viewport()->grab().toImage();
  QVERIFY(TextContrast(empty, empty.rect()) >= 4.5);
  QApplication::setPalette(light);
}

// A search without a match paints 見つかりませんでした in the empty results list, which still
// holds no line; a blank keyword and a search with matches paint nothing.
void Form1Test::noMatchIsPainted() {
  LineList* list2 = List("List2");
  auto dark_pixels = [list2] {
    const QImage image = list2->viewport()->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 96;
    }
    return count;
  };
  QCOMPARE(dark_pixels(), 0);
  Search("zzz");
  QCOMPARE(list2->count(), 0);
  QCOMPARE(list2->emptyText(), QString("見つかりませんでした"));
  QVERIFY(dark_pixels() > 50);
  QCOMPARE(Layout(), QString("normal"));
  Step("list1");
  QCOMPARE(Layout(), QString("catalog widened"));  // still a list without lines
  Search("   ");
  QCOMPARE(list2->emptyText(), QString());
  QCOMPARE(dark_pixels(), 0);
  Search("zzz");
  Search("list");
  QCOMPARE(list2->count(), 2);
  QCOMPARE(list2->emptyText(), QString());
}

// What a screen reader is told: each control's name, the lists' description with their keys,
// the lines without their padding, and the window as a frame of its own.
void Form1Test::accessibleNames() {
  Search("list");
  auto name_of = [](QObject* object, QAccessible::Text text = QAccessible::Name) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(text) : QString("(none)");
  };
  QCOMPARE(name_of(Find<QLineEdit>("Text1")), QString("キーワード"));
  QCOMPARE(name_of(List("List1")), QString("カタログ一覧"));
  QCOMPARE(name_of(List("List2")), QString("検索結果"));
  QCOMPARE(name_of(Find<QPushButton>("Command1")), QString("検索"));
  QCOMPARE(name_of(Find<QPushButton>("Command2")), QString("表示サイズの切替"));
  for (const char* list : {"List1", "List2"}) {
    QCOMPARE(
        name_of(List(list), QAccessible::Description),
        QString("ダブルクリックすると関連付け起動します。Enter キーでも開きます。メニューキーか "
                "Shift+F10 で、フォルダーを開く、パスをコピーなどの操作を選べます"));
  }
  QCOMPARE(QAccessible::queryAccessibleInterface(form_.get())->role(), QAccessible::Window);
  QAccessibleInterface* list2 = QAccessible::queryAccessibleInterface(List("List2"));
  QStringList lines;
  for (int i = 0; i < list2->childCount(); ++i) {
    QAccessibleInterface* child = list2->child(i);
    if (child->role() == QAccessible::ListItem) lines << child->text(QAccessible::Name);
  }
  QCOMPARE(lines, QStringList({"ＬＩＳＴ of files、全角の題名、Guide\\list.txt",
                               "申請書、ｶﾀｶﾅ と list、Forms\\form.pdf"}));
}

void Form1Test::spokenLines_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("remarks");  // empty for a catalog line
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("spoken");
  QTest::newRow("catalog line") << "はじめに"
                                << ""
                                << "Guide\\intro.txt"
                                << "はじめに、Guide\\intro.txt";
  QTest::newRow("result line") << "申請書"
                               << "ｶﾀｶﾅ と list"
                               << "Forms\\form.pdf"
                               << "申請書、ｶﾀｶﾅ と list、Forms\\form.pdf";
  QTest::newRow("blank remarks") << "題"
                                 << " "
                                 << "A\\a.txt"
                                 << "題、A\\a.txt";
  QTest::newRow("spaces inside stay") << "  題 名  "
                                      << "備 考"
                                      << "A\\a b.txt"
                                      << "題 名、備 考、A\\a b.txt";
}

// A line is spoken as its columns: title, remarks and path, without the padding spaces; a
// double-byte character at a column's edge does not shift the columns.
void Form1Test::spokenLines() {
  QFETCH(QString, title);
  QFETCH(QString, remarks);
  QFETCH(QString, path);
  QFETCH(QString, spoken);
  std::u16string line = FitColumns(ToU16(title), 60);
  if (!remarks.isEmpty()) line += FitColumns(ToU16(remarks), 74);
  line += FitColumns(ToU16(path), 31);
  QCOMPARE(SpokenLine(ToQString(line)), spoken);
}

// The window belongs to the menu entry org.quorvel.menu, and has an icon also where no icon
// theme holds the program's: the one built in.
void Form1Test::desktopIdentity() {
  SetDesktopIdentity();
  QCOMPARE(QGuiApplication::desktopFileName(), QString("org.quorvel.menu"));
  QCOMPARE(QCoreApplication::applicationName(), QString("quorvel-menu"));
  QVERIFY(QIcon::themeName().isEmpty() || !QIcon::hasThemeIcon("org.quorvel.menu"));
  const QImage icon = form_->windowIcon().pixmap(48, 48).toImage();
  QCOMPARE(icon.size(), QSize(48, 48));
  // Drawn, not blank: the SVG was rendered.
  QSet<QRgb> colours;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) colours.insert(icon.pixel(x, y));
  }
  QVERIFY(colours.size() > 3);
}

// A click on a list without the focus, scrolled away from its current line, takes the line under
// the pointer: the current line comes back with the focus without scrolling the list to it.
void Form1Test::clickOnAListWithoutTheFocus() {
  std::string catalog;
  for (int i = 0; i < 200; ++i) {
    catalog += "G" + std::to_string(1000 + i) + ",f" + std::to_string(i) + ".txt,T" +
               std::to_string(i) + ",r\r\n";
  }
  folder_->WriteCatalog(catalog);
  form_->Reload();
  QTRY_VERIFY(!form_->busy());
  LineList* list1 = List("List1");
  QCOMPARE(list1->count(), 200);
  list1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list1, Qt::Key_Down);
  QTest::mouseClick(Find<QLineEdit>("Text1"), Qt::LeftButton);
  list1->verticalScrollBar()->setValue(list1->verticalScrollBar()->maximum());
  QCoreApplication::processEvents();
  const QPoint at = list1->visualRect(list1->model()->index(190, 0)).center();
  QTest::mouseDClick(list1->viewport(), Qt::LeftButton, {}, at);
  QCOMPARE(list1->SelectedRow(), 190);
  QCOMPARE(opener_.paths, std::vector<std::string>{folder_->path() + "1190/f190.txt"});
}

// A tooltip shown while the lists change: the late answer for a line that is gone changes
// nothing, and an answer is not asked for again while the tooltip is up.
void Form1Test::tooltipAfterTheListChanged() {
  auto* presence = form_->findChild<FilePresence*>();
  QVERIFY(presence);
  QSignalSpy answers(presence, &FilePresence::Known);
  Search("list");
  LineList* list2 = List("List2");
  auto hover = [](LineList* list, int row) {
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
  };
  hover(list2, 1);
  Search("zzz");
  LineList* list1 = List("List1");
  hover(list1, 0);
  QTRY_VERIFY(QToolTip::text().contains("Guide/intro.txt"));
  const auto so_far = answers.count();
  QTest::qWait(300);
  // At most the two answers still on their way, one for each line hovered; asking again on
  // each answer made hundreds.
  QVERIFY2(answers.count() <= so_far + 2, qPrintable(QString::number(answers.count() - so_far)));
  QToolTip::hideText();
}

// The menu's entries act on the line it was opened for, though a reload changes the list
// while it is shown.
void Form1Test::menuActsOnTheLineItWasOpenedFor() {
  LineList* list1 = List("List1");
  QMenu* menu = OpenLineMenu(list1, "menu key", 1);
  QVERIFY(menu);
  folder_->WriteCatalog(Cp932("1Guide,intro.txt,\"はじめに\",\"r\"\r\n"));
  form_->Reload();
  QTRY_VERIFY(!form_->busy());
  QCOMPARE(list1->count(), 1);
  QTest::keyClick(menu, Qt::Key_O);
  QCOMPARE(opener_.paths, std::vector<std::string>{folder_->path() + "Forms/form.pdf"});
}

void Form1Test::goToCatalogLineRefused_data() {
  QTest::addColumn<QString>("catalog");  // in place of the sample, before the search
  QTest::addColumn<QString>("keyword");
  QTest::addColumn<QString>("changed");  // the catalog after the search; empty for none
  QTest::addColumn<QString>("told");
  QTest::newRow("catalog changed after the search")
      << ""
      << "list" << QString("0New,n.txt,\"new\",\"r\"\r\n") + kCatalog
      << "カタログが変わったので、カタログの行へ移動できません。F5 "
         "で一覧を読み直し、検索し直してください";
  QTest::newRow("a leading blank group")
      << QString(" ,lead.txt,\"先頭 list\",\"r\"\r\n") + kCatalog << "先頭"
      << ""
      << "この行のグループはカタログ一覧にありません。グループコードが空のレコードで始まるカタログ"
         "の先頭です";
}

// The catalog line of a result line is gone to only where the catalog list and the results
// were read from the same file as the search for it; otherwise the window says why.
void Form1Test::goToCatalogLineRefused() {
  QFETCH(QString, catalog);
  QFETCH(QString, keyword);
  QFETCH(QString, changed);
  QFETCH(QString, told);
  if (!catalog.isEmpty()) {
    folder_->WriteCatalog(Cp932(catalog.toStdString()));
    form_->Reload();
    QTRY_VERIFY(!form_->busy());
  }
  Search(QString::fromUtf8(keyword.toUtf8()));
  LineList* list2 = List("List2");
  QVERIFY(list2->count() > 0);
  if (!changed.isEmpty()) folder_->WriteCatalog(Cp932(changed.toStdString()));
  QMenu* menu = OpenLineMenu(list2, "menu key", 0);
  QVERIFY(menu);
  const int selected = List("List1")->SelectedRow();
  QTest::keyClick(menu, Qt::Key_G);
  QTRY_COMPARE(reporter_.catalog, QStringList{told});
  QCOMPARE(List("List1")->SelectedRow(), selected);
}

// A search that fails has its message box, and no announcement that it found nothing.
void Form1Test::failedSearchIsNotAnnounced() {
  Search("list");
  auto* announcement = Find<QWidget>("Announcement");
  QCOMPARE(announcement->accessibleName(), QString("2 件見つかりました"));
  std::filesystem::remove(folder_->path() + "quorvelitiran.csv");
  Search("zzz");
  QCOMPARE(reporter_.catalog.size(), 1);
  QCOMPARE(announcement->accessibleName(), QString("2 件見つかりました"));
}

QMenu* Form1Test::OpenLineMenu(LineList* list, const QString& how, int row) {
  const QRect line = list->visualRect(list->model()->index(row, 0));
  if (how == "right click") {
    // The button, then the menu event the window system makes of it.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, line.center());
    QContextMenuEvent click(QContextMenuEvent::Mouse, line.center(),
                            list->viewport()->mapToGlobal(line.center()));
    QApplication::sendEvent(list->viewport(), &click);
  } else {
    list->setFocus(Qt::TabFocusReason);
    list->SetCurrentRow(row);
    QTest::keyClick(list, how == "menu key" ? Qt::Key_Menu : Qt::Key_F10,
                    how == "menu key" ? Qt::NoModifier : Qt::ShiftModifier);
  }
  QMenu* menu = nullptr;
  [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))); }();
  if (menu) [&] { QCOMPARE(menu->objectName(), QString("LineMenu")); }();
  return menu;
}

// Whether a file is there is asked on a thread of its own: an answer that comes after the wait
// is told by a signal, and each ask looks again.
void Form1Test::filePresence() {
  FilePresence presence;
  QSignalSpy known(&presence, &FilePresence::Known);
  const std::string file = folder_->path() + "late.txt";
  const FilePresence::State first = presence.Ask(file, std::chrono::milliseconds(0));
  QVERIFY(first == FilePresence::State::kMissing || first == FilePresence::State::kUnknown);
  QTRY_COMPARE(known.count(), 1);
  QCOMPARE(known[0][0].value<std::string>(), file);
  folder_->Write("late.txt", "entry");
  QCOMPARE(presence.Ask(file, std::chrono::seconds(5)), FilePresence::State::kThere);
  QCOMPARE(presence.Ask(folder_->path() + "gone.txt", std::chrono::seconds(5)),
           FilePresence::State::kMissing);
}

void Form1Test::lineTooltips_data() {
  QTest::addColumn<bool>("there");
  QTest::addColumn<QString>("state");
  QTest::newRow("file there") << true << "ファイルがあります";
  QTest::newRow("file missing") << false << "ファイルが見つかりません";
}

// A line's tooltip keeps what a double-click does, and adds the file's full path and whether
// the file is there.
void Form1Test::lineTooltips() {
  QFETCH(bool, there);
  QFETCH(QString, state);
  if (there) folder_->Write("Forms/form.pdf", "entry");
  LineList* list1 = List("List1");
  const QPoint at = list1->visualRect(list1->model()->index(1, 0)).center();
  QHelpEvent help(QEvent::ToolTip, at, list1->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list1->viewport(), &help);
  QTRY_COMPARE(QToolTip::text(), "ダブルクリックすると関連付け起動します\n" +
                                     QString::fromStdString(folder_->path()) + "Forms/form.pdf\n" +
                                     state);
  QToolTip::hideText();
}

void Form1Test::sidewaysKeys_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QString>("to");  // columns from the left, or "end"
  QTest::newRow("Right") << "List1" << QList<int>{Qt::Key_Right} << "1";
  QTest::newRow("Right three times")
      << "List2" << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << "3";
  QTest::newRow("Right and Left") << "List2" << QList<int>{Qt::Key_Right, Qt::Key_Left} << "0";
  QTest::newRow("Left at the start") << "List1" << QList<int>{Qt::Key_Left} << "0";
  QTest::newRow("End") << "List2" << QList<int>{Qt::Key_End} << "end";
  QTest::newRow("End and Home") << "List1" << QList<int>{Qt::Key_End, Qt::Key_Home} << "0";
  QTest::newRow("Right past the end") << "List1" << QList<int>{Qt::Key_End, Qt::Key_Right} << "end";
}

// The lines are wider than the lists: the arrows scroll sideways a column of text at a time,
// Home and End to the ends, and the current line stays.
void Form1Test::sidewaysKeys() {
  QFETCH(QString, list);
  QFETCH(QList<int>, keys);
  QFETCH(QString, to);
  Search("list");
  LineList* view = List(qPrintable(list));
  view->setFocus(Qt::TabFocusReason);
  QTest::keyClick(view, Qt::Key_Down);
  const int row = view->currentRow();
  QScrollBar* bar = view->horizontalScrollBar();
  QTRY_VERIFY(bar->maximum() > 0);
  for (int key : keys) QTest::keyClick(view, static_cast<Qt::Key>(key));
  const int column = QFontMetrics(view->font()).horizontalAdvance(QLatin1Char('0'));
  QCOMPARE(bar->value(), to == "end" ? bar->maximum() : to.toInt() * column);
  QCOMPARE(view->currentRow(), row);
}

void Form1Test::lineMenu_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("key");  // the access key of the entry chosen
  QTest::addColumn<QString>("done");
  for (const char* how : {"right click", "menu key", "shift+f10"}) {
    QTest::addRow("List1, %s, open", how) << "List1" << how << int(Qt::Key_O) << "opened";
    QTest::addRow("List2, %s, folder", how) << "List2" << how << int(Qt::Key_F) << "shown";
  }
  QTest::newRow("List1, copy") << "List1"
                               << "right click" << int(Qt::Key_C) << "copied";
  QTest::newRow("List2, copy") << "List2"
                               << "menu key" << int(Qt::Key_C) << "copied";
  QTest::newRow("List2, go to the catalog line") << "List2"
                                                 << "right click" << int(Qt::Key_G) << "went";
}

// The menu of a line, by a right click, the Menu key and Shift+F10, each entry by its access
// key: the second result line (申請書, Forms\form.pdf) or the second catalog line (the same file).
void Form1Test::lineMenu() {
  QFETCH(QString, list);
  QFETCH(QString, how);
  QFETCH(int, key);
  QFETCH(QString, done);
  Search("list");
  LineList* view = List(qPrintable(list));
  QMenu* menu = OpenLineMenu(view, how, 1);
  QVERIFY(menu);
  QStringList entries;
  for (QAction* action : menu->actions()) entries << action->text();
  QStringList expected{"開く(&O)", "フォルダーを開く(&F)", "パスをコピー(&C)"};
  if (list == "List2") expected << "カタログの行へ移動(&G)";
  QCOMPARE(entries, expected);
  QApplication::clipboard()->clear();
  QTest::keyClick(menu, static_cast<Qt::Key>(key));
  QTRY_VERIFY(!QApplication::activePopupWidget());
  const std::string path = folder_->path() + "Forms/form.pdf";
  QCOMPARE(opener_.paths,
           done == "opened" ? std::vector<std::string>{path} : std::vector<std::string>{});
  QCOMPARE(opener_.shown,
           done == "shown" ? std::vector<std::string>{path} : std::vector<std::string>{});
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  if (done == "copied") {
    QCOMPARE(copied->text(), QString::fromStdString(path));
    QCOMPARE(copied->data("text/uri-list").trimmed(),
             QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded());
  } else {
    QVERIFY(!copied || copied->text().isEmpty());
  }
  if (done == "went") {
    LineList* list1 = List("List1");
    QTRY_COMPARE(form_->focusWidget(), list1);
    QCOMPARE(list1->SelectedRow(), 1);
    QCOMPARE(list1->currentRow(), 1);
    QCOMPARE(Layout(), QString("normal"));
  }
}

// Below the last line of a list nothing is selected: the menu opens the application folder,
// as a double-click there does, and offers nothing else.
void Form1Test::lineMenuWithoutALine() {
  LineList* list2 = List("List2");
  list2->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list2, Qt::Key_Menu);
  QMenu* menu = nullptr;
  QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
  QList<bool> enabled;
  for (QAction* action : menu->actions()) enabled << action->isEnabled();
  QCOMPARE(enabled, (QList<bool>{true, false, false, false}));
  QTest::keyClick(menu, Qt::Key_O);
  QCOMPARE(opener_.paths, std::vector<std::string>{folder_->path()});
}

// Ctrl+C copies the path of the line's file, Ctrl+Shift+C the line as it is shown.
void Form1Test::copyKeys() {
  Search("list");
  LineList* list2 = List("List2");
  list2->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list2, Qt::Key_Down);
  QTest::keyClick(list2, Qt::Key_C, Qt::ControlModifier);
  const QString path = QString::fromStdString(folder_->path()) + "Guide/list.txt";
  QCOMPARE(QApplication::clipboard()->text(), path);
  QCOMPARE(QApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
  QTest::keyClick(list2, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(QApplication::clipboard()->text(), list2->lines().Line(0));
  QCOMPARE(QApplication::clipboard()->text().size(), list2->lines().Line(0).size());
}

void Form1Test::drag_data() {
  QTest::addColumn<bool>("there");
  QTest::newRow("file there") << true;
  QTest::newRow("file missing") << false;
}

// A line dragged with the mouse carries its file as a URI list, and its path as text; a line
// whose file is not there drags nothing, and says so at the pointer.
void Form1Test::drag() {
  QFETCH(bool, there);
  const QString file = QString::fromStdString(folder_->path()) + "Forms/form.pdf";
  if (there) folder_->Write("Forms/form.pdf", "entry");
  LineList* list1 = List("List1");
  const QPoint at = list1->visualRect(list1->model()->index(1, 0)).center();
  QTest::mousePress(list1->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseMove(list1->viewport(), at + QPoint(2, 0));
  QTest::mouseMove(list1->viewport(), at + QPoint(QApplication::startDragDistance() + 10, 4));
  // A drag has ended on this platform, which drops nothing; it is deleted later.
  const QDrag* drag = list1->findChild<QDrag*>("LineDrag");
  if (there) {
    QVERIFY(drag);
    QCOMPARE(drag->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
    QCOMPARE(drag->mimeData()->text(), file);
  } else {
    QVERIFY(!drag);
    QTRY_COMPARE(QToolTip::text(), "ファイルがないため、ドラッグできません\n" + file);
  }
  QTest::mouseRelease(list1->viewport(), Qt::LeftButton, {}, at);
  QToolTip::hideText();
}

void Form1Test::keywordBoxLeadsToTheResults_data() {
  QTest::addColumn<QString>("keyword");
  QTest::addColumn<QStringList>("keys");  // from the keyword box, after the search
  QTest::addColumn<QString>("focus");     // where the focus ends
  QTest::addColumn<int>("selected");      // the selected result line, -1 for none
  QTest::newRow("Down to the first line") << "list" << QStringList{"Down"} << "List2" << 0;
  QTest::newRow("Page Down too") << "list" << QStringList{"PageDown"} << "List2" << 0;
  QTest::newRow("Down and Down") << "list" << QStringList{"Down", "Down"} << "List2" << 1;
  QTest::newRow("Up from the first line") << "list" << QStringList{"Down", "Up"} << "Text1" << 0;
  QTest::newRow("Up from the second line")
      << "list" << QStringList{"Down", "Down", "Up"} << "List2" << 0;
  QTest::newRow("no results: Down stays") << "zzz" << QStringList{"Down"} << "Text1" << -1;
  QTest::newRow("Enter searches again") << "list" << QStringList{"Return"} << "Text1" << -1;
}

// A search leaves the focus in the keyword box with the first result current; Down leads to
// the results, Up on the first one back; the layout stays the normal one throughout.
void Form1Test::keywordBoxLeadsToTheResults() {
  QFETCH(QString, keyword);
  QFETCH(QStringList, keys);
  QFETCH(QString, focus);
  QFETCH(int, selected);
  Search(keyword);
  LineList* list2 = List("List2");
  QCOMPARE(QApplication::focusWidget()->objectName(), QString("Text1"));
  QCOMPARE(list2->currentRow(), list2->count() > 0 ? 0 : -1);
  const QMap<QString, Qt::Key> named{{"Down", Qt::Key_Down},
                                     {"Up", Qt::Key_Up},
                                     {"PageDown", Qt::Key_PageDown},
                                     {"Return", Qt::Key_Return}};
  for (const QString& key : keys) {
    QTest::keyClick(QApplication::focusWidget(), named[key]);
    QTRY_VERIFY(!form_->busy());
  }
  QCOMPARE(QApplication::focusWidget()->objectName(), focus);
  QCOMPARE(list2->SelectedRow(), selected);
  QCOMPARE(Layout(), QString("normal"));
}

// The focus is seen on a list with no line to outline: a frame inside its edge.
void Form1Test::focusFrameOnAnEmptyList() {
  LineList* list2 = List("List2");
  QTest::keyClick(List("List1"), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), list2);
  QCoreApplication::processEvents();
  const QImage focused = list2->viewport()->grab().toImage();
  QTest::mouseClick(Find<QLineEdit>("Text1"), Qt::LeftButton);
  QCoreApplication::processEvents();
  const QImage away = list2->viewport()->grab().toImage();
  QCOMPARE(focused.size(), away.size());
  // Every edge has a frame along it, and the inside is as it was.
  const int w = focused.width(), h = focused.height();
  auto differs_along = [&](QPoint from, QPoint step, int count) {
    int different = 0;
    for (int i = 0; i < count; ++i) {
      const QPoint p = from + i * step;
      for (int inset = 0; inset < 4; ++inset) {
        const QPoint q = p + inset * QPoint(step.y() != 0 ? (from.x() == 0 ? 1 : -1) : 0,
                                            step.x() != 0 ? (from.y() == 0 ? 1 : -1) : 0);
        if (focused.pixel(q) != away.pixel(q)) {
          ++different;
          break;
        }
      }
    }
    return different;
  };
  QVERIFY(differs_along({0, 0}, {1, 0}, w) > w / 2);
  QVERIFY(differs_along({0, h - 1}, {1, 0}, w) > w / 2);
  QVERIFY(differs_along({0, 0}, {0, 1}, h) > h / 2);
  QVERIFY(differs_along({w - 1, 0}, {0, 1}, h) > h / 2);
  QCOMPARE(focused.copy(8, 8, w - 16, h - 16), away.copy(8, 8, w - 16, h - 16));
}

// After each search a screen reader hears how many lines were found, as a notification that
// shows anew each time; the empty list says 見つかりませんでした as its description.
void Form1Test::searchIsAnnounced() {
  auto* announcement = Find<QWidget>("Announcement");
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(announcement);
  QCOMPARE(spoken->role(), QAccessible::Notification);
  struct Shows : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      count += event->type() == QEvent::Show;
      return false;
    }
  } shows;
  announcement->installEventFilter(&shows);
  struct Step {
    const char* keyword;
    const char* said;
    const char* description;
  };
  QAccessibleInterface* list2 = QAccessible::queryAccessibleInterface(List("List2"));
  const QString usual = list2->text(QAccessible::Description);
  int shown = 0;
  for (const Step& step : {Step{"list", "2 件見つかりました", nullptr},
                           Step{"zzz", "見つかりませんでした", "見つかりませんでした"},
                           Step{"zzz", "見つかりませんでした", "見つかりませんでした"},
                           Step{"ＰＣ", "1 件見つかりました", nullptr}}) {
    Search(QString::fromUtf8(step.keyword));
    QCOMPARE(spoken->text(QAccessible::Name), QString::fromUtf8(step.said));
    QCOMPARE(shows.count, ++shown);
    QVERIFY(announcement->isVisible());
    QCOMPARE(list2->text(QAccessible::Description),
             step.description ? QString::fromUtf8(step.description) : usual);
  }
  announcement->removeEventFilter(&shows);
}

// A screen reader reads the controls in the Tab order.
void Form1Test::readingOrderIsTheTabOrder() {
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(form_.get());
  QStringList order;
  for (int i = 0; i < frame->childCount(); ++i) order << frame->child(i)->object()->objectName();
  QCOMPARE(order, QStringList({"List1", "List2", "Command1", "Text1", "Command2", "Label1",
                               "Announcement"}));
  for (int i = 0; i < frame->childCount(); ++i) QCOMPARE(frame->indexOfChild(frame->child(i)), i);
}

// Only the list with the focus has a focused line, for a screen reader as on the screen.
void Form1Test::onlyTheFocusedListHasAFocusedLine() {
  Search("list");
  auto focused_lines = [](LineList* list) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    int focused = 0;
    for (int i = 0; i < iface->childCount(); ++i) {
      QAccessibleInterface* child = iface->child(i);
      if (child->role() == QAccessible::ListItem && child->state().focused) ++focused;
    }
    return focused;
  };
  LineList* list1 = List("List1");
  LineList* list2 = List("List2");
  QTest::keyClick(Find<QLineEdit>("Text1"), Qt::Key_Down);
  QCOMPARE(QApplication::focusWidget(), list2);
  QCOMPARE(focused_lines(list2), 1);
  QCOMPARE(focused_lines(list1), 0);
  // Into the catalog list and back: each list's line is current again where it was.
  QTest::keyClick(list2, Qt::Key_Down);
  QTest::keyClick(list2, Qt::Key_Tab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), list1);
  QCOMPARE(focused_lines(list1), 1);
  QCOMPARE(focused_lines(list2), 0);
  QCOMPARE(list2->currentRow(), 1);
  QTest::keyClick(list1, Qt::Key_Tab);
  QCOMPARE(list2->currentIndex().row(), 1);
  QCOMPARE(focused_lines(list2), 1);
}

namespace {
// Minutes written in kanji, in romaji, and a line of neither.
const char* const kMinutesCatalog =
    "1Reports,minutes.txt,\"職員会議 議事録\",\"r\"\r\n"
    "2Misc,a.txt,\"gijiroku notes\",\"r\"\r\n"
    "3X,b.txt,\"その他\",\"r\"\r\n";
}  // namespace

void Form1Test::UseMinutes() {
  folder_->WriteCatalog(Cp932(kMinutesCatalog));
  form_->Reload();
  QTRY_VERIFY(!form_->busy());
}

void Form1Test::romajiSearch_data() {
  QTest::addColumn<QString>("keyword");
  QTest::addColumn<QString>("how");
  QTest::addColumn<QStringList>("titles");  // of the result lines
  QTest::addColumn<QString>("empty");       // what the empty list says
  QTest::newRow("Enter: the keyword alone") << "gijiroku"
                                            << "enter" << QStringList{"gijiroku notes"} << "";
  QTest::newRow("Shift+Enter: its readings too")
      << "gijiroku"
      << "shift+enter" << QStringList{"職員会議 議事録", "gijiroku notes"} << "";
  QTest::newRow("Shift+click") << "gijiroku"
                               << "shift+click" << QStringList{"職員会議 議事録", "gijiroku notes"}
                               << "";
  QTest::newRow("full-width letters")
      << "ＧＩＪＩＲＯＫＵ"
      << "shift+enter" << QStringList{"職員会議 議事録", "gijiroku notes"} << "";
  QTest::newRow("nothing, with a reading: the hint")
      << "kaigi"
      << "enter" << QStringList{}
      << "見つかりませんでした。ローマ字読み（かいぎ）で探すには Shift+Enter";
  QTest::newRow("the readings too") << "kaigi"
                                    << "shift+enter" << QStringList{"職員会議 議事録"} << "";
  QTest::newRow("nothing, without a reading") << "xyz"
                                              << "enter" << QStringList{} << "見つかりませんでした";
  QTest::newRow("nothing with the readings either")
      << "tokyo"
      << "shift+enter" << QStringList{} << "見つかりませんでした";
}

// Shift+Enter in the keyword box and a Shift+click on 検索 search with the keyword's romaji
// readings too; a plain search that finds nothing for a keyword that reads as romaji says how.
void Form1Test::romajiSearch() {
  QFETCH(QString, keyword);
  QFETCH(QString, how);
  QFETCH(QStringList, titles);
  QFETCH(QString, empty);
  UseMinutes();
  auto* text1 = Find<QLineEdit>("Text1");
  if (how == "shift+click") {
    QTest::mouseClick(text1, Qt::LeftButton);
    TypeText(text1, keyword);
    QTest::mouseClick(Find<QPushButton>("Command1"), Qt::LeftButton, Qt::ShiftModifier);
    QTRY_VERIFY(!form_->busy());
  } else {
    Search(keyword, how == "shift+enter" ? Qt::ShiftModifier : Qt::NoModifier);
  }
  LineList* list2 = List("List2");
  QStringList found;
  for (int row = 0; row < list2->count(); ++row) {
    found << SpokenLine(list2->lines().Line(row)).section(QStringLiteral("、"), 0, 0);
  }
  QCOMPARE(found, titles);
  QCOMPARE(list2->emptyText(), empty);
  // A screen reader hears the hint too.
  if (titles.isEmpty()) QCOMPARE(Find<QWidget>("Announcement")->accessibleName(), empty);
  QCOMPARE(text1->toolTip().isEmpty(), how == "enter");
}

// The keyword box's menu makes romaji readings the default for Enter, remembered in the
// settings file for the next window.
void Form1Test::romajiByDefaultIsRemembered() {
  folder_->WriteCatalog(Cp932(kMinutesCatalog));
  for (bool checked : {false, true}) {
    Form1 form(AppFolder(folder_->path()), opener_, reporter_);
    form.Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* text1 = form.findChild<QLineEdit*>("Text1");
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            text1->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(text1, &click);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QCOMPARE(menu->objectName(), QString("KeywordMenu"));
    auto* romaji = menu->findChild<QAction*>("RomajiByDefault");
    QVERIFY(romaji && romaji->isCheckable());
    QCOMPARE(romaji->text(), QString("ローマ字読みでも検索(&R)"));
    QCOMPARE(romaji->isChecked(), checked);
    if (!checked) {
      QTest::keyClick(menu, Qt::Key_R);
      QTRY_VERIFY(!QApplication::activePopupWidget());
      QVERIFY(std::filesystem::exists(config_.path() + "quorvel-menu/quorvel-menu.conf"));
    } else {
      menu->close();
      TypeText(text1, "gijiroku");
      QTest::keyClick(text1, Qt::Key_Return);
      QTRY_VERIFY(!form.busy());
      QCOMPARE(form.findChild<LineList*>("List2")->count(), 2);
    }
  }
}

// Without a dictionary the keyword's kana are still searched, and a note below the results
// says that the dictionary is missing.
void Form1Test::romajiWithoutADictionary() {
  UseMinutes();
  const QByteArray dictionary = qgetenv("QUORVEL_ROMAJI_DICTIONARY");
  qputenv("QUORVEL_ROMAJI_DICTIONARY", QByteArray::fromStdString(dictionary_.path() + "none"));
  Search("gijiroku", Qt::ShiftModifier);
  qputenv("QUORVEL_ROMAJI_DICTIONARY", dictionary);
  auto* text1 = Find<QLineEdit>("Text1");
  LineList* list2 = List("List2");
  QCOMPARE(list2->count(), 1);
  QVERIFY2(list2->note()->isVisible() && list2->note()->text().contains("none"),
           qPrintable(list2->note()->text()));
  QVERIFY(text1->toolTip().contains(QString::fromUtf8("ぎじろく")));
  QVERIFY(reporter_.catalog.isEmpty());
}

// A line found through a reading is highlighted in light blue with a line under it, the typed
// keyword's own matches in the usual yellow; the keyword box's tooltip names the words.
void Form1Test::romajiHighlight() {
  UseMinutes();
  Search("gijiroku", Qt::ShiftModifier);
  auto* text1 = Find<QLineEdit>("Text1");
  QVERIFY2(text1->toolTip().contains("議事録"), qPrintable(text1->toolTip()));
  LineList* list2 = List("List2");
  QCOMPARE(list2->count(), 2);
  // 職員会議 議事録: 議事録 in columns 10-15, through its reading alone.
  QCOMPARE(list2->Matches(list2->lines().Line(0)), std::vector<TextRange>{});
  QCOMPARE(list2->ReadingMatches(list2->lines().Line(0)), (std::vector<TextRange>{{5, 8}}));
  QCOMPARE(list2->Matches(list2->lines().Line(1)).front(), (TextRange{0, 8}));
  QCoreApplication::processEvents();
  const QImage image = list2->viewport()->grab().toImage();
  const int cell = QFontMetrics(list2->font()).horizontalAdvance(QLatin1Char('0'));
  const double ratio = image.devicePixelRatio();
  auto colour_at = [&](int row, int column, int from_bottom) {
    const QRect line = list2->visualRect(list2->model()->index(row, 0));
    const int x = static_cast<int>((line.left() + 4 + column * cell + cell / 2) * ratio);
    const int y =
        static_cast<int>((from_bottom < 0 ? line.top() : line.bottom() - from_bottom) * ratio);
    return image.pixelColor(x, y);
  };
  QCOMPARE(colour_at(0, 11, -1), ReadingMatchBackground());
  QCOMPARE(colour_at(0, 11, 0), ReadingMatchUnderline());
  QVERIFY(colour_at(0, 2, -1) != ReadingMatchBackground());
  QCOMPARE(colour_at(1, 2, -1), MatchBackground());
  QVERIFY(colour_at(1, 2, 0) != ReadingMatchUnderline());
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
