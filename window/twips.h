// Twips (1/1440 inch), the unit of the window's geometry, and their conversion to pixels
// through the screen's twips per pixel (15 at 96 DPI).
#pragma once

#include <QRect>
#include <QSize>

namespace quorvel {

// 1440 / DPI, rounded to the nearest whole number (a tie goes to the even one).
int TwipsPerPixel(double logical_dpi);

// The twips per pixel at which a window of `width` × `height` twips fits into `available`
// pixels: `twips_per_pixel` where it fits (or `available` is empty), else the least larger one
// at which it does.
int FittingTwipsPerPixel(int twips_per_pixel, int width, int height, QSize available);

// A length in twips as whole pixels, rounded to the nearest.
int TwipsToPixels(int twips, int twips_per_pixel);

// A horizontal scroll range in twips as pixels: the quotient is truncated.
int ExtentToPixels(int twips, int twips_per_pixel);

// A rectangle given as left, top, width and height in twips.
struct TwipRect {
  int left, top, width, height;
};

QRect ToPixels(const TwipRect& r, int twips_per_pixel);

}  // namespace quorvel
