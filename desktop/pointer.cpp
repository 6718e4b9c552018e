// Pointer scaling for mouse mode.
#include "desktop/pointer.h"

uint16_t ScalePointerCoordinate(uint16_t coordinate, int32_t extent) {
    if (extent <= 0) return 0;
    uint32_t value = coordinate > 32767 ? 0 : coordinate;
    uint32_t far = static_cast<uint32_t>(extent);
    if (value > far) value = far;
    // Quotient first, then the product: the far edge lands just short of 65535 (65520 for 240).
    return static_cast<uint16_t>(65535u / far * value);
}

PointerPosition ScalePointer(uint32_t lParam, int32_t pictureWidth, int32_t pictureHeight) {
    return PointerPosition{ScalePointerCoordinate(static_cast<uint16_t>(lParam & 0xFFFF), pictureWidth),
                           ScalePointerCoordinate(static_cast<uint16_t>(lParam >> 16), pictureHeight)};
}

bool NotePointerEvent(DeviceButtons* buttons, const PointerEvent& event) {
    bool* button = event.code == CODE_LBUTTONDOWN || event.code == CODE_LBUTTONUP   ? &buttons->leftDown
                   : event.code == CODE_RBUTTONDOWN || event.code == CODE_RBUTTONUP ? &buttons->rightDown
                                                                                    : nullptr;
    const bool release = event.code == CODE_LBUTTONUP || event.code == CODE_RBUTTONUP;
    if (button && release && !*button) return false;
    if (button) *button = !release;
    buttons->last = event.at;
    return true;
}

std::vector<PointerEvent> ReleaseHeldButtons(DeviceButtons* buttons) {
    std::vector<PointerEvent> releases;
    if (buttons->leftDown) releases.push_back({CODE_LBUTTONUP, buttons->last});
    if (buttons->rightDown) releases.push_back({CODE_RBUTTONUP, buttons->last});
    buttons->leftDown = buttons->rightDown = false;
    return releases;
}
