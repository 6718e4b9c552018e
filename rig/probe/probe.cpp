// Probe: the device's test application, a window that fills the screen and logs every input
// message, paste, activation and close it receives.
//
// Usage: Probe.exe [--log WINPATH] [--title TEXT] [--times] [--change-on-click] [--change-every MS]
//                  [--rect X,Y,W,H] [--hook-keys] [--window CLASS TITLE visible|hidden]...
//
// The log (WINPATH, else standard output) gets one UTF-8 line per event, written at once. Each
// line starts with the class name of the window that got the event: "Probe" for the main window,
// CLASS for the extra windows.
//   Probe KEYDOWN vk=0x41 scan=0x1E flags=0x0000 repeat=1   also KEYUP, SYSKEYDOWN, SYSKEYUP;
//       flags = HIWORD(lParam) & 0xFF00: KF_EXTENDED 0x0100, KF_ALTDOWN 0x2000,
//       KF_REPEAT 0x4000, KF_UP 0x8000
//   Probe CHAR U+0061 'a'              also SYSCHAR, DEADCHAR; no quoted form below U+0020
//   Probe LBUTTONDOWN 12,34            also LBUTTONUP, RBUTTONDOWN/UP, MBUTTONDOWN/UP
//   Probe MOUSEMOVE 12,34              only when the position changed
//   Probe MOUSEWHEEL delta=-120 12,34  (all coordinates are client coordinates)
//   Probe PASTE text                   Ctrl+V or WM_PASTE: the clipboard's CF_UNICODETEXT with
//       \ CR LF tab escaped as \\ \r \n \t; "PASTE-NONE" when the clipboard holds no text
//   Probe ACTIVATE, Probe DEACTIVATE   WM_ACTIVATE
//   Probe SETFOCUS, Probe KILLFOCUS
//   Probe CLOSE                        WM_CLOSE; the window then closes, the main one ends Probe
//   Probe SYSCOMMAND KEYMENU U+0000    SC_KEYMENU: what a lone Alt tap, or Alt with a character,
//       asks of the window; the probe swallows it, so that no menu mode takes the next keys
//   HOOK KEYDOWN vk=0x44 scan=0x20 injected   with --hook-keys: every key event of the display,
//       also KEYUP, SYSKEYDOWN, SYSKEYUP, seen by a low-level keyboard hook whatever window has
//       the focus, or none; "injected" for keys that a program sent
//   Probe CHANGE n                     with --change-on-click, after the nth button release: the
//       top band has turned the nth colour of red, yellow, magenta, cyan (cycling), and the text
//       below the bands reads "clicks n"
// --change-every MS changes the top band's colour and the count the same way every MS
// milliseconds, unlogged: a screen that never rests, for live-view benchmarks.
// Once the main window shows and has the focus, standard output gets
//   READY origin=X,Y size=W,H          (the client area in screen coordinates)
// and a log file the same line after "Probe ". Extra windows are small windows of their own
// registered class, shown without activation or left hidden: the device's "shell" windows.
// --rect places the main window (default: the whole screen).
// --times ends every event line with " t=MICROSECONDS", the QueryPerformanceCounter reading when
// the event was handled (under Wine: CLOCK_MONOTONIC_RAW, the same for every process and prefix).
#include <windows.h>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <vector>
#include "rig/common/text_out.h"

namespace {

const wchar_t kMainClass[] = L"Probe";
const UINT kCheckReady = WM_APP + 1;
const UINT_PTR kReadyTimer = 1;
const UINT_PTR kChangeTimer = 2;

struct ExtraWindow {
  std::wstring class_name, title;
  bool visible;
};

struct ProbeState {
  HANDLE log = nullptr;  // the log file, or standard output
  bool log_is_file = false;
  HWND main = nullptr;
  bool ready = false;
  std::map<HWND, LPARAM> last_move;
  std::wstring title = L"Probe";
  std::vector<ExtraWindow> extras;
  bool times = false;
  bool change_on_click = false;
  UINT change_every_ms = 0;
  int clicks = 0;
  RECT place = {};  // left, top, width, height; a zero width: the whole screen
  bool hook_keys = false;
};

ProbeState state;

std::string window_name(HWND hwnd) {
  wchar_t name[256];
  int n = GetClassNameW(hwnd, name, 256);
  return to_utf8(std::wstring(name, n > 0 ? n : 0));
}

std::string time_suffix() {
  if (!state.times) return "";
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  long long seconds = now.QuadPart / frequency.QuadPart, rest = now.QuadPart % frequency.QuadPart;
  return " t=" + std::to_string(seconds * 1000000 + rest * 1000000 / frequency.QuadPart);
}

void log_event(HWND hwnd, const std::string &event) {
  std::string stamp = time_suffix();
  write_line(state.log, window_name(hwnd) + " " + event + stamp);
}

std::string hex(unsigned value, int digits) {
  char text[16];
  snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string point_text(LPARAM lparam) {
  return std::to_string((short)LOWORD(lparam)) + "," + std::to_string((short)HIWORD(lparam));
}

void on_key(HWND hwnd, const char *name, WPARAM vk, LPARAM lparam) {
  unsigned high = HIWORD(lparam);
  log_event(hwnd, std::string(name) + " vk=" + hex((unsigned)vk, 2) + " scan=" +
                      hex(high & 0xFF, 2) + " flags=" + hex(high & 0xFF00, 4) +
                      " repeat=" + std::to_string(LOWORD(lparam)));
}

void on_char(HWND hwnd, const char *name, WPARAM code) {
  std::string line = std::string(name) + " U+" + hex((unsigned)code, 4).substr(2);
  if (code >= 0x20 && code != 0x7F && (code < 0xD800 || code > 0xDFFF))
    line += " '" + to_utf8(std::wstring(1, (wchar_t)code)) + "'";
  log_event(hwnd, line);
}

// The low-level hook sees a key before any window does, and also when the focus is nowhere.
LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM lparam) {
  if (code == HC_ACTION) {
    const KBDLLHOOKSTRUCT *key = reinterpret_cast<const KBDLLHOOKSTRUCT *>(lparam);
    const char *name = message == WM_KEYDOWN      ? "KEYDOWN"
                       : message == WM_KEYUP      ? "KEYUP"
                       : message == WM_SYSKEYDOWN ? "SYSKEYDOWN"
                                                  : "SYSKEYUP";
    write_line(state.log, std::string("HOOK ") + name + " vk=" + hex(key->vkCode, 2) + " scan=" +
                              hex(key->scanCode & 0xFF, 2) + ((key->flags & LLKHF_INJECTED) ? " injected" : "") +
                              time_suffix());
  }
  return CallNextHookEx(nullptr, code, message, lparam);
}

void on_paste(HWND hwnd) {
  std::string line = "PASTE-NONE";
  if (OpenClipboard(hwnd)) {
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t *text = data ? static_cast<const wchar_t *>(GlobalLock(data)) : nullptr;
    if (text) {
      line = "PASTE " + escape_line(text);
      GlobalUnlock(data);
    }
    CloseClipboard();
  }
  log_event(hwnd, line);
}

void on_mouse_move(HWND hwnd, LPARAM lparam) {
  auto last = state.last_move.find(hwnd);
  if (last != state.last_move.end() && last->second == lparam) return;
  state.last_move[hwnd] = lparam;
  log_event(hwnd, "MOUSEMOVE " + point_text(lparam));
}

void on_wheel(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  POINT at = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
  ScreenToClient(hwnd, &at);
  log_event(hwnd, "MOUSEWHEEL delta=" + std::to_string((short)HIWORD(wparam)) + " " +
                      std::to_string(at.x) + "," + std::to_string(at.y));
}

// Colour bands and the title, so that screen captures of the device show something checkable.
void on_paint(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  const COLORREF tops[] = {RGB(255, 0, 0), RGB(255, 255, 0), RGB(255, 0, 255), RGB(0, 255, 255)};
  const COLORREF bands[] = {tops[state.clicks % 4], RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)};
  int band_height = client.bottom / 8;
  for (int i = 0; i < 4; ++i) {
    RECT band = {0, i * band_height, client.right, (i + 1) * band_height};
    HBRUSH brush = CreateSolidBrush(bands[i]);
    FillRect(dc, &band, brush);
    DeleteObject(brush);
  }
  wchar_t title[256];
  int n = GetWindowTextW(hwnd, title, 256);
  if ((state.change_on_click || state.change_every_ms) && state.clicks > 0) {
    n = swprintf(title, 256, L"clicks %d", state.clicks);
  }
  RECT text_area = {0, 4 * band_height, client.right, client.bottom};
  DrawTextW(dc, title, n, &text_area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EndPaint(hwnd, &paint);
}

// READY waits until Wine has really given the main window the focus, which it does
// asynchronously; until then the probe retries on a timer.
void check_ready(HWND hwnd) {
  if (state.ready) return;
  if (GetForegroundWindow() != hwnd || GetFocus() != hwnd) {
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    SetTimer(hwnd, kReadyTimer, 20, nullptr);
    return;
  }
  KillTimer(hwnd, kReadyTimer);
  state.ready = true;
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin = {0, 0};
  ClientToScreen(hwnd, &origin);
  std::string ready = "READY origin=" + std::to_string(origin.x) + "," + std::to_string(origin.y) +
                      " size=" + std::to_string(client.right) + "," + std::to_string(client.bottom);
  if (state.log_is_file) log_event(hwnd, ready);
  print_line(ready);
}

void change(HWND hwnd) {
  ++state.clicks;
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
}

// A visible effect of each click, drawn before the event is logged, for live-view tests.
void on_release(HWND hwnd) {
  if (!state.change_on_click || hwnd != state.main) return;
  change(hwnd);
  log_event(hwnd, "CHANGE " + std::to_string(state.clicks));
}

void on_timer(HWND hwnd, WPARAM id) {
  if (id == kChangeTimer) change(hwnd);
  else check_ready(hwnd);
}

void on_close(HWND hwnd) {
  log_event(hwnd, "CLOSE");
  DestroyWindow(hwnd);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
      on_key(hwnd, "KEYDOWN", wparam, lparam);
      if (wparam == 'V' && GetKeyState(VK_CONTROL) < 0) on_paste(hwnd);
      return 0;
    case WM_KEYUP: on_key(hwnd, "KEYUP", wparam, lparam); return 0;
    case WM_SYSKEYDOWN: on_key(hwnd, "SYSKEYDOWN", wparam, lparam); break;
    case WM_SYSKEYUP: on_key(hwnd, "SYSKEYUP", wparam, lparam); break;
    case WM_CHAR: on_char(hwnd, "CHAR", wparam); return 0;
    case WM_SYSCHAR: on_char(hwnd, "SYSCHAR", wparam); return 0;
    case WM_DEADCHAR: on_char(hwnd, "DEADCHAR", wparam); return 0;
    case WM_PASTE: on_paste(hwnd); return 0;
    case WM_LBUTTONDOWN: log_event(hwnd, "LBUTTONDOWN " + point_text(lparam)); return 0;
    case WM_LBUTTONUP:
      log_event(hwnd, "LBUTTONUP " + point_text(lparam));
      on_release(hwnd);
      return 0;
    case WM_RBUTTONDOWN: log_event(hwnd, "RBUTTONDOWN " + point_text(lparam)); return 0;
    case WM_RBUTTONUP:
      log_event(hwnd, "RBUTTONUP " + point_text(lparam));
      on_release(hwnd);
      return 0;
    case WM_MBUTTONDOWN: log_event(hwnd, "MBUTTONDOWN " + point_text(lparam)); return 0;
    case WM_MBUTTONUP: log_event(hwnd, "MBUTTONUP " + point_text(lparam)); return 0;
    case WM_MOUSEMOVE: on_mouse_move(hwnd, lparam); return 0;
    case WM_MOUSEWHEEL: on_wheel(hwnd, wparam, lparam); return 0;
    case WM_ACTIVATE:
      log_event(hwnd, LOWORD(wparam) == WA_INACTIVE ? "DEACTIVATE" : "ACTIVATE");
      break;
    case WM_SETFOCUS: log_event(hwnd, "SETFOCUS"); return 0;
    case WM_KILLFOCUS: log_event(hwnd, "KILLFOCUS"); return 0;
    case WM_SYSCOMMAND:
      // A lone Alt would otherwise put the window into menu mode and swallow the next keys.
      if ((wparam & 0xFFF0) != SC_KEYMENU) break;
      log_event(hwnd, "SYSCOMMAND KEYMENU U+" + hex((unsigned)lparam & 0xFFFF, 4).substr(2));
      return 0;
    case WM_PAINT: on_paint(hwnd); return 0;
    case kCheckReady: check_ready(hwnd); return 0;
    case WM_TIMER: on_timer(hwnd, wparam); return 0;
    case WM_CLOSE: on_close(hwnd); return 0;
    case WM_DESTROY:
      if (hwnd == state.main) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool register_class(const std::wstring &name) {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  window_class.lpszClassName = name.c_str();
  return RegisterClassW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

int usage() {
  print_line("usage: Probe.exe [--log WINPATH] [--title TEXT] [--times] [--change-on-click] "
             "[--change-every MS] [--rect X,Y,W,H] [--hook-keys] [--window CLASS TITLE visible|hidden]...");
  return 2;
}

// Returns false on a command line it does not understand.
bool parse_arguments(int argc, wchar_t **argv) {
  for (int i = 1; i < argc; ++i) {
    std::wstring option = argv[i];
    if (option == L"--log" && i + 1 < argc) {
      state.log = CreateFileW(argv[++i], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (state.log == INVALID_HANDLE_VALUE) return false;
      state.log_is_file = true;
    } else if (option == L"--hook-keys") {
      state.hook_keys = true;
    } else if (option == L"--times") {
      state.times = true;
    } else if (option == L"--change-on-click") {
      state.change_on_click = true;
    } else if (option == L"--change-every" && i + 1 < argc) {
      state.change_every_ms = static_cast<UINT>(wcstoul(argv[++i], nullptr, 10));
      if (state.change_every_ms == 0) return false;
    } else if (option == L"--title" && i + 1 < argc) {
      state.title = argv[++i];
    } else if (option == L"--rect" && i + 1 < argc) {
      RECT &r = state.place;
      if (swscanf(argv[++i], L"%ld,%ld,%ld,%ld", &r.left, &r.top, &r.right, &r.bottom) != 4 || r.right <= 0 ||
          r.bottom <= 0)
        return false;
    } else if (option == L"--window" && i + 3 < argc) {
      std::wstring shown = argv[i + 3];
      if (shown != L"visible" && shown != L"hidden") return false;
      state.extras.push_back({argv[i + 1], argv[i + 2], shown == L"visible"});
      i += 3;
    } else {
      return false;
    }
  }
  if (!state.log) state.log = GetStdHandle(STD_OUTPUT_HANDLE);
  return true;
}

void create_extra(const ExtraWindow &extra, int index) {
  HWND hwnd = CreateWindowExW(0, extra.class_name.c_str(), extra.title.c_str(),
                              WS_POPUP | WS_BORDER, 10 + 20 * index, 10 + 20 * index, 120, 80,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd && extra.visible) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  if (!parse_arguments(__argc, __wargv)) return usage();
  if (!register_class(kMainClass)) return 1;
  if (state.hook_keys && !SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, instance, 0)) return 1;
  for (size_t i = 0; i < state.extras.size(); ++i) {
    if (!register_class(state.extras[i].class_name)) return 1;
    create_extra(state.extras[i], (int)i);
  }
  // Created last, so that it starts in front of the extra windows.
  if (state.place.right == 0)
    state.place = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  state.main = CreateWindowExW(0, kMainClass, state.title.c_str(), WS_POPUP, state.place.left,
                               state.place.top, state.place.right, state.place.bottom, nullptr,
                               nullptr, instance, nullptr);
  if (!state.main) return 1;
  ShowWindow(state.main, SW_SHOW);
  UpdateWindow(state.main);
  if (state.change_every_ms) SetTimer(state.main, kChangeTimer, state.change_every_ms, nullptr);
  PostMessageW(state.main, kCheckReady, 0, 0);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
