// High-speed mode: the text and keys its dialog sends.
#include "desktop/highspeed.h"

#include <cstring>

namespace {

bool IsCp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// The first 199 bytes of the box's text at most, cut between characters: a double-byte character
// that does not fit whole waits for the next send, and a lone first byte at the end of the text is
// never sent as garbage.
HighSpeedAction TextOf(const char* boxText) {
    constexpr size_t maxLength = HIGH_SPEED_TEXT_BUFFER - 1;
    size_t length = 0;
    size_t dropped = 0;
    while (length < maxLength && boxText[length] != '\0') {
        if (!IsCp932LeadByte(static_cast<unsigned char>(boxText[length]))) {
            ++length;
            continue;
        }
        if (boxText[length + 1] == '\0') {
            dropped = 1;
            break;
        }
        if (length + 1 == maxLength) break;
        length += 2;
    }
    HighSpeedAction action{};
    memcpy(action.text, boxText, length);
    action.taken = length + dropped;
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
