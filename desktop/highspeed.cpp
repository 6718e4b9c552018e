// High-speed mode: the text and keys its dialog sends.
#include "desktop/highspeed.h"

#include <cstring>

#include "desktop/utf16.h"

namespace {

// The first 199 units of the box's text at most, cut between characters: a surrogate pair that
// does not fit whole waits for the next send.
HighSpeedAction TextOf(const char16_t* boxText) {
    HighSpeedAction action{};
    action.taken = Utf16CutLength(boxText, HIGH_SPEED_TEXT_BUFFER - 1);
    memcpy(action.text, boxText, action.taken * sizeof(char16_t));
    return action;
}

}  // namespace

HighSpeedAction HighSpeedSendButton(const char16_t* boxText) {
    HighSpeedAction action = TextOf(boxText);
    if (action.text[0] == '\0') action.keys = Records(KeyDown(VK_RETURN, 0), KeyUp(VK_RETURN, 0));
    return action;
}

HighSpeedAction HighSpeedTimerTick(const char16_t* boxText) { return TextOf(boxText); }

KeyRecords HighSpeedHotKey(uint32_t id) {
    for (const HotKey& hotKey : HIGH_SPEED_HOT_KEYS)
        if (hotKey.id == id) return Records(KeyDown(hotKey.key, 0), KeyUp(hotKey.key, 0));
    return {};
}
