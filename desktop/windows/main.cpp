// MorvelDT's entry: single instance, the connection service, COM, the main window and its loop.
#include <windows.h>

#include <cstdio>

#include "desktop/keyboard_type.h"
#include "desktop/live_view.h"
#include "desktop/windows/desktop.h"
#include "resource.h"

DesktopState desktop;

// The service checks the record's size: 12 bytes is what 32-bit Windows programs pass.
static_assert(sizeof(void*) != 4 || sizeof(RAPIINIT) == 12, "RAPIINIT keeps the service's layout");

namespace {

constexpr int EXIT_STARTUP_FAILED = 16;
constexpr DWORD SERVICE_WAIT_MS = 5000;
constexpr int MAIN_WINDOW_X = 100;
constexpr int MAIN_WINDOW_Y = 50;

constexpr char RAPI_FAILED_TEXT[] = "RAPIの初期化に失敗しました。\nP/PCが接続されているか確認してください。";
constexpr char RAPI_NOT_CONNECTED_TEXT[] = "RAPIの初期化に失敗しました。\nCEサービスで接続されているか確認してください。";
constexpr char RAPI_TIMEOUT_TEXT[] = "RAPIの初期化がタイムアウトしました。\nP/PCが接続されているか確認してください。";
constexpr char COM_FAILED_TEXT[] = "COMオブジェクトが初期化できません。";
// A malformed live-view switch; %s is the word as given.
constexpr char BAD_SWITCH_TEXT[] =
    "起動オプション %s が正しくありません。\n/live または /live:ミリ秒 (0～60000) を指定してください。";

// The service signals through this record whenever its attempt ends, even after we stopped
// waiting, so it must outlive the start-up.
RAPIINIT rapiInit;

char windowTitle[200];
char className[200];  // also the mutex's name and the caption of start-up failures

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_VREDRAW | CS_HREDRAW;  // no CS_DBLCLKS: a double click is two clicks
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    desktop.mouseModeCursor = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_MOUSE_MODE));
}

// Starts the remote API and waits for the device; returns the failure text, or null when connected.
const char* ConnectToService() {
    if (!LoadRemoteApi()) return RAPI_FAILED_TEXT;
    rapiInit.cbSize = sizeof rapiInit;
    if (remoteApi.initEx(&rapiInit) != 0) return RAPI_FAILED_TEXT;
    switch (WaitForSingleObject(rapiInit.heRapiInit, SERVICE_WAIT_MS)) {
    case WAIT_OBJECT_0: return rapiInit.hrRapiInit != 0 ? RAPI_NOT_CONNECTED_TEXT : nullptr;
    case WAIT_TIMEOUT: return RAPI_TIMEOUT_TEXT;
    default: return nullptr;  // the wait itself failed: the invoke will tell whether a device is there
    }
}

// A US, English or PS/2 keyboard types what the device expects without translation.
void ProbeKeyboardType() {
    wchar_t description[KEYBOARD_TYPE_BUFFER_SIZE];
    GetPrivateProfileStringW(L"boot.description", L"keyboard.typ", L"NONE", description, KEYBOARD_TYPE_BUFFER_SIZE,
                             L"system.ini");
    if (KeyboardTypeNeedsNoTranslation(CoreText(description))) desktop.jp106Translation = 0;
}

int FailStartUp(const char* message) {
    if (message) MessageBoxA(nullptr, message, className, MB_OK);
    CoUninitialize();
    return EXIT_STARTUP_FAILED;
}

int RunMessageLoop() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    CoUninitialize();
    return static_cast<int>(message.wParam);
}

// The main window: each message to its handler; every message not named here gets default handling.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: return OpenSession(window);
    case WM_DESTROY: return EndMessageLoop(window);
    case WM_PAINT: return PaintMainWindow(window);
    case WM_CLOSE: return CloseSession(window);
    case WM_MOUSEMOVE: return MoveMouse(window, lParam);
    case WM_LBUTTONDOWN: return PressLeftButton(window, lParam);
    case WM_LBUTTONUP: return ReleaseLeftButton(window, lParam);
    case WM_CAPTURECHANGED: return LoseMouseCapture();
    case WM_RBUTTONDOWN: return PressRightButton(window, lParam);
    case WM_RBUTTONUP: return ReleaseRightButton(window, lParam);
    case WM_COMMAND: return RunCommand(window, wParam, lParam);
    // Every key goes to the device, system keys too: Alt+F4 must not close this window, nor F10
    // open its menu.
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: ForwardKey(window, message, wParam, lParam); return 0;
    case WM_HOTKEY: return ForwardMainHotKey(wParam);
    case WM_TIMER: return RunLiveTimer(window, wParam, lParam);
    case WM_SETFOCUS: return TakeMainHotKeys(window);
    case WM_KILLFOCUS: return GiveUpMainHotKeys(window);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

SIZE FrameSizeForPicture(int width, int height) {
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, MAIN_WINDOW_STYLE, FALSE, 0);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    LoadStringA(instance, IDS_WINDOW_TITLE, windowTitle, sizeof windowTitle);
    LoadStringA(instance, IDS_CLASS_NAME, className, sizeof className);

    const LiveOption live = ParseLiveOption(commandLine);
    if (!live.valid) {
        char text[400];
        std::snprintf(text, sizeof text, BAD_SWITCH_TEXT, live.badWord.substr(0, 200).c_str());
        return FailStartUp(text);
    }
    if (live.enabled) TakeLiveOption(live.intervalMs);

    // The mutex stays open until the process ends; a second copy leaves at once, touching nothing.
    CreateMutexA(nullptr, FALSE, className);
    if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;

    RegisterMainWindowClass(instance);
    desktop.instance = instance;

    if (const char* failure = ConnectToService()) return FailStartUp(failure);
    if (FAILED(CoInitialize(nullptr))) return FailStartUp(COM_FAILED_TEXT);
    ProbeKeyboardType();

    const SIZE frame = FrameSizeForPicture(desktop.pictureWidth, desktop.pictureHeight);
    // WM_CREATE opens the device session; when that fails it destroys the window and this is null.
    HWND window = CreateWindowExA(0, className, windowTitle, MAIN_WINDOW_STYLE, MAIN_WINDOW_X, MAIN_WINDOW_Y,
                                  frame.cx, frame.cy, nullptr, nullptr, instance, nullptr);
    if (!window) return FailStartUp(nullptr);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return RunMessageLoop();
}
