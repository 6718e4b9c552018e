// Key forwarding: the records each key message sends, message by message.
#include "desktop/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The expected records, spelt with the wire codes themselves.
EventRecord Down(uint8_t key, uint8_t scan) { return {0x100, key, scan}; }
EventRecord Up(uint8_t key, uint8_t scan) { return {0x101, key, scan}; }
EventRecord SysDown(uint8_t key, uint8_t scan) { return {0x104, key, scan}; }
EventRecord SysUp(uint8_t key, uint8_t scan) { return {0x105, key, scan}; }
EventRecord Cmd(uint8_t command) { return {0x111, command, 0}; }

std::string DescribeOne(const EventRecord& record) {
    const char* name = record.code == 0x100   ? "down"
                       : record.code == 0x101 ? "up"
                       : record.code == 0x104 ? "sysdown"
                       : record.code == 0x105 ? "sysup"
                       : record.code == 0x111 ? "command"
                                              : "?";
    char text[40];
    snprintf(text, sizeof text, "%s(%02X, %02X) code %04X", name, record.key, record.scan, record.code);
    return text;
}

std::vector<std::string> Describe(const std::vector<EventRecord>& records) {
    std::vector<std::string> out;
    for (const EventRecord& record : records) out.push_back(DescribeOne(record));
    return out;
}

std::vector<std::string> Describe(const KeyRecords& records) {
    return Describe(std::vector<EventRecord>(records.records, records.records + records.count));
}

constexpr uint32_t PRESS = 0x100, RELEASE = 0x101, SYS_PRESS = 0x104, SYS_RELEASE = 0x105;
constexpr bool ON = true, OFF = false;  // jp106Translation
enum Held { NONE = 0, SHIFT = 1, CTRL = 2, SHIFT_CTRL = 3, REPEAT = 4 };  // REPEAT: an auto-repeated press

// The key's own scan byte. The key data around it carries a repeat count, the extended-key bit and,
// on releases, the previous-state and transition bits, none of which may leak into a record.
constexpr uint8_t OWN = 0x2A;

uint32_t KeyData(uint32_t message, int held) {
    uint32_t data = uint32_t{OWN} << 16 | 0x01000001;
    if (message == RELEASE || message == SYS_RELEASE) data |= 0xC0000000;
    if (held & REPEAT) data |= 0x40000000;
    return data;
}

KeyAction ForwardOne(DeviceKeyState* device, uint32_t message, uint32_t key, int held, bool translation) {
    const KeyMessage m{message, key, KeyData(message, held), (held & SHIFT) != 0, (held & CTRL) != 0};
    return ForwardKey(m, translation, device);
}

// One message, on a device whose Shift is as the user holds it. A release follows its own press,
// made with the same keys held, as it does when a person types.
KeyAction Forward(uint32_t message, uint32_t key, int held, bool translation) {
    DeviceKeyState device{};
    device.shiftDown = (held & SHIFT) != 0;
    if (message == RELEASE) ForwardOne(&device, PRESS, key, held & ~REPEAT, translation);
    if (message == SYS_RELEASE) ForwardOne(&device, SYS_PRESS, key, held & ~REPEAT, translation);
    return ForwardOne(&device, message, key, held, translation);
}

struct Case {
    const char* what;
    bool translation;
    uint32_t message;
    uint32_t key;
    int held;
    std::vector<EventRecord> sends;
    bool opensHighSpeedMode = false;
};

const std::vector<EventRecord> NOTHING;

const Case CASES[] = {
    // Function keys: presses send nothing, whatever is held; each release acts once.
    {"F1 press", ON, PRESS, VK_F1, SHIFT_CTRL, NOTHING},
    {"F1 auto-repeat", ON, PRESS, VK_F1, REPEAT, NOTHING},
    {"F1 release", ON, RELEASE, VK_F1, NONE, {Cmd(CMD_TOGGLE_INPUT)}},
    {"F1 release, translation off", OFF, RELEASE, VK_F1, NONE, {Cmd(CMD_TOGGLE_INPUT)}},
    {"F2 press", ON, PRESS, VK_F2, NONE, NOTHING},
    {"F2 release opens high-speed mode", ON, RELEASE, VK_F2, NONE, NOTHING, true},
    {"F4 press", ON, PRESS, VK_F4, NONE, NOTHING},
    {"F4 release taps Windows", ON, RELEASE, VK_F4, NONE, {SysDown(VK_LWIN, OWN), SysUp(VK_LWIN, OWN)}},
    {"Ctrl+F4 press", ON, PRESS, VK_F4, CTRL, NOTHING},
    {"Ctrl+F4 release goes on as F4", ON, RELEASE, VK_F4, CTRL, {Up(VK_F4, OWN)}},
    {"application key press", ON, PRESS, VK_APPS, NONE, NOTHING},
    {"application key release taps Windows", ON, RELEASE, VK_APPS, NONE,
     {SysDown(VK_LWIN, OWN), SysUp(VK_LWIN, OWN)}},
    {"Ctrl+application key press", ON, PRESS, VK_APPS, CTRL, NOTHING},
    {"Ctrl+application key release", ON, RELEASE, VK_APPS, CTRL, NOTHING},
    {"F6 auto-repeat", ON, PRESS, VK_F6, REPEAT, NOTHING},
    {"F6 release: hiragana", ON, RELEASE, VK_F6, NONE,
     {Down(VK_CONTROL, 0x1D), Down('U', 0x16), Up('U', 0x16), Up(VK_CONTROL, 0x1D)}},
    {"F7 release: katakana", ON, RELEASE, VK_F7, SHIFT,
     {Down(VK_CONTROL, 0x1D), Down('I', 0x17), Up('I', 0x17), Up(VK_CONTROL, 0x1D)}},
    {"F8 release: half-width", OFF, RELEASE, VK_F8, NONE,
     {Down(VK_CONTROL, 0x1D), Down('O', 0x18), Up('O', 0x18), Up(VK_CONTROL, 0x1D)}},
    {"F9 release: full-width alphanumerics", ON, RELEASE, VK_F9, CTRL,
     {Down(VK_CONTROL, 0x1D), Down('P', 0x19), Up('P', 0x19), Up(VK_CONTROL, 0x1D)}},
    {"F12 press", ON, PRESS, VK_F12, NONE, NOTHING},
    {"Ctrl+F12 release", ON, RELEASE, VK_F12, CTRL, {Cmd(CMD_ACTIVATE_WINDOW)}},
    {"F3 press", ON, PRESS, VK_F3, NONE, {Down(VK_F3, OWN)}},
    {"F3 release", ON, RELEASE, VK_F3, NONE, {Up(VK_F3, OWN)}},
    {"F5 press", ON, PRESS, VK_F5, NONE, {Down(VK_F5, OWN)}},
    {"F11 release", ON, RELEASE, VK_F11, NONE, {Up(VK_F11, OWN)}},

    // Translation, Shift not held.
    {"colon press", ON, PRESS, VK_OEM_1, NONE, {Down(VK_SHIFT, 0), Down(VK_OEM_1, 0)}},
    {"colon release", ON, RELEASE, VK_OEM_1, NONE, {Up(VK_OEM_1, 0), Up(VK_SHIFT, 0)}},
    {"semicolon press", ON, PRESS, VK_OEM_PLUS, NONE, {Down(VK_OEM_1, 0)}},
    {"semicolon release", ON, RELEASE, VK_OEM_PLUS, NONE, {Up(VK_OEM_1, 0)}},
    {"at sign press", ON, PRESS, VK_OEM_3, NONE, {Down(VK_SHIFT, 0), Down('2', 0)}},
    {"at sign release", ON, RELEASE, VK_OEM_3, NONE, {Up('2', 0), Up(VK_SHIFT, 0)}},
    {"caret press", ON, PRESS, VK_OEM_7, NONE, {Down(VK_SHIFT, 0), Down('6', 0)}},
    {"caret release", ON, RELEASE, VK_OEM_7, NONE, {Up('6', 0), Up(VK_SHIFT, 0)}},
    {"0 unshifted", ON, PRESS, '0', NONE, {Down('0', OWN)}},
    {"2 unshifted", ON, RELEASE, '2', NONE, {Up('2', OWN)}},
    {"6 unshifted", ON, PRESS, '6', NONE, {Down('6', OWN)}},
    {"7 unshifted", ON, PRESS, '7', NONE, {Down('7', OWN)}},
    {"8 unshifted", ON, PRESS, '8', NONE, {Down('8', OWN)}},
    {"9 unshifted", ON, RELEASE, '9', NONE, {Up('9', OWN)}},
    {"minus unshifted", ON, PRESS, VK_OEM_MINUS, NONE, {Down(VK_OEM_MINUS, OWN)}},
    {"backslash key unshifted is dropped", ON, PRESS, VK_OEM_102, NONE, NOTHING},

    // Translation, Shift held.
    {"Shift+0 press", ON, PRESS, '0', SHIFT, NOTHING},
    {"Shift+0 release", ON, RELEASE, '0', SHIFT, NOTHING},
    {"double quote press", ON, PRESS, '2', SHIFT, {Down(VK_OEM_7, 0)}},
    {"double quote release", ON, RELEASE, '2', SHIFT, {Up(VK_OEM_7, 0)}},
    {"ampersand press", ON, PRESS, '6', SHIFT, {Down('7', 0)}},
    {"ampersand release", ON, RELEASE, '6', SHIFT, {Up('7', 0)}},
    {"apostrophe press", ON, PRESS, '7', SHIFT, {Up(VK_SHIFT, 0), Down(VK_OEM_7, 0)}},
    {"apostrophe release", ON, RELEASE, '7', SHIFT, {Up(VK_OEM_7, 0), Down(VK_SHIFT, 0)}},
    {"left parenthesis press", ON, PRESS, '8', SHIFT, {Down('9', 0)}},
    {"left parenthesis release", ON, RELEASE, '8', SHIFT, {Up('9', 0)}},
    {"right parenthesis press", ON, PRESS, '9', SHIFT, {Down('0', 0)}},
    {"right parenthesis release", ON, RELEASE, '9', SHIFT, {Up('0', 0)}},
    {"asterisk press", ON, PRESS, VK_OEM_1, SHIFT, {Down('8', 0)}},
    {"asterisk release", ON, RELEASE, VK_OEM_1, SHIFT, {Up('8', 0)}},
    {"equals press", ON, PRESS, VK_OEM_MINUS, SHIFT, {Up(VK_SHIFT, 0), Down(VK_OEM_PLUS, 0)}},
    {"equals release", ON, RELEASE, VK_OEM_MINUS, SHIFT, {Up(VK_OEM_PLUS, 0), Down(VK_SHIFT, 0)}},
    {"grave press", ON, PRESS, VK_OEM_3, SHIFT, {Up(VK_SHIFT, 0), Down(VK_OEM_3, 0)}},
    {"grave release", ON, RELEASE, VK_OEM_3, SHIFT, {Up(VK_OEM_3, 0), Down(VK_SHIFT, 0)}},
    {"tilde press", ON, PRESS, VK_OEM_7, SHIFT, {Down(VK_OEM_3, 0)}},
    {"tilde release", ON, RELEASE, VK_OEM_7, SHIFT, {Up(VK_OEM_3, 0)}},
    {"underscore press", ON, PRESS, VK_OEM_102, SHIFT, {Down(VK_OEM_MINUS, 0)}},
    {"underscore release", ON, RELEASE, VK_OEM_102, SHIFT, {Up(VK_OEM_MINUS, 0)}},
    {"plus sign", ON, PRESS, VK_OEM_PLUS, SHIFT, {Down(VK_OEM_PLUS, OWN)}},
    {"Ctrl+Shift+2 is translated too", ON, PRESS, '2', SHIFT_CTRL, {Down(VK_OEM_7, 0)}},

    // Translation off: the 106 keys arrive as themselves.
    {"colon key, translation off", OFF, PRESS, VK_OEM_1, NONE, {Down(VK_OEM_1, OWN)}},
    {"Shift+0, translation off", OFF, PRESS, '0', SHIFT, {Down('0', OWN)}},

    // The keypad, in both translation settings.
    {"keypad 0", ON, PRESS, VK_NUMPAD0, NONE, {Down('0', 0)}},
    {"keypad 5, translation off", OFF, RELEASE, VK_NUMPAD5, NONE, {Up('5', 0)}},
    {"keypad 9", ON, RELEASE, VK_NUMPAD9, NONE, {Up('9', 0)}},
    {"keypad asterisk press", ON, PRESS, VK_MULTIPLY, NONE, {Down(VK_SHIFT, 0), Down('8', 0)}},
    // With Shift held the device holds Shift already: no Shift records, so none let go of it.
    {"keypad asterisk press with Shift held", ON, PRESS, VK_MULTIPLY, SHIFT, {Down('8', 0)}},
    {"keypad asterisk release with Shift held", ON, RELEASE, VK_MULTIPLY, SHIFT, {Up('8', 0)}},
    {"keypad plus release with Shift held", OFF, RELEASE, VK_ADD, SHIFT, {Up(VK_OEM_PLUS, 0)}},
    {"keypad plus press", OFF, PRESS, VK_ADD, NONE, {Down(VK_SHIFT, 0), Down(VK_OEM_PLUS, 0)}},
    {"keypad plus release", ON, RELEASE, VK_ADD, NONE, {Up(VK_OEM_PLUS, 0), Up(VK_SHIFT, 0)}},
    {"keypad separator", ON, PRESS, VK_SEPARATOR, NONE, {Down(VK_SEPARATOR, OWN)}},
    {"keypad minus", ON, PRESS, VK_SUBTRACT, NONE, {Down(VK_OEM_MINUS, 0)}},
    {"keypad point", ON, RELEASE, VK_DECIMAL, NONE, {Up(VK_OEM_PERIOD, 0)}},
    {"keypad slash, translation off", OFF, PRESS, VK_DIVIDE, NONE, {Down(VK_OEM_2, 0)}},

    // The filter on plain keys.
    {"letter", ON, PRESS, 'A', NONE, {Down('A', OWN)}},
    {"Shift itself", ON, PRESS, VK_SHIFT, SHIFT, {Down(VK_SHIFT, OWN)}},
    {"Windows key is dropped", ON, PRESS, VK_LWIN, NONE, NOTHING},
    {"input-method key is dropped", ON, PRESS, 0xE5, NONE, NOTHING},
    {"a code above 0xFF is not cut down to a letter", ON, PRESS, 0x141, NONE, NOTHING},
    {"not a key message", ON, 0x102, 'A', NONE, NOTHING},

    // System keys: no function keys, no translation, no keypad mapping; only the filter.
    {"Alt press", ON, SYS_PRESS, VK_MENU, NONE, {SysDown(VK_MENU, OWN)}},
    {"Alt+Shift press", ON, SYS_PRESS, VK_SHIFT, SHIFT, {SysDown(VK_SHIFT, OWN)}},
    {"Alt+Ctrl release", ON, SYS_RELEASE, VK_CONTROL, CTRL, {SysUp(VK_CONTROL, OWN)}},
    {"Alt+application key press", ON, SYS_PRESS, VK_APPS, NONE, {SysDown(VK_APPS, OWN)}},
    {"Alt+application key release", ON, SYS_RELEASE, VK_APPS, NONE, {SysUp(VK_APPS, OWN)}},
    {"Alt+kanji press", ON, SYS_PRESS, VK_KANJI, NONE, {SysDown(VK_KANJI, OWN)}},
    {"Alt+kanji release toggles input", ON, SYS_RELEASE, VK_KANJI, NONE,
     {Cmd(CMD_TOGGLE_INPUT), SysUp(VK_KANJI, OWN)}},
    {"Alt+F4: Alt press", ON, SYS_PRESS, VK_MENU, NONE, {SysDown(VK_MENU, OWN)}},
    {"Alt+F4: F4 press", ON, SYS_PRESS, VK_F4, NONE, {SysDown(VK_F4, OWN)}},
    {"Alt+F4: F4 release closes", ON, SYS_RELEASE, VK_F4, NONE, {Cmd(CMD_CLOSE_FOREGROUND), SysUp(VK_F4, OWN)}},
    {"Alt+F4: Alt release", ON, SYS_RELEASE, VK_MENU, NONE, {SysUp(VK_MENU, OWN)}},
    {"F10 press", ON, SYS_PRESS, VK_F10, NONE, {SysDown(VK_F10, OWN)}},
    {"F10 release", ON, SYS_RELEASE, VK_F10, NONE, {SysUp(VK_F10, OWN)}},
    {"Alt+F1 release is no function key", ON, SYS_RELEASE, VK_F1, NONE, {SysUp(VK_F1, OWN)}},
    {"Alt+F12 is dropped", ON, SYS_PRESS, VK_F12, NONE, NOTHING},
    {"Alt+at sign is not translated", ON, SYS_PRESS, VK_OEM_3, NONE, {SysDown(VK_OEM_3, OWN)}},
    {"Alt+Shift+0 is not translated", ON, SYS_RELEASE, '0', SHIFT, {SysUp('0', OWN)}},
    {"Alt+keypad 0 press", ON, SYS_PRESS, VK_NUMPAD0, NONE, NOTHING},
    {"Alt+keypad 0 release", ON, SYS_RELEASE, VK_NUMPAD0, NONE, NOTHING},
    {"Alt+keypad 1", ON, SYS_PRESS, VK_NUMPAD1, NONE, {SysDown(VK_NUMPAD1, OWN)}},
    {"Alt+keypad 9", ON, SYS_RELEASE, VK_NUMPAD9, NONE, {SysUp(VK_NUMPAD9, OWN)}},
    {"Alt+keypad asterisk", ON, SYS_PRESS, VK_MULTIPLY, NONE, {SysDown(VK_MULTIPLY, OWN)}},
    {"Alt+keypad slash", ON, SYS_RELEASE, VK_DIVIDE, NONE, {SysUp(VK_DIVIDE, OWN)}},
};

TEST(ForwardKey, EachMessageSendsItsRecords) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        const KeyAction action = Forward(c.message, c.key, c.held, c.translation);
        EXPECT_EQ(Describe(action.send), Describe(c.sends));
        EXPECT_EQ(action.openHighSpeedMode, c.opensHighSpeedMode);
    }
}

// With the translation off, every key the tables know goes on as itself in either Shift state,
// except the backslash key, whose code the filter drops.
TEST(ForwardKey, TranslationOffLeavesTheTableKeysAlone) {
    const uint8_t keys[] = {'0', '2', '6', '7', '8', '9', VK_OEM_1, VK_OEM_PLUS, VK_OEM_MINUS, VK_OEM_3, VK_OEM_7};
    for (uint8_t key : keys) {
        for (int held : {NONE, SHIFT}) {
            for (uint32_t message : {PRESS, RELEASE}) {
                SCOPED_TRACE(testing::Message() << "key " << std::hex << int{key} << " held " << held << " message " << message);
                EXPECT_EQ(Describe(Forward(message, key, held, OFF).send),
                          Describe({EventRecord{static_cast<uint16_t>(message), key, OWN}}));
            }
        }
    }
    EXPECT_EQ(Forward(PRESS, VK_OEM_102, SHIFT, OFF).send.count, 0);
}

// Keys whose characters agree between the layouts pass unchanged in both settings and Shift states.
TEST(ForwardKey, KeysTheLayoutsAgreeOnPassUnchanged) {
    const uint8_t keys[] = {'1', '3', '4', '5', VK_OEM_5, VK_OEM_4, VK_OEM_6, VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2};
    for (uint8_t key : keys) {
        for (bool translation : {ON, OFF}) {
            for (int held : {NONE, SHIFT}) {
                SCOPED_TRACE(testing::Message() << "key " << std::hex << int{key} << " held " << held << " translation " << translation);
                EXPECT_EQ(Describe(Forward(RELEASE, key, held, translation).send), Describe({Up(key, OWN)}));
            }
        }
    }
}

// Real typing on a 106-key keyboard, played through the key handling onto a device that types
// with the 101 layout: every key must type what is printed on it, and once every desktop key is up
// no key may be down on the device.
namespace typing {

constexpr uint32_t SYSTEM_COMMAND_KEY_MENU = 0xF100, SYSTEM_COMMAND_CLOSE = 0xF060, SYSTEM_COMMAND_MOVE = 0xF010;

// The 101 layout's character for a device key, or 0 for a key that types none.
char UsCharacter(uint8_t key, bool shift) {
    if (key >= 'A' && key <= 'Z') return static_cast<char>(shift ? key : key - 'A' + 'a');
    if (key >= '0' && key <= '9') return shift ? ")!@#$%^&*("[key - '0'] : static_cast<char>(key);
    const struct {
        uint8_t key;
        char plain, shifted;
    } punctuation[] = {
        {VK_OEM_1, ';', ':'},  {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
        {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'}, {VK_OEM_3, '`', '~'},    {VK_OEM_4, '[', '{'},
        {VK_OEM_5, '\\', '|'}, {VK_OEM_6, ']', '}'},    {VK_OEM_7, '\'', '"'},
    };
    for (const auto& p : punctuation)
        if (p.key == key) return shift ? p.shifted : p.plain;
    return 0;
}

// The device: which keys are down, and what it has typed: characters, Ctrl+letter as ^X, Alt with
// a character as M-x, the commands it carried out in brackets, and what a lone tap of Alt or of the
// Windows key (nothing pressed between its press and its release) opens: [menu], [start].
struct Device {
    bool down[256] = {};
    uint8_t aloneModifier = 0;
    std::string typed;

    void Apply(const EventRecord& r) {
        if (r.code == 0x100 || r.code == 0x104) {
            const char c = UsCharacter(r.key, down[VK_SHIFT]);
            if (c && down[VK_CONTROL]) typed += std::string("^") + static_cast<char>(r.key);
            else if (c && down[VK_MENU]) typed += std::string("M-") + c;
            else if (c) typed += c;
            if (!down[r.key]) aloneModifier = r.key == VK_MENU || r.key == VK_LWIN ? r.key : 0;
            down[r.key] = true;
        } else if (r.code == 0x101 || r.code == 0x105) {
            if (r.key == aloneModifier) typed += r.key == VK_MENU ? "[menu]" : "[start]";
            aloneModifier = 0;
            down[r.key] = false;
        } else if (r.code == 0x111) {
            typed += r.key == CMD_TOGGLE_INPUT       ? "[toggle]"
                     : r.key == CMD_SWITCH_APP       ? "[switch]"
                     : r.key == CMD_CLOSE_FOREGROUND ? "[close]"
                     : r.key == CMD_ACTIVATE_WINDOW  ? "[activate]"
                                                     : "[?]";
            aloneModifier = 0;
        }
    }
    void Apply(const KeyRecords& records) {
        for (uint8_t i = 0; i < records.count; ++i) Apply(records.records[i]);
    }
    void Apply(const std::vector<EventRecord>& records) {
        for (const EventRecord& r : records) Apply(r);
    }

    std::string StillDown() const {
        std::string keys;
        for (int key = 0; key < 256; ++key)
            if (down[key]) keys += " " + std::to_string(key);
        return keys;
    }
};

uint8_t KeyNamed(const std::string& name) {
    const struct {
        const char* name;
        uint8_t key;
    } names[] = {
        {"Shift", VK_SHIFT},    {"Ctrl", VK_CONTROL},  {"Alt", VK_MENU},      {"Tab", 0x09},
        {"Space", 0x20},        {"Esc", VK_ESCAPE},    {"F1", VK_F1},         {"F6", VK_F6},
        {"F2", VK_F2},          {"F4", VK_F4},         {"F9", VK_F9},         {"F12", VK_F12},
        {"Apps", VK_APPS},
        {"colon", VK_OEM_1},    {"semicolon", VK_OEM_PLUS}, {"at", VK_OEM_3}, {"caret", VK_OEM_7},
        {"minus", VK_OEM_MINUS}, {"backslash", VK_OEM_102}, {"kp*", VK_MULTIPLY}, {"kp+", VK_ADD},
    };
    for (const auto& n : names)
        if (name == n.name) return n.key;
    return static_cast<uint8_t>(name[0]);  // a letter or a digit: its own code
}

// Plays a sequence such as "Shift+ 2+ Shift- 2-" (+ press, - release, * auto-repeated press, !
// a press that the main window's hot key takes) through the main window. "lost" is the main
// window losing the keyboard (the focus goes elsewhere, or a menu loop begins): the key messages
// from there to "back" go to another window, or into the menu loop, and never reach it. Alt with a
// character also makes the system command that asks for a menu; where its default handling runs,
// its menu loop takes the keyboard as "lost" does, and gives it back at once.
Device Type(const std::string& sequence) {
    Device device;
    DeviceKeyState state{};
    bool held[256] = {};
    bool away = false;
    std::istringstream tokens(sequence);
    std::string token;
    while (tokens >> token) {
        if (token == "lost" || token == "back") {
            away = token == "lost";
            if (away) device.Apply(ReleaseHeldKeys(&state));
            continue;
        }
        const char what = token.back();
        const uint8_t key = KeyNamed(token.substr(0, token.size() - 1));
        const bool press = what != '-';
        const bool repeat = press && held[key];
        const bool system = held[VK_MENU] || key == VK_MENU;
        held[key] = press;
        if (away) continue;
        if (what == '!') {
            for (const HotKey& hotKey : MAIN_WINDOW_HOT_KEYS)
                if (hotKey.key == key) device.Apply(MainWindowHotKey(hotKey.id, &state));
            continue;
        }
        uint32_t data = uint32_t{static_cast<uint8_t>(key ^ 0x55)} << 16 | 1;
        if (!press) data |= 0xC0000000;
        if (what == '*' || repeat) data |= 0x40000000;
        const uint32_t message = system ? (press ? 0x104 : 0x105) : (press ? 0x100 : 0x101);
        const KeyMessage m{message, key, data, held[VK_SHIFT], held[VK_CONTROL]};
        device.Apply(ForwardKey(m, true, &state).send);
        const char character = key == 0x20 ? ' ' : UsCharacter(key, held[VK_SHIFT]);
        if (system && press && key != VK_MENU && character &&
            SystemCommandRunsDefault(SYSTEM_COMMAND_KEY_MENU, static_cast<uint8_t>(character)))
            device.Apply(ReleaseHeldKeys(&state));
    }
    return device;
}

struct Typing {
    const char* sequence;
    const char* typed;
};

// Each sequence types what it should on the device, and leaves nothing down there.
template <size_t N>
void ExpectTyped(const Typing (&cases)[N]) {
    for (const Typing& c : cases) {
        SCOPED_TRACE(c.sequence);
        const Device device = Type(c.sequence);
        EXPECT_EQ(device.typed, c.typed);
        EXPECT_EQ(device.StillDown(), "");
    }
}

TEST(ForwardKey, EveryKeyTypesWhatIsPrintedOnItAndNothingStaysDown) {
    const Typing cases[] = {
        {"Shift+ A+ A- Shift-", "A"},
        {"at+ at- caret+ caret- colon+ colon- semicolon+ semicolon-", "@^:;"},
        {"Shift+ 0+ 0- 1+ 1- Shift-", "!"},
        // Keypad * and + with Shift held leave the device's Shift alone: the next letter is capital.
        {"Shift+ kp*+ kp*- A+ A- Shift-", "*A"},
        {"Shift+ kp++ kp+- A+ A- Shift-", "+A"},
        {"kp*+ kp*- A+ A-", "*a"},
        // Shift let go before the key: the key's release is the release of what its press put down.
        {"Shift+ 2+ Shift- 2-", "\""},
        {"Shift+ 6+ Shift- 6-", "&"},
        {"Shift+ 7+ Shift- 7-", "'"},
        {"Shift+ 8+ Shift- 8-", "("},
        {"Shift+ 9+ Shift- 9-", ")"},
        {"Shift+ minus+ Shift- minus-", "="},
        {"Shift+ colon+ Shift- colon-", "*"},
        {"Shift+ at+ Shift- at-", "`"},
        {"Shift+ caret+ Shift- caret-", "~"},
        {"Shift+ backslash+ Shift- backslash-", "_"},
        {"Shift+ 7+ Shift- 7- A+ A-", "'a"},
        // Shift pressed while a key that needed the device's Shift is down.
        {"colon+ Shift+ colon- A+ A- Shift-", ":A"},
        {"at+ Shift+ at- Shift-", "@"},
        // Keys rolled over one another.
        {"Shift+ 7+ A+ 7- A- Shift-", "'A"},
        {"colon+ A+ colon- A-", ":a"},
        {"Shift+ minus+ 2+ minus- 2- Shift-", "=\""},
        // Auto-repeat goes on after Shift is let go: the key types its unshifted character from then.
        {"Shift+ 2+ 2* Shift- 2* 2-", "\"\"2"},
        {"Shift+ at+ at* Shift- at* at-", "``@"},
        // Alt pressed in between turns the release into a system key.
        {"Shift+ 7+ Alt+ 7- Alt- Shift-", "'"},
    };
    ExpectTyped(cases);
}

// Releases that never reach the main window, and presses that a hot key took: whatever the focus
// and the hot keys did in between, the next letter types itself and nothing stays down.
TEST(ForwardKey, NothingStaysHeldWhenTheKeyboardGoesAway) {
    const Typing cases[] = {
        // Alt+Tab to another window and back; a click elsewhere with Ctrl or Shift held.
        {"Alt+ Tab+ lost Tab- Alt- back A+ A-", "a"},
        {"Ctrl+ lost Ctrl- back C+ C-", "c"},
        {"Shift+ lost Shift- back A+ A-", "a"},
        // Still held on the way back: the next letter gets its Shift again.
        {"Shift+ lost back A+ A- Shift-", "A"},
        // A re-encoded key's Shift goes too.
        {"colon+ lost colon- back A+ A-", ":a"},
        {"Shift+ 7+ lost 7- Shift- back A+ A-", "'a"},
        // Alt+Space: the system menu's loop swallows both releases, then Esc.
        {"Alt+ Space+ lost Space- Alt- Esc+ Esc- back B+ B-", "b"},
        // The same held across a second loss with nothing new held.
        {"Alt+ lost Alt- back lost back A+ A-", "a"},
        // Alt+F1 is the hot key: F1's release, after Alt's or with it, does not toggle the input.
        {"Alt+ F1! Alt- F1- A+ A-", "[switch]a"},
        {"Alt+ F1! F1- Alt- A+ A-", "[switch]a"},
        {"Alt+ F1! Alt- F1* F1* F1- A+ A-", "[switch]a"},
        // Alt+Esc's Esc auto-repeating after Alt went up is still the hot key's.
        {"Alt+ Esc! Alt- Esc* Esc- A+ A-", "[switch]a"},
        // A fresh press is the key's own again.
        {"Alt+ F1! Alt- F1- F1+ F1-", "[switch][toggle]"},
        // F6 with Ctrl held leaves the device's Ctrl down for the Ctrl+C that follows.
        {"Ctrl+ F6+ F6- C+ C- Ctrl-", "^U^C"},
        {"F6+ F6- C+ C-", "^Uc"},
    };
    ExpectTyped(cases);
}

// The person's ordinary moves on the desktop never act on the device by surprise: only a fresh press
// in the main window starts anything there, a lone Alt tap reaches the device only when typed in
// the main window, and Alt held over keys stays Alt for each of them.
TEST(ForwardKey, DesktopMovesDoNotMisfireOnTheDevice) {
    const Typing cases[] = {
        // Alt+Tab away and back (the window manager takes Tab): the device sees no lone Alt tap.
        {"Alt+ lost Tab+ Tab- Alt- back H+ H-", "h"},
        {"Alt+ Alt* lost Alt- back H+ H-", "h"},
        {"Alt+ A+ A- lost Alt- back B+ B-", "M-ab"},
        // A tap typed in the main window still opens the device's menu bar.
        {"Alt+ Alt- H+ H-", "[menu]h"},
        // Alt+F4 closing another desktop window: F4 goes up here, with Alt or after it, or repeats.
        {"lost Alt+ F4+ back F4- Alt- A+ A-", "a"},
        {"lost Alt+ F4+ back Alt- F4- A+ A-", "a"},
        {"lost Alt+ F4+ back F4* F4* F4- Alt- A+ A-", "a"},
        // Every key that acts on its release, pressed elsewhere.
        {"lost F1+ F9+ F12+ Apps+ back F1- F9- F12- Apps- A+ A-", "a"},
        // Alt held over two letters: each is an Alt chord.
        {"Alt+ A+ A- S+ S- Alt-", "M-aM-s"},
        // A function key pressed with Alt and let go after Alt is let go, and does nothing else.
        {"Alt+ F4+ Alt- F4- A+ A-", "a"},
        {"Alt+ F9+ Alt- F9- A+ A-", "a"},
        {"Alt+ Apps+ Alt- Apps- A+ A-", "a"},
        // A hot key held down switches once.
        {"Alt+ Esc! Esc! Esc! Esc- Alt- A+ A-", "[switch]a"},
        {"Alt+ Esc! Esc- Esc! Esc- Alt-", "[switch][switch]"},
        // The device's Shift is let go with the keyboard, and taken again by the next colon.
        {"colon+ lost colon- back colon+ colon-", "::"},
    };
    ExpectTyped(cases);
}

// The high-speed mode dialog opens only for an F2 pressed in the main window.
TEST(ForwardKey, F2PressedElsewhereOpensNothing) {
    DeviceKeyState device{};
    const KeyMessage release{0x101, VK_F2, 0xC03C0001, false, false};
    EXPECT_FALSE(ForwardKey(release, true, &device).openHighSpeedMode);
    const KeyMessage press{0x100, VK_F2, 0x003C0001, false, false};
    ForwardKey(press, true, &device);
    EXPECT_TRUE(ForwardKey(release, true, &device).openHighSpeedMode);
}

// What a loss of the keyboard sends: every key's own release as its press put it down, in the
// order of the desktop keys, other keys before Ctrl, Alt and Shift, Shift once; nothing when
// nothing is held.
TEST(ReleaseHeldKeys, ReleasesWhatThePressesPutDown) {
    DeviceKeyState device{};
    EXPECT_TRUE(ReleaseHeldKeys(&device).empty());
    const KeyMessage presses[] = {
        {0x104, VK_MENU, 0x00380001, false, false},
        {0x100, VK_SHIFT, 0x002A0001, false, false},
        {0x100, VK_CONTROL, 0x001D0001, true, false},
        {0x104, '7', 0x00080001, true, true},  // with Alt: no translation
        {0x100, VK_OEM_3, 0x001A0001, false, true},  // at sign: Shift+2 on the device
    };
    for (const KeyMessage& m : presses) ForwardKey(m, true, &device);
    EXPECT_EQ(Describe(ReleaseHeldKeys(&device)),
              Describe({Up('7', 0x08), Up('2', 0), Up(VK_CONTROL, 0x1D), Up(VK_MENU, 0x38), Up(VK_SHIFT, 0x2A)}));
    EXPECT_TRUE(ReleaseHeldKeys(&device).empty());
}

}  // namespace typing

// isalnum of the C library under the locale "Japanese_Japan.OCP" (code page 932), which the filter
// has always followed, for every key code: measured once with msvcrt under Wine 8.0, the library
// and locale the program used. The half-width katakana 0xA6 to 0xDF count as letters; the lead
// bytes of double-byte characters do not.
constexpr char JAPANESE_ISALNUM[] =
    "0000000000000000"  // 0x00
    "0000000000000000"  // 0x10
    "0000000000000000"  // 0x20
    "1111111111000000"  // 0x30
    "0111111111111111"  // 0x40
    "1111111111100000"  // 0x50
    "0111111111111111"  // 0x60
    "1111111111100000"  // 0x70
    "0000000000000000"  // 0x80
    "0000000000000000"  // 0x90
    "0000001111111111"  // 0xA0
    "1111111111111111"  // 0xB0
    "1111111111111111"  // 0xC0
    "1111111111111111"  // 0xD0
    "0000000000000000"  // 0xE0
    "0000000000000000"; // 0xF0

TEST(IsForwardableKey, CodesBelowTheDigitsAndTheLettersAndDigitsOfCodePage932) {
    for (uint32_t key = 0; key < 256; ++key)
        EXPECT_EQ(IsForwardableKey(key), key < 0x30 || JAPANESE_ISALNUM[key] == '1') << std::hex << key;
    EXPECT_FALSE(IsForwardableKey(0x130));  // no key code at all
}

// Only Alt+Space opens a menu of the main window; Alt with any other character, or none, opens
// nothing; every other system command runs as usual.
TEST(SystemCommandRunsDefault, OnlyTheSystemMenuOfTheKeyMenus) {
    using namespace typing;
    const struct {
        uint32_t command, character;
        bool runs;
    } cases[] = {
        {SYSTEM_COMMAND_KEY_MENU, 'a', false},     {SYSTEM_COMMAND_KEY_MENU | 2, 's', false},
        {SYSTEM_COMMAND_KEY_MENU, 0, false},       {SYSTEM_COMMAND_KEY_MENU, ' ', true},
        {SYSTEM_COMMAND_KEY_MENU | 2, ' ', true},  {SYSTEM_COMMAND_CLOSE, 0, true},
        {SYSTEM_COMMAND_MOVE | 2, 'a', true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemCommandRunsDefault(c.command, c.character), c.runs) << std::hex << c.command << " " << c.character;
}

TEST(MainWindowHotKey, ItsTwoHotKeysSwitchTheApplication) {
    DeviceKeyState device{};
    EXPECT_EQ(Describe(MainWindowHotKey(1, &device)), Describe({Cmd(CMD_SWITCH_APP)}));
    EXPECT_EQ(Describe(MainWindowHotKey(2, &device)), Describe({Cmd(CMD_SWITCH_APP)}));
    EXPECT_EQ(MainWindowHotKey(2, &device).count, 0);  // Esc is still down: a repeat
    for (uint32_t other : {0u, 3u, 11u}) EXPECT_EQ(MainWindowHotKey(other, &device).count, 0) << other;
}

}  // namespace
