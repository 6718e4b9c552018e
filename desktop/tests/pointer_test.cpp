// Mouse-mode pointer scaling: client points of the picture onto the device's 0..65535 scale; and
// the buttons the device holds when the mouse capture is lost.
#include "desktop/pointer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

// Plays mouse-mode events such as "L+ 10,20 move 30,40 lost L- 30,40" (L or R, + press, - release;
// "lost": the capture goes) and lists what reaches the device, as "L- 30,40".
std::string Forwarded(const std::string& events) {
    DeviceButtons buttons{};
    std::istringstream in(events);
    std::string event, sent;
    auto note = [&](uint16_t code, PointerPosition at) {
        const char* name = code == CODE_LBUTTONDOWN ? "L+" : code == CODE_LBUTTONUP ? "L-"
                         : code == CODE_RBUTTONDOWN ? "R+" : code == CODE_RBUTTONUP ? "R-" : "move";
        sent += std::string(sent.empty() ? "" : " ") + name + " " + std::to_string(at.x) + "," + std::to_string(at.y);
    };
    while (in >> event) {
        if (event == "lost") {
            for (const PointerEvent& release : ReleaseHeldButtons(&buttons)) note(release.code, release.at);
            continue;
        }
        unsigned x = 0, y = 0;
        char comma;
        in >> x >> comma >> y;
        const uint16_t code = event == "L+" ? CODE_LBUTTONDOWN : event == "L-" ? CODE_LBUTTONUP
                            : event == "R+" ? CODE_RBUTTONDOWN : event == "R-" ? CODE_RBUTTONUP : CODE_MOUSEMOVE;
        const PointerEvent pointer{code, {static_cast<uint16_t>(x), static_cast<uint16_t>(y)}};
        if (NotePointerEvent(&buttons, pointer)) note(pointer.code, pointer.at);
    }
    return sent;
}

TEST(ReleaseHeldButtons, TheCapturesLossReleasesWhatIsHeldOnceAtTheLastPoint) {
    const struct {
        const char* events;
        const char* forwarded;
    } cases[] = {
        {"L+ 10,20 move 30,40 lost", "L+ 10,20 move 30,40 L- 30,40"},
        // The window's own release, should it come later, is not sent a second time.
        {"L+ 10,20 lost L- 50,60 move 70,80", "L+ 10,20 L- 10,20 move 70,80"},
        {"R+ 5,6 L+ 7,8 lost", "R+ 5,6 L+ 7,8 L- 7,8 R- 7,8"},
        {"L+ 10,20 L- 30,40 lost", "L+ 10,20 L- 30,40"},
        {"move 1,2 lost", "move 1,2"},
        {"lost L+ 1,1 L- 2,2", "L+ 1,1 L- 2,2"},
        {"L+ 1,1 lost lost L+ 3,3 L- 4,4", "L+ 1,1 L- 1,1 L+ 3,3 L- 4,4"},
    };
    for (const auto& c : cases) EXPECT_EQ(Forwarded(c.events), c.forwarded) << c.events;
}

}  // namespace
