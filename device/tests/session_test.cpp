// The session loop: DeviceInfo, dispatch of every code and command, end of session, dead streams.
#include <gtest/gtest.h>

#include "device/device.h"
#include "device/tests/fake_platform.h"

namespace {

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFakePlatform(); }
};

const std::vector<FakeCall> END_KEYS = {KeyCall(0x11, 29, 2), KeyCall(0x12, 0, 2), KeyCall(0x10, 0, 2)};

std::vector<FakeCall> WithEndKeys(std::vector<FakeCall> calls) {
    calls.insert(calls.end(), END_KEYS.begin(), END_KEYS.end());
    return calls;
}

void ExpectCalls(const std::vector<FakeCall>& expected) {
    ASSERT_EQ(fake.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(fake.calls[i] == expected[i]) << "call " << i << ": " << Describe(fake.calls[i])
                                                   << " expected " << Describe(expected[i]);
    }
}

TEST_F(SessionTest, EndRightAfterOpeningSendsDeviceInfoAndReleasesModifiers) {
    fake.version = {2, 11, 1234, 3};
    RunScript({});
    const Bytes expected = {
        0xF0, 0x00, 0x00, 0x00,  // moduleVersion 240
        0x02, 0x00, 0x00, 0x00,  // osMajor 2
        0x0B, 0x00, 0x00, 0x00,  // osMinor 11
        0xD2, 0x04, 0x00, 0x00,  // osBuild 1234
        0x03, 0x00, 0x00, 0x00,  // platformId 3
        'P', 0, 'a', 0, 'l', 0, 'm', 0, ' ', 0, 'P', 0, 'C', 0, 0, 0, 0, 0, 0, 0,  // "Palm PC", zero-ended
    };
    EXPECT_EQ(fake.output, expected);
    ExpectCalls(END_KEYS);
    EXPECT_EQ(fake.inputAt, 4u) << "the 4 zero bytes of the closing write stay unread";
    EXPECT_EQ(fake.liveAllocations, 0);
}

TEST_F(SessionTest, PlatformTypeOfTenUnitsOrMoreFillsTheFieldWithoutEnd) {
    fake.platformType = u"Jupiter Pro Max";
    RunScript({});
    ASSERT_EQ(fake.output.size(), 40u);
    const std::u16string field(reinterpret_cast<const char16_t*>(&fake.output[20]), 10);
    EXPECT_EQ(field, u"Jupiter Pr");
}

struct DispatchCase {
    const char* name;
    Bytes records;
    std::vector<FakeCall> calls;
    std::vector<FakeCall> releases = {};  // of what the records left down, at the end
};

FakeCall ClipboardCall(const std::u16string& text) {
    FakeCall call{FakeOp::SetClipboard};
    call.text = text;
    return call;
}

const std::u16string ABOUT_TEXT = u"MorvelKey(DLL for CE)\nVersion 2.3";

std::vector<DispatchCase> DispatchCases() {
    WindowHandle foreground = FakeHandle(7);
    std::vector<DispatchCase> cases = {
        {"key down", RecordBytes(0x100, 0x41, 0x1E), {KeyCall(0x41, 0x1E, 4)}, {KeyCall(0x41, 0x1E, 6)}},
        {"system key down as key down", RecordBytes(0x104, 0x41, 0x1E), {KeyCall(0x41, 0x1E, 4)},
         {KeyCall(0x41, 0x1E, 6)}},
        {"key up", RecordBytes(0x101, 0x41, 0x1E), {KeyCall(0x41, 0x1E, 6)}},
        {"system key up as key up", RecordBytes(0x105, 0x12, 0x38), {KeyCall(0x12, 0x38, 6)}},
        {"move", Join({RecordBytes(0x200, 9, 9), PointerBytes(65535, 32768)}), {MouseCall(0x8001, 65535, 32768)}},
        {"left down at top left", Join({RecordBytes(0x201), PointerBytes(0, 0)}), {MouseCall(0x8002, 0, 0)},
         {MouseCall(0x8004, 0, 0)}},
        {"left up", Join({RecordBytes(0x202), PointerBytes(100, 200)}), {MouseCall(0x8004, 100, 200)}},
        {"right down", Join({RecordBytes(0x204), PointerBytes(300, 400)}), {MouseCall(0x8008, 300, 400)},
         {MouseCall(0x8010, 300, 400)}},
        {"right up", Join({RecordBytes(0x205), PointerBytes(500, 600)}), {MouseCall(0x8010, 500, 600)}},
        {"about box", RecordBytes(0x111, CMD_ABOUT, 0xFF),
         {MessageBoxCall(foreground, ABOUT_TEXT, u"About", 0x40001)}},
        {"text block is consumed", Join({RecordBytes(0x111, CMD_TEXT), TextBytes(u"x")}),
         {WindowCall(FakeOp::OpenClipboard, nullptr), FakeCall{FakeOp::EmptyClipboard},
          ClipboardCall(u"x"), FakeCall{FakeOp::CloseClipboard},
          KeyCall(0x11, 29, 4), KeyCall(0x56, 46, 0), KeyCall(0x56, 46, 2), KeyCall(0x11, 29, 6)}},
        {"window commands with no window", Join({RecordBytes(0x111, 3), RecordBytes(0x111, 4), RecordBytes(0x111, 5)}), {}},
        {"toggle input", RecordBytes(0x111, CMD_TOGGLE_INPUT), {FakeCall{FakeOp::SipSet}}},
    };
    // Codes and commands that do nothing and carry no payload.
    for (uint16_t code : {0x0000, 0x0001, 0x0102, 0x0103, 0x0106, 0x0110, 0x0203, 0x0206, 0xFFFF}) {
        cases.push_back({"ignored code", RecordBytes(code, 0x41, 0x1E), {}});
    }
    for (uint8_t command : {0, 6, 7, 9, 11, 49, 51, 255}) {
        cases.push_back({"ignored command", RecordBytes(0x111, command), {}});
    }
    return cases;
}

// Each case is followed by a marker key release: it must be read at the byte after the case's
// records.
TEST_F(SessionTest, DispatchesEveryCodeAndCommandAndReadsOnlyItsPayload) {
    for (uint32_t readLimit : {0u, 1u, 3u}) {
        for (const DispatchCase& c : DispatchCases()) {
            SCOPED_TRACE(std::string(c.name) + ", read limit " + std::to_string(readLimit));
            ResetFakePlatform();
            fake.foreground = FakeHandle(7);
            fake.readLimit = readLimit;
            RunScript(Join({c.records, RecordBytes(0x101, 0x99, 0x77)}));
            std::vector<FakeCall> expected = c.calls;
            expected.push_back(KeyCall(0x99, 0x77, 6));
            expected.insert(expected.end(), c.releases.begin(), c.releases.end());
            ExpectCalls(WithEndKeys(expected));
            EXPECT_EQ(fake.liveAllocations, 0);
        }
    }
}

TEST_F(SessionTest, NoMemoryAtStartShowsTheMessageAndSendsNothing) {
    fake.allocationsLeft = 0;
    RunScript(RecordBytes(0x100, 0x41, 0x1E));
    ExpectCalls({MessageBoxCall(nullptr, u"メモリが足りません。", u"MorvelKey", 1)});
    EXPECT_TRUE(fake.output.empty());
    EXPECT_EQ(fake.readCalls, 0u);
}

struct DeadStreamCase {
    const char* name;
    Bytes script;  // no end record follows
    bool failReads;
    bool failWrites;
    std::vector<FakeCall> calls;
};

// A stream that ends or fails ends the session with its end steps; a partial record or payload
// is never acted on.
TEST_F(SessionTest, DeadStreamEndsTheSession) {
    const DeadStreamCase cases[] = {
        {"end of data after a key, released at the end", RecordBytes(0x100, 0x41, 0x1E), false, false,
         {KeyCall(0x41, 0x1E, 4), KeyCall(0x41, 0x1E, 6)}},
        {"end of data inside a record", Bytes{0x00, 0x01, 0x41}, false, false, {}},
        {"end of data inside a position", Join({RecordBytes(0x201), Bytes{1, 2}}), false, false, {}},
        {"end of data inside a text block", Join({RecordBytes(0x111, CMD_TEXT), Bytes(399, 0x41)}), false, false, {}},
        {"reads fail", RecordBytes(0x100, 0x41, 0x1E), true, false, {}},
        {"device info cannot be written", RecordBytes(0x100, 0x41, 0x1E), false, true, {}},
    };
    for (const DeadStreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFakePlatform();
        fake.failReads = c.failReads;
        fake.failWrites = c.failWrites;
        RunScript(c.script, false);
        ExpectCalls(WithEndKeys(c.calls));
        EXPECT_LE(fake.readCalls, 3u + c.script.size());
        EXPECT_EQ(fake.liveAllocations, 0);
    }
}

struct HeldInputCase {
    const char* name;
    Bytes records;
    bool endRecord;                  // false: the desktop vanishes without its closing write
    std::vector<FakeCall> injected;  // by the records themselves
    std::vector<FakeCall> releases;  // at the end, before Ctrl, Alt and Shift
};

// Whatever the last records left down is released at the end, once, as its own release would
// have been; Ctrl, Alt and Shift only by the usual three key-ups.
TEST_F(SessionTest, KeysAndButtonsLeftDownAreReleasedAtTheEnd) {
    const HeldInputCase cases[] = {
        {"Ctrl+A held when the desktop vanishes",
         Join({RecordBytes(0x100, 0x11, 0x1D), RecordBytes(0x100, 0x41, 0x1E)}), false,
         {KeyCall(0x11, 0x1D, 4), KeyCall(0x41, 0x1E, 4)}, {KeyCall(0x41, 0x1E, 6)}},
        {"system key held at the end record", RecordBytes(0x104, 0x73, 0x3E), true, {KeyCall(0x73, 0x3E, 4)},
         {KeyCall(0x73, 0x3E, 6)}},
        {"key repeated, released once with its last scan code",
         Join({RecordBytes(0x100, 0x42, 0x30), RecordBytes(0x100, 0x42, 0x31)}), true,
         {KeyCall(0x42, 0x30, 4), KeyCall(0x42, 0x31, 4)}, {KeyCall(0x42, 0x31, 6)}},
        {"left button held, released where the pointer last was",
         Join({RecordBytes(0x201), PointerBytes(10, 20), RecordBytes(0x200), PointerBytes(30, 40)}), false,
         {MouseCall(0x8002, 10, 20), MouseCall(0x8001, 30, 40)}, {MouseCall(0x8004, 30, 40)}},
        {"right button held", Join({RecordBytes(0x204), PointerBytes(50, 60)}), true, {MouseCall(0x8008, 50, 60)},
         {MouseCall(0x8010, 50, 60)}},
        {"left button held, the stream cut inside a position: released at the last whole one",
         Join({RecordBytes(0x201), PointerBytes(10, 20), RecordBytes(0x200), Bytes{30, 0}}), false,
         {MouseCall(0x8002, 10, 20)}, {MouseCall(0x8004, 10, 20)}},
        {"keys and buttons already released",
         Join({RecordBytes(0x100, 0x41, 0x1E), RecordBytes(0x105, 0x41, 0x1E), RecordBytes(0x201), PointerBytes(1, 2),
               RecordBytes(0x202), PointerBytes(1, 2)}),
         true, {KeyCall(0x41, 0x1E, 4), KeyCall(0x41, 0x1E, 6), MouseCall(0x8002, 1, 2), MouseCall(0x8004, 1, 2)}, {}},
        {"modifiers held", Join({RecordBytes(0x100, 0x10, 0x2A), RecordBytes(0x104, 0x12, 0x38)}), true,
         {KeyCall(0x10, 0x2A, 4), KeyCall(0x12, 0x38, 4)}, {}},
    };
    for (const HeldInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFakePlatform();
        RunScript(c.records, c.endRecord);
        std::vector<FakeCall> expected = c.injected;
        expected.insert(expected.end(), c.releases.begin(), c.releases.end());
        ExpectCalls(WithEndKeys(expected));
        // The next session starts with nothing held.
        fake.calls.clear();
        RunScript({});
        ExpectCalls(END_KEYS);
    }
}

// The session's platform type chooses the toggle: the soft input panel on a palm-size PC, the
// IME's open status elsewhere.
TEST_F(SessionTest, ToggleInputFollowsTheSessionsPlatformType) {
    const struct {
        std::u16string platformType;
        bool imeOpen;
        std::vector<FakeOp> ops;
    } cases[] = {
        {u"Palm PC", false, {FakeOp::SipSet}},
        {u"HPC", false, {FakeOp::ImmSet, FakeOp::ImmRelease}},
        {u"Jupiter", true, {FakeOp::ImmSet, FakeOp::ImmRelease}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platformType.begin(), c.platformType.end()));
        ResetFakePlatform();
        fake.platformType = c.platformType;
        fake.imeOpen = c.imeOpen;
        RunScript(RecordBytes(0x111, CMD_TOGGLE_INPUT));
        std::vector<FakeOp> ops;
        for (const FakeCall& call : fake.calls) {
            if (call.op != FakeOp::Key) ops.push_back(call.op);
        }
        EXPECT_EQ(ops, c.ops);
        EXPECT_EQ(fake.imeOpen, c.ops.size() == 2 ? !c.imeOpen : c.imeOpen);
    }
}

TEST_F(SessionTest, ShortWritesStillSendTheWholeDeviceInfo) {
    fake.writeLimit = 7;
    RunScript({});
    EXPECT_EQ(fake.output.size(), 40u);
    EXPECT_EQ(fake.output[0], 0xF0);
}

}  // namespace
