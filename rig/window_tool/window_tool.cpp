// Inspector: tells end-to-end tests what the windows, dialogs and clipboard of a Wine prefix hold,
// and presses dialog buttons for them. Output is UTF-8 whatever the programs' code page.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "rig/common/text_out.h"

namespace {

const char kHelp[] =
    "usage: Inspector.exe VERB [ARGS]\n"
    "  list [--all]        top-level windows (visible ones, or all) and their child controls:\n"
    "                        window hwnd=0x.. class=\"..\" title=\"..\" style=0x.. exstyle=0x..\n"
    "                               rect=L,T,R,B size=WxH client=L,T,R,B owner=0x.. visible=0|1\n"
    "                          child id=N hwnd=0x.. class=\"..\" text=\"..\" style=0x..\n"
    "                               rect=L,T,R,B visible=0|1\n"
    "                      (rectangles in screen coordinates; in quoted texts \\ \" CR LF tab\n"
    "                      are escaped)\n"
    "  gui TITLE           the active, focus and capture windows of the thread of the visible\n"
    "                      window titled TITLE, and whether it is in a menu's mode:\n"
    "                        gui active=0x.. focus=0x.. menu=0|1 capture=0x..\n"
    "  foreground          the foreground window, as a \"window\" line\n"
    "  press TITLE ID|TEXT presses a button of the visible window titled TITLE (by control id,\n"
    "                      or by its text with or without the & of its access key)\n"
    "  close TITLE         sends WM_CLOSE to the visible window titled TITLE\n"
    "  activate TITLE      makes the visible window titled TITLE the foreground window (without a\n"
    "                      window manager X focus alone does not; completes asynchronously)\n"    "  show TITLE minimize|restore  minimises or restores the visible window titled TITLE, as\n"
    "                      its system menu would (posted: completes asynchronously)\n"
    "  hook TITLE DLL PROC sets a WH_CALLWNDPROC hook, PROC of DLL (a Windows path), on the thread\n"
    "                      of the visible window titled TITLE; prints \"hooked\" and keeps it set\n"
    "                      until ended\n"
    "  checked TITLE ID    the check state of a button of the visible window titled TITLE\n"
    "                      (\"checked=0\", 1 or 2, as BM_GETCHECK reports it)\n"
    "  settext TITLE ID TEXT  sets the text of control ID of the visible window titled TITLE\n"
    "                      (WM_SETTEXT, as typing cannot enter every text)\n"
    "  gettext TITLE ID    the text of control ID of the visible window titled TITLE (WM_GETTEXT:\n"
    "                      an edit control of another program tells its text only so)\n"
    "  clipboard [--bmp FILE]  the clipboard's formats (\"format N NAME\"), its CF_UNICODETEXT\n"
    "                      (\"text \\\"..\\\"\"), its CF_BITMAP (\"bitmap WxH bpp=N\"); --bmp writes\n"
    "                      the bitmap as a 24-bit BMP file (a Windows path)\n"
    "  clipboard --set TEXT  puts TEXT on the clipboard as CF_UNICODETEXT\n"
    "  acp                 GetACP()\n"
    "  setting KEY NAME TEXT  sets the text value NAME of HKEY_CURRENT_USER\\KEY, in a volatile\n"
    "                      key: the setting lasts while the prefix's wineserver runs\n"
    "  resources EXE       for each running process of that file name (such as MorvelDT.exe):\n"
    "                        resources pid=N gdi=N user=N handles=N private=BYTES working=BYTES\n"
    "Exit codes: 0 done, 1 window, control or data not found, 2 usage.\n";

int usage() {
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kHelp, sizeof kHelp - 1, nullptr, nullptr);
  return 2;
}

std::wstring window_text(HWND hwnd) {
  wchar_t text[1024];
  int n = GetWindowTextW(hwnd, text, 1024);
  return std::wstring(text, n > 0 ? n : 0);
}

std::wstring class_name(HWND hwnd) {
  wchar_t name[256];
  int n = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, n > 0 ? n : 0);
}

std::string quoted(const std::wstring &text) {
  std::string escaped = escape_line(text), out = "\"";
  for (char c : escaped) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string hex(unsigned long long value) {
  char text[24];
  snprintf(text, sizeof text, "0x%llX", value);
  return text;
}

std::string rect_text(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

std::string handle_text(HWND hwnd) { return hex((unsigned long long)(UINT_PTR)hwnd); }

void print_window(HWND hwnd) {
  RECT rect, client;
  GetWindowRect(hwnd, &rect);
  GetClientRect(hwnd, &client);
  MapWindowPoints(hwnd, nullptr, (POINT *)&client, 2);
  print_line("window hwnd=" + handle_text(hwnd) + " class=" + quoted(class_name(hwnd)) +
             " title=" + quoted(window_text(hwnd)) +
             " style=" + hex((unsigned long)GetWindowLongW(hwnd, GWL_STYLE)) +
             " exstyle=" + hex((unsigned long)GetWindowLongW(hwnd, GWL_EXSTYLE)) +
             " rect=" + rect_text(rect) + " size=" + std::to_string(rect.right - rect.left) +
             "x" + std::to_string(rect.bottom - rect.top) + " client=" + rect_text(client) +
             " owner=" + handle_text(GetWindow(hwnd, GW_OWNER)) +
             " visible=" + (IsWindowVisible(hwnd) ? "1" : "0"));
}

HWND find_visible(const std::wstring &title);

int print_gui_thread(const std::wstring &title) {
  HWND hwnd = find_visible(title);
  if (!hwnd) return 1;
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info)) {
    print_line("no thread information for " + quoted(title));
    return 1;
  }
  print_line("gui active=" + handle_text(info.hwndActive) + " focus=" + handle_text(info.hwndFocus) +
             " menu=" + ((info.flags & GUI_INMENUMODE) ? "1" : "0") + " capture=" + handle_text(info.hwndCapture));
  return 0;
}

BOOL CALLBACK print_child(HWND child, LPARAM) {
  RECT rect;
  GetWindowRect(child, &rect);
  print_line("  child id=" + std::to_string(GetDlgCtrlID(child)) +
             " hwnd=" + handle_text(child) + " class=" + quoted(class_name(child)) +
             " text=" + quoted(window_text(child)) +
             " style=" + hex((unsigned long)GetWindowLongW(child, GWL_STYLE)) +
             " rect=" + rect_text(rect) + " visible=" + (IsWindowVisible(child) ? "1" : "0"));
  return TRUE;
}

BOOL CALLBACK print_top_level(HWND hwnd, LPARAM all) {
  if (!all && !IsWindowVisible(hwnd)) return TRUE;
  print_window(hwnd);
  EnumChildWindows(hwnd, print_child, 0);
  return TRUE;
}

std::wstring without_access_key(const std::wstring &text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// Finds a visible top-level window by its exact title, or a control by its text with or
// without the & of its access key.
struct TextSearch {
  std::wstring text;
  bool top_level;
  HWND found;
};

BOOL CALLBACK match_text(HWND hwnd, LPARAM context) {
  auto *search = reinterpret_cast<TextSearch *>(context);
  std::wstring text = window_text(hwnd);
  bool match = search->top_level
                   ? IsWindowVisible(hwnd) && text == search->text
                   : text == search->text || without_access_key(text) == search->text;
  if (!match) return TRUE;
  search->found = hwnd;
  return FALSE;
}

HWND find_visible(const std::wstring &title) {
  TextSearch search = {title, true, nullptr};
  EnumWindows(match_text, reinterpret_cast<LPARAM>(&search));
  if (!search.found) print_line("no visible window titled " + quoted(title));
  return search.found;
}

// The dialog gets the WM_COMMAND a click would send it; posted, so that a dialog that opens
// another modal window cannot block us.
int press(const std::wstring &title, const std::wstring &which) {
  HWND dialog = find_visible(title);
  if (!dialog) return 1;
  HWND control = nullptr;
  wchar_t *end = nullptr;
  long id = wcstol(which.c_str(), &end, 10);
  if (!which.empty() && *end == L'\0') {
    control = GetDlgItem(dialog, (int)id);
  } else {
    TextSearch search = {which, false, nullptr};
    EnumChildWindows(dialog, match_text, reinterpret_cast<LPARAM>(&search));
    control = search.found;
    if (control) id = GetDlgCtrlID(control);
  }
  if (!control) {
    print_line("no control " + quoted(which) + " in " + quoted(title));
    return 1;
  }
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)control);
  print_line("pressed id=" + std::to_string(id) + " text=" + quoted(window_text(control)));
  return 0;
}

// Control ID of the visible window titled TITLE; null, with a line saying so, when there is none.
HWND find_control(const std::wstring &title, const std::wstring &id) {
  HWND dialog = find_visible(title);
  if (!dialog) return nullptr;
  HWND control = GetDlgItem(dialog, _wtoi(id.c_str()));
  if (!control) print_line("no control " + quoted(id) + " in " + quoted(title));
  return control;
}

int print_checked(const std::wstring &title, const std::wstring &id) {
  HWND button = find_control(title, id);
  if (!button) return 1;
  print_line("checked=" + std::to_string(SendMessageW(button, BM_GETCHECK, 0, 0)));
  return 0;
}

int close_window(const std::wstring &title) {
  HWND hwnd = find_visible(title);
  if (!hwnd) return 1;
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  print_line("closed hwnd=" + handle_text(hwnd));
  return 0;
}

// Minimises or restores another program's window as its system menu would.
int show(const std::wstring &title, const std::wstring &how) {
  HWND hwnd = find_visible(title);
  if (!hwnd) return 1;
  const WPARAM command = how == L"minimize" ? SC_MINIMIZE : how == L"restore" ? SC_RESTORE : 0;
  if (!command) return usage();
  PostMessageW(hwnd, WM_SYSCOMMAND, command, 0);
  print_line("posted " + to_utf8(how) + " to hwnd=" + handle_text(hwnd));
  return 0;
}

int activate(const std::wstring &title) {
  HWND hwnd = find_visible(title);
  if (!hwnd) return 1;
  if (!SetForegroundWindow(hwnd)) return print_line("SetForegroundWindow failed"), 1;
  print_line("activated hwnd=" + handle_text(hwnd));
  return 0;
}

// Wine loads the DLL into the window's process to call the hook there; the hook lasts as long as
// this thread, which waits for its end.
int hook(const std::wstring &title, const std::wstring &dll, const std::wstring &proc) {
  HWND hwnd = find_visible(title);
  if (!hwnd) return 1;
  HMODULE module = LoadLibraryW(dll.c_str());
  auto function = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void *>(module ? GetProcAddress(module, to_utf8(proc).c_str()) : nullptr));
  if (!function) return print_line("no " + to_utf8(proc) + " in " + to_utf8(dll)), 1;
  HHOOK set = SetWindowsHookExW(WH_CALLWNDPROC, function, module,
                                GetWindowThreadProcessId(hwnd, nullptr));
  if (!set) return print_line("SetWindowsHookEx failed: " + std::to_string(GetLastError())), 1;
  print_line("hooked");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

// An edit control of another program tells its text only through WM_GETTEXT.
int get_text(const std::wstring &title, const std::wstring &id) {
  HWND control = find_control(title, id);
  if (!control) return 1;
  std::vector<wchar_t> text(65536);
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), (LPARAM)text.data(), SMTO_ABORTIFHUNG,
                           5000, &length)) {
    print_line("WM_GETTEXT failed");
    return 1;
  }
  print_line("text " + quoted(std::wstring(text.data(), length)));
  return 0;
}

// Sent, not posted: the text is in place when the verb returns. A hung window does not hang us.
int set_text(const std::wstring &title, const std::wstring &id, const std::wstring &text) {
  HWND control = find_control(title, id);
  if (!control) return 1;
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(control, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_ABORTIFHUNG, 5000,
                           &result) ||
      !result) {
    print_line("WM_SETTEXT failed");
    return 1;
  }
  print_line("set id=" + to_utf8(id) + " text=" + quoted(text));
  return 0;
}

std::string format_name(UINT format) {
  static const char *const standard[] = {
      "", "CF_TEXT", "CF_BITMAP", "CF_METAFILEPICT", "CF_SYLK", "CF_DIF", "CF_TIFF",
      "CF_OEMTEXT", "CF_DIB", "CF_PALETTE", "CF_PENDATA", "CF_RIFF", "CF_WAVE",
      "CF_UNICODETEXT", "CF_ENHMETAFILE", "CF_HDROP", "CF_LOCALE", "CF_DIBV5"};
  if (format > 0 && format < sizeof standard / sizeof *standard) return standard[format];
  wchar_t name[256];
  int n = GetClipboardFormatNameW(format, name, 256);
  return n > 0 ? to_utf8(std::wstring(name, n)) : "?";
}

bool write_bmp(HBITMAP bitmap, const BITMAP &info, const std::wstring &path) {
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = info.bmWidth;
  header.biHeight = info.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  DWORD stride = ((DWORD)info.bmWidth * 3 + 3) & ~3u;
  std::vector<BYTE> pixels(stride * info.bmHeight);
  HDC dc = GetDC(nullptr);
  int lines = GetDIBits(dc, bitmap, 0, info.bmHeight, pixels.data(), (BITMAPINFO *)&header,
                        DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines != info.bmHeight) return false;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + (DWORD)pixels.size();
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(out, &file, sizeof file, &written, nullptr) &&
            WriteFile(out, &header, sizeof header, &written, nullptr) &&
            WriteFile(out, pixels.data(), (DWORD)pixels.size(), &written, nullptr);
  CloseHandle(out);
  return ok;
}

int clipboard(const std::wstring &bmp_path) {
  if (!OpenClipboard(nullptr)) {
    print_line("cannot open the clipboard");
    return 1;
  }
  int code = 0;
  for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
    print_line("format " + std::to_string(format) + " " + format_name(format));
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto *text = static_cast<const wchar_t *>(GlobalLock(data))) {
      print_line("text " + quoted(text));
      GlobalUnlock(data);
    }
  }
  HBITMAP bitmap = (HBITMAP)GetClipboardData(CF_BITMAP);
  BITMAP info;
  if (bitmap && GetObjectW(bitmap, sizeof info, &info)) {
    print_line("bitmap " + std::to_string(info.bmWidth) + "x" + std::to_string(info.bmHeight) +
               " bpp=" + std::to_string(info.bmBitsPixel));
    if (!bmp_path.empty() && !write_bmp(bitmap, info, bmp_path)) code = 1;
  } else if (!bmp_path.empty()) {
    print_line("no bitmap on the clipboard");
    code = 1;
  }
  CloseClipboard();
  return code;
}

int set_clipboard(const std::wstring &text) {
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!data) return 1;
  memcpy(GlobalLock(data), text.c_str(), bytes);
  GlobalUnlock(data);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(data);
    print_line("cannot open the clipboard");
    return 1;
  }
  EmptyClipboard();
  bool placed = SetClipboardData(CF_UNICODETEXT, data) != nullptr;
  CloseClipboard();
  if (!placed) GlobalFree(data);
  return placed ? 0 : 1;
}

// What a long run must keep flat: GDI and USER objects, kernel handles and memory of a process.
int resources(const std::wstring &exe) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return print_line("no process list"), 1;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  int found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, exe.c_str()) != 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
    if (!process) continue;
    DWORD handles = 0;
    GetProcessHandleCount(process, &handles);
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&memory), sizeof memory);
    print_line("resources pid=" + std::to_string(entry.th32ProcessID) +
               " gdi=" + std::to_string(GetGuiResources(process, GR_GDIOBJECTS)) +
               " user=" + std::to_string(GetGuiResources(process, GR_USEROBJECTS)) +
               " handles=" + std::to_string(handles) + " private=" + std::to_string(memory.PrivateUsage) +
               " working=" + std::to_string(memory.WorkingSetSize));
    CloseHandle(process);
    ++found;
  }
  CloseHandle(snapshot);
  return found ? 0 : (print_line("no such process"), 1);
}

// Volatile: a setting for one run, which a run that was killed cannot leave behind in the prefix.
int set_for_this_run(const std::wstring &key, const std::wstring &name, const std::wstring &text) {
  HKEY handle;
  LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_SET_VALUE, nullptr, &handle, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                            DWORD((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
  }
  if (status != ERROR_SUCCESS) return print_line("cannot set the value: error " + std::to_string(status)), 1;
  print_line("set " + quoted(key) + " " + quoted(name) + "=" + quoted(text));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"list" && argc == 2) return EnumWindows(print_top_level, 0), 0;
  if (verb == L"list" && argc == 3 && std::wstring(argv[2]) == L"--all")
    return EnumWindows(print_top_level, 1), 0;
  if (verb == L"gui" && argc == 3) return print_gui_thread(argv[2]);
  if (verb == L"foreground" && argc == 2) {
    HWND hwnd = GetForegroundWindow();
    if (!hwnd) return print_line("no foreground window"), 1;
    return print_window(hwnd), 0;
  }
  if (verb == L"press" && argc == 4) return press(argv[2], argv[3]);
  if (verb == L"close" && argc == 3) return close_window(argv[2]);
  if (verb == L"activate" && argc == 3) return activate(argv[2]);
  if (verb == L"show" && argc == 4) return show(argv[2], argv[3]);
  if (verb == L"hook" && argc == 5) return hook(argv[2], argv[3], argv[4]);
  if (verb == L"checked" && argc == 4) return print_checked(argv[2], argv[3]);
  if (verb == L"settext" && argc == 5) return set_text(argv[2], argv[3], argv[4]);
  if (verb == L"gettext" && argc == 4) return get_text(argv[2], argv[3]);
  if (verb == L"clipboard" && argc == 2) return clipboard(L"");
  if (verb == L"clipboard" && argc == 4 && std::wstring(argv[2]) == L"--bmp")
    return clipboard(argv[3]);
  if (verb == L"clipboard" && argc == 4 && std::wstring(argv[2]) == L"--set")
    return set_clipboard(argv[3]);
  if (verb == L"acp" && argc == 2) return print_line(std::to_string(GetACP())), 0;
  if (verb == L"resources" && argc == 3) return resources(argv[2]);
  if (verb == L"setting" && argc == 5) return set_for_this_run(argv[2], argv[3], argv[4]);
  usage();
  return verb == L"--help" ? 0 : 2;
}
