// The device session: the remote API, opening and closing the stream, sending records, and the
// sink that closes the window when the device goes away.
#include <windows.h>
#include <imm.h>

#include <new>

#include "desktop/session_records.h"
#include "desktop/windows/desktop.h"

namespace {

constexpr wchar_t STOPPED_ANSWERING_TEXT[] = L"CE機から応答がありません。\n接続を終了します。";
constexpr WORD SYSTEM_MENU_MAXIMIZE_POSITION = 4;
constexpr WORD SYSTEM_MENU_SIZE_POSITION = 2;  // counted after Maximize has gone

DesktopState::SessionPart& session = desktop.session;

// The session cannot open: the person is told why, and the window closes while it is being made.
void FailSession(HWND window, StartupOutcome outcome) {
    session.sessionStatus = SessionStatus::Failed;
    TellStartupFailure(window, JudgeStartup(outcome));
    SendMessageW(window, WM_CLOSE, 0, 0);
}

void SendWaiting(WaitingSend send) {
    switch (send) {
    case WaitingSend::KeyReleases: ReleaseDeviceKeys(); return;
    case WaitingSend::ButtonReleases: ReleaseDeviceButtons(); return;
    }
}

}  // namespace

// A failed stream means the device is gone even when no disconnection notice comes (the device
// module ended, or the link died): the window closes as it does for a disconnection, once.
void StreamFailed() {
    if (session.streamFailed) return;
    session.streamFailed = true;
    if (session.sessionWindow) PostMessageW(session.sessionWindow, WM_CLOSE, 0, 0);
}

// Posts WM_CLOSE to the main window when the device disconnects. The connection manager may call
// it on a thread of its own, so it touches nothing but its count and the message queue.
struct ConnectionSink final : public IDccManSink {
    LONG referenceCount = 0;
    HWND ownerWindow;
    IDccMan* manager;

    ConnectionSink(HWND owner, IDccMan* connectionManager) : ownerWindow(owner), manager(connectionManager) {
        manager->AddRef();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDccManSink)) {
            *object = static_cast<IDccManSink*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&referenceCount); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = InterlockedDecrement(&referenceCount);
        if (count == 0) {
            manager->Release();
            delete this;
        }
        return count;
    }

    HRESULT STDMETHODCALLTYPE OnLogIpAddr(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogTerminated() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogActive() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogInactive() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogAnswered() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogListen() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLogDisconnection() override {
        PostMessageW(ownerWindow, WM_CLOSE, 0, 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnLogError() override { return S_OK; }
};

namespace {

template <typename Function>
Function LoadFunction(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

// The service's rapi.dll lives in the system folder, where COM also loads its connection manager
// from: a rapi.dll beside the program or in the current folder would be a second, unconnected copy.
bool LoadRemoteApi() {
    HMODULE library = LoadLibraryExW(L"rapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return false;
    RemoteApi& api = session.remoteApi;
    api.initEx = LoadFunction<CeRapiInitExFunction>(library, "CeRapiInitEx");
    api.invoke = LoadFunction<CeRapiInvokeFunction>(library, "CeRapiInvoke");
    api.uninit = LoadFunction<CeRapiUninitFunction>(library, "CeRapiUninit");
    return api.initEx && api.invoke && api.uninit;
}

// A stream may move fewer bytes than asked: both wrappers go on until the record is complete or
// the stream fails, so a record is never left half-sent or half-read and a dead stream never spins.
// Neither touches a stream that has failed or whose session has ended.
void StreamRead(void* buffer, ULONG byteCount) {
    if (!session.sessionStream || session.streamFailed) return;
    ULONG done = 0;
    while (done < byteCount) {
        ULONG moved = 0;
        const HRESULT result = session.sessionStream->Read(static_cast<BYTE*>(buffer) + done, byteCount - done, &moved);
        if (FAILED(result) || moved == 0) {
            if (result == RAPI_E_READ_TIMED_OUT) session.stoppedAnswering = true;
            StreamFailed();
            break;
        }
        done += moved;
    }
}

void StreamWrite(const void* buffer, ULONG byteCount) {
    if (!session.sessionStream || session.streamFailed) return;
    ULONG done = 0;
    while (done < byteCount) {
        ULONG moved = 0;
        const HRESULT result =
            session.sessionStream->Write(static_cast<const BYTE*>(buffer) + done, byteCount - done, &moved);
        if (FAILED(result) || moved == 0) {
            StreamFailed();
            break;
        }
        done += moved;
    }
}

void SendEvent(UINT code, UINT key, LPARAM keyData) {
    if (session.sessionStatus != SessionStatus::Open) return;
    EncodeEventRecord(MakeEventRecord(code, key, static_cast<uint32_t>(keyData)), session.recordBuffer);
    StreamWrite(session.recordBuffer, sizeof(EventRecord));
    NoteInputSent(code);
}

bool BeginExchange() { return BeginExchange(&session.turns); }

void EndExchange() {
    const WaitingSends due = EndExchange(&session.turns);
    for (uint8_t i = 0; i < due.count; ++i) SendWaiting(due.sends[i]);
}

void SendWhenStreamFree(WaitingSend send) {
    if (SendNowOrWait(&session.turns, send)) SendWaiting(send);
}

void SendText(const wchar_t* text) {
    if (session.sessionStatus != SessionStatus::Open) return;
    SendEvent(CODE_COMMAND, CMD_TEXT, 0);
    // The text is already UTF-16 and ends at its zero unit within one block: it goes as it is.
    uint8_t block[sizeof(TextBlock)];
    BuildTextBlock(reinterpret_cast<const uint16_t*>(text), TEXT_MAX_UNITS, block);
    StreamWrite(block, sizeof block);
}

void OpenSession(HWND window) {
    // The desktop's IME never composes in this window: every keystroke arrives as a key message.
    ImmAssociateContext(window, nullptr);

    // Maximize and Size mean nothing for a window as large as its picture.
    HMENU systemMenu = GetSystemMenu(window, FALSE);
    DeleteMenu(systemMenu, SYSTEM_MENU_MAXIMIZE_POSITION, MF_BYPOSITION);
    DeleteMenu(systemMenu, SYSTEM_MENU_SIZE_POSITION, MF_BYPOSITION);
    DrawMenuBar(window);

    if (FAILED(CoCreateInstance(CLSID_DccMan, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDccMan,
                                reinterpret_cast<void**>(&session.connectionManager)))) {
        FailSession(window, StartupOutcome::ConnectionManagerFailed);
        return;
    }

    // Without a sink the session still works; only a disconnection would go unnoticed.
    session.connectionSink = new (std::nothrow) ConnectionSink(window, session.connectionManager);
    if (session.connectionSink) {
        IDccManSink* sink = nullptr;
        session.connectionSink->QueryInterface(IID_IDccManSink, reinterpret_cast<void**>(&sink));
        session.connectionManager->Advise(sink, &session.adviseCookie);
    }

    PutRecordCode(session.recordBuffer, CODE_SESSION_OPEN);
    DWORD outputSize = 0;
    BYTE* output = nullptr;
    if (session.remoteApi.invoke(L"MorvelKy", L"MorvelKy24", sizeof session.recordBuffer, session.recordBuffer,
                                 &outputSize, &output, &session.sessionStream, 0) != 0) {
        FailSession(window, StartupOutcome::DeviceModuleMissing);
        return;
    }
    session.sessionStatus = SessionStatus::Open;

    // The device speaks first: nothing is written before its DeviceInfo has been read. Without it
    // there is no device to talk to (its module gave up, or the stream died): that is a failed
    // start, not a connected window whose keys go nowhere.
    // A record that does not come whole within a while counts as a dead stream: first the
    // DeviceInfo, which a device module sends first thing, then everything read after it. A device
    // that keeps the link but says nothing, or trickles, would otherwise hold the program in a read
    // for ever, before its window exists or with the window frozen.
    constexpr DWORD DEVICE_INFO_WAIT_MS = 5000;
    constexpr DWORD STALLED_READ_WAIT_MS = 10000;
    session.sessionStream->SetRapiStat(STREAM_TIMEOUT_READ, DEVICE_INFO_WAIT_MS);
    StreamRead(&session.deviceInfo, sizeof session.deviceInfo);
    session.sessionStream->SetRapiStat(STREAM_TIMEOUT_READ, STALLED_READ_WAIT_MS);
    if (session.streamFailed) {
        FailSession(window, StartupOutcome::DeviceModuleMissing);
        return;
    }
    if (!DeviceAllowsJp106Translation(session.deviceInfo)) desktop.options.jp106Translation = false;
    session.sessionWindow = window;
}

// Once ended, the session stays ended: a WM_CLOSE that arrives while a nested message loop runs
// (a message box, a dialog) leaves nothing for the code that runs after that loop to send.
void CloseSession(HWND window) {
    // The person is told why the window goes, rather than seeing it vanish; once.
    if (session.stoppedAnswering && session.sessionWindow) {
        session.stoppedAnswering = false;
        MessageBoxW(window, STOPPED_ANSWERING_TEXT, MESSAGE_CAPTION, MB_OK);
        if (!IsWindow(window)) return;  // closed while the box was up
    }
    if (session.sessionStatus == SessionStatus::Open) {
        PutRecordCode(session.recordBuffer, CODE_SESSION_END);
        StreamWrite(session.recordBuffer, sizeof session.recordBuffer);
        session.connectionManager->Unadvise(session.adviseCookie);
        session.connectionManager->Release();
        session.sessionStatus = SessionStatus::Ended;
    }
    session.sessionStream = nullptr;
    session.sessionWindow = nullptr;
    session.remoteApi.uninit();
    DestroyWindow(window);
}

void EndMessageLoop(HWND window) {
    GiveUpMainHotKeys(window);
    PostQuitMessage(0);
}
