// Maps a client-area point of the shown picture onto the device screen's 0..65535 scale.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/records.h"

// One coordinate of a mouse message (16 bits, read unsigned) on a picture extent pixels wide or
// high: negative coordinates (above 32767) give 0, points beyond the far edge give the far edge.
// extent is positive; 0 is returned for any other.
uint16_t ScalePointerCoordinate(uint16_t coordinate, int32_t extent);

// The PointerPosition for a mouse message's lParam (x in the low 16 bits, y in the high 16 bits).
PointerPosition ScalePointer(uint32_t lParam, int32_t pictureWidth, int32_t pictureHeight);

// The buttons that mouse mode's forwarded presses hold down on the device, and the point of the
// last forwarded event.
struct DeviceButtons {
    bool leftDown;
    bool rightDown;
    PointerPosition last;
};

struct PointerEvent {
    uint16_t code;  // CODE_MOUSEMOVE, CODE_LBUTTONDOWN ...
    PointerPosition at;
};

// A mouse event about to be forwarded: notes what it holds down and where. False for the release
// of a button the device does not hold (its release went out when the capture was lost): that
// event is not sent.
bool NotePointerEvent(DeviceButtons* buttons, const PointerEvent& event);

// The mouse capture is gone, and with it the releases of the buttons still down: they go out now,
// at the last forwarded point, left before right. Nothing when no button is down.
std::vector<PointerEvent> ReleaseHeldButtons(DeviceButtons* buttons);
