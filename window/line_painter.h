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
// The colour behind the characters a word of the keyword's romaji reading matched, and of the
// line under them: not the colour alone tells the two kinds of match apart.
QColor ReadingMatchBackground();
QColor ReadingMatchUnderline();

// Draws an item of a list of lines as the style draws it, with its text drawn cell by cell in
// the widget's font, the `matches` of the keyword (units of the line, in order) highlighted,
// and the `reading_matches` of the words of its reading that the keyword's own do not cover.
void PaintLineItem(QPainter& painter, const QStyleOptionViewItem& option,
                   const std::vector<TextRange>& matches,
                   const std::vector<TextRange>& reading_matches = {});

}  // namespace quorvel
