// Window search and its commands, the input-method toggle and the paste through the clipboard.
#include <gtest/gtest.h>

#include "device/device.h"
#include "device/tests/fake_platform.h"

namespace {

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFakePlatform(); }
};

// From the top of the Z order: hidden, task bar, desktop, A, B.
void ShellWindows() {
    fake.windows = {{false, u"Hidden"}, {true, u"HHTaskBar"}, {true, u"DesktopExplorerWindow"},
                    {true, u"AppA"}, {true, u"AppB"}};
}
const size_t WINDOW_A = 3, WINDOW_B = 4;

TEST_F(CommandsTest, WindowCommandsActOnTheTopmostOrBottomMostOrdinaryWindow) {
    struct Case {
        uint8_t command;
        FakeCall call;
    } cases[] = {
        {CMD_ACTIVATE_WINDOW, WindowCall(FakeOp::SetForeground, FakeHandle(WINDOW_A))},
        {CMD_SWITCH_APP, WindowCall(FakeOp::SetForeground, FakeHandle(WINDOW_B))},
        {CMD_CLOSE_FOREGROUND, WindowCall(FakeOp::PostClose, FakeHandle(WINDOW_A))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        ResetFakePlatform();
        ShellWindows();
        RunScript(RecordBytes(CODE_COMMAND, c.command));
        auto acts = fake.CallsOf(c.call.op);
        ASSERT_EQ(acts.size(), 1u);
        EXPECT_TRUE(acts[0] == c.call) << Describe(acts[0]);
    }
}

TEST_F(CommandsTest, ClassNamesArePassedOverByTheirFirstThreeUnits) {
    struct Case {
        const char16_t* className;
        bool accepted;
    } cases[] = {
        {u"MN", true}, {u"M", true}, {u"HH", true}, {u"Si", true}, {u"sipWndClass", true}, {u"HHTaskBar", false},
        {u"HHTx", false}, {u"SipAnything", false}, {u"Des", false}, {u"MNU", false}, {u"MNUBar", false},
        {u"Activity", false}, {u"CESomething", false}, {u"", false},  // GetClassName fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className, c.className + std::char_traits<char16_t>::length(c.className)));
        ResetFakePlatform();
        fake.windows = {{true, c.className}};
        ActivateTargetWindow(SEARCH_FIRST);
        EXPECT_EQ(deviceState.targetWindow, c.accepted ? FakeHandle(0) : nullptr);
        EXPECT_EQ(fake.CallsOf(FakeOp::SetForeground).size(), c.accepted ? 1u : 0u);
    }
}

TEST_F(CommandsTest, NoOrdinaryWindowMeansTheWindowCommandsDoNothing) {
    fake.windows = {{false, u"AppA"}, {true, u"HHTaskBar"}, {true, u"SipWndClass"}};
    RunScript(Join({RecordBytes(CODE_COMMAND, CMD_ACTIVATE_WINDOW), RecordBytes(CODE_COMMAND, CMD_SWITCH_APP),
                    RecordBytes(CODE_COMMAND, CMD_CLOSE_FOREGROUND)}));
    EXPECT_TRUE(fake.CallsOf(FakeOp::SetForeground).empty());
    EXPECT_TRUE(fake.CallsOf(FakeOp::PostClose).empty());
}

// The paste's search uses the mode the last window command left, across sessions too.
TEST_F(CommandsTest, PasteOwnerFollowsTheLastWindowCommand) {
    ShellWindows();
    RunScript(Join({RecordBytes(CODE_COMMAND, CMD_SWITCH_APP), RecordBytes(CODE_COMMAND, CMD_TEXT), TextBytes(u"a")}));
    RunScript(Join({RecordBytes(CODE_COMMAND, CMD_TEXT), TextBytes(u"b"), RecordBytes(CODE_COMMAND, CMD_ACTIVATE_WINDOW),
                    RecordBytes(CODE_COMMAND, CMD_TEXT), TextBytes(u"c")}));
    auto opens = fake.CallsOf(FakeOp::OpenClipboard);
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[0].window, FakeHandle(WINDOW_B));
    EXPECT_EQ(opens[1].window, FakeHandle(WINDOW_B));
    EXPECT_EQ(opens[2].window, FakeHandle(WINDOW_A));
}

TEST_F(CommandsTest, ClsidTextIsReadInEitherCaseAndRejectedWhenMalformed) {
    Clsid id{};
    ASSERT_TRUE(ClsidFromText(INPUT_METHOD_2, &id));
    EXPECT_EQ(id.data1, 0x1D07E4B3u);
    EXPECT_EQ(id.data2, 0xDFAC);
    EXPECT_EQ(id.data3, 0x11D1);
    const uint8_t data4[8] = {0xA2, 0xE5, 0x00, 0x00, 0xF8, 0x75, 0x72, 0x70};
    EXPECT_EQ(memcmp(id.data4, data4, 8), 0);
    for (const char* bad : {"", "{0CBEA010-F68E-11D1-8C63-0060977B4593", "{0CBEA010-F68E-11D1-8C630060977B4593}",
                            "{0CBEA010-F68E-11D1-8C63-0060977B459G}", "{0CBEA010-F68E-11D1-8C63-0060977B4593}x"}) {
        EXPECT_FALSE(ClsidFromText(bad, &id)) << bad;
    }
}

TEST_F(CommandsTest, ToggleOnPalmSizeSwitchesBetweenTheTwoInputMethods) {
    Clsid first{}, second{}, third{};
    ClsidFromText(INPUT_METHOD_1, &first);
    ClsidFromText(INPUT_METHOD_2, &second);
    ClsidFromText("{12345678-1234-1234-1234-123456789ABC}", &third);
    struct Case {
        Clsid current;
        Clsid selected;
    } cases[] = {{first, second}, {second, first}, {third, first}};
    for (const Case& c : cases) {
        fake.sipCurrent = c.current;
        ToggleInput(u'P');
        EXPECT_TRUE(SameClsid(fake.sipCurrent, c.selected));
        EXPECT_TRUE(SameClsid(deviceState.inputMethodId, c.selected));
    }
    EXPECT_TRUE(fake.CallsOf(FakeOp::ImmSet).empty());
}

TEST_F(CommandsTest, ToggleOnOtherDevicesFlipsTheImeOpenStatus) {
    for (char16_t platform : {u'H', u'J'}) {
        for (bool open : {true, false}) {
            ResetFakePlatform();
            fake.foreground = FakeHandle(4);
            fake.imeOpen = open;
            ToggleInput(platform);
            FakeCall set{FakeOp::ImmSet};
            set.a = !open;
            ASSERT_EQ(fake.calls.size(), 2u);
            EXPECT_TRUE(fake.calls[0] == set);
            EXPECT_TRUE(fake.calls[1] == WindowCall(FakeOp::ImmRelease, FakeHandle(4)));
            EXPECT_TRUE(fake.CallsOf(FakeOp::SipSet).empty());
        }
    }
}

const std::vector<FakeCall> CTRL_V = {KeyCall(0x11, 29, 4), KeyCall(0x56, 46, 0), KeyCall(0x56, 46, 2),
                                      KeyCall(0x11, 29, 6)};

std::vector<FakeCall> KeysOf(const std::vector<FakeCall>& calls) {
    std::vector<FakeCall> keys;
    for (const FakeCall& call : calls) {
        if (call.op == FakeOp::Key) keys.push_back(call);
    }
    return keys;
}

TEST_F(CommandsTest, PasteCopiesAtMost199UnitsAndTypesCtrlV) {
    struct Case {
        const char* name;
        std::u16string sent;
        std::u16string pasted;
    } cases[] = {
        {"199 units", std::u16string(199, u'あ'), std::u16string(199, u'あ')},
        {"200 non-zero units", std::u16string(200, u'x'), std::u16string(199, u'x')},
        {"empty", u"", u""},
        {"text up to the first zero", std::u16string(u"ab\0cd", 5), u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFakePlatform();
        TextBlock block{};
        for (size_t i = 0; i < c.sent.size(); ++i) block.units[i] = c.sent[i];
        EXPECT_EQ(PasteText(&block), 0);
        ASSERT_EQ(fake.clipboardBlock.size(), 400u);
        std::u16string onClipboard(reinterpret_cast<const char16_t*>(fake.clipboardBlock.data()), 200);
        EXPECT_EQ(onClipboard, c.pasted + std::u16string(200 - c.pasted.size(), u'\0'));
        ASSERT_GE(fake.calls.size(), 4u);
        EXPECT_EQ(fake.calls[0].op, FakeOp::OpenClipboard);
        EXPECT_EQ(fake.calls[1].op, FakeOp::EmptyClipboard);
        EXPECT_EQ(fake.calls[2].op, FakeOp::SetClipboard);
        EXPECT_EQ(fake.calls[3].op, FakeOp::CloseClipboard);
        EXPECT_EQ(KeysOf(fake.calls), CTRL_V);
        EXPECT_EQ(fake.liveAllocations, 0);
    }
}

TEST_F(CommandsTest, PasteFailuresShowTheirMessageAndTypeNothing) {
    struct Case {
        const char* name;
        bool noMemory;
        bool clipboardHeld;
        bool clipboardRefusesData;
        int result;
        FakeCall message;
        size_t clipboardCloses;  // an opened clipboard is closed again
    } cases[] = {
        {"no memory", true, false, false, -1, MessageBoxCall(nullptr, u"メモリが足りません", u"Alloc", 1), 0},
        {"clipboard held", false, true, false, -2, MessageBoxCall(nullptr, u"クリップボードが使えません", u"Clip", 1), 0},
        {"clipboard refuses the text", false, false, true, -2,
         MessageBoxCall(nullptr, u"クリップボードが使えません", u"Clip", 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFakePlatform();
        fake.allocationsLeft = c.noMemory ? 0 : -1;
        fake.clipboardHeld = c.clipboardHeld;
        fake.clipboardRefusesData = c.clipboardRefusesData;
        TextBlock block{};
        block.units[0] = u'x';
        EXPECT_EQ(PasteText(&block), c.result);
        auto boxes = fake.CallsOf(FakeOp::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0] == c.message);
        EXPECT_TRUE(KeysOf(fake.calls).empty());
        EXPECT_TRUE(fake.clipboardBlock.empty()) << "nothing reached the clipboard";
        EXPECT_EQ(fake.CallsOf(FakeOp::CloseClipboard).size(), c.clipboardCloses);
        EXPECT_EQ(fake.liveAllocations, 0) << "the block is freed";
    }
}

}  // namespace
