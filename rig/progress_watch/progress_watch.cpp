// ProgressWatch.dll: a WH_CALLWNDPROC hook that the inspector sets on a program's GUI thread
// ("Inspector.exe hook"). Wine loads the DLL into that program, where it watches the capture
// progress dialog (a dialog with the progress bar 1009 and the percentage 1010): it counts the
// commands 300 the dialog receives and the PBM_SETPOS its bar receives, and as the dialog is
// destroyed it appends to the file that the program's environment variable RIG_PROGRESS_WATCH_LOG
// names one UTF-8 line with what the dialog ends on:
//   progress steps=N setpos=N position=N range=MIN-MAX percent="TEXT"
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "rig/common/text_out.h"

namespace {

constexpr int BAR_ID = 1009;
constexpr int PERCENT_ID = 1010;
constexpr WPARAM STEP_COMMAND = 300;

HWND watchedDialog = nullptr;
unsigned steps = 0;
unsigned setPositions = 0;
bool inside = false;  // the hook's own messages to the controls pass unwatched

bool IsProgressDialog(HWND hwnd) {
    HWND bar = GetDlgItem(hwnd, BAR_ID);
    wchar_t name[64];
    return bar && GetDlgItem(hwnd, PERCENT_ID) && GetClassNameW(bar, name, 64) && lstrcmpW(name, PROGRESS_CLASSW) == 0;
}

void Report(HWND dialog) {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"RIG_PROGRESS_WATCH_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HWND bar = GetDlgItem(dialog, BAR_ID);
    PBRANGE range = {};
    SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    const LRESULT position = SendMessageW(bar, PBM_GETPOS, 0, 0);
    wchar_t percent[64] = {};
    GetDlgItemTextW(dialog, PERCENT_ID, percent, 64);
    HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    write_line(log, "progress steps=" + std::to_string(steps) + " setpos=" + std::to_string(setPositions) +
                        " position=" + std::to_string(position) + " range=" + std::to_string(range.iLow) + "-" +
                        std::to_string(range.iHigh) + " percent=\"" + to_utf8(percent) + "\"");
    CloseHandle(log);
}

void Watch(const CWPSTRUCT& call) {
    if (call.message == WM_INITDIALOG && IsProgressDialog(call.hwnd)) {
        watchedDialog = call.hwnd;
        steps = setPositions = 0;
    }
    if (!watchedDialog) return;
    if (call.hwnd == watchedDialog && call.message == WM_COMMAND && call.wParam == STEP_COMMAND) ++steps;
    if (call.message == PBM_SETPOS && call.hwnd == GetDlgItem(watchedDialog, BAR_ID)) ++setPositions;
    if (call.hwnd == watchedDialog && call.message == WM_DESTROY) {
        Report(watchedDialog);
        watchedDialog = nullptr;
    }
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK WatchProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && !inside) {
        inside = true;
        Watch(*reinterpret_cast<const CWPSTRUCT*>(lParam));
        inside = false;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // Wine loads a hook's DLL for each call and frees it after, unless it stays loaded: pinned, the
    // counts live from one message to the next.
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE self;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&WatchProc), &self);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
