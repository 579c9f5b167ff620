// The drawing of list lines.
#include "window/line_painter.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "catalog/text/chars.h"
#include "catalog/text/width.h"

namespace quorvel {
namespace {

// Draws text on a grid of cells, each as wide as the font's "0". LayOutLine splits a line into
// characters, gives each its start column and looks up how to draw it, asking HowDrawn once per
// character and font and keeping the answer in a static table that has no lock, so calls belong on
// one thread. PaintLineItem lets the style paint the item without text, fills the backgrounds of
// matches, then draws the characters over them. Both work out the cell width from the same font;
// if they differed, glyphs would miss their columns.
Drawn HowDrawn(char32_t c, const QString& text, const QFontMetrics& metrics, int cell) {
  if (IsControl(c)) return Drawn::kBlank;
  // inFontUcs4 looks through the fallback fonts as well.
  if (!metrics.inFontUcs4(c)) return Drawn::kMark;
  // The match is exact: with a cell of 8 pixels, a two-column character must advance 16 to be
  // drawn as it is, and one of 15 is fitted.
  return metrics.horizontalAdvance(text) == CharWidth(c) * cell ? Drawn::kAsIs : Drawn::kFitted;
}

}  // namespace

std::vector<Cell> LayOutLine(const QString& line, const QFont& font) {
  // How each character is drawn, per font: measuring is slow and lines repeat characters.
  static QHash<QString, QHash<char32_t, Drawn>> known_by_font;
  QHash<char32_t, Drawn>& known = known_by_font[font.key()];
  const QFontMetrics metrics(font);
  const int cell = metrics.horizontalAdvance(QLatin1Char('0'));
  std::vector<Cell> cells;
  cells.reserve(static_cast<size_t>(line.size()));
  int column = 0;
  for (qsizetype i = 0; i < line.size();) {
    char32_t c = line[i].unicode();
    qsizetype units = 1;
    // An unpaired surrogate fails this test and becomes a character of one unit, so the loop still
    // moves on.
    if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(line[i], line[i + 1]);
      units = 2;
    }
    auto how = known.constFind(c);
    if (how == known.constEnd())
      how = known.insert(c, HowDrawn(c, line.mid(i, units), metrics, cell));
    const int columns = CharWidth(c);
    cells.push_back({i, units, column, columns, *how});
    // Characters of 1, 2 and 1 columns start at columns 0, 1 and 3.
    column += columns;
    i += units;
  }
  return cells;
}

QColor MatchBackground() { return QColor(255, 214, 0); }
QColor ReadingMatchBackground() { return QColor(179, 222, 255); }
QColor ReadingMatchUnderline() { return QColor(0, 70, 170); }

void PaintLineItem(QPainter& painter, const QStyleOptionViewItem& option,
                   const std::vector<TextRange>& matches,
                   const std::vector<TextRange>& reading_matches) {
  // The style draws the item without its text: background, selection and focus.
  QStyleOptionViewItem bare(option);
  bare.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &bare, &painter, widget);

  // Where the style would put the text: the same margins, centred in the row.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &bare, widget)
                         .adjusted(margin, 0, -margin, 0);
  const QFont& font = widget ? widget->font() : option.font;
  const QFontMetrics metrics(font);
  const int cell = metrics.horizontalAdvance(QLatin1Char('0'));
  // Text is drawn from its baseline: a row of 20 pixels at top 0 with a font height of 16 and an
  // ascent of 12 gives 2 + 12 = 14.
  const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
  const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : option.state & QStyle::State_Active   ? QPalette::Normal
                                                                             : QPalette::Inactive;
  const QColor text = option.palette.color(
      group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
  // A matched character is black on the marker colour, in a selected line and under a dark
  // palette too: the marker is always light.
  const QColor matched_text(Qt::black);

  const std::vector<Cell> cells = LayOutLine(option.text, font);
  painter.save();
  painter.setClipRect(option.rect);
  painter.setFont(font);
  auto x_of = [&](int column) { return area.left() + column * cell; };
  // Whether a cell stands in one of the ranges, walked in order with the cells.
  auto in = [](const std::vector<TextRange>& ranges) {
    // The position only moves forward, so ranges must be sorted and cells passed in order. The end
    // is exclusive: a range from 2 to 4 takes cells starting at 2 and 3, not 4.
    return [&ranges, next = ranges.begin()](const Cell& c) mutable {
      while (next != ranges.end() && next->end <= static_cast<size_t>(c.start)) ++next;
      return next != ranges.end() && next->start <= static_cast<size_t>(c.start);
    };
  };
  auto in_match = in(matches);
  auto in_reading = in(reading_matches);
  std::vector<bool> matched(cells.size());
  // All backgrounds are filled before any glyph is drawn, so that no fill covers the part of a
  // glyph reaching out of its cell.
  for (size_t i = 0; i < cells.size(); ++i) {
    const bool typed = in_match(cells[i]);
    const bool read = in_reading(cells[i]) && !typed;
    matched[i] = typed || read;
    if (!matched[i]) continue;
    const QRect box(x_of(cells[i].column), option.rect.top(), cells[i].columns * cell,
                    option.rect.height());
    painter.fillRect(box, typed ? MatchBackground() : ReadingMatchBackground());
    if (read) {
      // QRect's bottom is the last row inside it: a box 20 high at top 0 has bottom 19, and the
      // line fills rows 18 and 19.
      painter.fillRect(QRect(box.left(), box.bottom() - 1, box.width(), 2),
                       ReadingMatchUnderline());
    }
  }
  // Characters drawn as they are go in runs, each run at its first cell.
  for (size_t i = 0; i < cells.size();) {
    const Cell& first = cells[i];
    painter.setPen(matched[i] ? matched_text : text);
    const QPointF at(x_of(first.column), baseline);
    if (first.drawn == Drawn::kAsIs) {
      size_t end = i + 1;
      // A run also ends where the match state changes, because one drawText call has one pen.
      while (end < cells.size() && cells[end].drawn == Drawn::kAsIs && matched[end] == matched[i]) {
        ++end;
      }
      const Cell& last = cells[end - 1];
      painter.drawText(at, option.text.mid(first.start, last.start + last.units - first.start));
      i = end;
      continue;
    }
    if (first.drawn == Drawn::kMark) {
      painter.drawText(at, first.columns == 2 ? QStringLiteral("〓") : QStringLiteral("?"));
    } else if (first.drawn == Drawn::kFitted) {
      const QString glyph = option.text.mid(first.start, first.units);
      const qreal advance = QFontMetricsF(font).horizontalAdvance(glyph);
      const qreal room = first.columns * cell;
      // Only shrinks: an advance of 20 in a room of 16 gives 0.8 and no offset, while one of 10
      // keeps its size and moves 3 pixels right.
      const qreal scale = advance > room ? room / advance : 1.0;
      painter.save();
      painter.translate(at.x() + (room - advance * scale) / 2, at.y());
      painter.scale(scale, scale);
      painter.drawText(QPointF(0, 0), glyph);
      painter.restore();
    }
    // A kBlank cell comes here with nothing drawn, keeping just its background.
    ++i;
  }
  painter.restore();
}

}  // namespace quorvel
