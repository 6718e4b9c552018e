// The main window's keyboard: every key message goes to the device as the key decisions say, and
// Alt+F1 and Alt+Esc are held as hot keys while the window has the focus.
#include <windows.h>

#include <vector>

#include "desktop/windows/desktop.h"
#include "highspeed_ids.h"

void SendEventRecords(const EventRecord* records, size_t count) {
    for (size_t i = 0; i < count; ++i)
        SendEvent(records[i].code, records[i].key, static_cast<LPARAM>(records[i].scan) << 16);
}

void SendKeyRecords(const KeyRecords& records) { SendEventRecords(records.records, records.count); }

namespace {

DesktopState::KeyboardPart& keyboard = desktop.keyboard;

}  // namespace

void ReleaseDeviceKeys() {
    const std::vector<EventRecord> releases = ReleaseHeldKeys(&keyboard.deviceKeys);
    SendEventRecords(releases.data(), releases.size());
}

void ForwardKey(HWND window, UINT message, WPARAM virtualKey, LPARAM keyData) {
    const KeyMessage key = {message, static_cast<uint32_t>(virtualKey), static_cast<uint32_t>(keyData),
                            GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0};
    const KeyAction action = ForwardKey(key, desktop.options.jp106Translation, &keyboard.deviceKeys);
    SendKeyRecords(action.send);
    // The dialog's own loop runs until it is closed; the main window is disabled meanwhile.
    if (action.openHighSpeedMode)
        DialogBoxParamW(desktop.instance, MAKEINTRESOURCEW(IDD_HIGH_SPEED), window, HighSpeedModeDialog, 0);
}

// Systems older than Windows 7 refuse MOD_NOREPEAT; there the hot keys repeat, and the key
// decisions drop the repeats.
void TakeMainHotKeys(HWND window) {
    for (const HotKey& hotKey : MAIN_WINDOW_HOT_KEYS)
        if (!RegisterHotKey(window, hotKey.id, MOD_ALT | MOD_NOREPEAT, hotKey.key))
            RegisterHotKey(window, hotKey.id, MOD_ALT, hotKey.key);
}

void GiveUpMainHotKeys(HWND window) {
    for (const HotKey& hotKey : MAIN_WINDOW_HOT_KEYS) UnregisterHotKey(window, hotKey.id);
}

// The releases of the keys held now will reach another window, or a menu's loop: the device lets
// go of them at once, or as soon as an exchange in progress leaves the stream.
void LoseKeyboard() { SendWhenStreamFree(WaitingSend::KeyReleases); }

void LoseFocus(HWND window) {
    GiveUpMainHotKeys(window);
    LoseKeyboard();
}

void ForwardMainHotKey(WPARAM id) {
    SendKeyRecords(MainWindowHotKey(static_cast<uint32_t>(id), &keyboard.deviceKeys));
}
