// High-speed mode: what the send button, the timer and the hot keys send for a given edit box.
#include "desktop/highspeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Sent {
    std::vector<std::vector<int>> keys;  // {code, key, scan} per record
    std::string text;
    size_t taken;
};

Sent Summary(const HighSpeedAction& action) {
    Sent sent;
    for (uint8_t i = 0; i < action.keys.count; ++i) {
        const EventRecord& r = action.keys.records[i];
        sent.keys.push_back({r.code, r.key, r.scan});
    }
    sent.text = action.text;
    sent.taken = action.taken;
    return sent;
}

const std::vector<std::vector<int>> ENTER = {{0x100, 0x0D, 0}, {0x101, 0x0D, 0}};

TEST(HighSpeedMode, SendButtonAndTimer) {
    const std::string kanji = "\x8A\xBF";           // 漢, a double-byte character
    std::string equalsSigns;  // 99 times ＝, whose second byte 0x81 is also a first-byte value
    for (int i = 0; i < 99; ++i) equalsSigns += "\x81\x81";
    const struct {
        const char* what;
        std::string box;
        bool timer;
        std::vector<std::vector<int>> keys;
        std::string text;
        std::string left;  // what stays in the box for the next send
    } cases[] = {
        {"empty box: Enter", "", false, ENTER, "", ""},
        {"text goes, no Enter", "abc", false, {}, "abc", ""},
        {"timer, empty box: nothing", "", true, {}, "", ""},
        {"timer with text", "ab" + kanji, true, {}, "ab" + kanji, ""},
        {"longer than 199 bytes: the rest waits", std::string(250, 'x'), false, {}, std::string(199, 'x'),
         std::string(51, 'x')},
        {"timer, longer than 199 bytes", std::string(199, 'x') + "yz", true, {}, std::string(199, 'x'), "yz"},
        {"double-byte character ending at 199", std::string(197, 'x') + kanji, false, {}, std::string(197, 'x') + kanji,
         ""},
        {"a character that does not fit whole waits", std::string(198, 'x') + kanji + "y", false, {},
         std::string(198, 'x'), kanji + "y"},
        {"lone first byte at the end is dropped", std::string(198, 'x') + "\x8A", true, {}, std::string(198, 'x'), ""},
        {"lone first byte alone is dropped, Enter goes", "\x8A", false, ENTER, "", ""},
        {"half-width katakana is one byte", std::string(198, 'x') + "\xB1\xB2", false, {},
         std::string(198, 'x') + "\xB1", "\xB2"},
        {"second bytes are not mistaken for first bytes", "x" + equalsSigns, false, {}, "x" + equalsSigns, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Sent sent = Summary(c.timer ? HighSpeedTimerTick(c.box.c_str()) : HighSpeedSendButton(c.box.c_str()));
        EXPECT_EQ(sent.keys, c.keys);
        EXPECT_EQ(sent.text, c.text);
        EXPECT_EQ(c.box.substr(sent.taken), c.left);
    }
}

// One send reads no further than the bytes it can carry.
TEST(HighSpeedMode, ReadsNoFurtherThanOneBlock) {
    std::vector<char> buffer(HIGH_SPEED_TEXT_BUFFER, 'y');  // no terminator
    EXPECT_EQ(Summary(HighSpeedSendButton(buffer.data())).text, std::string(199, 'y'));
}

TEST(HighSpeedMode, HotKeysSendThePlainKey) {
    const struct {
        uint32_t id;
        std::vector<std::vector<int>> keys;
    } cases[] = {
        {11, {{0x100, 0x26, 0}, {0x101, 0x26, 0}}},  // up
        {12, {{0x100, 0x28, 0}, {0x101, 0x28, 0}}},  // down
        {13, {{0x100, 0x25, 0}, {0x101, 0x25, 0}}},  // left
        {14, {{0x100, 0x27, 0}, {0x101, 0x27, 0}}},  // right
        {15, {{0x100, 0x08, 0}, {0x101, 0x08, 0}}},  // Backspace
        {10, {}},
        {16, {}},
        {1, {}},  // the main window's hot key
    };
    for (const auto& c : cases) {
        HighSpeedAction action{};
        action.keys = HighSpeedHotKey(c.id);
        EXPECT_EQ(Summary(action).keys, c.keys) << c.id;
    }
}

}  // namespace
