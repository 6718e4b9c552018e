// A device module for the desktop's end-to-end tests, loaded by the device host in place of the
// real one. What each session does is read from the file "fake_device.mode" beside it:
//   silent - returns at once, writing nothing (the DeviceInfo never comes);
//   mute   - writes nothing and keeps the stream until the desktop ends it: a device that took
//            the session and never answers;
//   leave  - writes the DeviceInfo and returns, so its stream ends with no disconnection;
//   log    - writes the DeviceInfo, then reads until the stream ends and appends the invoke's input
//            block and every byte the desktop wrote, in hex, as the lines "input HEX" and
//            "received HEX" to "fake_device.received" beside it;
//   stall  - as log, but from the first capture request on it answers nothing more (a device that
//            froze with the link up); the line holds the bytes that came after that request;
//   trickle - as log, but the DeviceInfo goes one byte a second: each byte well within the wait
//            for it, the whole record far beyond it.
// Without the file it answers captures and frame commands: its first capture announces a picture
// of height 0 (which the desktop must refuse) and still sends every chunk, later ones a 240 x 320
// picture of pure red. CAPTURE_DEVICE_REFUSE ("1,3") names the captures to refuse instead of the
// first; CAPTURE_DEVICE_SIZES ("240x320,320x240") the pictures' sizes in turn, as a device whose
// screen turns would. Each capture prints "capture N acks=M" on standard output: the
// acknowledgements it got. Built again with the capability export (fake_device_frames), whose
// answer CAPTURE_DEVICE_FRAMES chooses: "late", none after 20 s, as a module or link that hangs;
// "wrong", frames offered, and every frame command answered with a capture.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "protocol/capabilities.h"
#include "protocol/records.h"
#include "rig/common/capture_exchange.h"
#include "service/rapi_service.h"

namespace {

constexpr uint16_t RED_555 = 0x7C00;

HMODULE module;

// The session's stream as capture_exchange.h wants it: whole reads and writes or false.
struct WholeStream {
    IRAPIStream* stream;
    bool Read(void* buffer, size_t size) {
        ULONG moved = 0;
        return SUCCEEDED(stream->Read(buffer, static_cast<ULONG>(size), &moved)) && moved == size;
    }
    bool Write(const void* buffer, size_t size) {
        ULONG moved = 0;
        return SUCCEEDED(stream->Write(buffer, static_cast<ULONG>(size), &moved)) && moved == size;
    }
};

// A file beside this module.
std::string Beside(const char* name) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    std::string file(path, length);
    return file.substr(0, file.find_last_of("\\/") + 1) + name;
}

std::string Mode() {
    char mode[16] = {};
    if (FILE* f = std::fopen(Beside("fake_device.mode").c_str(), "r")) {
        if (!std::fgets(mode, sizeof mode, f)) mode[0] = '\0';
        std::fclose(f);
    }
    mode[std::strcspn(mode, "\r\n")] = '\0';
    return mode;
}

std::string Hex(const BYTE* bytes, ULONG count) {
    std::string text;
    for (ULONG i = 0; i < count; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

// Reads until the stream ends; everything read, in hex. A read returns when all its bytes have
// come or the stream has ended, with what did come.
std::string ReadToEnd(IRAPIStream* stream) {
    std::string received;
    BYTE buffer[4096];
    for (;;) {
        ULONG moved = 0;
        const HRESULT result = stream->Read(buffer, sizeof buffer, &moved);
        received += Hex(buffer, moved);
        if (FAILED(result) || moved < sizeof buffer) return received;
    }
}

bool Refused(int number) {
    const char* list = std::getenv("CAPTURE_DEVICE_REFUSE");
    const std::string numbers = "," + std::string(list ? list : "1") + ",";
    return numbers.find("," + std::to_string(number) + ",") != std::string::npos;
}

// The size of capture `number` (from 1): the list's entries in turn, 240 x 320 without one.
void PictureSize(int number, int32_t* width, int32_t* height) {
    *width = 240;
    *height = 320;
    const char* list = std::getenv("CAPTURE_DEVICE_SIZES");
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (const char* at = list; at && *at;) {
        int w = 0, h = 0, used = 0;
        if (std::sscanf(at, "%dx%d%n", &w, &h, &used) != 2) break;
        sizes.emplace_back(w, h);
        at += used;
        if (*at == ',') ++at;
    }
    if (sizes.empty()) return;
    *width = sizes[static_cast<size_t>(number - 1) % sizes.size()].first;
    *height = sizes[static_cast<size_t>(number - 1) % sizes.size()].second;
}

void SendCapture(WholeStream& stream, int number) {
    int32_t width, height;
    PictureSize(number, &width, &height);
    CaptureHeader header = {};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = Refused(number) ? 0 : height;
    header.biPlanes = 1;
    header.biBitCount = 16;
    header.biSizeImage = static_cast<uint32_t>(width * height * 2);
    const std::vector<uint16_t> pixels(static_cast<size_t>(width) * height, RED_555);
    const uint32_t acks = SendCaptureExchange(stream, &header, reinterpret_cast<const uint8_t*>(pixels.data()),
                                              CaptureChunkCount(header.biSizeImage));
    std::printf("capture %d acks=%u\n", number, acks);
    std::fflush(stdout);
}

// Reads records until the session ends, answering each capture request (or frame command) with a
// capture; or, to `stall`, until the first request, answering nothing: true when one came.
bool ServeCaptures(WholeStream& stream, bool stall) {
    int captures = 0;
    EventRecord record;
    while (stream.Read(&record, sizeof record) && record.code != CODE_SESSION_END) {
        if ((record.code == CODE_COMMAND && record.key == CMD_CAPTURE_SCREEN) || record.code == CODE_FRAME) {
            if (stall) return true;
            SendCapture(stream, ++captures);
        }
    }
    return false;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) module = instance;
    return TRUE;
}

// Each export frees its input block, as the service hands it over.
extern "C" HRESULT STDAPICALLTYPE MorvelKyCapabilities(DWORD, BYTE* input, DWORD* outputSize, BYTE** output,
                                                       IRAPIStream*) {
    LocalFree(input);
    const char* answer = std::getenv("CAPTURE_DEVICE_FRAMES");
    const bool wrong = answer && std::string(answer) == "wrong";
    if (!wrong) Sleep(20000);
    const ModuleCapabilities capabilities = {sizeof(ModuleCapabilities), wrong ? FRAME_FORMAT_VERSION : 0};
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LPTR, sizeof capabilities));
    if (block == nullptr) return E_OUTOFMEMORY;
    EncodeModuleCapabilities(capabilities, block);
    *output = block;
    *outputSize = sizeof capabilities;
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE MorvelKy24(DWORD inputSize, BYTE* input, DWORD*, BYTE**, IRAPIStream* stream) {
    const std::string inputHex = Hex(input, input ? inputSize : 0);
    LocalFree(input);
    const std::string mode = Mode();
    if (mode == "silent") return 0;
    if (mode == "mute") {
        ReadToEnd(stream);
        return 0;
    }
    WholeStream whole = {stream};
    DeviceInfo info = {240, 2, 11, 0, 3, {u'P', u'a', u'l', u'm', u' ', u'P', u'C'}};
    if (mode == "trickle") {
        for (size_t i = 0; i < sizeof info; ++i) {
            if (!whole.Write(reinterpret_cast<const BYTE*>(&info) + i, 1)) return 0;
            Sleep(1000);
        }
    } else {
        whole.Write(&info, sizeof info);
    }
    if (mode.empty()) ServeCaptures(whole, false);
    if (mode.empty() || mode == "leave") return 0;
    if (mode == "stall" && !ServeCaptures(whole, true)) return 0;
    const std::string received = ReadToEnd(stream);
    if (FILE* f = std::fopen(Beside("fake_device.received").c_str(), "a")) {
        std::fprintf(f, "input %s\nreceived %s\n", inputHex.c_str(), received.c_str());
        std::fclose(f);
    }
    return 0;
}
