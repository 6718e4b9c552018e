// A scripted platform for the device logic: a byte stream, windows, clipboard, input methods and
// a screen held in memory, and a log of every call that acts on the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/platform.h"
#include "protocol/records.h"

enum class FakeOp { Key, Mouse, MessageBox, SetForeground, PostClose, SipSet, ImmSet, ImmRelease,
                    OpenClipboard, EmptyClipboard, SetClipboard, CloseClipboard };

struct FakeCall {
    explicit FakeCall(FakeOp operation) : op(operation) {}
    FakeOp op;
    uint32_t a = 0, b = 0, c = 0;   // Key: vk, scan, flags; Mouse: flags, x, y; ImmSet: open; MessageBox: style
    WindowHandle window = nullptr;  // owner or target
    std::u16string text, caption;   // MessageBox text and caption; SetClipboard: the block's text
    bool operator==(const FakeCall& other) const;
};
std::string Describe(const FakeCall& call);  // for test failure messages

FakeCall KeyCall(uint32_t vk, uint32_t scan, uint32_t flags);
FakeCall MouseCall(uint32_t flags, uint32_t x, uint32_t y);
FakeCall WindowCall(FakeOp op, WindowHandle window);
FakeCall MessageBoxCall(WindowHandle owner, const std::u16string& text, const std::u16string& caption, uint32_t style);

struct FakeWindow {
    bool visible;
    std::u16string className;  // empty: GetClassName fails
};

struct FakePlatform {
    // Stream: reads take from `input` at most `readLimit` bytes per call (0: no limit); a read at
    // the end of the input moves nothing. `failReads` makes every read report failure.
    std::vector<uint8_t> input;
    size_t inputAt = 0;
    uint32_t readLimit = 0;
    uint32_t writeLimit = 0;
    bool failReads = false;
    bool failWrites = false;
    std::vector<uint8_t> output;
    uint32_t readCalls = 0;

    int allocationsLeft = -1;   // -1: unlimited
    int liveAllocations = 0;    // blocks not yet freed nor given to the clipboard

    OsVersion version{2, 11, 0, 3};
    std::u16string platformType = u"Palm PC";

    std::vector<FakeWindow> windows;  // top of the Z order first; handle = index + 1
    WindowHandle foreground = nullptr;
    Clsid sipCurrent{};
    bool imeOpen = false;
    bool clipboardHeld = false;
    bool clipboardRefusesData = false;  // SetClipboardData fails
    std::vector<uint8_t> clipboardBlock;

    ScreenDescription screen{};
    std::vector<PaletteEntry> palette;   // what the system palette reports
    std::vector<ColorEntry> screenTable; // the screen bitmap's own colour table
    std::vector<uint8_t> screenBits;     // the DIB section's bits
    bool failDibSection = false;
    std::vector<uint8_t> sectionHeader;  // the header the section was made from
    bool screenOpen = false;

    bool record = true;
    std::vector<FakeCall> calls;

    void Script(const std::vector<uint8_t>& bytes) { input = bytes; inputAt = 0; }
    std::vector<FakeCall> CallsOf(FakeOp op) const;
};

// The platform the Platform* functions act on; Reset() gives a fresh one.
extern FakePlatform fake;
void ResetFakePlatform();

WindowHandle FakeHandle(size_t index);  // the handle of fake.windows[index]

// Bytes the desktop would send: a record, a pointer position, a text block, acknowledgements.
typedef std::vector<uint8_t> Bytes;
Bytes RecordBytes(uint16_t code, uint8_t key = 0, uint8_t scan = 0);
Bytes PointerBytes(uint16_t x, uint16_t y);
Bytes TextBytes(const std::u16string& text);  // 200 units: the text, then zeros
Bytes AckBytes(size_t count);
Bytes Join(std::initializer_list<Bytes> parts);
// Runs one session over `script` (CODE_SESSION_END appended unless `end` is false).
void RunScript(const Bytes& script, bool end = true);
