// SessionClient.exe: a desktop-side test client of the device module. It loads rapi.dll at run
// time, opens a session with MorvelKy24, prints the DeviceInfo and sends the records its
// commands name, one command per argument, or per line of standard input when it has none:
//   key down|up VK SCAN      key record (also: syskey down|up VK SCAN)
//   record CODE KEY SCAN     any EventRecord, no payload
//   cmd N                    a command record (N = 2 needs "text")
//   text UTF-8…              CMD_TEXT and its TextBlock
//   move X Y, click X Y      pointer at pixel (X, Y) of a screen set by "screen W H" (240 × 320)
//   press X Y                pointer to (X, Y) and the left button down there, not released
//   capture FILE.bmp         CMD_CAPTURE_SCREEN; the picture is written as a BMP file
//   frame [FILE.bmp]         the frame command; the picture is rebuilt with the desktop's frame
//                            reader and written as a BMP file; what it holds is acknowledged
//   frame-cut N              the frame command, then the frame's header and N of its bytes only
//   frames N                 N frames one after another, read as "frame" does; prints
//                            "FRAMES n=N median_ms=M max_ms=X bytes=B"
//   end                      the closing write; the client ends
// After each command it prints "SENT <command>"; the DeviceInfo is printed as
// "DEVICEINFO version=V os=MAJOR.MINOR build=B platform=P type=TEXT", a frame as
// "FRAME id=N base=B raw=R packed=P verdict=changed|unchanged|refused|no-memory".
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/frames.h"
#include "protocol/records.h"
#include "protocol/utf16.h"
#include "rig/common/capture_exchange.h"
#include "service/rapi_service.h"

namespace {

IRAPIStream* stream;
int screenWidth = 240, screenHeight = 320;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void Fail(const std::string& why) {
    Say("ERROR " + why);
    std::exit(1);
}

template <typename Function>
Function Load(HMODULE module, const char* name) {
    auto function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    if (function == nullptr) Fail(std::string("rapi.dll has no ") + name);
    return function;
}

void Write(const void* bytes, ULONG size) {
    ULONG moved = 0;
    if (FAILED(stream->Write(bytes, size, &moved)) || moved != size) Fail("stream write failed");
}

void Read(void* bytes, ULONG size) {
    ULONG moved = 0;
    if (FAILED(stream->Read(bytes, size, &moved)) || moved != size) Fail("stream read failed");
}

void SendRecord(uint16_t code, uint8_t key = 0, uint8_t scan = 0) {
    uint8_t bytes[sizeof(EventRecord)];
    EncodeEventRecord({code, key, scan}, bytes);
    Write(bytes, sizeof bytes);
}

std::string Utf8(const uint16_t* units, size_t count) { return Utf16ToUtf8(std::u16string(units, units + count)); }

void ShowDeviceInfo() {
    uint8_t bytes[sizeof(DeviceInfo)];
    Read(bytes, sizeof bytes);
    DeviceInfo info{};
    DecodeDeviceInfo(bytes, sizeof bytes, &info);
    size_t units = 0;
    while (units < 10 && info.platformType[units] != 0) ++units;
    Say("DEVICEINFO version=" + std::to_string(info.moduleVersion) + " os=" + std::to_string(info.osMajor) + "." +
        std::to_string(info.osMinor) + " build=" + std::to_string(info.osBuild) +
        " platform=" + std::to_string(info.platformId) + " type=" + Utf8(info.platformType, units));
}

// The 0..65535 value that the device's absolute pointer maps to the middle of pixel `pixel`.
uint16_t Scale(int pixel, int size) {
    return static_cast<uint16_t>(((2 * pixel + 1) * 65536LL) / (2 * size));
}

void SendPointer(uint16_t code, int x, int y) {
    SendRecord(code);
    uint8_t bytes[sizeof(PointerPosition)];
    EncodePointerPosition({Scale(x, screenWidth), Scale(y, screenHeight)}, bytes);
    Write(bytes, sizeof bytes);
}

void SendText(const std::string& utf8) {
    TextBlock block{};
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()),
                        reinterpret_cast<wchar_t*>(block.units), static_cast<int>(TEXT_MAX_UNITS));
    SendRecord(CODE_COMMAND, CMD_TEXT);
    uint8_t bytes[sizeof(TextBlock)];
    EncodeTextBlock(block, bytes);
    Write(bytes, sizeof bytes);
}

// A BMP file: file header, the header with its whole colour table, the bits.
void WriteBmp(const std::string& file, const uint8_t* header, const uint8_t* bits, size_t size) {
    const uint32_t offset = 14 + static_cast<uint32_t>(sizeof(CaptureHeader));
    const uint32_t total = offset + static_cast<uint32_t>(size);
    uint8_t fileHeader[14] = {'B', 'M'};
    memcpy(fileHeader + 2, &total, 4);
    memcpy(fileHeader + 10, &offset, 4);
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) Fail("cannot write " + file);
    std::fwrite(fileHeader, 1, sizeof fileHeader, out);
    std::fwrite(header, 1, sizeof(CaptureHeader), out);
    std::fwrite(bits, 1, size, out);
    std::fclose(out);
}

// The session's stream as capture_exchange.h wants it; a failure ends the client.
struct FailingStream {
    bool Read(void* bytes, size_t size) { return ::Read(bytes, static_cast<ULONG>(size)), true; }
    bool Write(const void* bytes, size_t size) { return ::Write(bytes, static_cast<ULONG>(size)), true; }
};

void Capture(const std::string& file) {
    SendRecord(CODE_COMMAND, CMD_CAPTURE_SCREEN);
    FailingStream session;
    uint8_t header[sizeof(CaptureHeader)];
    ReceiveCaptureHeader(session, header);
    CaptureHeader fields{};
    DecodeCaptureHeader(header, sizeof header, &fields);
    const uint32_t chunks = CaptureChunkCount(fields.biSizeImage);
    std::vector<uint8_t> bits(fields.biSizeImage);
    ReceiveCaptureChunks(session, bits.data(), chunks);
    WriteBmp(file, header, bits.data(), bits.size());
    Say("CAPTURE width=" + std::to_string(fields.biWidth) + " height=" + std::to_string(fields.biHeight) +
        " bits=" + std::to_string(fields.biBitCount) + " compression=" + std::to_string(fields.biCompression) +
        " size=" + std::to_string(fields.biSizeImage) + " chunks=" + std::to_string(chunks));
}

HeldPicture held;

// The frame command and the frame's header; fails unless the stream is still in step.
FrameHeader AskForFrame() {
    SendRecord(CODE_FRAME);
    uint8_t bytes[sizeof(FrameHeader)];
    Read(bytes, sizeof bytes);
    FrameHeader header{};
    DecodeFrameHeader(bytes, sizeof bytes, &header);
    if (!FrameHeaderInStep(header)) Fail("a frame header out of step");
    return header;
}

// One frame, read as the desktop reads it, and what it now holds acknowledged.
FrameOutcome ReadFrame(FrameHeader* header) {
    *header = AskForFrame();
    std::vector<uint8_t> packed(header->packedBytes);
    if (!packed.empty()) Read(packed.data(), header->packedBytes);
    const FrameOutcome outcome = TakeFrame(&held, *header, packed.data(), packed.size());
    uint8_t ack[sizeof(FrameAck)];
    EncodeFrameAck({held.id}, ack);
    Write(ack, sizeof ack);
    return outcome;
}

void Frame(const std::string& file) {
    static const char* const verdicts[] = {"changed", "unchanged", "refused", "no-memory"};
    FrameHeader header;
    const FrameOutcome outcome = ReadFrame(&header);
    if (!file.empty() && held.bits) {
        uint8_t format[sizeof(CaptureHeader)];
        EncodeCaptureHeader(held.format, format);
        WriteBmp(file, format, held.bits.get(), held.format.biSizeImage);
    }
    Say("FRAME id=" + std::to_string(header.frameId) + " base=" + std::to_string(header.baseId) +
        " raw=" + std::to_string(header.rawBytes) + " packed=" + std::to_string(header.packedBytes) +
        " verdict=" + verdicts[static_cast<int>(outcome.verdict)]);
}

void Frames(int count) {
    std::vector<double> ms;
    size_t bytes = 0;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    for (int i = 0; i < count; ++i) {
        FrameHeader header;
        QueryPerformanceCounter(&start);
        ReadFrame(&header);
        QueryPerformanceCounter(&end);
        bytes += sizeof header + header.packedBytes;
        ms.push_back(1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
    }
    std::sort(ms.begin(), ms.end());
    char line[128];
    std::snprintf(line, sizeof line, "FRAMES n=%d median_ms=%.2f max_ms=%.2f bytes=%zu", count,
                  ms.empty() ? 0.0 : ms[ms.size() / 2], ms.empty() ? 0.0 : ms.back(), bytes);
    Say(line);
}

void CutFrame(uint32_t count) {
    const FrameHeader header = AskForFrame();
    std::vector<uint8_t> packed(header.packedBytes);
    if (count == 0 || count >= header.packedBytes) Fail("the frame has " + std::to_string(header.packedBytes) + " bytes");
    Read(packed.data(), count);
}

int Number(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 0)); }

// Runs one command; false once the session is closed.
bool Run(const std::string& line) {
    std::istringstream words(line);
    std::string verb, a, b, c;
    words >> verb >> a >> b >> c;
    if (verb == "key" || verb == "syskey") {
        const bool down = a == "down";
        const uint16_t code = verb == "key" ? (down ? CODE_KEYDOWN : CODE_KEYUP) : (down ? CODE_SYSKEYDOWN : CODE_SYSKEYUP);
        SendRecord(code, static_cast<uint8_t>(Number(b)), static_cast<uint8_t>(Number(c)));
    } else if (verb == "record") {
        SendRecord(static_cast<uint16_t>(Number(a)), static_cast<uint8_t>(Number(b)), static_cast<uint8_t>(Number(c)));
    } else if (verb == "cmd") {
        SendRecord(CODE_COMMAND, static_cast<uint8_t>(Number(a)));
    } else if (verb == "text") {
        SendText(line.size() > 5 ? line.substr(5) : "");
    } else if (verb == "screen") {
        screenWidth = Number(a);
        screenHeight = Number(b);
    } else if (verb == "move") {
        SendPointer(CODE_MOUSEMOVE, Number(a), Number(b));
    } else if (verb == "press") {
        SendPointer(CODE_MOUSEMOVE, Number(a), Number(b));
        SendPointer(CODE_LBUTTONDOWN, Number(a), Number(b));
    } else if (verb == "click") {
        SendPointer(CODE_MOUSEMOVE, Number(a), Number(b));
        SendPointer(CODE_LBUTTONDOWN, Number(a), Number(b));
        SendPointer(CODE_LBUTTONUP, Number(a), Number(b));
    } else if (verb == "capture") {
        Capture(a);
    } else if (verb == "frame") {
        Frame(a);
    } else if (verb == "frames") {
        Frames(Number(a));
    } else if (verb == "frame-cut") {
        CutFrame(static_cast<uint32_t>(Number(a)));
    } else if (verb == "end") {
        uint8_t closing[INVOKE_BLOCK_SIZE];
        EncodeSessionBlock(CODE_SESSION_END, closing);
        Write(closing, sizeof closing);
        Say("SENT " + line);
        return false;
    } else if (!verb.empty()) {
        Fail("unknown command: " + line);
    }
    Say("SENT " + line);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Bare newlines, so that scripts read the lines without a carriage return.
    _setmode(_fileno(stdout), _O_BINARY);
    HMODULE rapi = LoadLibraryW(L"rapi.dll");
    if (rapi == nullptr) Fail("no rapi.dll");
    auto initEx = Load<CeRapiInitExFunction>(rapi, "CeRapiInitEx");
    auto invoke = Load<CeRapiInvokeFunction>(rapi, "CeRapiInvoke");
    auto uninit = Load<CeRapiUninitFunction>(rapi, "CeRapiUninit");
    RAPIINIT init{sizeof(RAPIINIT), nullptr, 0};
    if (FAILED(initEx(&init)) || WaitForSingleObject(init.heRapiInit, 20000) != WAIT_OBJECT_0 ||
        FAILED(init.hrRapiInit)) {
        Fail("no connection to the device");
    }
    // The service frees the input block: it comes from LocalAlloc.
    BYTE* opening = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, INVOKE_BLOCK_SIZE));
    if (opening == nullptr) Fail("no memory");
    EncodeSessionBlock(CODE_SESSION_OPEN, opening);
    DWORD outputSize = 0;
    BYTE* output = nullptr;
    HRESULT invoked = invoke(L"MorvelKy", L"MorvelKy24", INVOKE_BLOCK_SIZE, opening, &outputSize, &output, &stream, 0);
    if (FAILED(invoked) || stream == nullptr) Fail("invoke failed");
    ShowDeviceInfo();
    bool open = true;
    if (argc > 1) {
        for (int i = 1; i < argc && open; ++i) {
            open = Run(Utf8(reinterpret_cast<const uint16_t*>(argv[i]), wcslen(argv[i])));
        }
    } else {
        std::string line;
        while (open && std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            open = Run(line);
        }
    }
    stream->Release();
    uninit();
    return 0;
}
