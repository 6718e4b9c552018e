// MorvelKy.dll's entry point and its one export, which runs a session on the service's thread.
#include <windows.h>

#include "device/device.h"
#include "service/rapi_service.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" HRESULT STDAPICALLTYPE MorvelKy24(DWORD, BYTE*, DWORD*, BYTE**, IRAPIStream* stream) {
    // Called in block mode there is no stream to run a session on: fail at once rather than
    // crash the service that called.
    if (stream == nullptr) return E_INVALIDARG;
    deviceState.stream = stream;
    return RunSession();
}

static_assert(sizeof(static_cast<StreamModeExportFunction>(MorvelKy24)) != 0, "MorvelKy24 has the stream-mode signature");
