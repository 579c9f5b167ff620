// The geometry of a list of lines of one height.
#include "window/uniform_rows.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace quorvel {

namespace {

// Rounds towards minus infinity, as a line's index under a coordinate above the first line must.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int Clamped(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

int UniformRows::lineWidth() const { return std::max(item.width(), viewport.width()); }

QSize UniformRows::contents() const {
  return {item.width(), Clamped(static_cast<long long>(rows) * lineHeight())};
}

QRect UniformRows::LineRect(int row) const {
  return {0, Clamped(static_cast<long long>(row) * lineHeight()), lineWidth(), lineHeight()};
}

UniformRows::Span UniformRows::LinesMeeting(const QRect& area) const {
  const int height = lineHeight();
  if (rows <= 0 || height <= 0 || area.right() < 0 || area.top() > contents().height()) return {};
  // The line the top edge is in, or the first or the last where it is above or below them all.
  const int first = std::clamp(FloorDiv(area.top(), height), 0, rows - 1);
  if (area.bottom() < 0) return {};
  const int last = std::min(rows - 1, FloorDiv(area.bottom(), height));
  return {first, last};
}

int UniformRows::PageLines() const {
  if (rows <= 0) return 0;
  // All of them when they fit, counting the end of the last as a place of its own.
  if (contents().height() <= viewport.height()) return rows + 1;
  return lineHeight() > 0 ? viewport.height() / lineHeight() : 0;
}

int UniformRows::LastTopLine() const { return std::max(rows - PageLines(), 0); }

int UniformRows::TopLineFor(int row, QAbstractItemView::ScrollHint hint, int top) const {
  const int height = lineHeight();
  if (row < 0 || row >= rows || height <= 0) return top;
  const long long y = static_cast<long long>(row - top) * height;
  if (hint == QAbstractItemView::EnsureVisible) {
    if (y < 0) {
      hint = QAbstractItemView::PositionAtTop;
    } else if (y + height > viewport.height()) {
      hint = QAbstractItemView::PositionAtBottom;
    } else {
      return top;
    }
  }
  // How many lines show whole with this one at the bottom, the line above the first not counted.
  const int shown = std::max(1, std::min(row + 1, viewport.height() / height));
  switch (hint) {
    case QAbstractItemView::PositionAtTop:
      return row;
    case QAbstractItemView::PositionAtBottom:
      return row - shown + 1;
    case QAbstractItemView::PositionAtCenter:
      return row - shown / 2;
    default:
      return top;
  }
}

int UniformRows::TopPixelFor(int row, QAbstractItemView::ScrollHint hint, int top) const {
  const int height = lineHeight();
  if (row < 0 || row >= rows || height <= 0) return top;
  const long long y = static_cast<long long>(row) * height - top;
  const bool above = hint == QAbstractItemView::EnsureVisible && y < 0;
  const bool below = hint == QAbstractItemView::EnsureVisible && y + height > viewport.height();
  if (hint == QAbstractItemView::PositionAtTop || above) return Clamped(top + y);
  if (hint == QAbstractItemView::PositionAtBottom || below) {
    return Clamped(top + std::min(y, y + height - viewport.height()));
  }
  if (hint == QAbstractItemView::PositionAtCenter) {
    return Clamped(top + y - (viewport.height() - height) / 2);
  }
  return top;
}

int UniformRows::LineAfterKey(Key key, int current) const {
  if (current < 0 || current >= rows) return rows > 0 ? 0 : -1;
  switch (key) {
    case Key::kUp:
      return current > 0 ? current - 1 : current;
    case Key::kDown:
      return current + 1 < rows ? current + 1 : current;
    case Key::kHome:
      return 0;
    case Key::kEnd:
      return rows - 1;
    case Key::kPageUp:
    case Key::kPageDown:
      break;
    case Key::kSideways:
      // There is no other column to go to.
      return current;
  }

  // A page: a line's rectangle moved by the viewport's height less a line, then on a line at a
  // time until it meets a line other than the current, which is the one nearest to where the
  // current line is.
  const QRect from = LineRect(current);
  if (from.isEmpty()) return 0;
  const int end = contents().height();
  QRect probe = from;
  const bool up = key == Key::kPageUp;
  if (up) {
    probe.moveTop(probe.top() - viewport.height() + 2 * probe.height());
    if (probe.top() < probe.height()) probe.moveTop(probe.height());
  } else {
    probe.moveTop(probe.top() + viewport.height() - 2 * probe.height());
    if (probe.bottom() > end - probe.height()) probe.moveBottom(end - probe.height());
  }
  for (;;) {
    if (up) {
      probe.translate(0, -probe.height());
      if (probe.bottom() <= 0) return current;
      if (probe.top() < 0) probe.setTop(0);
    } else {
      probe.translate(0, probe.height());
      if (probe.top() >= end) return current;
      if (probe.bottom() > end) probe.setBottom(end);
    }
    const Span met = LinesMeeting(probe);
    int nearest = -1;
    long long shortest = LLONG_MAX;
    for (int row = met.first; row <= met.last; ++row) {
      if (row == current) continue;
      const long long distance =
          std::llabs(static_cast<long long>(LineRect(row).center().y()) - from.center().y());
      if (distance < shortest) {
        shortest = distance;
        nearest = row;
      }
    }
    if (nearest >= 0) return nearest;
  }
}

}  // namespace quorvel
