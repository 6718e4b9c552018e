// Key forwarding: special function keys, the 106-key translation, the keypad mapping and the filter.
#include "desktop/keys.h"

#include <algorithm>
#include <iterator>

namespace {

// What a re-encoded key needs of the device's Shift while it is down.
enum class DeviceShift : uint8_t {
    AsTheUserHolds,  // the user's own Shift, forwarded when it went down, is right
    Held,            // the device needs Shift around the replacement, which the user does not hold
    Released,        // the device must not see the Shift the user holds
};

// A key the tables re-encode: it reaches the device as another code with scan 0, or not at all.
struct Remap {
    uint8_t key;
    uint8_t replacement;  // 0: nothing reaches the device
    DeviceShift shift;
};

constexpr Remap To(uint8_t key, uint8_t replacement) { return {key, replacement, DeviceShift::AsTheUserHolds}; }
constexpr Remap ShiftedOnDevice(uint8_t key, uint8_t replacement) { return {key, replacement, DeviceShift::Held}; }
constexpr Remap UnshiftedOnDevice(uint8_t key, uint8_t replacement) {
    return {key, replacement, DeviceShift::Released};
}
constexpr Remap Nothing(uint8_t key) { return {key, 0, DeviceShift::AsTheUserHolds}; }

// 106-key characters that the 101 layout puts elsewhere; keys not listed agree between layouts.
constexpr Remap TRANSLATION_WITHOUT_SHIFT[] = {
    ShiftedOnDevice(VK_OEM_1, VK_OEM_1),  // colon
    To(VK_OEM_PLUS, VK_OEM_1),            // semicolon
    ShiftedOnDevice(VK_OEM_3, '2'),       // at sign
    ShiftedOnDevice(VK_OEM_7, '6'),       // caret
};

constexpr Remap TRANSLATION_WITH_SHIFT[] = {
    Nothing('0'),                                // no character
    To('2', VK_OEM_7),                           // double quote
    To('6', '7'),                                // ampersand
    UnshiftedOnDevice('7', VK_OEM_7),            // apostrophe
    To('8', '9'),                                // left parenthesis
    To('9', '0'),                                // right parenthesis
    To(VK_OEM_1, '8'),                           // asterisk
    UnshiftedOnDevice(VK_OEM_MINUS, VK_OEM_PLUS),  // equals sign
    UnshiftedOnDevice(VK_OEM_3, VK_OEM_3),       // grave accent
    To(VK_OEM_7, VK_OEM_3),                      // tilde
    To(VK_OEM_102, VK_OEM_MINUS),                // underscore
};

// Keypad keys become the main-keyboard keys with the same characters; VK_SEPARATOR stays as it is.
constexpr Remap KEYPAD[] = {
    To(VK_NUMPAD0, '0'), To(VK_NUMPAD1, '1'), To(VK_NUMPAD2, '2'), To(VK_NUMPAD3, '3'),
    To(VK_NUMPAD4, '4'), To(VK_NUMPAD5, '5'), To(VK_NUMPAD6, '6'), To(VK_NUMPAD7, '7'),
    To(VK_NUMPAD8, '8'), To(VK_NUMPAD9, '9'),
    ShiftedOnDevice(VK_MULTIPLY, '8'),
    ShiftedOnDevice(VK_ADD, VK_OEM_PLUS),
    To(VK_SUBTRACT, VK_OEM_MINUS),
    To(VK_DECIMAL, VK_OEM_PERIOD),
    To(VK_DIVIDE, VK_OEM_2),
};

enum class OnRelease { Send, ImeConversion, OpenHighSpeedMode, WindowsKeyUnlessCtrl };

struct FunctionKey {
    uint8_t key;
    OnRelease action;
    KeyRecords records;  // for OnRelease::Send; for OnRelease::ImeConversion, the letter's tap
};

// Ctrl+letter on the device: the IME's conversions. The scans are the PC/AT make codes.
constexpr KeyRecords LetterTap(uint8_t letter, uint8_t letterScan) {
    return Records(KeyDown(letter, letterScan), KeyUp(letter, letterScan));
}

// Keys that act on their release only, once however long they are held.
constexpr FunctionKey FUNCTION_KEYS[] = {
    {VK_F1, OnRelease::Send, Records(Command(CMD_TOGGLE_INPUT))},
    {VK_F2, OnRelease::OpenHighSpeedMode, {}},
    {VK_F4, OnRelease::WindowsKeyUnlessCtrl, {}},
    {VK_APPS, OnRelease::WindowsKeyUnlessCtrl, {}},
    {VK_F6, OnRelease::ImeConversion, LetterTap('U', 0x16)},  // full-width hiragana
    {VK_F7, OnRelease::ImeConversion, LetterTap('I', 0x17)},  // full-width katakana
    {VK_F8, OnRelease::ImeConversion, LetterTap('O', 0x18)},  // half-width alphanumerics
    {VK_F9, OnRelease::ImeConversion, LetterTap('P', 0x19)},  // full-width alphanumerics
    {VK_F12, OnRelease::Send, Records(Command(CMD_ACTIVATE_WINDOW))},
};

bool DeviceHolds(const DeviceKeyState& device, uint8_t deviceKey) {
    for (uint8_t held : device.heldKey)
        if (held == deviceKey) return true;
    return false;
}

// The letter with Ctrl around it; a Ctrl that the user holds on the device stays down.
KeyRecords ImeConversion(const KeyRecords& letterTap, const DeviceKeyState& device) {
    if (DeviceHolds(device, VK_CONTROL)) return letterTap;
    return Records(KeyDown(VK_CONTROL, SCAN_CONTROL), letterTap.records[0], letterTap.records[1],
                   KeyUp(VK_CONTROL, SCAN_CONTROL));
}

// System keys whose release also carries out a device command, before the release itself.
struct SystemCommandKey {
    uint8_t key;
    uint8_t command;
};

constexpr SystemCommandKey SYSTEM_COMMAND_KEYS[] = {
    {VK_KANJI, CMD_TOGGLE_INPUT},  // Alt with the 半/全 key
    {VK_F4, CMD_CLOSE_FOREGROUND},
};

template <typename Entry, size_t N>
const Entry* Find(const Entry (&table)[N], uint32_t key) {
    for (const Entry& entry : table)
        if (entry.key == key) return &entry;
    return nullptr;
}

KeyAction Send(const KeyRecords& records) { return {false, records}; }

// Function keys; true when they have dealt with the message.
bool ApplyFunctionKey(const KeyMessage& message, bool press, uint8_t ownScan, const DeviceKeyState& device,
                      KeyAction* action) {
    const FunctionKey* function = Find(FUNCTION_KEYS, message.virtualKey);
    if (!function) return false;
    // Presses, auto-repeated ones too, send nothing. The application key's press goes on like any
    // other key, and the filter drops its code.
    if (press) return function->key != VK_APPS;
    // Pressed with Alt, the key went down on the device as itself; let go after Alt, its release
    // lets that go and does nothing else.
    if (device.heldKey[function->key] != 0) return false;
    switch (function->action) {
        case OnRelease::Send:
            *action = Send(function->records);
            return true;
        case OnRelease::ImeConversion:
            *action = Send(ImeConversion(function->records, device));
            return true;
        case OnRelease::OpenHighSpeedMode:
            action->openHighSpeedMode = true;
            return true;
        case OnRelease::WindowsKeyUnlessCtrl:
            if (message.ctrlHeld) return false;  // the key goes on as itself
            *action = Send(Records(SysKeyDown(VK_LWIN, ownScan), SysKeyUp(VK_LWIN, ownScan)));
            return true;
    }
    return false;
}

// What one key message puts down on the device, before the state of the device is looked at.
struct DeviceKey {
    bool sends;
    uint8_t key;
    uint8_t scan;
    DeviceShift shift;
};

// Looks the key up in a remapping table; true when the entry has decided the device key for good.
bool ApplyRemap(const Remap* entry, DeviceKey* device) {
    if (!entry) return false;
    if (entry->replacement == 0) {
        device->sends = false;
        return true;
    }
    *device = {true, entry->replacement, 0, entry->shift};
    return entry->shift != DeviceShift::AsTheUserHolds;
}

// The 106-key translation (by the Shift state of this very message), the keypad and the filter.
DeviceKey MapKey(const KeyMessage& message, uint8_t ownScan, bool jp106Translation) {
    DeviceKey device{true, static_cast<uint8_t>(message.virtualKey), ownScan, DeviceShift::AsTheUserHolds};
    if (jp106Translation) {
        const Remap* entry = message.shiftHeld ? Find(TRANSLATION_WITH_SHIFT, message.virtualKey)
                                               : Find(TRANSLATION_WITHOUT_SHIFT, message.virtualKey);
        if (ApplyRemap(entry, &device)) return device;
    }
    // The keypad is mapped whatever the translation setting.
    if (ApplyRemap(Find(KEYPAD, device.key), &device)) return device;
    if (!IsForwardableKey(device.key)) device.sends = false;
    return device;
}

void Append(KeyRecords* records, EventRecord record) { records->records[records->count++] = record; }

// Brings the device's Shift to the given state with one record, when it is not there already.
void SetDeviceShift(DeviceKeyState* device, bool down, KeyRecords* records) {
    if (device->shiftDown == down) return;
    Append(records, down ? KeyDown(VK_SHIFT, 0) : KeyUp(VK_SHIFT, 0));
    device->shiftDown = down;
}

// A press puts its device key down, with the Shift that its character needs there. An auto-repeated
// press whose key now means another character lets the old one go first.
KeyRecords PressOnDevice(const KeyMessage& message, const DeviceKey& key, DeviceKeyState* device) {
    KeyRecords records{};
    if (!key.sends) return records;
    const uint8_t desktopKey = static_cast<uint8_t>(message.virtualKey);
    uint8_t& held = device->heldKey[desktopKey];
    if (held != 0 && held != key.key) Append(&records, {CODE_KEYUP, held, device->heldScan[desktopKey]});
    if (key.key == VK_SHIFT) {
        device->shiftDown = true;  // the user's own Shift
    } else {
        const bool shift = key.shift == DeviceShift::Held       ? true
                           : key.shift == DeviceShift::Released ? false
                                                                : message.shiftHeld;
        SetDeviceShift(device, shift, &records);
    }
    const uint16_t code = message.message == CODE_SYSKEYDOWN ? CODE_SYSKEYDOWN : CODE_KEYDOWN;
    Append(&records, {code, key.key, key.scan});
    held = key.key;
    device->heldScan[desktopKey] = key.scan;
    return records;
}

// A release lets go of what the key's press put down, whatever the Shift state is now, and leaves
// the device's Shift as the user holds it. A key whose press the device never got is released as
// the message says, as before. Records given first (a device command) go out before the release.
KeyRecords ReleaseOnDevice(const KeyMessage& message, const DeviceKey& key, KeyRecords records,
                           DeviceKeyState* device) {
    const uint8_t desktopKey = static_cast<uint8_t>(message.virtualKey);
    uint8_t& held = device->heldKey[desktopKey];
    const uint16_t code = message.message == CODE_SYSKEYUP ? CODE_SYSKEYUP : CODE_KEYUP;
    if (held != 0) {
        Append(&records, {code, held, device->heldScan[desktopKey]});
        if (held == VK_SHIFT) device->shiftDown = false;
        held = 0;
    } else if (key.sends) {
        Append(&records, {code, key.key, key.scan});
        if (key.key == VK_SHIFT) device->shiftDown = false;
    } else {
        return records;
    }
    SetDeviceShift(device, message.shiftHeld, &records);
    return records;
}

// System keys take no translation and no keypad mapping; Alt with F4 or the 半/全 key also carries
// out a device command on its release.
KeyAction ForwardSystemKey(const KeyMessage& message, uint8_t ownScan, DeviceKeyState* device) {
    const bool press = message.message == CODE_SYSKEYDOWN;
    const uint32_t key = message.virtualKey;
    // Shift, Ctrl and Alt pass the filter by their codes; the application key needs letting through.
    const DeviceKey own{IsForwardableKey(key) || key == VK_APPS, static_cast<uint8_t>(key), ownScan,
                        DeviceShift::AsTheUserHolds};
    if (press) return Send(PressOnDevice(message, own, device));
    KeyRecords first{};
    if (own.sends)
        if (const SystemCommandKey* special = Find(SYSTEM_COMMAND_KEYS, key)) first = Records(Command(special->command));
    return Send(ReleaseOnDevice(message, own, first, device));
}

// Whether the message belongs to a press the main window saw: a fresh press always does, and
// marks its key; an auto-repeat or a release does only when its key's fresh press came here. A key
// still down on the device was pressed here, whatever took its later presses.
bool OwnPress(const KeyMessage& message, bool press, DeviceKeyState* device) {
    const uint8_t key = static_cast<uint8_t>(message.virtualKey);
    bool& pressed = device->pressedHere[key];
    if (press) {
        if (!(message.keyData & KEY_DATA_PREVIOUSLY_DOWN)) pressed = true;
        return pressed;
    }
    device->takenByHotKey[key] = false;
    const bool own = pressed || device->heldKey[key] != 0;
    pressed = false;
    return own;
}

// A release whose press went elsewhere sends nothing of its own; a Shift the device holds for the
// user goes up once the user no longer holds it.
KeyRecords ForeignRelease(const KeyMessage& message, DeviceKeyState* device) {
    KeyRecords records{};
    if (!message.shiftHeld) SetDeviceShift(device, false, &records);
    return records;
}

// An Alt that goes down on the device is alone until any other key goes down after it.
void NoteAltAlone(const KeyRecords& sent, bool altWasDown, DeviceKeyState* device) {
    for (uint8_t i = 0; i < sent.count; ++i) {
        const EventRecord& record = sent.records[i];
        if (record.code != CODE_KEYDOWN && record.code != CODE_SYSKEYDOWN) continue;
        if (record.key != VK_MENU) device->altAlone = false;
        else if (!altWasDown) device->altAlone = true;
    }
}

// A code that no key and no layout uses: pressed between Alt's press and its release, it is the
// other key that keeps the release from being a lone tap, and it types nothing.
constexpr uint8_t VK_NEUTRAL = 0x07;

// Releases every held key whose device key the filter picks, as its own release would.
template <typename Filter>
void ReleaseWhere(DeviceKeyState* device, Filter picks, std::vector<EventRecord>* records) {
    for (int desktopKey = 0; desktopKey < 256; ++desktopKey) {
        uint8_t& held = device->heldKey[desktopKey];
        if (held == 0 || !picks(held)) continue;
        records->push_back(KeyUp(held, device->heldScan[desktopKey]));
        if (held == VK_SHIFT) device->shiftDown = false;
        held = 0;
    }
}

}  // namespace

// The letters and digits of the C library's Japanese locale (code page 932), as fixed ranges: the
// filter must not change with the code page of the system the program runs on.
bool IsForwardableKey(uint32_t virtualKey) {
    return virtualKey <= 0x39 ||
           (virtualKey >= 0x41 && virtualKey <= 0x5A) || (virtualKey >= 0x61 && virtualKey <= 0x7A) ||
           (virtualKey >= 0xA6 && virtualKey <= 0xDF);
}

KeyAction ForwardKey(const KeyMessage& message, bool jp106Translation, DeviceKeyState* device) {
    const uint8_t scan = static_cast<uint8_t>(message.keyData >> 16);
    // Codes above 0xFF are no keys: the filter would drop them, and they must not alias a key's slot.
    if (message.virtualKey > 0xFF) return {};
    const bool system = message.message == CODE_SYSKEYDOWN || message.message == CODE_SYSKEYUP;
    const bool press = message.message == CODE_KEYDOWN || message.message == CODE_SYSKEYDOWN;
    if (!system && !press && message.message != CODE_KEYUP) return {};
    if (!OwnPress(message, press, device)) return press ? KeyAction{} : Send(ForeignRelease(message, device));

    // Function keys first; then the translation, the keypad and the filter decide the device key.
    const bool altWasDown = DeviceHolds(*device, VK_MENU);
    KeyAction action{};
    if (system) {
        action = ForwardSystemKey(message, scan, device);
    } else if (!ApplyFunctionKey(message, press, scan, *device, &action)) {
        const DeviceKey key = MapKey(message, scan, jp106Translation);
        action = Send(press ? PressOnDevice(message, key, device) : ReleaseOnDevice(message, key, {}, device));
    }
    NoteAltAlone(action.send, altWasDown, device);
    return action;
}

KeyRecords MainWindowHotKey(uint32_t id, DeviceKeyState* device) {
    for (const HotKey& hotKey : MAIN_WINDOW_HOT_KEYS) {
        if (hotKey.id != id) continue;
        bool& taken = device->takenByHotKey[hotKey.key];
        if (taken) return {};  // its key is still down: an auto-repeat
        taken = true;
        device->pressedHere[hotKey.key] = false;
        return Records(Command(CMD_SWITCH_APP));
    }
    return {};
}

std::vector<EventRecord> ReleaseHeldKeys(DeviceKeyState* device) {
    std::vector<EventRecord> records;
    ReleaseWhere(device, [](uint8_t key) { return !IsModifierKey(key); }, &records);
    if (device->altAlone && DeviceHolds(*device, VK_MENU)) {
        records.push_back(SysKeyDown(VK_NEUTRAL, 0));
        records.push_back(SysKeyUp(VK_NEUTRAL, 0));
    }
    device->altAlone = false;
    for (uint8_t modifier : MODIFIER_KEYS)
        ReleaseWhere(device, [modifier](uint8_t key) { return key == modifier; }, &records);
    // A Shift that only re-encoded keys needed, and that no key's release let go of.
    if (device->shiftDown) records.push_back(KeyUp(VK_SHIFT, 0));
    device->shiftDown = false;
    std::fill(std::begin(device->pressedHere), std::end(device->pressedHere), false);
    std::fill(std::begin(device->takenByHotKey), std::end(device->takenByHotKey), false);
    return records;
}

bool SystemCommandRunsDefault(uint32_t command, uint32_t character) {
    constexpr uint32_t SYSTEM_COMMAND_KEY_MENU = 0xF100;  // SC_KEYMENU; the low four bits are the system's
    return (command & 0xFFF0) != SYSTEM_COMMAND_KEY_MENU || character == ' ';
}
