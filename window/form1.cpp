// The main window.
#include "window/form1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <iostream>
#include <vector>

#include "catalog/app_folder.h"
#include "catalog/catalog_list.h"
#include "catalog/catalog_reader.h"
#include "catalog/open_entry.h"
#include "catalog/search.h"
#include "catalog/text.h"
#include "window/line_list.h"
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

// The fonts of the design first, then the Japanese fonts of Linux that share their metrics.
QFont ListFont() {
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                    QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                    QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(12);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

QFont LabelFont() {
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                    QStringLiteral("sans-serif")});
  font.setPointSizeF(11.25);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

// Collects the lines handed over by the catalog library and puts them into the list in one
// insertion, also when the reading fails half-way.
class ListFiller {
 public:
  explicit ListFiller(LineList* list) : list_(list) {}
  ~ListFiller() { list_->lines().Append(std::move(lines_)); }
  LineSink sink() {
    return [this](std::u16string line) { lines_.push_back(ToQString(line)); };
  }

 private:
  LineList* list_;
  std::vector<QString> lines_;
};

}  // namespace

Form1::Form1(Opener& opener, Reporter& reporter, QWidget* parent)
    : QWidget(parent), opener_(opener), reporter_(reporter) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("クオルヴェルメニュー"));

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
  }
  for (LineList* list : {List1_, List2_}) {
    list->setFont(ListFont());
    list->setToolTip(QString::fromUtf8(kListTip));
  }
  Label1_->setFont(LabelFont());
  QPalette white = List2_->palette();
  white.setColor(QPalette::Base, Qt::white);
  List2_->setPalette(white);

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
  AppFolder();
  {
    ListFiller filler(List1_);
    LoadCatalogList(filler.sink(),
                    [](const std::string& warning) { std::cerr << warning << std::endl; });
  }
  const int tpp = twipsPerPixel();
  QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  move(where ? where->geometry().topLeft() : QPoint(0, 0));
  SetOuterSize();
  QPalette pink = List2_->palette();
  pink.setColor(QPalette::Base, kResultsBackground);
  List2_->setPalette(pink);
  List1_->SetHorizontalExtent(ExtentToPixels(kList1ExtentTwips, tpp));
  List2_->SetHorizontalExtent(ExtentToPixels(kList2ExtentTwips, tpp));
}

void Form1::SetOuterSize() {
  // The outer size includes the frame, which the window manager adds; before the window is
  // first shown the frame is not known yet, and showEvent sets the size again.
  const int tpp = twipsPerPixel();
  const QSize frame = frameGeometry().size() - size();
  resize(TwipsToPixels(kOuterWidthTwips, tpp) - frame.width(),
         TwipsToPixels(kOuterHeightTwips, tpp) - frame.height());
}

void Form1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (frameGeometry().size() != size()) SetOuterSize();
}

void Form1::Command1_Click() {
  List2_->lines().Clear();
  const std::u16string text = ToU16(Text1_->text());
  List2_->SetHighlight(text);
  if (TrimSpaces(text).empty()) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  QString failure;
  {
    ListFiller filler(List2_);
    try {
      SearchCatalog(text, filler.sink());
    } catch (const CatalogError& e) {
      failure = QString::fromUtf8(e.what());
    }
  }
  QGuiApplication::restoreOverrideCursor();
  if (!failure.isEmpty()) reporter_.CatalogFailure(failure);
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
    OpenEntry(std::u16string_view(*line), opener_);
  } else {
    OpenEntry(std::nullopt, opener_);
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
  if (watched == Text1_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Swallowed: no line break, no beep; the search button is pressed instead.
      Command1_->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel
