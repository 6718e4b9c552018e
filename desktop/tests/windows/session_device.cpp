// A device module for the desktop's session tests, loaded by the device host in place of the real
// one. What it does is read from the file "session_device.mode" beside it at every session:
//   silent - returns at once, writing nothing (the DeviceInfo never comes);
//   mute   - writes nothing and keeps the stream until the desktop ends it: a device that took
//            the session and never answers;
//   leave  - writes the DeviceInfo and returns, so its stream ends with no disconnection;
//   log    - writes the DeviceInfo, then reads until the stream ends and appends every byte the
//            desktop wrote, in hex, as one line to "session_device.received" beside it;
//   stall  - as log, but from the first capture request on it answers nothing more (a device that
//            froze with the link up); the line holds the bytes that came after that request;
//   trickle - as log, but the DeviceInfo goes one byte a second: each byte well within the wait
//            for it, the whole record far beyond it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "protocol/records.h"
#include "service/rapi_service.h"

namespace {

HMODULE module;

// A file beside this module.
std::string Beside(const char* name) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    std::string file(path, length);
    return file.substr(0, file.find_last_of("\\/") + 1) + name;
}

std::string Mode() {
    char mode[16] = {};
    if (FILE* f = std::fopen(Beside("session_device.mode").c_str(), "r")) {
        if (!std::fgets(mode, sizeof mode, f)) mode[0] = '\0';
        std::fclose(f);
    }
    mode[std::strcspn(mode, "\r\n")] = '\0';
    return mode;
}

// Reads until the stream ends; everything read, in hex. A read returns when all its bytes have
// come or the stream has ended, with what did come.
std::string ReadToEnd(IRAPIStream* stream) {
    std::string received;
    BYTE buffer[4096];
    for (;;) {
        ULONG moved = 0;
        const HRESULT result = stream->Read(buffer, sizeof buffer, &moved);
        for (ULONG i = 0; i < moved; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", buffer[i]);
            received += hex;
        }
        if (FAILED(result) || moved < sizeof buffer) return received;
    }
}

// Reads records until a capture request; false when the stream ended first.
bool AwaitCaptureRequest(IRAPIStream* stream) {
    EventRecord record;
    ULONG moved = 0;
    while (SUCCEEDED(stream->Read(&record, sizeof record, &moved)) && moved == sizeof record) {
        if (record.code == CODE_COMMAND && record.key == CMD_CAPTURE_SCREEN) return true;
    }
    return false;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) module = instance;
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE MorvelKy24(DWORD, BYTE*, DWORD*, BYTE**, IRAPIStream* stream) {
    const std::string mode = Mode();
    if (mode == "silent") return 0;
    if (mode == "mute") {
        ReadToEnd(stream);
        return 0;
    }
    DeviceInfo info = {240, 2, 11, 0, 3, {u'P', u'a', u'l', u'm', u' ', u'P', u'C'}};
    ULONG moved = 0;
    if (mode == "trickle") {
        for (size_t i = 0; i < sizeof info; ++i) {
            if (FAILED(stream->Write(reinterpret_cast<const BYTE*>(&info) + i, 1, &moved))) return 0;
            Sleep(1000);
        }
    } else {
        stream->Write(&info, sizeof info, &moved);
    }
    if (mode == "leave") return 0;
    if (mode == "stall" && !AwaitCaptureRequest(stream)) return 0;
    const std::string received = ReadToEnd(stream);
    if (FILE* f = std::fopen(Beside("session_device.received").c_str(), "a")) {
        std::fprintf(f, "received %s\n", received.c_str());
        std::fclose(f);
    }
    return 0;
}
