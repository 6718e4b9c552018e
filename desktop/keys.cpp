// Key forwarding: special function keys, the 106-key translation, the keypad mapping and the filter.
#include "desktop/keys.h"

namespace {

// A key the tables re-encode: either it goes on as another code with scan 0, or it sends its own
// records for each direction and nothing more.
struct Remap {
    uint8_t key;
    uint8_t replacement;  // 0: the entry sends its records instead
    KeyRecords onPress;
    KeyRecords onRelease;
};

constexpr Remap To(uint8_t key, uint8_t replacement) { return {key, replacement, {}, {}}; }

// The device needs Shift around the replacement, which the user does not hold.
constexpr Remap ShiftedOnDevice(uint8_t key, uint8_t replacement) {
    return {key, 0, Records(KeyDown(VK_SHIFT, 0), KeyDown(replacement, 0)),
            Records(KeyUp(replacement, 0), KeyUp(VK_SHIFT, 0))};
}

// The device must not see the Shift the user holds: let it go for the key, then press it again.
constexpr Remap UnshiftedOnDevice(uint8_t key, uint8_t replacement) {
    return {key, 0, Records(KeyUp(VK_SHIFT, 0), KeyDown(replacement, 0)),
            Records(KeyUp(replacement, 0), KeyDown(VK_SHIFT, 0))};
}

constexpr Remap Nothing(uint8_t key) { return {key, 0, {}, {}}; }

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

enum class OnRelease { Send, OpenHighSpeedMode, WindowsKeyUnlessCtrl };

struct FunctionKey {
    uint8_t key;
    OnRelease action;
    KeyRecords records;  // for OnRelease::Send
};

// Ctrl+letter on the device: the IME's conversions. The scans are the PC/AT make codes.
constexpr KeyRecords ImeConversion(uint8_t letter, uint8_t letterScan) {
    return Records(KeyDown(VK_CONTROL, 0x1D), KeyDown(letter, letterScan), KeyUp(letter, letterScan),
                   KeyUp(VK_CONTROL, 0x1D));
}

// Keys that act on their release only, once however long they are held.
constexpr FunctionKey FUNCTION_KEYS[] = {
    {VK_F1, OnRelease::Send, Records(Command(CMD_TOGGLE_INPUT))},
    {VK_F2, OnRelease::OpenHighSpeedMode, {}},
    {VK_F4, OnRelease::WindowsKeyUnlessCtrl, {}},
    {VK_APPS, OnRelease::WindowsKeyUnlessCtrl, {}},
    {VK_F6, OnRelease::Send, ImeConversion('U', 0x16)},  // full-width hiragana
    {VK_F7, OnRelease::Send, ImeConversion('I', 0x17)},  // full-width katakana
    {VK_F8, OnRelease::Send, ImeConversion('O', 0x18)},  // half-width alphanumerics
    {VK_F9, OnRelease::Send, ImeConversion('P', 0x19)},  // full-width alphanumerics
    {VK_F12, OnRelease::Send, Records(Command(CMD_ACTIVATE_WINDOW))},
};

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
bool ApplyFunctionKey(const KeyMessage& message, bool press, uint8_t ownScan, KeyAction* action) {
    const FunctionKey* function = Find(FUNCTION_KEYS, message.virtualKey);
    if (!function) return false;
    // Presses, auto-repeated ones too, send nothing. The application key's press goes on like any
    // other key, and the filter drops its code.
    if (press) return function->key != VK_APPS;
    switch (function->action) {
        case OnRelease::Send:
            *action = Send(function->records);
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

// Looks the key up in a remapping table; true when the entry sent its own records.
bool ApplyRemap(const Remap* entry, bool press, uint32_t* key, uint8_t* scan, KeyAction* action) {
    if (!entry) return false;
    if (entry->replacement == 0) {
        *action = Send(press ? entry->onPress : entry->onRelease);
        return true;
    }
    *key = entry->replacement;
    *scan = 0;
    return false;
}

KeyAction ForwardSystemKey(const KeyMessage& message, uint8_t ownScan) {
    const bool press = message.message == CODE_SYSKEYDOWN;
    const uint32_t key = message.virtualKey;
    // Shift, Ctrl and Alt pass the filter by their codes; the application key needs letting through.
    if (!IsForwardableKey(key) && key != VK_APPS) return {};
    const uint8_t code = static_cast<uint8_t>(key);
    if (press) return Send(Records(SysKeyDown(code, ownScan)));
    if (const SystemCommandKey* special = Find(SYSTEM_COMMAND_KEYS, key))
        return Send(Records(Command(special->command), SysKeyUp(code, ownScan)));
    return Send(Records(SysKeyUp(code, ownScan)));
}

}  // namespace

bool IsForwardableKey(uint32_t virtualKey) {
    return virtualKey <= 0x39 ||
           (virtualKey >= 0x41 && virtualKey <= 0x5A) || (virtualKey >= 0x61 && virtualKey <= 0x7A) ||
           (virtualKey >= 0xA6 && virtualKey <= 0xDF);
}

KeyAction ForwardKey(const KeyMessage& message, bool jp106Translation) {
    uint8_t scan = static_cast<uint8_t>(message.keyData >> 16);
    if (message.message == CODE_SYSKEYDOWN || message.message == CODE_SYSKEYUP)
        return ForwardSystemKey(message, scan);
    if (message.message != CODE_KEYDOWN && message.message != CODE_KEYUP) return {};
    const bool press = message.message == CODE_KEYDOWN;
    uint32_t key = message.virtualKey;
    KeyAction action{};

    // Function keys, the 106-key translation, the keypad, the filter: always in this order, and a
    // step that sends records of its own ends the handling.
    if (ApplyFunctionKey(message, press, scan, &action)) return action;
    // The translation goes by the Shift state of this very message.
    if (jp106Translation) {
        const Remap* entry =
            message.shiftHeld ? Find(TRANSLATION_WITH_SHIFT, key) : Find(TRANSLATION_WITHOUT_SHIFT, key);
        if (ApplyRemap(entry, press, &key, &scan, &action)) return action;
    }
    // The keypad is mapped whatever the translation setting.
    if (ApplyRemap(Find(KEYPAD, key), press, &key, &scan, &action)) return action;
    if (!IsForwardableKey(key)) return {};
    const EventRecord record{static_cast<uint16_t>(message.message), static_cast<uint8_t>(key), scan};
    return Send(Records(record));
}

KeyRecords MainWindowHotKey(uint32_t id) {
    for (const HotKey& hotKey : MAIN_WINDOW_HOT_KEYS)
        if (hotKey.id == id) return Records(Command(CMD_SWITCH_APP));
    return {};
}
