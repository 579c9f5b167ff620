// Text that stays readable on the colours a palette gives it.
#pragma once

#include <QColor>
#include <QPalette>

namespace quorvel {

// The contrast ratio of two colours, from 1 to 21, as the accessibility guidelines define it.
double ContrastRatio(const QColor& a, const QColor& b);

// The palette with each text role that has less than 4.5:1 contrast with its background (Text
// on Base, HighlightedText on Highlight) replaced by black or white, whichever reads better.
QPalette WithReadableText(QPalette palette);

}  // namespace quorvel
