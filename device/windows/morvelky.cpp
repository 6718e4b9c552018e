// MorvelKy.dll's entry point and its exports: the session on the service's thread, and the answer
// to what this module can do.
#include <windows.h>

#include "device/device.h"
#include "service/rapi_service.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// The service hands each export an input block from LocalAlloc and leaves it to the export to free
// (on Windows CE and on the emulated device alike), whether or not the export reads it.

extern "C" HRESULT STDAPICALLTYPE MorvelKy24(DWORD, BYTE* input, DWORD*, BYTE**, IRAPIStream* stream) {
    LocalFree(input);
    // Called in block mode there is no stream to run a session on: fail at once rather than
    // crash the service that called.
    if (stream == nullptr) return E_INVALIDARG;
    deviceState.stream = stream;
    return RunSession();
}

// Called in block mode: no stream, and an output block that the service frees with LocalFree.
extern "C" HRESULT STDAPICALLTYPE MorvelKyCapabilities(DWORD inputSize, BYTE* input, DWORD* outputSize, BYTE** output,
                                                       IRAPIStream* stream) {
    const ModuleCapabilities answer = AnswerCapabilities(input, input != nullptr ? inputSize : 0);
    LocalFree(input);
    if (stream != nullptr || outputSize == nullptr || output == nullptr) return E_INVALIDARG;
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
