// High-speed mode: what the send button, the timer and the hot keys send for a given edit box.
#include "desktop/highspeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Sent {
    std::vector<std::vector<int>> keys;  // {code, key, scan} per record
    std::u16string text;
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

std::u16string Xs(size_t count) { return std::u16string(count, u'x'); }

TEST(HighSpeedMode, SendButtonAndTimer) {
    const std::u16string kanji = u"漢";
    const std::u16string clef = u"\U0001D11E";  // 𝄞, one character in two units (a surrogate pair)
    const struct {
        const char* what;
        std::u16string box;
        bool timer;
        std::vector<std::vector<int>> keys;
        std::u16string text;
        std::u16string left;  // what stays in the box for the next send
    } cases[] = {
        {"empty box: Enter", u"", false, ENTER, u"", u""},
        {"text goes, no Enter", u"abc", false, {}, u"abc", u""},
        {"timer, empty box: nothing", u"", true, {}, u"", u""},
        {"timer with text", u"ab" + kanji, true, {}, u"ab" + kanji, u""},
        {"longer than 199 units: the rest waits", Xs(250), false, {}, Xs(199), Xs(51)},
        {"timer, longer than 199 units", Xs(199) + u"yz", true, {}, Xs(199), u"yz"},
        // Each character of Japanese text is one unit, as it was one or two bytes: a line that
        // fitted in 199 bytes fits in 199 units.
        {"199 characters of Japanese go whole", std::u16string(199, u'漢'), false, {}, std::u16string(199, u'漢'), u""},
        {"half-width katakana is one unit", Xs(198) + u"ｱｲ", false, {}, Xs(198) + u"ｱ", u"ｲ"},
        {"a pair ending at 199 goes", Xs(197) + clef, false, {}, Xs(197) + clef, u""},
        {"a pair that does not fit whole waits", Xs(198) + clef + u"y", false, {}, Xs(198), clef + u"y"},
        {"timer: a pair that does not fit whole waits", Xs(198) + clef, true, {}, Xs(198), clef},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Sent sent = Summary(c.timer ? HighSpeedTimerTick(c.box.c_str()) : HighSpeedSendButton(c.box.c_str()));
        EXPECT_EQ(sent.keys, c.keys);
        EXPECT_EQ(sent.text, c.text);
        EXPECT_EQ(c.box.substr(sent.taken), c.left);
    }
}

// One send reads no further than the units it can carry.
TEST(HighSpeedMode, ReadsNoFurtherThanOneBlock) {
    std::vector<char16_t> buffer(HIGH_SPEED_TEXT_BUFFER, u'y');  // no terminator
    EXPECT_EQ(Summary(HighSpeedSendButton(buffer.data())).text, std::u16string(199, u'y'));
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
