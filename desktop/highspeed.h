// What the high-speed mode dialog sends for its button, its timer and its hot keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "desktop/keys.h"

// One send carries at most this many UTF-16 units, terminator included: at most 199 units of text,
// so that the text and its zero unit fit a TextBlock.
constexpr size_t HIGH_SPEED_TEXT_BUFFER = 200;

constexpr uint32_t HIGH_SPEED_TIMER_ID = 100;
constexpr uint32_t HIGH_SPEED_TIMER_PERIOD_MS = 1000;

// The dialog's hot keys, registered with MOD_CONTROL while it is open: the device gets the plain key.
constexpr HotKey HIGH_SPEED_HOT_KEYS[] = {
    {11, VK_UP}, {12, VK_DOWN}, {13, VK_LEFT}, {14, VK_RIGHT}, {15, VK_BACK},
};

struct HighSpeedAction {
    KeyRecords keys;                        // sent first, in order
    char16_t text[HIGH_SPEED_TEXT_BUFFER];  // when not empty: SendText(text)
    size_t taken;                           // units of the box's text that text carries; the rest stays in the box
};

// The send button or Enter (command identifier 1): the box's text, or an Enter key when it is empty.
// boxText is the box's whole text (UTF-16, zero-terminated). One send carries its first 199 units
// at most, never half a surrogate pair; what does not fit stays in the box for the next send,
// since a second paste straight after the first could overtake it on the device.
HighSpeedAction HighSpeedSendButton(const char16_t* boxText);

// The auto-send timer: as the send button, but an empty box sends nothing.
HighSpeedAction HighSpeedTimerTick(const char16_t* boxText);

// WM_HOTKEY of the dialog: a press and a release, scan 0, of the hot key's plain key.
KeyRecords HighSpeedHotKey(uint32_t id);
