// A device module for the desktop's session tests, loaded by the device host in place of the real
// one. What it does is read from the file "session_device.mode" beside it at every session:
//   silent - returns at once, writing nothing (the DeviceInfo never comes);
//   leave  - writes the DeviceInfo and returns, so its stream ends with no disconnection;
//   log    - writes the DeviceInfo, then reads until the stream ends and appends every byte the
//            desktop wrote, in hex, as one line to "session_device.received" beside it.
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

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) module = instance;
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE MorvelKy24(DWORD, BYTE*, DWORD*, BYTE**, IRAPIStream* stream) {
    const std::string mode = Mode();
    if (mode == "silent") return 0;
    DeviceInfo info = {240, 2, 11, 0, 3, {u'P', u'a', u'l', u'm', u' ', u'P', u'C'}};
    ULONG moved = 0;
    stream->Write(&info, sizeof info, &moved);
    if (mode == "leave") return 0;
    // A read returns when all its bytes have come or the stream has ended, with what did come.
    std::string received;
    BYTE buffer[4096];
    for (;;) {
        moved = 0;
        const HRESULT result = stream->Read(buffer, sizeof buffer, &moved);
        for (ULONG i = 0; i < moved; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", buffer[i]);
            received += hex;
        }
        if (FAILED(result) || moved < sizeof buffer) break;
    }
    if (FILE* f = std::fopen(Beside("session_device.received").c_str(), "a")) {
        std::fprintf(f, "received %s\n", received.c_str());
        std::fclose(f);
    }
    return 0;
}
