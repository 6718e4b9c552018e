// What each key message of the main window sends to the device, decided without any window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/keys.h"
#include "protocol/records.h"

constexpr uint8_t KEY_RECORDS_MAX = 4;

// Records for SendEvent, in the order they go out: SendEvent(code, key, uint32_t(scan) << 16).
struct KeyRecords {
    uint8_t count;
    EventRecord records[KEY_RECORDS_MAX];
};

constexpr EventRecord KeyDown(uint8_t key, uint8_t scan) { return {CODE_KEYDOWN, key, scan}; }
constexpr EventRecord KeyUp(uint8_t key, uint8_t scan) { return {CODE_KEYUP, key, scan}; }
constexpr EventRecord SysKeyDown(uint8_t key, uint8_t scan) { return {CODE_SYSKEYDOWN, key, scan}; }
constexpr EventRecord SysKeyUp(uint8_t key, uint8_t scan) { return {CODE_SYSKEYUP, key, scan}; }
constexpr EventRecord Command(uint8_t command) { return {CODE_COMMAND, command, 0}; }

// Up to KEY_RECORDS_MAX records; more do not compile.
template <typename... Record>
constexpr KeyRecords Records(Record... records) {
    static_assert(sizeof...(records) <= KEY_RECORDS_MAX, "too many records for KeyRecords");
    return {static_cast<uint8_t>(sizeof...(records)), {records...}};
}

// One key message as the window procedure receives it, with the modifier state of that moment.
struct KeyMessage {
    uint32_t message;     // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP (CODE_KEYDOWN ...)
    uint32_t virtualKey;  // wParam
    uint32_t keyData;     // lParam; its bits 16 to 23 are the key's own scan byte
    bool shiftHeld;       // GetKeyState(VK_SHIFT) < 0
    bool ctrlHeld;        // GetKeyState(VK_CONTROL) < 0
};

// Bit 30 of a key message's key data: the key was already down, so the press is an auto-repeat.
constexpr uint32_t KEY_DATA_PREVIOUSLY_DOWN = 0x40000000;

struct KeyAction {
    bool openHighSpeedMode;  // run the high-speed mode dialog modally; nothing is sent
    KeyRecords send;
};

// What the device holds down because of the main window's key presses. A release must let go of
// exactly what its press put down, even when the Shift state has changed in between, and the
// device's Shift must follow the user's wherever no re-encoded key needs it otherwise.
struct DeviceKeyState {
    uint8_t heldKey[256];   // by desktop key: the code its press put down on the device; 0: none
    uint8_t heldScan[256];  // the scan that went with it
    bool shiftDown;         // the device's Shift as our records left it
    // By desktop key: its fresh press came to the main window since the window last got the
    // keyboard. Only such a key's auto-repeats and release are forwarded: a key pressed in another
    // window (Alt+F4 there) lets go here once the focus has come back, and must not act.
    bool pressedHere[256];
    bool takenByHotKey[256];  // by desktop key: a hot key took its press, and it is still down
    // The Alt the device holds has had no other key after it: letting it go now would be a lone
    // tap, which wakes the menu bar of the device's foreground program.
    bool altAlone;
};

// The whole key handling of the main window for the four key messages; any other message sends
// nothing. Each message is translated with the Shift state of its own moment; device keeps what
// the presses put down, so that the releases undo exactly that.
KeyAction ForwardKey(const KeyMessage& message, bool jp106Translation, DeviceKeyState* device);

// True for the codes that may reach the device as themselves: below 0x30, the digits, the letters,
// 0x61 to 0x7A and 0xA6 to 0xDF (the letters and digits of code page 932).
bool IsForwardableKey(uint32_t virtualKey);

struct HotKey {
    uint32_t id;
    uint8_t key;
};

// The main window's hot keys, registered with MOD_ALT while it has the focus; with MOD_NOREPEAT
// too, so that a hot key held down acts once.
constexpr HotKey MAIN_WINDOW_HOT_KEYS[] = {{1, VK_F1}, {2, VK_ESCAPE}};

// WM_HOTKEY of the main window: its own hot keys switch the device's application, once per press
// of the key (a system that repeats hot keys anyway gets nothing for the repeats). The hot key took
// its key's press, so that key's auto-repeats and release, whenever they come, send nothing.
KeyRecords MainWindowHotKey(uint32_t id, DeviceKeyState* device);

// The main window lost the keyboard (the focus went, a menu loop began, a mode was cancelled): the
// releases of what the main window's presses put down will go elsewhere, so everything the device
// holds because of them goes up now, other keys first, then Ctrl, Alt and Shift, and the device's
// Shift with them. An Alt with nothing after it gets a key that means nothing between its press and
// its release, so that its release is no lone tap. A device that holds nothing gets nothing. From
// now on only fresh presses count.
std::vector<EventRecord> ReleaseHeldKeys(DeviceKeyState* device);

// WM_SYSCOMMAND of the main window: true when the default handling may run. Alt with a character
// asks for the menu it names (SC_KEYMENU with the character); the main window has no menu bar, and
// the loop the default handling would start, and end at once, would take the keyboard away from
// the keys still held, Alt among them. Only Alt+Space opens a menu there: the system menu.
bool SystemCommandRunsDefault(uint32_t command, uint32_t character);
