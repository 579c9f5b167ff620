// The main window.
#include "window/form1.h"

#include <QAccessible>
#include <QApplication>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <iostream>
#include <vector>

#include "catalog/cli/command_line.h"
#include "catalog/format/app_folder.h"
#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_file.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/open_entry.h"
#include "catalog/search/catalog_row.h"
#include "catalog/search/romaji_words.h"
#include "catalog/search/search.h"
#include "catalog/text/chars.h"
#include "catalog/text/utf8.h"
#include "window/announcement.h"
#include "window/catalog_location.h"
#include "window/catalog_work.h"
#include "window/file_presence.h"
#include "window/fonts.h"
#include "window/form_accessible.h"
#include "window/line_list.h"
#include "window/readable_palette.h"
#include "window/reporter.h"
#include "window/search_settings.h"

namespace quorvel {
namespace {

constexpr int kClientWidthTwips = 15240;
constexpr int kClientHeightTwips = 7815;
constexpr int kOuterWidthTwips = 15360;
constexpr int kOuterHeightTwips = 8220;
constexpr TwipRect kList2Designed{5400, 225, 9690, 6060};
constexpr TwipRect kCommand1{11850, 7050, 915, 465};
constexpr TwipRect kText1{7650, 7050, 3915, 390};
constexpr TwipRect kLabel1{7725, 6525, 4965, 240};
constexpr TwipRect kCommand2{13125, 6525, 1740, 465};
constexpr int kList1ExtentTwips = 10200;
constexpr int kList2ExtentTwips = 18840;
const QColor kResultsBackground(255, 227, 240);

const char* const kListTip = "ダブルクリックすると関連付け起動します";
// What a screen reader says of the lists: the keys too.
const char* const kListDescription =
    "ダブルクリックすると関連付け起動します。Enter キーでも開きます。メニューキーか Shift+F10 "
    "で、フォルダーを開く、パスをコピーなどの操作を選べます";
const char* const kNoMatch = "見つかりませんでした";
const char* const kRomajiHint = "見つかりませんでした。ローマ字読み（%1）で探すには Shift+Enter";
const char* const kCatalogChanged =
    "カタログが変わったので、カタログの行へ移動できません。F5 "
    "で一覧を読み直し、検索し直してください";
const char* const kRecordGone =
    "この行のレコードがカタログにもうないので、カタログの行へ移動できません";
const char* const kGroupUnlisted =
    "この行のグループはカタログ一覧にありません。グループコードが空のレコードで始まるカタログの先頭"
    "です";
const char* const kGroupPastTheCut =
    "この行のグループは、読み込みを中止したカタログ一覧の先にあります。F5 で読み直してください";
const char* const kSearchCut = "検索を中止しました。ここまでに見つかった行です";
const char* const kListCut = "読み込みを中止しました。カタログの途中までの行です";
const char* const kReloadCut = "読み直しを中止しました。一覧は前に読んだときのままです";
// How often the progress of a reading under way is shown anew.
constexpr std::chrono::milliseconds kPollEvery{40};

// The results list has a fixed background, so its text and selection are fixed with it: a dark
// palette would otherwise draw light text on the light pink. The selection is the classic navy
// with white text.
QPalette ResultsPalette(QPalette palette, const QColor& background) {
  palette.setColor(QPalette::Base, background);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  return palette;
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// What the window says of a reading that failed for a reason the user can act on: the catalog's
// message, or that no thread could be made for it. Anything else is thrown on, to end the
// program as a failure nobody expected.
QString CatalogFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const CatalogError& e) {
    return QString::fromUtf8(e.what());
  } catch (const std::system_error& e) {
    return QStringLiteral("カタログを読み込めません: 読み込みを始められません（%1）")
        .arg(QString::fromLocal8Bit(e.code().message()));
  }
}

// The row of the line `text` nearest to `row`, or -1 where the list holds no such line.
int NearestRow(LineList* list, std::u16string_view text, int row) {
  const int rows = list->count();
  const std::string bytes = ToUtf8(text);
  for (int d = 0; d <= rows; ++d) {
    for (int r : {row - d, row + d}) {
      if (r >= 0 && r < rows && list->lines().LineBytes(r) == bytes) return r;
    }
  }
  return -1;
}

}  // namespace

Form1::Form1(const AppFolder& folder, Opener& opener, Reporter& reporter, QWidget* parent,
             ReadingOptions reading)
    // A fixed frame: no maximise button, as the size is fixed.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      folder_(folder),
      opener_(opener),
      reporter_(reporter),
      reading_options_(std::move(reading)) {
  // On a screen too small for the window at its DPI, every control and font shrinks alike.
  const int dpi_tpp = TwipsPerPixel(logicalDpiX());
  const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  tpp_ = where ? FittingTwipsPerPixel(dpi_tpp, kOuterWidthTwips, kOuterHeightTwips,
                                      where->availableGeometry().size())
               : dpi_tpp;
  const double scale = tpp_ == dpi_tpp ? 1.0 : 1440.0 / (tpp_ * logicalDpiX());
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("クオルヴェルメニュー"));
  InstallFormAccessibility();

  // Created in the window's stored order; the tab order below is another.
  Command2_ = new QPushButton(QStringLiteral("表示サイズの切替"), this);
  Text1_ = new QLineEdit(this);
  Command1_ = new QPushButton(QStringLiteral("検　索"), this);
  List2_ = new LineList(this);
  List1_ = new LineList(this);
  Label1_ = new QLabel(QStringLiteral("キーワードによる検索で、該当ファイルが表示します"), this);
  announcement_ = new Announcement(this);
  presence_ = new FilePresence(this);
  tab_order_ = {List1_, List2_, Command1_, Text1_, Command2_};
  Command2_->setObjectName(QStringLiteral("Command2"));
  Text1_->setObjectName(QStringLiteral("Text1"));
  Command1_->setObjectName(QStringLiteral("Command1"));
  List2_->setObjectName(QStringLiteral("List2"));
  List1_->setObjectName(QStringLiteral("List1"));
  Label1_->setObjectName(QStringLiteral("Label1"));
  List1_->cancelButton()->setObjectName(QStringLiteral("List1Cancel"));
  List2_->cancelButton()->setObjectName(QStringLiteral("List2Cancel"));
  List1_->note()->setObjectName(QStringLiteral("List1Note"));
  List2_->note()->setObjectName(QStringLiteral("List2Note"));

  for (QPushButton* button : {Command1_, Command2_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFont(ControlFont(scale));
    button->installEventFilter(this);
  }
  Text1_->setFont(ControlFont(scale));
  for (LineList* list : {List1_, List2_}) {
    list->setFont(ListFont(scale));
    list->setToolTip(QString::fromUtf8(kListTip));
    list->setAccessibleDescription(QString::fromUtf8(kListDescription));
    list->SetPaths([this](std::u16string_view line) { return FullPath(folder_, line); }, presence_);
    connect(list, &LineList::MenuRequested, this,
            [this, list](QPoint at) { ShowLineMenu(list, at); });
  }
  // Up from the first result goes back to the keyword box, where Down came from.
  connect(List2_, &LineList::UpFromFirstLine, this,
          [this] { Text1_->setFocus(Qt::OtherFocusReason); });
  Label1_->setFont(LabelFont(scale));
  List1_->setPalette(WithReadableText(palette()));
  List2_->setPalette(ResultsPalette(List2_->palette(), Qt::white));

  // What a screen reader says for each control: the lists and the box have no caption of their
  // own, and the search button's caption is spaced out with an ideographic space.
  Text1_->setAccessibleName(QStringLiteral("キーワード"));
  List1_->setAccessibleName(QStringLiteral("カタログ一覧"));
  List2_->setAccessibleName(QStringLiteral("検索結果"));
  Command1_->setAccessibleName(QStringLiteral("検索"));

  const int tpp = twipsPerPixel();
  resize(TwipsToPixels(kClientWidthTwips, tpp), TwipsToPixels(kClientHeightTwips, tpp));
  Place(List1_, kCatalogNormal);
  Place(List2_, kList2Designed);
  Place(Command1_, kCommand1);
  Place(Text1_, kText1);
  Place(Label1_, kLabel1);
  Place(Command2_, kCommand2);
  // The results list is widened over the catalog list, so it must be drawn above it.
  List2_->raise();

  for (size_t i = 0; i + 1 < std::size(tab_order_); ++i) {
    setTabOrder(tab_order_[i], tab_order_[i + 1]);
  }
  List1_->setFocus();

  connect(Command1_, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Command2_, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(List1_, &LineList::DoubleClicked, this, [this] { List_DblClick(List1_); });
  connect(List2_, &LineList::DoubleClicked, this, [this] { List_DblClick(List2_); });
  // Enter on a line opens it as a double-click does.
  connect(List1_, &LineList::EnterPressed, this, [this] { List_DblClick(List1_); });
  connect(List2_, &LineList::EnterPressed, this, [this] { List_DblClick(List2_); });
  focus_connection_ = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget*, QWidget* now) { FocusChanged(now); });
  Text1_->installEventFilter(this);
  romaji_by_default_ = RomajiByDefault();
  // The words of the last search are of its keyword only.
  connect(Text1_, &QLineEdit::textChanged, this, [this] { Text1_->setToolTip(QString()); });
  Text1_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Text1_, &QLineEdit::customContextMenuRequested, this, &Form1::ShowKeywordMenu);
  // Into the keyword box with its text selected, as in a browser's search field.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_L)}) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] {
      Text1_->setFocus(Qt::ShortcutFocusReason);
      Text1_->selectAll();
    });
  }

  // A reading under way: its progress is shown as it goes, Escape and the cancel buttons stop
  // it.
  poll_ = new QTimer(this);
  poll_->setInterval(kPollEvery);
  connect(poll_, &QTimer::timeout, this, &Form1::ShowProgress);
  cancel_key_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  cancel_key_->setEnabled(false);
  connect(cancel_key_, &QShortcut::activated, this, &Form1::CancelReading);
  for (LineList* list : {List1_, List2_}) {
    connect(list, &LineList::CancelClicked, this, &Form1::CancelReading);
  }
  connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this,
          &Form1::Reload);

  // The catalog file, and its folder: an editor that saves by renaming a new file over the old
  // one leaves the watch on the file behind.
  watcher_ = new QFileSystemWatcher(this);
  settle_ = new QTimer(this);
  settle_->setSingleShot(true);
  settle_->setInterval(kStillBeforeReload);
  connect(settle_, &QTimer::timeout, this, [this] { CheckStamp(true); });
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, &Form1::CatalogMayHaveChanged);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &Form1::CatalogMayHaveChanged);
}

Form1::~Form1() {
  // The controls are deleted after this, and each move of the focus away from one of them
  // would otherwise reach a window that is half gone.
  disconnect(focus_connection_);
}

QWidgetList Form1::ReadingOrder() const {
  QWidgetList order(tab_order_.begin(), tab_order_.end());
  order << Label1_ << announcement_;
  return order;
}

void Form1::Place(QWidget* control, const TwipRect& r) {
  control->setGeometry(ToPixels(r, twipsPerPixel()));
}

int Form1::WidthTwips(const QWidget* control) const { return control->width() * twipsPerPixel(); }

void Form1::Load() {
  // Watched from before the reading: a change while it runs is read again after it.
  watcher_->addPath(QString::fromStdString(folder_.path()));
  watcher_->addPath(QString::fromStdString(folder_.CatalogPath()));
  StartReading(Reading::kLoad);
  const int tpp = twipsPerPixel();
  QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  move(where ? where->geometry().topLeft() : QPoint(0, 0));
  outer_size_set_ = true;
  SetOuterSize();
  List2_->setPalette(ResultsPalette(List2_->palette(), kResultsBackground));
  List1_->SetHorizontalExtent(ExtentToPixels(kList1ExtentTwips, tpp));
  List2_->SetHorizontalExtent(ExtentToPixels(kList2ExtentTwips, tpp));
  // The first lines are drawn while the rest are read: their glyphs, which the first paint would
  // load after the reading, are ready by then.
  List1_->DrawAhead(work_->FirstLines(static_cast<size_t>(List1_->LinesShown()), kProgressAfter));
  // Read, or failed, so soon that the window opens as it always has: with its list, or not at
  // all.
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(work_->elapsed());
  Await(std::max(kProgressAfter - waited, std::chrono::milliseconds(0)), true);
}

void Form1::Reload() {
  if (busy()) {
    reload_next_ = true;
    return;
  }
  StartReading(Reading::kReload);
  Await(kQuietReading);
}

void Form1::StartReading(Reading reading, std::vector<std::u16string> keywords) {
  reading_ = reading;
  const std::string path = folder_.CatalogPath();
  const ReadingOptions options = reading_options_;
  // Everything that touches the file runs on the reading's thread, its stamp too: on a share
  // that has gone away, even a stat hangs.
  auto open = [path, options](Progress& progress, FileStamp& stamp) {
    progress.SetPausePerRead(options.pause_per_read);
    // A UTF-8 file without a mark is told by the scan as it reads, not read twice.
    CatalogFile file = OpenCatalogFile(path, kMaxItemBytes, &progress, kScanTellingBytes);
    stamp = StampOf(file.fd.get());
    return file;
  };
  CatalogWork::Job job;
  if (reading == Reading::kSearch) {
    job = [open, options, keywords = std::move(keywords)](Progress& progress, LineSink& sink,
                                                          FileStamp& stamp) {
      if (keywords.size() == 1) {
        SearchCatalog(open(progress, stamp), keywords[0], sink, options.scan);
      } else {
        SearchCatalogForAny(open(progress, stamp), keywords, sink, options.scan);
      }
    };
  } else {
    job = [open, options](Progress& progress, LineSink& sink, FileStamp& stamp) {
      LoadCatalogList(
          open(progress, stamp), sink,
          [](const std::string& warning) { std::cerr << warning << std::endl; }, options.scan);
    };
  }
  // The window hears of the end at once, on its own thread; a reading it has given up tells
  // nothing.
  auto ended = [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (work_ && work_->ended()) EndReading(false, false);
        },
        Qt::QueuedConnection);
  };
  work_ = std::make_unique<CatalogWork>(std::move(job), running_, ended);
}

void Form1::Await(std::chrono::milliseconds quiet, bool throw_failure) {
  if (work_->WaitFor(quiet)) {
    EndReading(false, throw_failure);
    return;
  }
  poll_->start();
  LineList* list = reading_ == Reading::kSearch ? List2_ : List1_;
  list->viewport()->setCursor(Qt::BusyCursor);
  cancel_key_->setEnabled(true);
  ShowProgress();
  // A reload of a file changed behind the user's back leaves the keyboard where it is; a search
  // typed meanwhile comes first.
  if (reading_ == Reading::kReload) return;
  // The window goes on painting, but takes no other search or reading: the keyword box and the
  // buttons wait for this one to end.
  QWidget* focused = focusWidget();
  if (focused == Text1_ || focused == Command1_ || focused == Command2_) {
    // Parked in the results list, which takes the focus from them without changing the layout
    // (only the catalog list's focus does).
    parked_from_ = focused;
    List2_->setFocus(Qt::OtherFocusReason);
  }
  SetInputEnabled(false);
}

// The keyword box and the buttons, which take the next search or reading.
void Form1::SetInputEnabled(bool enabled) {
  for (QWidget* control : {static_cast<QWidget*>(Text1_), static_cast<QWidget*>(Command1_),
                           static_cast<QWidget*>(Command2_)}) {
    control->setEnabled(enabled);
  }
}

void Form1::LeaveBusy() {
  poll_->stop();
  for (LineList* list : {List1_, List2_}) {
    list->ClearProgress();
    list->viewport()->unsetCursor();
  }
  SetInputEnabled(true);
  cancel_key_->setEnabled(false);
  if (parked_from_ && focusWidget() == List2_) parked_from_->setFocus(Qt::OtherFocusReason);
  parked_from_ = nullptr;
}

void Form1::ShowProgress() {
  if (!work_ || work_->elapsed() < kProgressAfter) return;
  const Progress& progress = work_->progress();
  const int percent =
      progress.begun() ? Percent(std::min(progress.read(), progress.total()), progress.total()) : 0;
  if (reading_ == Reading::kSearch) {
    List2_->SetProgress(
        progress.begun() ? QStringLiteral("検索中… %1%").arg(percent) : QStringLiteral("検索中…"),
        percent);
  } else {
    List1_->SetProgress(QString::fromStdString(ProgressLine("読み込み中", progress)), percent);
  }
}

void Form1::CancelReading() {
  // Stopped for good: a reload asked for meanwhile would read the share again at once.
  reload_next_ = false;
  EndReading(true, false);
}

void Form1::EndReading(bool cancel, bool throw_failure) {
  if (!work_) return;
  const std::unique_ptr<CatalogWork> work = std::move(work_);
  CatalogWork::Outcome outcome = cancel ? work->Cancel() : work->Take();
  LeaveBusy();
  const bool failed = outcome.ending == CatalogWork::Ending::kFailed;
  const bool cut = outcome.ending == CatalogWork::Ending::kCancelled;
  // What the user can act on is told; anything else ends the program as a failure nobody
  // expected.
  QString failure;
  if (failed) failure = CatalogFailureText(outcome.failure);
  switch (reading_) {
    case Reading::kSearch:
      List2_->lines().Append(std::move(outcome.blocks));
      if (failed) {
        // What was found before the failure stays; the next search reads the catalog again.
        reporter_.CatalogFailure(failure);
      } else if (cut) {
        // Below what it said of the dictionary, if anything.
        const QString before = List2_->note()->text();
        List2_->SetNote(before.isEmpty()
                            ? QString::fromUtf8(kSearchCut)
                            : before + QLatin1Char('\n') + QString::fromUtf8(kSearchCut));
      } else if (List2_->count() == 0) {
        // Painted in the empty list, not added to it: the list still holds no line. A screen
        // reader reads it as the list's description. A keyword that reads as romaji, searched
        // without its readings, says how to search with them.
        const std::optional<std::u16string> reading =
            searched_.size() == 1 && !searched_romaji_ ? RomajiReading(searched_[0]) : std::nullopt;
        const QString empty = reading ? QString::fromUtf8(kRomajiHint).arg(ToQString(*reading))
                                      : QString::fromUtf8(kNoMatch);
        List2_->SetEmptyText(empty);
        List2_->setAccessibleDescription(empty);
      }
      searched_stamp_ = outcome.stamp;
      // The first line is current, as in a list the keyboard has not been in yet.
      if (List2_->count() > 0 && List2_->currentRow() < 0) List2_->SetCurrentRow(0);
      // A failure has its message box, which a screen reader reads.
      if (!failed) AnnounceSearch(cut);
      break;
    case Reading::kLoad:
      List1_->lines().Append(std::move(outcome.blocks));
      listed_stamp_ = outcome.stamp;
      if (failed) {
        if (throw_failure) std::rethrow_exception(outcome.failure);
        // The window is open, but without its catalog it has nothing to offer.
        reporter_.StartFailure(failure);
        return;
      }
      List1_->SetNote(cut ? QString::fromUtf8(kListCut) : QString());
      break;
    case Reading::kReload:
      if (cut) {
        List1_->SetNote(QString::fromUtf8(kReloadCut));
        break;
      }
      // A file that cannot be read is not read again until it changes once more.
      listed_stamp_ = outcome.stamp;
      if (failed) {
        // The list as it was stays: it was read whole before.
        reporter_.CatalogFailure(failure);
      } else {
        ReplaceCatalogList(std::move(outcome.blocks));
      }
      break;
  }
  if (reload_next_) {
    reload_next_ = false;
    Reload();
  }
}

// The new lines in place of the old, with the selected line selected again where the new list
// still holds it, the occurrence nearest to its old place.
void Form1::ReplaceCatalogList(std::vector<LineBlock>&& blocks) {
  const std::optional<std::u16string> selected = List1_->SelectedLine();
  const int row = List1_->currentRow();
  List1_->lines().Clear();
  List1_->lines().Append(std::move(blocks));
  List1_->SetNote(QString());
  if (!selected) return;
  const int found = NearestRow(List1_, *selected, std::max(row, 0));
  if (found < 0) return;
  const QModelIndex index = List1_->lines().index(found);
  List1_->SetCurrentRow(found);
  List1_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
  List1_->scrollTo(index);
}

void Form1::CatalogMayHaveChanged() {
  // A file renamed over the catalog is a new file, which the watch must be set on again.
  const QString path = QString::fromStdString(folder_.CatalogPath());
  if (!watcher_->files().contains(path)) watcher_->addPath(path);
  CheckStamp(false);
}

// The catalog's stamp, taken on a thread of its own: `settled` once the file has had a second to
// settle since its last change was seen.
void Form1::CheckStamp(bool settled) {
  if (stamp_check_) {
    check_again_ = true;
    next_settled_ = next_settled_ || settled;
    return;
  }
  const std::string path = folder_.CatalogPath();
  auto ended = [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (stamp_check_ && stamp_check_->ended()) StampChecked();
        },
        Qt::QueuedConnection);
  };
  check_settled_ = settled;
  stamp_check_ = std::make_unique<CatalogWork>(
      [path](Progress&, LineSink&, FileStamp& stamp) { stamp = StampOf(path); }, running_, ended);
}

void Form1::StampChecked() {
  const FileStamp now = stamp_check_->Take().stamp;
  const bool settled = check_settled_;
  stamp_check_.reset();
  if (now != seen_stamp_) {
    // Changed since last seen: read once it has been still for a whole interval. A change of
    // another file of the folder changes nothing here, and does not put the reading off.
    seen_stamp_ = now;
    settle_->start();
  } else if (settled && now != listed_stamp_) {
    if (QApplication::activeModalWidget()) {
      // Not while a message box waits for an answer: one box at a time.
      settle_->start();
    } else {
      Reload();
    }
  }
  if (check_again_) {
    check_again_ = false;
    const bool next_settled = next_settled_;
    next_settled_ = false;
    CheckStamp(next_settled);
  }
}

void Form1::SetOuterSize() {
  // The outer size includes the frame, which the window manager adds. The size is fixed:
  // every control has a fixed place, so a larger window would only grow empty space and a
  // smaller one would hide controls.
  const int tpp = twipsPerPixel();
  const QSize frame = frameGeometry().size() - size();
  const QSize client(TwipsToPixels(kOuterWidthTwips, tpp) - frame.width(),
                     TwipsToPixels(kOuterHeightTwips, tpp) - frame.height());
  if (client != size() || minimumSize() != client || maximumSize() != client) {
    setFixedSize(client);
  }
}

bool Form1::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The catalog list follows the desktop's palette, also when the desktop changes it.
  if (event->type() == QEvent::PaletteChange && List1_) {
    List1_->setPalette(WithReadableText(palette()));
  }
  // The window manager tells the frame only once the window is shown, and the window moves
  // inside its frame then; the size is set again for the frame as it is now.
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::WindowStateChange:
      if (outer_size_set_) SetOuterSize();
      break;
    default:
      break;
  }
  return handled;
}

void Form1::Command1_Click() {
  if (busy()) {
    if (reading_ != Reading::kReload) return;
    // The search comes first; the catalog list is read again after it.
    EndReading(true, false);
    reload_next_ = true;
  }
  List2_->lines().Clear();
  List2_->SetEmptyText(QString());
  List2_->setAccessibleDescription(QString::fromUtf8(kListDescription));
  List2_->SetNote(QString());
  const std::u16string text = ToU16(Text1_->text());
  // With romaji readings by the setting, by Shift+Enter, or by a Shift+click: the modifiers of
  // the click itself, not of the keys held as it is handled.
  const bool romaji = romaji_by_default_ || romaji_once_ ||
                      (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
  romaji_once_ = false;
  searched_ = {text};
  // A keyword that reads as no romaji is a plain search, and needs no dictionary.
  searched_romaji_ = romaji && RomajiReading(text).has_value();
  Text1_->setToolTip(QString());
  if (searched_romaji_) {
    searched_ = FindRomajiWords(text, Dictionary()).alternatives;
    QStringList words;
    for (const std::u16string& word : searched_) words << ToQString(word);
    Text1_->setToolTip(QStringLiteral("ローマ字読みでも探した語: ") +
                       words.join(QStringLiteral("、")));
    if (!dictionary_) List2_->SetNote(QString::fromStdString(dictionary_problem_));
  }
  List2_->SetHighlight(text, std::vector<std::u16string>(searched_.begin() + 1, searched_.end()));
  go_to_.reset();
  if (TrimSpaces(text).empty()) return;
  StartReading(Reading::kSearch, searched_);
  Await(kQuietReading);
}

const RomajiDictionary* Form1::Dictionary() {
  // Looked for again while there is none: skkdic may be installed with the window open.
  if (!dictionary_) {
    dictionary_ = RomajiDictionary::Open(
        RomajiDictionaryPath(std::getenv("QUORVEL_ROMAJI_DICTIONARY")), dictionary_problem_);
  }
  return dictionary_ ? &*dictionary_ : nullptr;
}

void Form1::ShowKeywordMenu(QPoint at) {
  QMenu* menu = Text1_->createStandardContextMenu();
  menu->setObjectName(QStringLiteral("KeywordMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // R is the romaji entry's key: the box's own entry that has it (Redo) gives it up.
  for (QAction* own : menu->actions()) {
    QString text = own->text();
    const qsizetype key = text.indexOf(QLatin1Char('&'));
    if (key < 0 || key + 1 >= text.size() || text[key + 1].toUpper() != QLatin1Char('R')) continue;
    // "やり直し(&R)" loses its "(&R)", "&Redo" its "&".
    const QString bracketed = QStringLiteral("(&") + text[key + 1] + QLatin1Char(')');
    own->setText(text.contains(bracketed) ? text.remove(bracketed) : text.remove(key, 1));
  }
  menu->addSeparator();
  QAction* romaji = menu->addAction(QStringLiteral("ローマ字読みでも検索(&R)"));
  romaji->setObjectName(QStringLiteral("RomajiByDefault"));
  romaji->setCheckable(true);
  romaji->setChecked(romaji_by_default_);
  connect(romaji, &QAction::toggled, this, [this](bool on) {
    romaji_by_default_ = on;
    if (!SetRomajiByDefault(on)) {
      // Still the choice for this window; the next one will not know it.
      std::cerr << "quorvel-menu: 設定ファイルに書き込めません: "
                << ControlsToSpaces(SettingsFile().toStdString()) << std::endl;
    }
  });
  menu->popup(Text1_->mapToGlobal(at));
}

void Form1::Command2_Click() {
  Place(List2_, WidthTwips(List2_) < kLayoutWidthTwips ? kResultsWide : kResultsNormal);
}

void Form1::List1_GotFocus() {
  if (WidthTwips(List2_) > kLayoutWidthTwips) {
    Place(List2_, kResultsNormal);
  } else if (List2_->count() == 0) {
    Place(List2_, kResultsNarrow);
    Place(List1_, kCatalogWide);
  }
}

void Form1::List1_LostFocus() {
  Place(List2_, kResultsNormal);
  Place(List1_, kCatalogNormal);
}

void Form1::List_DblClick(LineList* list) {
  std::optional<std::u16string> line = list->SelectedLine();
  if (line) {
    OpenEntry(folder_, std::u16string_view(*line), opener_);
  } else {
    OpenEntry(folder_, std::nullopt, opener_);
  }
}

void Form1::ShowLineMenu(LineList* list, QPoint at) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("LineMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The entries act on the line the menu was opened for, though a reload may change the list
  // while the menu is shown.
  const std::optional<std::u16string> line = list->SelectedLine();
  const int row = list->SelectedRow();
  QAction* open = menu->addAction(QStringLiteral("開く(&O)"), this, [this, line] {
    OpenEntry(folder_, line ? std::optional<std::u16string_view>(*line) : std::nullopt, opener_);
  });
  menu->setDefaultAction(open);
  if (line) {
    const std::string path = FullPath(folder_, *line);
    menu->addAction(QStringLiteral("フォルダーを開く(&F)"), this,
                    [this, path] { opener_.ShowInFolder(path); });
    menu->addAction(QStringLiteral("パスをコピー(&C)"), this, [path] { CopyPath(path); });
    if (list == List2_) {
      menu->addAction(QStringLiteral("カタログの行へ移動(&G)"), this,
                      [this, row, line] { GoToCatalogLine(row, *line); });
    }
  } else {
    for (const char* entry : {"フォルダーを開く(&F)", "パスをコピー(&C)"}) {
      menu->addAction(QString::fromUtf8(entry))->setEnabled(false);
    }
    if (list == List2_)
      menu->addAction(QStringLiteral("カタログの行へ移動(&G)"))->setEnabled(false);
  }
  menu->popup(at);
}

void Form1::GoToCatalogLine(int row, const std::u16string& line) {
  // Which of the lines that read the same this one is: the record is found by its place among
  // them.
  size_t occurrence = 0;
  const std::string bytes = ToUtf8(line);
  for (int r = 0; r < row; ++r) occurrence += List2_->lines().LineBytes(r) == bytes ? 1 : 0;
  const std::string path = folder_.CatalogPath();
  auto found = std::make_shared<CatalogRowFound>();
  go_to_row_ = found;
  auto job = [path, keywords = searched_, line, occurrence, found](Progress& progress, LineSink&,
                                                                   FileStamp& stamp) {
    const CatalogFile file = OpenCatalogFile(path, kMaxItemBytes, &progress);
    stamp = StampOf(file.fd.get());
    *found = CatalogRowOf(file, keywords, line, occurrence);
  };
  auto ended = [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (go_to_ && go_to_->ended()) WentToCatalogLine();
        },
        Qt::QueuedConnection);
  };
  go_to_ = std::make_unique<CatalogWork>(std::move(job), running_, ended);
}

void Form1::WentToCatalogLine() {
  const CatalogWork::Outcome outcome = go_to_->Take();
  go_to_.reset();
  if (outcome.ending == CatalogWork::Ending::kFailed) {
    reporter_.CatalogFailure(CatalogFailureText(outcome.failure));
    return;
  }
  // The row is of the file as it is now: it stands for a line of the catalog list only where
  // the list and the results were read from this same file.
  const CatalogRowFound found = *go_to_row_;
  const char* problem = nullptr;
  if (outcome.stamp != listed_stamp_ || outcome.stamp != searched_stamp_) {
    problem = kCatalogChanged;
  } else if (!found.record) {
    problem = kRecordGone;
  } else if (!found.row) {
    problem = kGroupUnlisted;
  } else if (*found.row >= static_cast<size_t>(List1_->count())) {
    problem = kGroupPastTheCut;
  }
  if (problem) {
    reporter_.CatalogFailure(QString::fromUtf8(problem));
    return;
  }
  const QModelIndex index = List1_->lines().index(static_cast<int>(*found.row));
  // Into the catalog list only from where the user asked: a reading that took long must not
  // take the focus from what the user has gone on to.
  if (focusWidget() == List2_) List1_->setFocus(Qt::OtherFocusReason);
  List1_->SetCurrentRow(index.row());
  List1_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
  List1_->scrollTo(index);
}

void Form1::AnnounceSearch(bool cut) {
  const int found = List2_->count();
  // What the empty list says, its hint included.
  const QString count = found > 0 ? QStringLiteral("%1 件見つかりました").arg(found)
                        : List2_->emptyText().isEmpty() ? QString::fromUtf8(kNoMatch)
                                                        : List2_->emptyText();
  announcement_->Say(cut ? QStringLiteral("検索を中止しました。") + count : count);
}

void Form1::FocusChanged(QWidget* now) {
  // Only a move of the focus between the controls of this window counts: the focus leaving
  // for another window, a message box or a tooltip and coming back is no change.
  if (!now || now->window() != this || now == focus_) return;
  QWidget* old = focus_;
  focus_ = now;
  if (old == List1_) List1_LostFocus();
  if (now == List1_) List1_GotFocus();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key_event = static_cast<QKeyEvent*>(event);
  const int key = key_event->key();
  if (watched == Text1_ && IsEnter(key)) {
    // Swallowed: no line break, no beep; the search button is pressed instead, with romaji
    // readings too for Shift+Enter.
    romaji_once_ = key_event->modifiers() & Qt::ShiftModifier;
    Command1_->click();
    return true;
  }
  if (watched == Text1_ && key == Qt::Key_Escape && key_event->modifiers() == Qt::NoModifier) {
    Text1_->clear();
    return true;
  }
  // The way from the keyword box to the results, where there are some: the first line, taken.
  if (watched == Text1_ && (key == Qt::Key_Down || key == Qt::Key_PageDown) &&
      key_event->modifiers() == Qt::NoModifier && List2_->count() > 0) {
    const QModelIndex first = List2_->lines().index(0);
    List2_->SetCurrentRow(0);
    List2_->setFocus(Qt::TabFocusReason);
    List2_->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect);
    List2_->scrollTo(first);
    return true;
  }
  // Enter presses the focused button as Space does, though neither is a default button.
  if ((watched == Command1_ || watched == Command2_) && IsEnter(key)) {
    static_cast<QPushButton*>(watched)->click();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel
