// Mouse-mode pointer scaling: client points of the picture onto the device's 0..65535 scale.
#include "desktop/pointer.h"

#include <gtest/gtest.h>

namespace {

uint32_t Point(uint16_t x, uint16_t y) { return uint32_t{y} << 16 | x; }

struct Case {
    const char* what;
    uint32_t lParam;
    int32_t width, height;
    uint16_t x, y;
};

TEST(ScalePointer, MapsClientPointsOntoTheDeviceScale) {
    const Case cases[] = {
        {"top-left pixel", Point(0, 0), 240, 320, 0, 0},
        {"centre: quotients 273 and 204", Point(120, 160), 240, 320, 32760, 32640},
        {"far edges are reachable", Point(240, 320), 240, 320, 65520, 65280},
        {"beyond the far edges clamps", Point(1000, 900), 240, 320, 65520, 65280},
        {"left of and above the window", Point(0xFFF0, 0x8000), 240, 320, 0, 0},
        {"largest positive coordinate clamps", Point(32767, 32767), 240, 320, 65520, 65280},
        {"x and y are taken from their own halves", Point(0, 320), 240, 320, 0, 65280},
        {"one pixel wide", Point(1, 5), 1, 1, 65535, 65535},
        {"initial picture 310 x 100", Point(310, 50), 310, 100, 65410, 32750},
        {"wider than the scale", Point(65000, 3), 70000, 3, 0, 65535},
    };
    for (const Case& c : cases) {
        PointerPosition position = ScalePointer(c.lParam, c.width, c.height);
        EXPECT_EQ(position.x, c.x) << c.what;
        EXPECT_EQ(position.y, c.y) << c.what;
    }
}

TEST(ScalePointer, ANonPositiveExtentGivesZeroInsteadOfDividingByIt) {
    EXPECT_EQ(ScalePointerCoordinate(10, 0), 0);
    EXPECT_EQ(ScalePointerCoordinate(10, -240), 0);
}

}  // namespace
