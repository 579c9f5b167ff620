// The toolkit's options taken out of the command line, with their values, before the program
// reads the rest.
#include "window/toolkit_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/named_case.h"

namespace quorvel {
namespace {

struct ToolkitCase : test::NamedCase<ToolkitCase> {
  std::vector<std::string> args, own, toolkit;
};

class ToolkitOptions : public testing::TestWithParam<ToolkitCase> {};

TEST_P(ToolkitOptions, AreTakenOutWithTheirValues) {
  std::vector<std::string> toolkit;
  EXPECT_EQ(WithoutToolkitOptions(GetParam().args, toolkit), GetParam().own);
  EXPECT_EQ(toolkit, GetParam().toolkit);
}

INSTANTIATE_TEST_SUITE_P(
    Args, ToolkitOptions,
    testing::Values(
        ToolkitCase{"None", {"--list", "d"}, {"--list", "d"}, {}},
        ToolkitCase{"PlatformWithValue",
                    {"-platform", "offscreen", "--list", "d"},
                    {"--list", "d"},
                    {"-platform", "offscreen"}},
        ToolkitCase{"EqualsAndDoubleDash",
                    {"-style=Fusion", "--platform", "xcb", "d"},
                    {"d"},
                    {"-style=Fusion", "--platform", "xcb"}},
        ToolkitCase{"Alone", {"-reverse", "d"}, {"d"}, {"-reverse"}},
        // Not the toolkit's: left for the program, which refuses it.
        ToolkitCase{"UnknownStays", {"--list", "-v", "d"}, {"--list", "-v", "d"}, {}},
        ToolkitCase{
            "AfterDoubleDash", {"--list", "--", "-platform"}, {"--list", "--", "-platform"}, {}},
        ToolkitCase{
            "KeywordLooksLikeOne", {"--search", "-style", "d"}, {"--search", "-style", "d"}, {}},
        // Regression: Qt's own -icon, -testability and the X11 -visual were refused as unknown.
        ToolkitCase{"IconTestabilityVisual",
                    {"-icon", "a.png", "-testability", "-visual", "TrueColor", "d"},
                    {"d"},
                    {"-icon", "a.png", "-testability", "-visual", "TrueColor"}}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
