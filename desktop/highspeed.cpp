// High-speed mode: the text and keys its dialog sends.
#include "desktop/highspeed.h"

#include <cstring>

namespace {

bool IsCp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// The box's text, at most 199 bytes. A read cut short by the buffer can end in the first byte of a
// double-byte character whose second byte was lost: that half character is dropped, not sent as
// garbage.
HighSpeedAction TextOf(const char* boxText) {
    constexpr size_t maxLength = HIGH_SPEED_TEXT_BUFFER - 1;
    size_t length = 0;
    while (length < maxLength && boxText[length] != '\0') {
        if (!IsCp932LeadByte(static_cast<unsigned char>(boxText[length]))) {
            ++length;
            continue;
        }
        if (length + 1 == maxLength || boxText[length + 1] == '\0') break;
        length += 2;
    }
    HighSpeedAction action{};
    memcpy(action.text, boxText, length);
    return action;
}

}  // namespace

HighSpeedAction HighSpeedSendButton(const char* boxText) {
    HighSpeedAction action = TextOf(boxText);
    if (action.text[0] == '\0') action.keys = Records(KeyDown(VK_RETURN, 0), KeyUp(VK_RETURN, 0));
    return action;
}

HighSpeedAction HighSpeedTimerTick(const char* boxText) { return TextOf(boxText); }

KeyRecords HighSpeedHotKey(uint32_t id) {
    for (const HotKey& hotKey : HIGH_SPEED_HOT_KEYS)
        if (hotKey.id == id) return Records(KeyDown(hotKey.key, 0), KeyUp(hotKey.key, 0));
    return {};
}
