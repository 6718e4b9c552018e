// MorvelDT's entry: single instance, the connection service, COM, the main window and its loop.
#include <windows.h>

#include "desktop/keyboard_type.h"
#include "desktop/windows/desktop.h"
#include "resource.h"

DesktopState desktop;

// The service checks the record's size: 12 bytes is what 32-bit Windows programs pass.
static_assert(sizeof(void*) != 4 || sizeof(RAPIINIT) == 12, "RAPIINIT keeps the service's layout");

namespace {

constexpr DWORD SERVICE_WAIT_MS = 5000;
constexpr int MAIN_WINDOW_X = 100;
constexpr int MAIN_WINDOW_Y = 50;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSW windowClass = {};
    windowClass.style = CS_VREDRAW | CS_HREDRAW;  // no CS_DBLCLKS: a double click is two clicks
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PROGRAM));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = desktop.startup.className;
    RegisterClassW(&windowClass);
    desktop.mouse.mouseModeCursor = LoadCursorW(instance, MAKEINTRESOURCEW(IDC_MOUSE_MODE));
}

// Starts the remote API and waits for the device.
StartupOutcome ConnectToService() {
    if (!LoadRemoteApi()) return StartupOutcome::ServiceMissing;
    RAPIINIT& rapiInit = desktop.startup.rapiInit;
    rapiInit.cbSize = sizeof rapiInit;
    if (desktop.session.remoteApi.initEx(&rapiInit) != 0) return StartupOutcome::ServiceMissing;
    switch (WaitForSingleObject(rapiInit.heRapiInit, SERVICE_WAIT_MS)) {
    case WAIT_OBJECT_0:
        return rapiInit.hrRapiInit != 0 ? StartupOutcome::ServiceNotConnected : StartupOutcome::Started;
    case WAIT_TIMEOUT: return StartupOutcome::ServiceTimedOut;
    // The wait itself failed: the invoke will tell whether a device is there.
    default: return StartupOutcome::Started;
    }
}

// A US, English or PS/2 keyboard types what the device expects without translation.
void ProbeKeyboardType() {
    wchar_t description[KEYBOARD_TYPE_BUFFER_SIZE];
    GetPrivateProfileStringW(L"boot.description", L"keyboard.typ", L"NONE", description, KEYBOARD_TYPE_BUFFER_SIZE,
                             L"system.ini");
    if (KeyboardTypeNeedsNoTranslation(CoreText(description))) desktop.options.jp106Translation = false;
}

int FailStartUp(StartupOutcome outcome, const std::u16string& badSwitch = {}) {
    const StartupVerdict verdict = JudgeStartup(outcome, badSwitch);
    TellStartupFailure(nullptr, verdict);
    CoUninitialize();
    return verdict.exitCode;
}

int RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    return static_cast<int>(message.wParam);
}

// The main window: each message to its handler; every message handled here answers 0, every other
// gets default handling.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: OpenSession(window); return 0;
    case WM_DESTROY: EndMessageLoop(window); return 0;
    case WM_PAINT: PaintMainWindow(window); return 0;
    case WM_CLOSE: CloseSession(window); return 0;
    case WM_MOUSEMOVE: MoveMouse(window, lParam); return 0;
    case WM_LBUTTONDOWN: PressLeftButton(window, lParam); return 0;
    case WM_LBUTTONUP: ReleaseLeftButton(window, lParam); return 0;
    case WM_CAPTURECHANGED: LoseMouseCapture(); return 0;
    case WM_RBUTTONDOWN: PressRightButton(window, lParam); return 0;
    case WM_RBUTTONUP: ReleaseRightButton(window, lParam); return 0;
    case WM_COMMAND: return RunCommand(window, wParam, lParam);
    // Every key goes to the device, system keys too: Alt+F4 must not close this window, nor F10
    // open its menu.
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: ForwardKey(window, message, wParam, lParam); return 0;
    case WM_HOTKEY: ForwardMainHotKey(wParam); return 0;
    case WM_TIMER: return RunLiveTimer(window, wParam, lParam);
    case WM_FRAMES_ANSWER: TakeFramesAnswer(window, wParam); return 0;
    case WM_SETFOCUS: TakeMainHotKeys(window); return 0;
    case WM_KILLFOCUS: LoseFocus(window); return 0;
    // Alt with a letter starts no menu loop here: Alt stays held on the device for the next key.
    case WM_SYSCOMMAND:
        if (!SystemCommandRunsDefault(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam))) return 0;
        break;
    // A menu's loop takes the keys' releases; a box or dialog that disables the window cancels
    // its mode, whose default handling also gives back the mouse capture.
    case WM_ENTERMENULOOP: LoseKeyboard(); return 0;
    case WM_CANCELMODE: LoseKeyboard(); break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void TellStartupFailure(HWND window, const StartupVerdict& verdict) {
    if (verdict.message.empty()) return;
    HWND owner = verdict.owner == MessageOwner::MainWindow ? window : nullptr;
    const wchar_t* caption = verdict.caption == MessageCaption::ClassName ? desktop.startup.className : MESSAGE_CAPTION;
    MessageBoxW(owner, WideText(verdict.message), caption, MB_OK);
}

SIZE FrameSizeForPicture(int width, int height) {
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, MAIN_WINDOW_STYLE, FALSE, 0);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand) {
    DesktopState::StartupPart& startup = desktop.startup;
    LoadStringW(instance, IDS_WINDOW_TITLE, startup.windowTitle, ARRAYSIZE(startup.windowTitle));
    LoadStringW(instance, IDS_CLASS_NAME, startup.className, ARRAYSIZE(startup.className));

    const LiveOption live = ParseLiveOption(CoreText(commandLine));
    if (!live.valid) return FailStartUp(StartupOutcome::BadLiveSwitch, live.badWord);
    if (live.enabled) TakeLiveOption(live.intervalMs);

    // The mutex stays open until the process ends; a second copy leaves at once, touching nothing.
    CreateMutexW(nullptr, FALSE, startup.className);
    if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;

    RegisterMainWindowClass(instance);
    desktop.instance = instance;

    const StartupOutcome connected = ConnectToService();
    if (connected != StartupOutcome::Started) return FailStartUp(connected);
    if (FAILED(CoInitialize(nullptr))) return FailStartUp(StartupOutcome::ComFailed);
    ProbeKeyboardType();

    const SIZE frame = FrameSizeForPicture(desktop.picture.pictureWidth, desktop.picture.pictureHeight);
    // WM_CREATE opens the device session; when that fails it destroys the window and this is null.
    HWND window = CreateWindowExW(0, startup.className, startup.windowTitle, MAIN_WINDOW_STYLE, MAIN_WINDOW_X,
                                  MAIN_WINDOW_Y, frame.cx, frame.cy, nullptr, nullptr, instance, nullptr);
    if (!window) return FailStartUp(StartupOutcome::WindowNotCreated);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return RunMessageLoop();
}
