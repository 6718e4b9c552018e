// The fake platform behind device/platform.h for native tests, the fuzzer and the benchmark.
#include "device/tests/fake_platform.h"

#include <cstdlib>

#include "device/device.h"
#include <cstring>

FakePlatform fake;

// The block the clipboard owns: replaced by the next one, as a clipboard frees its old data.
struct ClipboardBlock {
    void* block = nullptr;
    void Replace(void* next) {
        free(block);
        block = next;
    }
    ~ClipboardBlock() { free(block); }
};
static ClipboardBlock clipboardOwned;

void ResetFakePlatform() {
    clipboardOwned.Replace(nullptr);
    fake = FakePlatform{};
    deviceState = DeviceState{};  // as when the module is loaded afresh
}

WindowHandle FakeHandle(size_t index) {
    return reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(index + 1));
}

static const FakeWindow* WindowOf(WindowHandle window) {
    size_t index = reinterpret_cast<uintptr_t>(window) - 1;
    return index < fake.windows.size() ? &fake.windows[index] : nullptr;
}

bool FakeCall::operator==(const FakeCall& other) const {
    return op == other.op && a == other.a && b == other.b && c == other.c && window == other.window &&
           text == other.text && caption == other.caption;
}

std::string Describe(const FakeCall& call) {
    static const char* const names[] = {"Key", "Mouse", "MessageBox", "SetForeground", "PostClose", "SipSet",
                                        "ImmSet", "ImmRelease", "OpenClipboard", "EmptyClipboard",
                                        "SetClipboard", "CloseClipboard"};
    std::string text = names[static_cast<int>(call.op)];
    text += " a=" + std::to_string(call.a) + " b=" + std::to_string(call.b) + " c=" + std::to_string(call.c) +
            " window=" + std::to_string(reinterpret_cast<uintptr_t>(call.window)) +
            " text units=" + std::to_string(call.text.size());
    return text;
}

FakeCall KeyCall(uint32_t vk, uint32_t scan, uint32_t flags) {
    FakeCall call{FakeOp::Key};
    call.a = vk, call.b = scan, call.c = flags;
    return call;
}

FakeCall MouseCall(uint32_t flags, uint32_t x, uint32_t y) {
    FakeCall call{FakeOp::Mouse};
    call.a = flags, call.b = x, call.c = y;
    return call;
}

FakeCall WindowCall(FakeOp op, WindowHandle window) {
    FakeCall call{op};
    call.window = window;
    return call;
}

FakeCall MessageBoxCall(WindowHandle owner, const std::u16string& text, const std::u16string& caption, uint32_t style) {
    FakeCall call{FakeOp::MessageBox};
    call.window = owner, call.text = text, call.caption = caption, call.a = style;
    return call;
}

std::vector<FakeCall> FakePlatform::CallsOf(FakeOp op) const {
    std::vector<FakeCall> found;
    for (const FakeCall& call : calls) {
        if (call.op == op) found.push_back(call);
    }
    return found;
}

static void Record(const FakeCall& call) {
    if (fake.record) fake.calls.push_back(call);
}

bool PlatformStreamRead(SessionStream, void* buffer, uint32_t size, uint32_t* moved) {
    ++fake.readCalls;
    *moved = 0;
    if (fake.failReads) return false;
    size_t left = fake.input.size() - fake.inputAt;
    size_t step = size < left ? size : left;
    if (fake.readLimit != 0 && step > fake.readLimit) step = fake.readLimit;
    if (step != 0) memcpy(buffer, fake.input.data() + fake.inputAt, step);
    fake.inputAt += step;
    *moved = static_cast<uint32_t>(step);
    return true;
}

bool PlatformStreamWrite(SessionStream, const void* buffer, uint32_t size, uint32_t* moved) {
    *moved = 0;
    if (fake.failWrites) return false;
    uint32_t step = fake.writeLimit != 0 && size > fake.writeLimit ? fake.writeLimit : size;
    auto* bytes = static_cast<const uint8_t*>(buffer);
    fake.output.insert(fake.output.end(), bytes, bytes + step);
    *moved = step;
    return true;
}

void* PlatformAllocZeroed(size_t size) {
    if (fake.allocationsLeft == 0) return nullptr;
    if (fake.allocationsLeft > 0) --fake.allocationsLeft;
    ++fake.liveAllocations;
    return calloc(1, size);
}

void PlatformFree(void* block) {
    if (block == nullptr) return;
    --fake.liveAllocations;
    free(block);
}

void PlatformMessageBox(WindowHandle owner, const char16_t* text, const char16_t* caption, uint32_t style) {
    Record(MessageBoxCall(owner, text, caption, style));
}

void PlatformGetVersion(OsVersion* version) { *version = fake.version; }

void PlatformGetPlatformType(char16_t* buffer, uint32_t bytes) {
    size_t units = bytes / 2;
    for (size_t i = 0; i < units; ++i) buffer[i] = i < fake.platformType.size() ? fake.platformType[i] : 0;
}

void PlatformKeybdEvent(uint8_t virtualKey, uint8_t scan, uint32_t flags) { Record(KeyCall(virtualKey, scan, flags)); }

void PlatformMouseEvent(uint32_t flags, uint32_t x, uint32_t y) { Record(MouseCall(flags, x, y)); }

void PlatformEnumWindows(WindowVisitor visit) {
    for (size_t i = 0; i < fake.windows.size(); ++i) {
        if (!visit(FakeHandle(i))) return;
    }
}

bool PlatformIsWindowVisible(WindowHandle window) {
    const FakeWindow* found = WindowOf(window);
    return found != nullptr && found->visible;
}

int PlatformGetClassName(WindowHandle window, char16_t* name, int units) {
    const FakeWindow* found = WindowOf(window);
    if (found == nullptr || found->className.empty() || units <= 0) return 0;
    size_t length = found->className.size() < static_cast<size_t>(units) - 1 ? found->className.size() : units - 1;
    memcpy(name, found->className.data(), length * sizeof(char16_t));
    name[length] = 0;
    return static_cast<int>(length);
}

WindowHandle PlatformGetForegroundWindow() { return fake.foreground; }

void PlatformSetForegroundWindow(WindowHandle window) {
    fake.foreground = window;
    Record(WindowCall(FakeOp::SetForeground, window));
}

void PlatformPostClose(WindowHandle window) { Record(WindowCall(FakeOp::PostClose, window)); }

void PlatformSipGetCurrentIM(Clsid* id) { *id = fake.sipCurrent; }

void PlatformSipSetCurrentIM(const Clsid* id) {
    fake.sipCurrent = *id;
    Record(FakeCall{FakeOp::SipSet});
}

bool PlatformImmGetOpenStatus() { return fake.imeOpen; }

void PlatformImmSetOpenStatus(bool open) {
    fake.imeOpen = open;
    FakeCall call{FakeOp::ImmSet};
    call.a = open;
    Record(call);
}

void PlatformImmReleaseContext(WindowHandle window) { Record(WindowCall(FakeOp::ImmRelease, window)); }

bool PlatformOpenClipboard(WindowHandle owner) {
    Record(WindowCall(FakeOp::OpenClipboard, owner));
    return !fake.clipboardHeld;
}

void PlatformEmptyClipboard() { Record(FakeCall{FakeOp::EmptyClipboard}); }

bool PlatformSetClipboardText(void* block) {
    FakeCall call{FakeOp::SetClipboard};
    call.text = static_cast<const char16_t*>(block);
    Record(call);
    if (fake.clipboardRefusesData) return false;
    --fake.liveAllocations;
    clipboardOwned.Replace(block);
    auto* bytes = static_cast<const uint8_t*>(block);
    fake.clipboardBlock.assign(bytes, bytes + 400);
    return true;
}

void PlatformCloseClipboard() { Record(FakeCall{FakeOp::CloseClipboard}); }

struct ScreenCapture {};
static ScreenCapture theCapture;

ScreenCapture* PlatformOpenScreen(ScreenDescription* description) {
    *description = fake.screen;
    fake.screenOpen = true;
    return &theCapture;
}

uint32_t PlatformGetSystemPalette(ScreenCapture*, PaletteEntry* entries, uint32_t count) {
    uint32_t given = 0;
    for (; given < count && given < fake.palette.size(); ++given) entries[given] = fake.palette[given];
    return given;
}

uint32_t PlatformGetScreenColorTable(ScreenCapture*, ColorEntry* entries, uint32_t count) {
    uint32_t given = 0;
    for (; given < count && given < fake.screenTable.size(); ++given) entries[given] = fake.screenTable[given];
    return given;
}

const uint8_t* PlatformCaptureScreen(ScreenCapture*, const void* header, uint32_t* bitsSize) {
    auto* bytes = static_cast<const uint8_t*>(header);
    fake.sectionHeader.assign(bytes, bytes + 1064);
    *bitsSize = 0;
    if (fake.failDibSection) return nullptr;
    *bitsSize = static_cast<uint32_t>(fake.screenBits.size());
    return fake.screenBits.data();
}

void PlatformCloseScreen(ScreenCapture*) { fake.screenOpen = false; }

Bytes RecordBytes(uint16_t code, uint8_t key, uint8_t scan) {
    return {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8), key, scan};
}

Bytes PointerBytes(uint16_t x, uint16_t y) {
    return {static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y & 0xFF),
            static_cast<uint8_t>(y >> 8)};
}

Bytes TextBytes(const std::u16string& text) {
    Bytes block(400, 0);
    for (size_t i = 0; i < text.size() && i < 200; ++i) {
        block[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        block[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return block;
}

Bytes AckBytes(size_t count) { return Bytes(2 * count, 0); }

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

void RunScript(const Bytes& script, bool end) {
    Bytes bytes = script;
    if (end) {
        Bytes closing = Join({RecordBytes(CODE_SESSION_END), Bytes(4, 0)});
        bytes.insert(bytes.end(), closing.begin(), closing.end());
    }
    fake.Script(bytes);
    RunSession();
}
