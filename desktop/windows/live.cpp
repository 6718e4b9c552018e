// Live view: while mouse mode lasts, the picture refreshes itself from the device between the
// person's input, on a timer of the main window. Without the /live switch none of it runs.
#include <windows.h>

#include <vector>

#include "desktop/coverage.h"
#include "desktop/windows/desktop.h"

namespace {

constexpr UINT_PTR LIVE_TIMER_ID = 16;

DesktopState::LivePart& live = desktop.live;

uint64_t Now() { return GetTickCount64(); }

// A window drawn over us that lets us show through does not hide us: a layered or transparent
// one, or one the system keeps out of sight (cloaked, as on another virtual desktop).
bool SeeThrough(HWND window) {
    if (GetWindowLongPtrW(window, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) return true;
    // Looked up at run time: a Windows without the desktop window manager has no dwmapi.dll.
    using GetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, void*, DWORD);
    static const GetWindowAttribute getAttribute = [] {
        HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return dwm ? reinterpret_cast<GetWindowAttribute>(
                         reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")))
                   : nullptr;
    }();
    constexpr DWORD DWMWA_CLOAKED_ATTRIBUTE = 14;
    DWORD cloaked = 0;
    return getAttribute && SUCCEEDED(getAttribute(window, DWMWA_CLOAKED_ATTRIBUTE, &cloaked, sizeof cloaked)) &&
           cloaked != 0;
}

// Nobody can see the picture: the window is minimised, or the windows above it cover all of it.
bool PictureHidden(HWND window) {
    if (IsIconic(window)) return true;
    RECT client;
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::vector<ScreenRect> above;
    for (HWND other = GetWindow(window, GW_HWNDPREV); other; other = GetWindow(other, GW_HWNDPREV)) {
        if (!IsWindowVisible(other) || IsIconic(other) || SeeThrough(other)) continue;
        RECT r;
        GetWindowRect(other, &r);
        above.push_back({r.left, r.top, r.right, r.bottom});
    }
    return FullyCovered({client.left, client.top, client.right, client.bottom}, above);
}

// Input that has arrived but is not yet sent goes first.
bool InputWaiting() { return HIWORD(GetQueueStatus(QS_INPUT | QS_HOTKEY)) != 0; }

// A box or modal dialog on the window (a confirmation, a refused picture's message, high-speed
// mode) disables it.
LiveWindow WindowNow(HWND window) {
    return LiveWindow{live.refreshing || !IsWindowEnabled(window), PictureHidden(window)};
}

// At most one refresh per turn of the message loop, so that paints, posted messages and the
// mouse-mode dialog's buttons are never starved; then the timer for the next decision.
void Schedule(HWND window) {
    LiveDecision decision =
        DecideLiveRefresh(live.schedule, live.intervalMs, Now(), InputWaiting(), WindowNow(window));
    if (decision.refreshNow) {
        live.refreshing = true;
        const LiveRefresh refreshed = RefreshLivePicture(window, live.schedule.frames);
        live.refreshing = false;
        NoteLiveRefresh(&live.schedule, Now(), refreshed);
        decision = DecideLiveRefresh(live.schedule, live.intervalMs, Now(), InputWaiting());
    }
    if (decision.stop) KillTimer(window, LIVE_TIMER_ID);
    else SetTimer(window, LIVE_TIMER_ID, decision.waitMs, nullptr);
}

}  // namespace

void TakeLiveOption(uint32_t intervalMs) {
    live.enabled = true;
    live.intervalMs = intervalMs;
}

void StartLiveView(HWND window) {
    if (!live.enabled) return;
    live.window = window;
    StartLiveSchedule(&live.schedule, Now(), GetDoubleClickTime());
    switch (AskWhetherDeviceSendsFrames(window)) {
    case FramesAnswer::Offered: UseLiveFrames(&live.schedule); break;
    case FramesAnswer::NotOffered: break;
    case FramesAnswer::AskAgain: AwaitLiveFrames(&live.schedule, Now()); break;
    }
    SetTimer(window, LIVE_TIMER_ID, 0, nullptr);
}

void NoteFramesAnswer(HWND window, bool offered) {
    if (!live.enabled) return;
    TakeLiveFramesAnswer(&live.schedule, Now(), offered);
    if (live.schedule.running) SetTimer(window, LIVE_TIMER_ID, 0, nullptr);
}

void StopLiveView(HWND window) {
    if (!live.enabled) return;
    StopLiveSchedule(&live.schedule);
    KillTimer(window, LIVE_TIMER_ID);
}

void NoteInputSent(UINT code) {
    if (!live.enabled || live.refreshing || !live.schedule.running) return;
    if (NoteLiveInput(&live.schedule, Now(), LiveInputOf(static_cast<uint16_t>(code)))) {
        const uint32_t waitMs = DecideLiveRefresh(live.schedule, live.intervalMs, Now(), false).waitMs;
        SetTimer(live.window, LIVE_TIMER_ID, waitMs, nullptr);
    }
}

LRESULT RunLiveTimer(HWND window, WPARAM id, LPARAM lParam) {
    if (id != LIVE_TIMER_ID || !live.enabled) return DefWindowProcW(window, WM_TIMER, id, lParam);
    Schedule(window);
    return 0;
}
