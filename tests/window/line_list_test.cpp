// The list box's layout, worked out by arithmetic, against a list view that lays out every line:
// the same lines in both, through the same delegate, must be where the other has them, answer
// the pointer and the keys as the other does, scroll as far and paint the same pixels.
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <string>

#include "window/line_list.h"

namespace quorvel {
namespace {

LineBlock Lines(int count) {
  LineBlock block;
  for (int i = 0; i < count; ++i) {
    // Lines of different lengths, the last the longest: the view sizes every line as its last.
    block.text += "行 ";
    for (int k = 0; k <= i % 7; ++k) block.text += "ア";
    block.text += " line " + std::string(static_cast<size_t>(i * 3 % 11), 'x');
    block.ends.push_back(block.text.size());
  }
  return block;
}

// A list view whose viewport can be given margins, as the list box's note gives it.
class MarginedView : public QListView {
 public:
  using QListView::QListView;
  using QListView::setViewportMargins;
};

// The two views, side by side in one window, as alike as two views can be.
struct Pair {
  QWidget window;
  LineList list{&window};
  MarginedView reference{&window};
  QLineEdit elsewhere{&window};

  Pair(int lines, QSize size, int extent, QAbstractItemView::ScrollMode vertical) {
    std::vector<LineBlock> blocks;
    blocks.push_back(Lines(lines));
    list.lines().Append(std::move(blocks));
    list.SetHorizontalExtent(extent);
    reference.setModel(&list.lines());
    reference.setItemDelegate(list.itemDelegate());
    reference.setSelectionMode(QAbstractItemView::SingleSelection);
    reference.setUniformItemSizes(true);
    reference.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    reference.setTextElideMode(Qt::ElideNone);
    reference.setWordWrap(false);
    for (QAbstractItemView* view : views()) {
      view->setVerticalScrollMode(vertical);
      view->resize(size);
      // Neither has the focus, which would draw the one that had it otherwise.
      view->setFocusPolicy(Qt::NoFocus);
    }
    reference.move(size.width() + 10, 0);
    window.resize(2 * size.width() + 10, size.height() + 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Elsewhere: a view takes the focus on a key when no control has it.
    elsewhere.move(0, size.height());
    elsewhere.setFocus();
    Settle();
  }
  std::vector<QAbstractItemView*> views() { return {&list, &reference}; }

  // Until the layouts, the scroll bars' coming and going and the paints have run.
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents();
    }
  }

  void SetCurrent(int row) {
    for (QAbstractItemView* view : views()) {
      const QModelIndex index = view->model()->index(row, 0);
      view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
  }
};

// A key pressed on a view, without the focus moving to it: each view would draw its lines as
// having the focus in turn.
void Press(QWidget& view, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent event(type, key, modifiers);
    QCoreApplication::sendEvent(&view, &event);
  }
}

QString Describe(const QScrollBar* bar) {
  return QStringLiteral("range %1..%2 step %3 page %4 value %5 shown %6")
      .arg(bar->minimum())
      .arg(bar->maximum())
      .arg(bar->singleStep())
      .arg(bar->pageStep())
      .arg(bar->value())
      .arg(bar->isVisible());
}

void CompareScrolling(Pair& pair) {
  QCOMPARE(pair.list.viewport()->geometry(), pair.reference.viewport()->geometry());
  QCOMPARE(Describe(pair.list.verticalScrollBar()), Describe(pair.reference.verticalScrollBar()));
  QCOMPARE(Describe(pair.list.horizontalScrollBar()),
           Describe(pair.reference.horizontalScrollBar()));
}

void CompareWhereTheLinesAre(Pair& pair) {
  const int rows = pair.list.count();
  for (int row : {0, 1, rows / 2, rows - 2, rows - 1}) {
    if (row < 0 || row >= rows) continue;
    const QModelIndex index = pair.list.lines().index(row);
    QCOMPARE(pair.list.visualRect(index), pair.reference.visualRect(index));
  }
  const QRect area = pair.list.viewport()->rect().adjusted(-3, -3, 3, 3);
  for (int y = area.top(); y <= area.bottom(); y += 3) {
    for (int x : {area.left(), 0, 5, area.center().x(), area.right() - 1, area.right()}) {
      QCOMPARE(pair.list.indexAt({x, y}).row(), pair.reference.indexAt({x, y}).row());
    }
  }
}

// How a view scrolls up and down: a line at a time, or a pixel at a time.
QAbstractItemView::ScrollMode UpAndDown(bool by_pixel) {
  return by_pixel ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem;
}

// Both, as the rows of a test's data.
void ScrollModes() {
  QTest::addColumn<bool>("by_pixel");
  QTest::newRow("by the line") << false;
  QTest::newRow("by the pixel") << true;
}

// What a view painted into the window, as the screen has it.
QImage Shown(QWidget& view) {
  const QImage window =
      QGuiApplication::primaryScreen()->grabWindow(view.window()->winId()).toImage();
  return window.copy(view.geometry());
}

// The lines of the list replaced by `lines` others, as a reload or a new search replaces them.
void Replace(LineList& list, int lines) {
  list.lines().Clear();
  std::vector<LineBlock> blocks;
  blocks.push_back(Lines(lines));
  list.lines().Append(std::move(blocks));
}

// A turn of the wheel over the middle of a view, or over `at`.
void Wheel(QAbstractItemView* view, int delta, QPoint at = {-1, -1}) {
  if (at.x() < 0) at = QPoint(view->viewport()->width() / 2, view->viewport()->height() / 2);
  QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), {}, {0, delta}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view->viewport(), &wheel);
}

// A style that shows the line under the pointer, as many desktop styles do.
class HoverStyle : public QProxyStyle {
 public:
  HoverStyle() : QProxyStyle(QStringLiteral("Fusion")) {}
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_PanelItemViewItem && (option->state & State_MouseOver)) {
      painter->fillRect(option->rect, QColor(255, 0, 0, 90));
    }
  }
};

class LineListTest : public QObject {
  Q_OBJECT

 private slots:
  void sameAsAListView_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("extent");
    QTest::addColumn<bool>("by_pixel");
    QTest::newRow("none") << 0 << 200 << 900 << false;
    QTest::newRow("one line") << 1 << 200 << 900 << false;
    QTest::newRow("fewer than fit") << 5 << 240 << 900 << false;
    QTest::newRow("a few more than fit") << 14 << 200 << 900 << false;
    QTest::newRow("many") << 1000 << 217 << 900 << false;
    QTest::newRow("many, narrower than the list") << 1000 << 217 << 100 << false;
    QTest::newRow("many, the lines' own width") << 1000 << 217 << 0 << false;
    QTest::newRow("many, scrolled by the pixel") << 1000 << 217 << 900 << true;
    QTest::newRow("a few, scrolled by the pixel") << 14 << 200 << 900 << true;
    QTest::newRow("lower than a line") << 40 << 30 << 900 << false;
  }

  void sameAsAListView() {
    QFETCH(int, lines);
    QFETCH(int, height);
    QFETCH(int, extent);
    QFETCH(bool, by_pixel);
    Pair pair(lines, QSize(320, height), extent, UpAndDown(by_pixel));
    CompareScrolling(pair);
    CompareWhereTheLinesAre(pair);
    QCOMPARE(Shown(pair.list), Shown(pair.reference));
    if (lines == 0) return;

    // Scrolled to lines, as each hint asks.
    for (int row : {lines - 1, lines / 2, 0, lines / 3, 1}) {
      for (auto hint : {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
                        QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter}) {
        for (QAbstractItemView* view : pair.views())
          view->scrollTo(view->model()->index(row, 0), hint);
        QCOMPARE(pair.list.verticalScrollBar()->value(),
                 pair.reference.verticalScrollBar()->value());
        CompareWhereTheLinesAre(pair);
      }
    }

    // The keys that move the current line, from the first, one in the middle and the last.
    // Home and End of the list box are Ctrl+Home and Ctrl+End.
    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_Down, Qt::NoModifier},      {Qt::Key_Up, Qt::NoModifier},
        {Qt::Key_PageDown, Qt::NoModifier},  {Qt::Key_PageUp, Qt::NoModifier},
        {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_End, Qt::ControlModifier}};
    for (int from : {0, lines / 2, lines - 1}) {
      for (const auto& [key, modifiers] : keys) {
        pair.SetCurrent(from);
        pair.Settle();
        Press(pair.list, key, modifiers);
        Press(pair.reference, key, Qt::NoModifier);
        pair.Settle();
        QCOMPARE(pair.list.currentIndex().row(), pair.reference.currentIndex().row());
        QCOMPARE(pair.list.selectionModel()->selectedRows(),
                 pair.reference.selectionModel()->selectedRows());
        CompareScrolling(pair);
        QCOMPARE(Shown(pair.list), Shown(pair.reference));
      }
    }

    // A click on a line selects it (below the last, the list box keeps its selection, as a list
    // view does not); a wheel scrolls as far in both, and what shows after it is painted in the
    // same place.
    const int shown = std::min(pair.list.viewport()->height(),
                               pair.list.visualRect(pair.list.lines().index(lines - 1)).bottom());
    for (const QPoint at : {QPoint(10, 1), QPoint(200, shown / 2), QPoint(50, shown - 1)}) {
      QTest::mouseClick(pair.list.viewport(), Qt::LeftButton, {}, at);
      QTest::mouseClick(pair.reference.viewport(), Qt::LeftButton, {}, at);
      QCOMPARE(pair.list.selectionModel()->selectedRows(),
               pair.reference.selectionModel()->selectedRows());
    }
    pair.SetCurrent(0);
    for (int steps : {-120, -360, 240}) {
      for (QAbstractItemView* view : pair.views()) {
        const QPoint at(view->viewport()->width() / 2, view->viewport()->height() / 2);
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), {}, {0, steps}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
      }
      pair.Settle();
      CompareScrolling(pair);
      QCOMPARE(Shown(pair.list), Shown(pair.reference));
    }
  }

  // A reload finds the selected line further down than the old list went, and scrolls to it at
  // once, before the list has laid out its new lines.
  void scrollToLinesJustReplaced() {
    Pair pair(30, QSize(320, 200), 900, QAbstractItemView::ScrollPerItem);
    for (QAbstractItemView* view : pair.views()) view->scrollTo(view->model()->index(29, 0));
    pair.Settle();
    Replace(pair.list, 60);
    for (QAbstractItemView* view : pair.views()) view->scrollTo(view->model()->index(55, 0));
    pair.Settle();
    CompareScrolling(pair);
    const QRect line = pair.list.visualRect(pair.list.lines().index(55));
    QVERIFY(line.top() >= 0 && line.bottom() < pair.list.viewport()->height());
  }

  void linesReplaced_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("by_pixel");
    QTest::newRow("many by none") << 1000 << 0 << false;
    QTest::newRow("many by a few") << 1000 << 5 << false;
    QTest::newRow("many by fewer") << 1000 << 40 << false;
    QTest::newRow("none by many") << 0 << 1000 << false;
    QTest::newRow("a few by many") << 5 << 1000 << false;
    QTest::newRow("many by none, by the pixel") << 1000 << 0 << true;
    QTest::newRow("many by fewer, by the pixel") << 1000 << 40 << true;
  }

  // The scroll bars and the paint after the list is replaced, scrolled to its end before.
  void linesReplaced() {
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, by_pixel);
    Pair pair(before, QSize(320, 217), 900, UpAndDown(by_pixel));
    if (before > 0) {
      for (QAbstractItemView* view : pair.views())
        view->scrollTo(view->model()->index(before - 1, 0));
    }
    pair.Settle();
    Replace(pair.list, after);
    pair.Settle();
    CompareScrolling(pair);
    CompareWhereTheLinesAre(pair);
    QCOMPARE(Shown(pair.list), Shown(pair.reference));
  }

  void resized_data() { ScrollModes(); }

  // Scrolled to the end, then made taller and lower.
  void resized() {
    QFETCH(bool, by_pixel);
    Pair pair(100, QSize(320, 217), 900, UpAndDown(by_pixel));
    pair.window.resize(700, 420);
    pair.elsewhere.move(0, 380);
    for (QAbstractItemView* view : pair.views()) view->scrollTo(view->model()->index(99, 0));
    pair.Settle();
    for (int height : {300, 150, 217, 31}) {
      for (QAbstractItemView* view : pair.views()) view->resize(320, height);
      pair.Settle();
      CompareScrolling(pair);
      CompareWhereTheLinesAre(pair);
      QCOMPARE(Shown(pair.list), Shown(pair.reference));
    }
  }

  void note_data() { ScrollModes(); }

  // The note below the lines takes room from them: lines that fitted without it no longer do,
  // and the lines, as wide as nearly all the list, no longer fit beside the vertical scroll bar.
  void note() {
    QFETCH(bool, by_pixel);
    int line = 0;
    QSize area;
    int bar = 0;
    {
      LineList probe;
      std::vector<LineBlock> blocks;
      blocks.push_back(Lines(1));
      probe.lines().Append(std::move(blocks));
      probe.resize(320, 200);
      probe.show();
      QVERIFY(QTest::qWaitForWindowExposed(&probe));
      line = probe.visualRect(probe.lines().index(0)).height();
      area = probe.contentsRect().size();
      bar = probe.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &probe);
    }
    const int lines = area.height() / line;
    Pair pair(lines, QSize(320, 200), area.width() - bar / 2, UpAndDown(by_pixel));
    pair.list.SetNote(QStringLiteral("一部だけを表示しています"));
    const int note = pair.list.note()->sizeHint().height();
    QVERIFY(lines * line > area.height() - note);
    pair.reference.setViewportMargins(0, 0, 0, note);
    pair.Settle();
    CompareScrolling(pair);
    // The last line can be scrolled to above the note.
    for (QAbstractItemView* view : pair.views()) {
      view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    }
    pair.Settle();
    const QRect last = pair.list.visualRect(pair.list.lines().index(lines - 1));
    QVERIFY2(last.bottom() < pair.list.viewport()->height(),
             qPrintable(QStringLiteral("last line %1..%2, viewport %3")
                            .arg(last.top())
                            .arg(last.bottom())
                            .arg(pair.list.viewport()->height())));
  }

  // A click on a line scrolls to it a moment later, unless the wheel has scrolled meanwhile.
  void aClickThenTheWheel() {
    Pair pair(1000, QSize(320, 217), 900, QAbstractItemView::ScrollPerItem);
    const int line = pair.list.visualRect(pair.list.lines().index(0)).height();
    for (QAbstractItemView* view : pair.views()) {
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, line + line / 2));
      Wheel(view, -360);
    }
    pair.Settle();
    CompareScrolling(pair);
    QTest::qWait(QApplication::doubleClickInterval() + 400);
    pair.Settle();
    CompareScrolling(pair);
    QCOMPARE(Shown(pair.list), Shown(pair.reference));
  }

  // The line under the pointer is the one shown as such, after the wheel scrolled the lines
  // under it.
  void hoverAfterTheWheel() {
    HoverStyle style;
    Pair pair(1000, QSize(320, 217), 900, QAbstractItemView::ScrollPerItem);
    for (QAbstractItemView* view : pair.views()) view->setStyle(&style);
    pair.Settle();
    const QPoint at(100, 100);
    for (QAbstractItemView* view : pair.views()) {
      const QPoint global = view->viewport()->mapToGlobal(at);
      QCursor::setPos(global);
      QHoverEvent enter(QEvent::HoverEnter, at, global, QPoint(-1, -1));
      QCoreApplication::sendEvent(view->viewport(), &enter);
      pair.Settle();
    }
    QCOMPARE(Shown(pair.list), Shown(pair.reference));
    for (QAbstractItemView* view : pair.views()) {
      QCursor::setPos(view->viewport()->mapToGlobal(at));
      Wheel(view, -120, at);
      pair.Settle();
    }
    CompareScrolling(pair);
    QCOMPARE(Shown(pair.list), Shown(pair.reference));
    for (QAbstractItemView* view : pair.views()) view->setStyle(nullptr);
  }

  // Right to left: the lines, the pointer and the horizontal scroll bar.
  void rightToLeft() {
    Pair pair(1000, QSize(320, 217), 900, QAbstractItemView::ScrollPerItem);
    pair.window.setLayoutDirection(Qt::RightToLeft);
    pair.Settle();
    CompareScrolling(pair);
    CompareWhereTheLinesAre(pair);
    QCOMPARE(Shown(pair.list), Shown(pair.reference));
    for (int value : {100, 0, 580, 300}) {
      for (QAbstractItemView* view : pair.views()) view->horizontalScrollBar()->setValue(value);
      pair.Settle();
      CompareScrolling(pair);
      CompareWhereTheLinesAre(pair);
      QCOMPARE(Shown(pair.list), Shown(pair.reference));
    }
    for (QAbstractItemView* view : pair.views()) {
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, 50));
    }
    QCOMPARE(pair.list.selectionModel()->selectedRows(),
             pair.reference.selectionModel()->selectedRows());
  }

  // The progress painted over the lines stays where it is as the lines scroll under it.
  void progressWhileScrolled() {
    Pair pair(1000, QSize(320, 217), 900, QAbstractItemView::ScrollPerItem);
    pair.list.SetProgress(QStringLiteral("読み込み中… 10%"), 10);
    pair.Settle();
    Wheel(&pair.list, -120);
    pair.Settle();
    const QImage scrolled = Shown(pair.list);
    pair.list.viewport()->repaint();
    pair.Settle();
    QCOMPARE(scrolled, Shown(pair.list));
  }

  // A list of a million lines is laid out without a position for each: taking them in, showing
  // them and going to the last line are all there is to it, and the last line is where it
  // should be.
  void aMillionLines() {
    LineList list;
    std::vector<LineBlock> blocks;
    for (int i = 0; i < 100; ++i) blocks.push_back(Lines(10000));
    list.lines().Append(std::move(blocks));
    list.resize(320, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.count(), 1000000);
    const int height = list.visualRect(list.lines().index(0)).height();
    QVERIFY(height > 0);
    list.selectionModel()->setCurrentIndex(list.lines().index(0),
                                           QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(list.currentIndex().row(), 999999);
    const QRect last = list.visualRect(list.currentIndex());
    QVERIFY(list.viewport()->rect().contains(QRect(0, last.top(), 1, last.height())));
    QCOMPARE(list.indexAt(last.center()).row(), 999999);
    QCOMPARE(list.verticalScrollBar()->maximum(), 1000000 - list.viewport()->height() / height);
  }
};

}  // namespace
}  // namespace quorvel

QTEST_MAIN(quorvel::LineListTest)
#include "line_list_test.moc"
