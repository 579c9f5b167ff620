// Twips to pixels.
#include "window/twips.h"

#include <cmath>

namespace quorvel {

int TwipsPerPixel(double logical_dpi) {
  // nearbyint rounds a tie to the even number in the default rounding mode.
  int tpp = static_cast<int>(std::nearbyint(1440.0 / logical_dpi));
  return tpp < 1 ? 1 : tpp;
}

int FittingTwipsPerPixel(int twips_per_pixel, int width, int height, QSize available) {
  int tpp = twips_per_pixel;
  // A screen that tells no size is not one to shrink the window for.
  if (available.isEmpty()) return tpp;
  // No screen is smaller than a pixel for every 1440 twips: the loop ends there at the latest.
  while (tpp < 1440 && (TwipsToPixels(width, tpp) > available.width() ||
                        TwipsToPixels(height, tpp) > available.height())) {
    ++tpp;
  }
  return tpp;
}

int TwipsToPixels(int twips, int twips_per_pixel) {
  return static_cast<int>(std::lround(static_cast<double>(twips) / twips_per_pixel));
}

int ExtentToPixels(int twips, int twips_per_pixel) { return twips / twips_per_pixel; }

QRect ToPixels(const TwipRect& r, int twips_per_pixel) {
  return QRect(TwipsToPixels(r.left, twips_per_pixel), TwipsToPixels(r.top, twips_per_pixel),
               TwipsToPixels(r.width, twips_per_pixel), TwipsToPixels(r.height, twips_per_pixel));
}

}  // namespace quorvel
