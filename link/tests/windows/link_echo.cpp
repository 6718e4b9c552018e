// LinkEcho.dll: a device module for the stand-in's tests. Echo sends back what it is sent;
// Describe reports the emulated device values the host put in its environment; Linger takes its
// time to end, as a module does that releases held keys when its stream fails. In block mode,
// EchoBlock answers its input and FailBlock fails. Each frees its input block, as the service
// leaves it to the export.
#include <windows.h>

#include <string>
#include <vector>

#include "service/rapi_service.h"

namespace {

bool ReadAll(IRAPIStream* stream, void* bytes, DWORD count) {
    ULONG moved = 0;
    return count == 0 || (SUCCEEDED(stream->Read(bytes, count, &moved)) && moved == count);
}

std::string Variable(const char* name) {
    char value[128] = "";
    GetEnvironmentVariableA(name, value, sizeof(value));
    return value;
}

}  // namespace

// Reads u32 lengths, each followed by that many bytes, and writes the bytes back; 0 ends.
extern "C" HRESULT STDAPICALLTYPE Echo(DWORD, BYTE* input, DWORD*, BYTE**, IRAPIStream* stream) {
    LocalFree(input);
    for (;;) {
        DWORD length = 0;
        if (!ReadAll(stream, &length, sizeof(length)) || length == 0 || length > (1u << 24)) return 0;
        std::vector<BYTE> bytes(length);
        if (!ReadAll(stream, bytes.data(), length)) return 0;
        ULONG moved = 0;
        if (FAILED(stream->Write(bytes.data(), length, &moved))) return 0;
    }
}

// Writes a u32 length and "PLATFORM|VERSION|INPUT-SIZE".
extern "C" HRESULT STDAPICALLTYPE Describe(DWORD inputSize, BYTE* input, DWORD*, BYTE**, IRAPIStream* stream) {
    LocalFree(input);
    std::string text = Variable("MORVEL_PLATFORM_TYPE") + "|" + Variable("MORVEL_CE_VERSION") + "|" +
                       std::to_string(inputSize);
    DWORD length = static_cast<DWORD>(text.size());
    ULONG moved = 0;
    stream->Write(&length, sizeof(length), &moved);
    stream->Write(text.data(), length, &moved);
    return 0;
}

// Reads until the stream fails, then spends a second on its end steps before it returns.
extern "C" HRESULT STDAPICALLTYPE Linger(DWORD, BYTE* input, DWORD*, BYTE**, IRAPIStream* stream) {
    LocalFree(input);
    BYTE record[4];
    while (ReadAll(stream, record, sizeof(record))) {
    }
    Sleep(1000);
    return 0;
}

// Block mode: the input, copied into an output block the service frees.
extern "C" HRESULT STDAPICALLTYPE EchoBlock(DWORD inputSize, BYTE* input, DWORD* outputSize, BYTE** output,
                                            IRAPIStream*) {
    *output = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, inputSize));
    if (*output != nullptr) CopyMemory(*output, input, inputSize);
    LocalFree(input);
    if (*output == nullptr) return E_OUTOFMEMORY;
    *outputSize = inputSize;
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE FailBlock(DWORD, BYTE* input, DWORD*, BYTE**, IRAPIStream*) {
    LocalFree(input);
    return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

static_assert(sizeof(static_cast<BlockModeExportFunction>(EchoBlock)) != 0, "EchoBlock has the block-mode signature");
