// The twips per pixel at which the window fits its screen.
#include "window/twips.h"

#include <gtest/gtest.h>

#include "tests/support/named_case.h"

namespace quorvel {
namespace {

// Each case pairs the DPI's twips per pixel with the screen's available pixels, and the test asks
// for the fit of one fixed window, 15360 × 8220 twips, which is 1024 × 548 pixels at 15.
struct FitCase : test::NamedCase<FitCase> {
  int dpi_tpp;
  QSize available;
  int tpp;
};

class Fitting : public testing::TestWithParam<FitCase> {};

TEST_P(Fitting, TheLeastTwipsPerPixelAtWhichTheWindowFits) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FittingTwipsPerPixel(c.dpi_tpp, 15360, 8220, c.available), c.tpp);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Fitting,
    testing::Values(FitCase{"At96DpiOn1024x768NothingChanges", 15, {1024, 768}, 15},
                    FitCase{"ExactlyTheWindowsSize", 15, {1024, 548}, 15},
                    FitCase{"OnePixelTooNarrow", 15, {1023, 768}, 16},
                    // 1536 × 822 at 144 DPI; 1280 × 685 fits a panel's 740 rows.
                    FitCase{"At144DpiOn1366x768", 10, {1366, 740}, 12},
                    FitCase{"TooLowForTheWidthsFit", 10, {1920, 600}, 14},
                    FitCase{"AScreenOfNoSize", 15, {0, 0}, 15}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
