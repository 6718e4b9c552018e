// rapi.dll: the desktop half of the stand-in. The remote API (CeRapiInitEx, CeRapiInvoke,
// CeRapiUninit) over the link, and the connection manager's in-process COM server.
#include <windows.h>
#include <objbase.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "link/client.h"
#include "link/windows/key_file.h"
#include "link/windows/rapi_stream.h"
#include "link/windows/utf8.h"
#include "service/rapi_service.h"

namespace {

const wchar_t CLSID_KEY[] = L"Software\\Classes\\CLSID\\{499C0C20-A766-11CF-8011-00A0C90A8F78}";
const HRESULT RAPI_E_ALREADY_INITIALIZED = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);

// The DLL's one state record: the remote API's attempt and streams, and the manager's sinks.
struct RapiState {
    HMODULE module = nullptr;
    std::mutex mutex;
    PresenceWatch presence;
    bool initialized = false;
    HANDLE initEvent = nullptr;
    std::set<LinkRapiStream*> streams;  // handed out by CeRapiInvoke, shut down by CeRapiUninit
    std::map<DWORD, IDccManSink*> sinks;
    DWORD nextCookie = 1;
    LONG comObjects = 0;  // live COM objects and server locks, for DllCanUnloadNow
};

RapiState* state = nullptr;

LinkAddress AddressFromEnvironment() {
    char value[256];
    DWORD length = GetEnvironmentVariableA("MORVEL_LINK", value, sizeof(value));
    return DesktopLinkAddress(length > 0 && length < sizeof(value) ? value : nullptr);
}

// The DLL's log: the program's standard error where it has one (Wine gives every program the
// one it was started with), and the debugger's output.
void LogLine(const std::string& text) {
    std::string line = "rapi.dll: " + text + "\n";
    OutputDebugStringA(line.c_str());
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error != nullptr && error != INVALID_HANDLE_VALUE)
        WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// A host that could not prove the key was sent nothing more: the log says why the attempt failed.
uint32_t Reported(uint32_t result) {
    if (result == LINK_E_HOST_UNPROVED) LogLine("the device host did not prove the pairing key");
    return result;
}

// The pairing key from the file that MORVEL_LINK_KEY names; false, with the reason logged, when
// there is none.
bool KeyFromEnvironment(LinkKey* key) {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"MORVEL_LINK_KEY", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        LogLine(length == 0 ? "no pairing key: MORVEL_LINK_KEY names no key file" : "no pairing key: MORVEL_LINK_KEY is too long");
        return false;
    }
    std::string why;
    if (ReadLinkKeyFile(path, key, &why)) return true;
    LogLine("no pairing key in " + Narrow(path) + ": " + why);
    return false;
}

// The device has gone: every advised sink hears it once, on the presence thread (never the caller's).
void NotifyDisconnection() {
    std::vector<IDccManSink*> sinks;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (auto& entry : state->sinks) {
            entry.second->AddRef();
            sinks.push_back(entry.second);
        }
    }
    for (IDccManSink* sink : sinks) {
        sink->OnLogDisconnection();
        sink->Release();
    }
}

// Winsock is started once and stays up for the life of the process.
bool SocketsReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = StartLinkSockets(); });
    return ready;
}

class DccMan : public IDccMan {
public:
    DccMan() { InterlockedIncrement(&state->comObjects); }
    virtual ~DccMan() { InterlockedDecrement(&state->comObjects); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDccMan)) {
            *object = static_cast<IDccMan*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE Advise(IDccManSink* sink, DWORD* cookie) override {
        if (sink == nullptr || cookie == nullptr) return E_POINTER;
        sink->AddRef();
        std::lock_guard<std::mutex> lock(state->mutex);
        *cookie = state->nextCookie++;
        state->sinks[*cookie] = sink;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        IDccManSink* sink = nullptr;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            auto found = state->sinks.find(cookie);
            if (found == state->sinks.end()) return E_INVALIDARG;
            sink = found->second;
            state->sinks.erase(found);
        }
        sink->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowCommSettings() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AutoconnectEnable() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AutoconnectDisable() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectNow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DisconnectNow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIconDataTransferring() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIconNoDataTransferring() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIconError() override { return E_NOTIMPL; }

private:
    LONG references_ = 1;
};

class DccManFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory for the process: counting its references keeps nothing alive.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        DccMan* manager = new DccMan();
        HRESULT result = manager->QueryInterface(iid, object);
        manager->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&state->comObjects);
        else
            InterlockedDecrement(&state->comObjects);
        return S_OK;
    }
};

DccManFactory factory;

LONG SetStringValue(HKEY key, const wchar_t* name, const wchar_t* value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
}

// Stream mode: the session stream of the export that now runs on the device.
HRESULT OpenStream(const InvokeRequest& request, const LinkKey& key, IRAPIStream** stream) {
    std::unique_ptr<LinkStream> opened;
    uint32_t result = Reported(InvokeOverLink(AddressFromEnvironment(), key, request, &opened));
    if (result != LINK_OK) return static_cast<HRESULT>(result);
    LinkRapiStream* session = LinkRapiStream::Create(std::move(opened));
    // The list keeps a reference of its own, so CeRapiUninit can end streams their users still hold.
    session->AddRef();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->streams.insert(session);
    *stream = session;
    return S_OK;
}

// Block mode: the export's result, and its output in a block the caller frees with LocalFree.
HRESULT RunInBlockMode(const InvokeRequest& request, const LinkKey& key, DWORD* outputSize, BYTE** output) {
    std::vector<uint8_t> bytes;
    HRESULT result = static_cast<HRESULT>(Reported(BlockInvokeOverLink(AddressFromEnvironment(), key, request, &bytes)));
    if (bytes.empty() || output == nullptr) return result;
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, bytes.size()));
    if (block == nullptr) return E_OUTOFMEMORY;
    CopyMemory(block, bytes.data(), bytes.size());
    *output = block;
    if (outputSize) *outputSize = static_cast<DWORD>(bytes.size());
    return result;
}

// What CeGetLastError gives after CeRapiInvoke on this thread: the Win32 code of a failure that
// has one (ERROR_MOD_NOT_FOUND, ERROR_CALL_NOT_IMPLEMENTED...), any other failing HRESULT as it is,
// and 0 after success (the device's own last error does not cross the link).
thread_local DWORD lastError = 0;

HRESULT NoteInvokeResult(HRESULT result) {
    lastError = SUCCEEDED(result) ? 0 : HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : result;
    return result;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        // Never freed: the presence thread may still be ending while the process exits.
        state = new RapiState();
        state->module = instance;
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE CeRapiInitEx(RAPIINIT* init) {
    if (init == nullptr || init->cbSize != sizeof(RAPIINIT)) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->initialized) return RAPI_E_ALREADY_INITIALIZED;
    if (!SocketsReady()) return E_FAIL;
    // Without the key no device host would serve us: the attempt fails now, as when no service
    // is installed, instead of trying in vain.
    LinkKey key;
    if (!KeyFromEnvironment(&key)) {
        init->hrRapiInit = E_FAIL;
        return E_FAIL;
    }
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    state->initialized = true;
    state->initEvent = event;
    init->heRapiInit = event;
    init->hrRapiInit = E_PENDING;
    state->presence.Start(
        AddressFromEnvironment(), key,
        // The attempt's result as the service gives it: S_OK or E_FAIL; the reason is in the log.
        [init, event](uint32_t result) {
            init->hrRapiInit = Reported(result) == LINK_OK ? S_OK : E_FAIL;
            SetEvent(event);
        },
        NotifyDisconnection);
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE CeRapiInvoke(LPCWSTR dllName, LPCWSTR functionName, DWORD inputSize, BYTE* input,
                                              DWORD* outputSize, BYTE** output, IRAPIStream** stream, DWORD) {
    if (outputSize) *outputSize = 0;
    if (output) *output = nullptr;
    if (stream) *stream = nullptr;
    if (input == nullptr && inputSize > 0) return NoteInvokeResult(E_INVALIDARG);
    // The input block is the service's from here on: it frees it, whatever comes of the call. A
    // block that LocalAlloc did not make would corrupt the real service's heap; here it is refused.
    std::vector<uint8_t> inputBytes(input, input + inputSize);
    if (input != nullptr && LocalFree(input) != nullptr) {
        LogLine("CeRapiInvoke: the input block is not from LocalAlloc; the call is refused");
        return NoteInvokeResult(E_INVALIDARG);
    }
    if (dllName == nullptr || functionName == nullptr) return NoteInvokeResult(E_INVALIDARG);
    InvokeRequest request{reinterpret_cast<const char16_t*>(dllName), reinterpret_cast<const char16_t*>(functionName),
                          std::move(inputBytes)};
    if (!SocketsReady()) return NoteInvokeResult(E_FAIL);
    LinkKey key;
    if (!KeyFromEnvironment(&key)) return NoteInvokeResult(E_ACCESSDENIED);
    return NoteInvokeResult(stream ? OpenStream(request, key, stream) : RunInBlockMode(request, key, outputSize, output));
}

extern "C" DWORD STDAPICALLTYPE CeGetLastError() { return lastError; }

extern "C" HRESULT STDAPICALLTYPE CeRapiUninit() {
    std::set<LinkRapiStream*> streams;
    HANDLE event = nullptr;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->initialized) return E_FAIL;
        state->initialized = false;
        streams.swap(state->streams);
        event = state->initEvent;
        state->initEvent = nullptr;
    }
    // Outside the lock: the presence thread takes it to reach the sinks.
    state->presence.Stop();
    CloseHandle(event);
    for (LinkRapiStream* stream : streams) {
        stream->Shutdown();
        stream->Release();
    }
    return S_OK;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_DccMan)) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->comObjects == 0 && !state->initialized ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(state->module, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return E_FAIL;
    HKEY server = nullptr;
    std::wstring key = std::wstring(CLSID_KEY) + L"\\InprocServer32";
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    status = SetStringValue(server, nullptr, path);
    if (status == ERROR_SUCCESS) status = SetStringValue(server, L"ThreadingModel", L"Both");
    RegCloseKey(server);
    return HRESULT_FROM_WIN32(status);
}

STDAPI DllUnregisterServer() {
    LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, CLSID_KEY);
    return status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}
