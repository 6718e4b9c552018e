// Maps a client-area point of the shown picture onto the device screen's 0..65535 scale.
#pragma once

#include <cstdint>

#include "protocol/records.h"

// One coordinate of a mouse message (16 bits, read unsigned) on a picture extent pixels wide or
// high: negative coordinates (above 32767) give 0, points beyond the far edge give the far edge.
// extent is positive; 0 is returned for any other.
uint16_t ScalePointerCoordinate(uint16_t coordinate, int32_t extent);

// The PointerPosition for a mouse message's lParam (x in the low 16 bits, y in the high 16 bits).
PointerPosition ScalePointer(uint32_t lParam, int32_t pictureWidth, int32_t pictureHeight);
