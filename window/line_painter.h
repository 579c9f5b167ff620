// Drawing a list line: every character in the cells its columns give it, so that the columns
// line up whatever the catalog holds, with the parts a keyword matched highlighted.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <vector>

#include "catalog/search/keyword_match.h"

class QPainter;
class QStyleOptionViewItem;

namespace quorvel {

// How a character is drawn in its cells.
enum class Drawn {
  kAsIs,    // its glyph in the list font is as wide as its columns
  kFitted,  // from a fallback font, or a glyph of another width: scaled and centred to fit
  kBlank,   // a control character: a space
  kMark,    // no font has it: 〓 or ?, as a Japanese terminal shows a character it cannot draw
};

struct Cell {
  qsizetype start;  // its UTF-16 units in the line
  qsizetype units;
  int column;  // its first column, from 0
  int columns;
  Drawn drawn;
};

// The cells of a line in `font`, one for each character, in order.
std::vector<Cell> LayOutLine(const QString& line, const QFont& font);

// The colour behind the characters a keyword matched.
QColor MatchBackground();

// Draws an item of a list of lines as the style draws it, with its text drawn cell by cell in
// the widget's font and the `matches` (units of the line, in order) highlighted.
void PaintLineItem(QPainter& painter, const QStyleOptionViewItem& option,
                   const std::vector<TextRange>& matches);

}  // namespace quorvel
