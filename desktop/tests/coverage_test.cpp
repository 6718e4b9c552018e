// A window's rectangle against the windows above it: covered only when no pixel is left.
#include "desktop/coverage.h"

#include <gtest/gtest.h>

namespace {

TEST(FullyCovered, OnlyWhenNoPixelIsLeft) {
    const ScreenRect window = {100, 50, 340, 370};
    const struct {
        const char* what;
        std::vector<ScreenRect> above;
        bool covered;
    } cases[] = {
        {"nothing above", {}, false},
        {"one window over all of it", {{0, 0, 1024, 768}}, true},
        {"exactly its own size", {window}, true},
        {"one pixel short on the right", {{100, 50, 339, 370}}, false},
        {"one pixel short at the bottom", {{0, 0, 1024, 369}}, false},
        {"two halves meeting", {{0, 0, 220, 768}, {220, 0, 1024, 768}}, true},
        {"two halves with a column between", {{0, 0, 219, 768}, {220, 0, 1024, 768}}, false},
        {"a hole in the middle left by four",
         {{0, 0, 1024, 200}, {0, 210, 1024, 768}, {0, 0, 200, 768}, {210, 0, 1024, 768}},
         false},
        {"the hole filled by a fifth",
         {{0, 0, 1024, 200}, {0, 210, 1024, 768}, {0, 0, 200, 768}, {210, 0, 1024, 768}, {195, 195, 215, 215}},
         true},
        {"windows elsewhere on the screen", {{400, 0, 1024, 768}, {0, 400, 1024, 768}}, false},
        {"an empty window", {{200, 200, 200, 300}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(FullyCovered(window, c.above), c.covered) << c.what;
    EXPECT_TRUE(FullyCovered({10, 10, 10, 20}, {})) << "an empty target";
}

// A thousand small windows that leave one pixel free: the answer stays right, or errs on the side
// of a window that can be seen.
TEST(FullyCovered, ManyWindowsNeverCallAVisibleWindowCovered) {
    std::vector<ScreenRect> tiles;
    for (int32_t y = 0; y < 320; y += 10)
        for (int32_t x = 0; x < 240; x += 10)
            if (x != 120 || y != 160) tiles.push_back({x, y, x + 10, y + 10});
    EXPECT_FALSE(FullyCovered({0, 0, 240, 320}, tiles));
    tiles.push_back({120, 160, 130, 170});
    EXPECT_TRUE(FullyCovered({0, 0, 240, 320}, tiles));
}

}  // namespace
