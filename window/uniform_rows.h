// The geometry of a list box whose lines are all as high as one another, one under the other in
// a single column: where a line is, which lines a rectangle meets, how far the scroll bars go and
// where a key or a scroll to a line lands. It is the geometry a QListView in list mode gives such
// a list, worked out by arithmetic instead of from a position kept for every line, so that laying
// out a million lines costs what laying out ten does. Rectangles are in the coordinates of the
// whole contents, the first line's top left at (0, 0).
#pragma once

#include <QAbstractItemView>
#include <QRect>
#include <QSize>

namespace quorvel {

struct UniformRows {
  int rows = 0;
  QSize item;      // one line as its delegate asks for it: as wide as the longest line may be
  QSize viewport;  // what of the contents shows

  int lineHeight() const { return item.height(); }
  // Every line is as wide as the widest or as the viewport, whichever is wider.
  int lineWidth() const;
  QSize contents() const;
  QRect LineRect(int row) const;

  // The first and the last line that `area` meets; first > last when it meets none.
  struct Span {
    int first = 0;
    int last = -1;
    bool empty() const { return first > last; }
  };
  Span LinesMeeting(const QRect& area) const;

  // Scrolling a line at a time: the lines that show whole, and the top line's greatest value.
  int PageLines() const;
  int LastTopLine() const;
  // The top line that shows `row` as `hint` asks, the top line now being `top`; `top` itself
  // where the line shows already or the hint asks for no move.
  int TopLineFor(int row, QAbstractItemView::ScrollHint hint, int top) const;
  // Scrolling a pixel at a time: the offset of the contents' top that does the same.
  int TopPixelFor(int row, QAbstractItemView::ScrollHint hint, int top) const;

  // The line a key moves the current line `current` to; -1 for none.
  enum class Key { kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kSideways };
  int LineAfterKey(Key key, int current) const;
};

}  // namespace quorvel
