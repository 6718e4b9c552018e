// MorvelKy.dll's entry point and its exports: the session on the service's thread, and the answer
// to what this module can do.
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

// Called in block mode: no stream, and an output block that the service frees with LocalFree.
extern "C" HRESULT STDAPICALLTYPE MorvelKyCapabilities(DWORD inputSize, BYTE* input, DWORD* outputSize, BYTE** output,
                                                       IRAPIStream* stream) {
    if (stream != nullptr || outputSize == nullptr || output == nullptr) return E_INVALIDARG;
    const ModuleCapabilities answer = AnswerCapabilities(input, input != nullptr ? inputSize : 0);
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LPTR, sizeof answer));
    if (block == nullptr) return E_OUTOFMEMORY;
    EncodeModuleCapabilities(answer, block);
    *output = block;
    *outputSize = sizeof answer;
    return S_OK;
}

static_assert(sizeof(static_cast<StreamModeExportFunction>(MorvelKy24)) != 0, "MorvelKy24 has the stream-mode signature");
static_assert(sizeof(static_cast<BlockModeExportFunction>(MorvelKyCapabilities)) != 0,
              "MorvelKyCapabilities has the block-mode signature");
