// Whether a window can be seen at all: its rectangle against the windows above it.
#pragma once

#include <cstdint>
#include <vector>

// A screen rectangle: left and top inside, right and bottom outside.
struct ScreenRect {
    int32_t left, top, right, bottom;
};

// True when the rectangles of `above` together cover every pixel of `target`; an empty target
// counts as covered. An arrangement too fragmented to follow counts as not covered, so that the
// caller goes on as for a window that can be seen.
bool FullyCovered(const ScreenRect& target, const std::vector<ScreenRect>& above);
