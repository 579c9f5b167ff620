// Readable text colours.
#include "window/readable_palette.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Replaces hard-to-read text colours in a palette. WithReadableText compares each text colour with
// its background through ContrastRatio, which rests on the Luminance of both. Colours that already
// reach kReadable stay as they are.
double Luminance(const QColor& color) {
  auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
         0.0722 * channel(color.blueF());
}

constexpr double kReadable = 4.5;

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The lighter colour goes on top, so argument order does not matter; black and white give 1.05 /
  // 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette WithReadableText(QPalette palette) {
  const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
      {QPalette::Base, QPalette::Text}, {QPalette::Highlight, QPalette::HighlightedText}};
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    for (auto [background, text] : pairs) {
      const QColor back = palette.color(group, background);
      if (ContrastRatio(back, palette.color(group, text)) >= kReadable) continue;
      // One of the two always reaches 4.5:1, whatever the background.
      const QColor black(Qt::black), white(Qt::white);
      // At a background luminance of 0.5, black gives 11 and white about 1.9, so black is set.
      palette.setColor(group, text,
                       ContrastRatio(back, black) >= ContrastRatio(back, white) ? black : white);
    }
  }
  return palette;
}

}  // namespace quorvel
