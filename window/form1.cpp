// The main window.
#include "window/form1.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <iostream>
#include <vector>

#include "catalog/format/app_folder.h"
#include "catalog/format/catalog_error.h"
#include "catalog/format/catalog_file.h"
#include "catalog/lines/catalog_list.h"
#include "catalog/lines/open_entry.h"
#include "catalog/search/search.h"
#include "catalog/text/chars.h"
#include "window/line_list.h"
#include "window/readable_palette.h"
#include "window/reporter.h"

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
const char* const kNoMatch = "見つかりませんでした";

// The first family of the list that is installed, or else the generic family it ends with.
// Qt would pass over a missing family all the same, but only after asking fontconfig for that
// family's fallbacks, for every script a line holds; and a second family in the request makes
// it ask for the fallbacks of the first at once instead of when a character is missing. Both
// made most of the window's start-up. QFontDatabase::hasFamily would cost a fontconfig
// substitution for each name.
QString InstalledFamily(const QStringList& families) {
  static const QStringList all = QFontDatabase::families();
  for (const QString& family : families) {
    if (all.contains(family, Qt::CaseInsensitive)) return family;
  }
  return families.back();
}

// The fonts of the design first, then the Japanese fonts of Linux that share their metrics.
QFont JapaneseFont(const QStringList& families, double points) {
  QFont font;
  font.setFamily(InstalledFamily(families));
  font.setPointSizeF(points);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

QFont ListFont() {
  QFont font = JapaneseFont(
      {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"),
       QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")},
      12);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

const QStringList kProportionalFamilies{
    QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("sans-serif")};

QFont LabelFont() { return JapaneseFont(kProportionalFamilies, 11.25); }

// The buttons and the keyword box have fixed sizes too, which the desktop's font, at whatever
// size the user chose, need not fit: they take the Japanese default UI font of 9 points, which
// scales with the DPI as the boxes do.
QFont ControlFont() { return JapaneseFont(kProportionalFamilies, 9); }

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

// The main window is a frame to a screen reader, as a top-level window of its own.
QAccessibleInterface* FrameAccessible(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("quorvel::Form1") && object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  return nullptr;
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Collects the lines handed over by the catalog library and puts them into the list in one
// insertion, also when the reading fails half-way.
class ListFiller : public LineSink {
 public:
  explicit ListFiller(LineList* list) : list_(list) {}
  ~ListFiller() override { list_->lines().Append(std::move(blocks_)); }
  void Lines(LineBlock lines) override { blocks_.push_back(std::move(lines)); }

 private:
  LineList* list_;
  std::vector<LineBlock> blocks_;
};

}  // namespace

Form1::Form1(const AppFolder& folder, Opener& opener, Reporter& reporter, QWidget* parent)
    // A fixed frame: no maximise button, as the size is fixed.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      folder_(folder),
      opener_(opener),
      reporter_(reporter) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("クオルヴェルメニュー"));
  static const bool factory_installed = (QAccessible::installFactory(FrameAccessible), true);
  (void)factory_installed;

  // Created in the window's stored order; the tab order below is another.
  Command2_ = new QPushButton(QStringLiteral("表示サイズの切替"), this);
  Text1_ = new QLineEdit(this);
  Command1_ = new QPushButton(QStringLiteral("検　索"), this);
  List2_ = new LineList(this);
  List1_ = new LineList(this);
  Label1_ = new QLabel(QStringLiteral("キーワードによる検索で、該当ファイルが表示します"), this);
  Command2_->setObjectName(QStringLiteral("Command2"));
  Text1_->setObjectName(QStringLiteral("Text1"));
  Command1_->setObjectName(QStringLiteral("Command1"));
  List2_->setObjectName(QStringLiteral("List2"));
  List1_->setObjectName(QStringLiteral("List1"));
  Label1_->setObjectName(QStringLiteral("Label1"));

  for (QPushButton* button : {Command1_, Command2_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFont(ControlFont());
    button->installEventFilter(this);
  }
  Text1_->setFont(ControlFont());
  for (LineList* list : {List1_, List2_}) {
    list->setFont(ListFont());
    list->setToolTip(QString::fromUtf8(kListTip));
    list->setAccessibleDescription(QString::fromUtf8(kListTip));
  }
  Label1_->setFont(LabelFont());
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

  setTabOrder(List1_, List2_);
  setTabOrder(List2_, Command1_);
  setTabOrder(Command1_, Text1_);
  setTabOrder(Text1_, Command2_);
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
  // Into the keyword box with its text selected, as in a browser's search field.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_L)}) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] {
      Text1_->setFocus(Qt::ShortcutFocusReason);
      Text1_->selectAll();
    });
  }
}

Form1::~Form1() {
  // The controls are deleted after this, and each move of the focus away from one of them
  // would otherwise reach a window that is half gone.
  disconnect(focus_connection_);
}

int Form1::twipsPerPixel() const { return TwipsPerPixel(logicalDpiX()); }

void Form1::Place(QWidget* control, const TwipRect& r) {
  control->setGeometry(ToPixels(r, twipsPerPixel()));
}

int Form1::WidthTwips(const QWidget* control) const { return control->width() * twipsPerPixel(); }

void Form1::Load() {
  {
    ListFiller filler(List1_);
    LoadCatalogList(OpenCatalogFile(folder_.CatalogPath()), filler,
                    [](const std::string& warning) { std::cerr << warning << std::endl; });
  }
  const int tpp = twipsPerPixel();
  QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  move(where ? where->geometry().topLeft() : QPoint(0, 0));
  outer_size_set_ = true;
  SetOuterSize();
  List2_->setPalette(ResultsPalette(List2_->palette(), kResultsBackground));
  List1_->SetHorizontalExtent(ExtentToPixels(kList1ExtentTwips, tpp));
  List2_->SetHorizontalExtent(ExtentToPixels(kList2ExtentTwips, tpp));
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
  List2_->lines().Clear();
  List2_->SetEmptyText(QString());
  const std::u16string text = ToU16(Text1_->text());
  List2_->SetHighlight(text);
  if (TrimSpaces(text).empty()) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  QString failure;
  {
    ListFiller filler(List2_);
    try {
      SearchCatalog(OpenCatalogFile(folder_.CatalogPath()), text, filler);
    } catch (const CatalogError& e) {
      failure = QString::fromUtf8(e.what());
    }
  }
  QGuiApplication::restoreOverrideCursor();
  if (!failure.isEmpty()) {
    reporter_.CatalogFailure(failure);
  } else if (List2_->count() == 0) {
    // Painted in the empty list, not added to it: the list still holds no line.
    List2_->SetEmptyText(QString::fromUtf8(kNoMatch));
  }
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
    // Swallowed: no line break, no beep; the search button is pressed instead.
    Command1_->click();
    return true;
  }
  if (watched == Text1_ && key == Qt::Key_Escape && key_event->modifiers() == Qt::NoModifier) {
    Text1_->clear();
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
