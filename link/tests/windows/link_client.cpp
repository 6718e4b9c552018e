// LinkClient.exe: drives the stand-in's desktop half through its public functions only, as the
// desktop program does: rapi.dll loaded at run time, and the connection manager through COM.
//   LinkClient init WAIT_MS         start the remote API and report whether and how it ended
//   LinkClient invoke DLL FUNCTION  report CeRapiInvoke's result
//   LinkClient echo BYTES           send BYTES through LinkEcho's Echo, check the answer and say
//                                   how long the round trip took
//   LinkClient describe             print what LinkEcho's Describe reports
//   LinkClient watch                advise two sinks, block in a Read, report how both end
//   LinkClient block DLL FUNCTION BYTES  run the export in block mode with BYTES of input; report
//                                   the result and whether the output block echoes the input
//   LinkClient echo-block BYTES     a block invoke of LinkEcho's EchoBlock in the middle of an Echo
//                                   session
//   LinkClient timeout SECONDS      set the stream's read time-out, read from LinkEcho's Linger (which
//                                   never writes) and say how long the read took to fail
//   LinkClient input                a block invoke whose input block is from LocalAlloc (the service
//                                   must free it), then one whose block is the caller's own memory
#include <windows.h>
#include <objbase.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "service/rapi_service.h"

namespace {

CeRapiInitExFunction rapiInitEx;
CeRapiInvokeFunction rapiInvoke;
CeRapiUninitFunction rapiUninit;
CeGetLastErrorFunction rapiGetLastError;

void Say(const char* format, ...) {
    static CRITICAL_SECTION* lock = [] {
        auto* section = new CRITICAL_SECTION;
        InitializeCriticalSection(section);
        return section;
    }();
    EnterCriticalSection(lock);
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::printf("\n");
    std::fflush(stdout);
    LeaveCriticalSection(lock);
}

bool LoadRapi() {
    HMODULE rapi = LoadLibraryW(L"rapi.dll");
    if (rapi == nullptr) return false;
    rapiInitEx = reinterpret_cast<CeRapiInitExFunction>(reinterpret_cast<void (*)()>(GetProcAddress(rapi, "CeRapiInitEx")));
    rapiInvoke = reinterpret_cast<CeRapiInvokeFunction>(reinterpret_cast<void (*)()>(GetProcAddress(rapi, "CeRapiInvoke")));
    rapiUninit = reinterpret_cast<CeRapiUninitFunction>(reinterpret_cast<void (*)()>(GetProcAddress(rapi, "CeRapiUninit")));
    rapiGetLastError =
        reinterpret_cast<CeGetLastErrorFunction>(reinterpret_cast<void (*)()>(GetProcAddress(rapi, "CeGetLastError")));
    return rapiInitEx && rapiInvoke && rapiUninit && rapiGetLastError;
}

// Starts the remote API and waits; true when it reported a connection.
bool Connect(RAPIINIT* init, DWORD waitMs) {
    init->cbSize = sizeof(*init) + 4;
    Say("wrong size 0x%08lX", static_cast<unsigned long>(rapiInitEx(init)));
    init->cbSize = sizeof(*init);
    HRESULT started = rapiInitEx(init);
    if (FAILED(started)) {
        Say("init failed 0x%08lX", static_cast<unsigned long>(started));
        return false;
    }
    if (WaitForSingleObject(init->heRapiInit, waitMs) != WAIT_OBJECT_0) {
        Say("init not signalled");
        return false;
    }
    Say("init signalled 0x%08lX", static_cast<unsigned long>(init->hrRapiInit));
    return SUCCEEDED(init->hrRapiInit);
}

// An input block as the service takes it: from LocalAlloc, for the service to free.
BYTE* InputBlock(const BYTE* bytes, DWORD size) {
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
    if (block != nullptr) CopyMemory(block, bytes, size);
    return block;
}

HRESULT Invoke(const wchar_t* dll, const wchar_t* function, IRAPIStream** stream) {
    const BYTE opening[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    DWORD outputSize = 0;
    BYTE* output = nullptr;
    return rapiInvoke(dll, function, sizeof(opening), InputBlock(opening, sizeof(opening)), &outputSize, &output,
                      stream, 0);
}

bool ReadAll(IRAPIStream* stream, void* bytes, DWORD count, ULONG* moved) {
    return SUCCEEDED(stream->Read(bytes, count, moved)) && *moved == count;
}

std::vector<BYTE> Pattern(DWORD size) {
    std::vector<BYTE> bytes(size);
    for (DWORD i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 31 + i / 251);
    return bytes;
}

int Echo(IRAPIStream* stream, DWORD size) {
    std::vector<BYTE> sent = Pattern(size), received(size);
    ULONG moved = 0;
    const DWORD start = GetTickCount();
    stream->Write(&size, sizeof(size), &moved);
    stream->Write(sent.data(), size, &moved);
    if (!ReadAll(stream, received.data(), size, &moved) || received != sent) {
        Say("echo differs after %lu bytes", moved);
        return 1;
    }
    DWORD end = 0;
    stream->Write(&end, sizeof(end), &moved);
    Say("echo ok %lu in %lu ms", static_cast<unsigned long>(size), static_cast<unsigned long>(GetTickCount() - start));
    return 0;
}

// CeRapiInvoke without a stream pointer; the output block is the caller's to free with LocalFree.
int Block(const wchar_t* dll, const wchar_t* function, DWORD size) {
    std::vector<BYTE> input = Pattern(size);
    // Values the call must overwrite, also when it fails.
    DWORD outputSize = 12345;
    BYTE unset = 0;
    BYTE* output = &unset;
    HRESULT result =
        rapiInvoke(dll, function, size, InputBlock(input.data(), size), &outputSize, &output, nullptr, 0);
    if (output == &unset) {
        Say("block 0x%08lX output pointer left unset", static_cast<unsigned long>(result));
        return 1;
    }
    bool echoed = output != nullptr && outputSize == size && std::memcmp(output, input.data(), size) == 0;
    Say("block 0x%08lX output %lu %s", static_cast<unsigned long>(result), static_cast<unsigned long>(outputSize),
        echoed ? "echoed" : output == nullptr ? "none" : "differs");
    if (output != nullptr && LocalFree(output) != nullptr) Say("LocalFree failed on the output block");
    return 0;
}

// The input block is the service's once passed: it frees what LocalAlloc made and refuses the
// caller's own memory, which it could not free.
int Input() {
    const BYTE bytes[16] = {1, 2, 3};
    BYTE* block = InputBlock(bytes, sizeof(bytes));
    DWORD outputSize = 0;
    BYTE* output = nullptr;
    HRESULT result = rapiInvoke(L"LinkEcho", L"EchoBlock", sizeof(bytes), block, &outputSize, &output, nullptr, 0);
    // A freed block has no size left (Wine keeps it aside a while, so reading it is safe here).
    Say("allocated 0x%08lX input %s", static_cast<unsigned long>(result), LocalSize(block) == 0 ? "freed" : "kept");
    if (output != nullptr) LocalFree(output);
    static BYTE own[16] = {1, 2, 3};
    result = rapiInvoke(L"LinkEcho", L"EchoBlock", sizeof(own), own, &outputSize, &output, nullptr, 0);
    Say("own 0x%08lX output %s", static_cast<unsigned long>(result), output ? "given" : "none");
    return 0;
}

// A read from a device that never writes, with the time-out in seconds: it fails after that long.
int TimeOut(IRAPIStream* stream, DWORD seconds) {
    Say("other flag 0x%08lX", static_cast<unsigned long>(stream->SetRapiStat(static_cast<RAPISTREAMFLAG>(1), 1)));
    stream->SetRapiStat(STREAM_TIMEOUT_READ, seconds);
    DWORD value = 0;
    stream->GetRapiStat(STREAM_TIMEOUT_READ, &value);
    DWORD record = 0;
    ULONG moved = 0;
    const DWORD start = GetTickCount();
    const HRESULT read = stream->Read(&record, sizeof(record), &moved);
    Say("timeout %lu read %s after %lu ms", static_cast<unsigned long>(value), FAILED(read) ? "failed" : "succeeded",
        static_cast<unsigned long>(GetTickCount() - start));
    return 0;
}

int Describe(IRAPIStream* stream) {
    DWORD length = 0;
    ULONG moved = 0;
    if (!ReadAll(stream, &length, sizeof(length), &moved) || length > 1000) return 1;
    std::string text(length, '\0');
    if (!ReadAll(stream, &text[0], length, &moved)) return 1;
    Say("describe %s", text.c_str());
    return 0;
}

class CountingSink : public IDccManSink {
public:
    explicit CountingSink(int number) : number_(number), ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDccManSink)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE OnLogIpAddr(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogTerminated() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogActive() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogInactive() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogAnswered() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogListen() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogDisconnection() override {
        LONG calls = InterlockedIncrement(&calls_);
        Say("sink %d disconnection %ld on %s thread", number_, calls,
            GetCurrentThreadId() == mainThread ? "the caller's" : "another");
        SetEvent(ended_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnLogError() override { return S_OK; }

    static DWORD mainThread;
    HANDLE ended() const { return ended_; }
    LONG calls() const { return calls_; }

private:
    int number_;
    HANDLE ended_;
    LONG calls_ = 0;
};

DWORD CountingSink::mainThread = 0;

int Watch(IRAPIStream* stream) {
    CountingSink::mainThread = GetCurrentThreadId();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IDccMan* manager = nullptr;
    HRESULT created = CoCreateInstance(CLSID_DccMan, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                       IID_IDccMan, reinterpret_cast<void**>(&manager));
    if (FAILED(created)) {
        Say("create failed 0x%08lX", static_cast<unsigned long>(created));
        return 1;
    }
    HRESULT others[] = {manager->ShowCommSettings(),        manager->AutoconnectEnable(),
                        manager->AutoconnectDisable(),      manager->ConnectNow(),
                        manager->DisconnectNow(),           manager->SetIconDataTransferring(),
                        manager->SetIconNoDataTransferring(), manager->SetIconError()};
    bool allNotImplemented = true;
    for (HRESULT result : others) allNotImplemented = allNotImplemented && result == E_NOTIMPL;
    Say("others %s", allNotImplemented ? "E_NOTIMPL" : "differ");

    CountingSink first(1), second(2), dropped(3);
    DWORD cookies[3] = {};
    manager->Advise(&first, &cookies[0]);
    manager->Advise(&dropped, &cookies[2]);
    manager->Advise(&second, &cookies[1]);
    HRESULT unadvised = manager->Unadvise(cookies[2]);
    Say("unadvise 0x%08lX again 0x%08lX", static_cast<unsigned long>(unadvised),
        static_cast<unsigned long>(manager->Unadvise(cookies[2])));

    Say("watching");
    DWORD record = 0;
    ULONG moved = 99;
    HRESULT read = stream->Read(&record, sizeof(record), &moved);
    Say("read %s moved %lu", FAILED(read) ? "failed" : "succeeded", moved);
    HANDLE ends[] = {first.ended(), second.ended()};
    if (WaitForMultipleObjects(2, ends, TRUE, 5000) != WAIT_OBJECT_0) Say("sinks not called");
    Sleep(300);  // room for a second, wrong notification
    Say("sink calls %ld %ld %ld", first.calls(), second.calls(), dropped.calls());
    manager->Unadvise(cookies[0]);
    manager->Unadvise(cookies[1]);
    manager->Release();
    CoUninitialize();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2 || !LoadRapi()) {
        Say("usage: LinkClient init MS | invoke DLL FUNCTION | block DLL FUNCTION BYTES | echo BYTES | "
            "echo-block BYTES | timeout SECONDS | input | describe | watch (rapi.dll needed)");
        return 2;
    }
    std::string verb = argv[1];
    RAPIINIT init{};
    if (verb == "init") {
        Connect(&init, argc > 2 ? static_cast<DWORD>(std::atoi(argv[2])) : 5000);
        rapiUninit();
        return 0;
    }
    if (!Connect(&init, 10000)) return 1;
    IRAPIStream* stream = nullptr;
    int status = 0;
    if (verb == "block" && argc == 5) {
        std::wstring dll(argv[2], argv[2] + std::strlen(argv[2]));
        std::wstring function(argv[3], argv[3] + std::strlen(argv[3]));
        status = Block(dll.c_str(), function.c_str(), static_cast<DWORD>(std::atoi(argv[4])));
    } else if (verb == "invoke" && argc == 4) {
        std::wstring dll(argv[2], argv[2] + std::strlen(argv[2]));
        std::wstring function(argv[3], argv[3] + std::strlen(argv[3]));
        HRESULT result = Invoke(dll.c_str(), function.c_str(), &stream);
        Say("invoke 0x%08lX stream %s last error %lu", static_cast<unsigned long>(result), stream ? "given" : "none",
            static_cast<unsigned long>(rapiGetLastError()));
    } else if (verb == "input") {
        status = Input();
    } else {
        const wchar_t* function = verb == "describe" ? L"Describe" : verb == "timeout" ? L"Linger" : L"Echo";
        HRESULT result = Invoke(L"LinkEcho", function, &stream);
        if (FAILED(result)) {
            Say("invoke 0x%08lX", static_cast<unsigned long>(result));
            status = 1;
        } else if (verb == "echo" && argc == 3) {
            status = Echo(stream, static_cast<DWORD>(std::atoi(argv[2])));
        } else if (verb == "echo-block" && argc == 3) {
            DWORD size = static_cast<DWORD>(std::atoi(argv[2]));
            ULONG moved = 0;
            DWORD first = 1;
            BYTE echoed = 0;
            // The session is open and mid-exchange: one byte sent, its echo not yet read.
            stream->Write(&first, sizeof(first), &moved);
            stream->Write(&echoed, 1, &moved);
            Block(L"LinkEcho", L"EchoBlock", size);
            if (!ReadAll(stream, &echoed, 1, &moved)) Say("the session lost its echo");
            status = Echo(stream, size);
        } else if (verb == "timeout" && argc == 3) {
            status = TimeOut(stream, static_cast<DWORD>(std::atoi(argv[2])));
        } else if (verb == "describe") {
            status = Describe(stream);
        } else if (verb == "watch") {
            status = Watch(stream);
        } else {
            status = 2;
        }
    }
    rapiUninit();
    return status;
}
