// The list box's layout, worked out by arithmetic, against a list view that lays out every line:
// the same lines in both, through the same delegate, must be where the other has them, answer
// the pointer and the keys as the other does, scroll as far and paint the same pixels.
#include <QApplication>
#include <QLineEdit>
#include <QListView>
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

// The two views, side by side in one window, as alike as two views can be.
struct Pair {
  QWidget window;
  LineList list{&window};
  QListView reference{&window};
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

// What a view painted into the window, as the screen has it.
QImage Shown(QWidget& view) {
  const QImage window =
      QGuiApplication::primaryScreen()->grabWindow(view.window()->winId()).toImage();
  return window.copy(view.geometry());
}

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
    Pair pair(lines, QSize(320, height), extent,
              by_pixel ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem);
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
