// ApiFaults.dll: a WH_CALLWNDPROC hook that the inspector sets on a program's GUI thread
// ("Inspector.exe hook TITLE DLL PROC"), for failures the rig cannot make the platform produce.
// Wine loads the DLL into that program; on the first message it sees, the hook procedure named
// PROC redirects one of the program's own imports, for the rest of its run:
//   FailDIBitmap         CreateDIBitmap returns no bitmap
//   FailCompatibleBitmap CreateCompatibleBitmap returns no bitmap
//   RefuseClipboard      SetClipboardData refuses every handle (returns null, takes nothing);
//                        a later DeleteObject of a refused handle is logged
// It appends UTF-8 lines to the file that the program's environment variable RIG_FAULTS_LOG names:
//   patched FUNCTION | not imported FUNCTION | freed refused HANDLE
#include <windows.h>

#include <cstring>
#include <string>

#include "rig/common/text_out.h"

namespace {

void Log(const std::string& line) {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"RIG_FAULTS_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    write_line(log, line);
    CloseHandle(log);
}

// Points the program's import of function (from dll) at replacement; returns the original.
void* Redirect(const char* dll, const char* function, void* replacement) {
    auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name; ++entry) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            void* original = reinterpret_cast<void*>(slots->u1.Function);
            DWORD protection;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            Log(std::string("patched ") + function);
            return original;
        }
    }
    Log(std::string("not imported ") + function);
    return nullptr;
}

HBITMAP WINAPI NoDIBitmap(HDC, const BITMAPINFOHEADER*, DWORD, const void*, const BITMAPINFO*, UINT) {
    return nullptr;
}

HBITMAP WINAPI NoCompatibleBitmap(HDC, int, int) { return nullptr; }

HANDLE refusedHandle = nullptr;
BOOL(WINAPI* realDeleteObject)(HGDIOBJ) = nullptr;

HANDLE WINAPI RefuseClipboardData(UINT, HANDLE data) {
    refusedHandle = data;
    return nullptr;
}

BOOL WINAPI WatchDeleteObject(HGDIOBJ object) {
    if (object && object == refusedHandle) {
        char text[40];
        wsprintfA(text, "freed refused %p", object);
        Log(text);
        refusedHandle = nullptr;
    }
    return realDeleteObject(object);
}

// The hook's DLL is loaded once per call unless it stays: pinned, a redirection outlives the call.
bool FirstCall() {
    static bool done = false;
    if (done) return false;
    done = true;
    return true;
}

LRESULT PassOn(int code, WPARAM wParam, LPARAM lParam) { return CallNextHookEx(nullptr, code, wParam, lParam); }

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK FailDIBitmap(int code, WPARAM wParam, LPARAM lParam) {
    if (FirstCall()) Redirect("gdi32.dll", "CreateDIBitmap", reinterpret_cast<void*>(&NoDIBitmap));
    return PassOn(code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK FailCompatibleBitmap(int code, WPARAM wParam, LPARAM lParam) {
    if (FirstCall()) Redirect("gdi32.dll", "CreateCompatibleBitmap", reinterpret_cast<void*>(&NoCompatibleBitmap));
    return PassOn(code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK RefuseClipboard(int code, WPARAM wParam, LPARAM lParam) {
    if (FirstCall()) {
        Redirect("user32.dll", "SetClipboardData", reinterpret_cast<void*>(&RefuseClipboardData));
        realDeleteObject = reinterpret_cast<BOOL(WINAPI*)(HGDIOBJ)>(
            Redirect("gdi32.dll", "DeleteObject", reinterpret_cast<void*>(&WatchDeleteObject)));
    }
    return PassOn(code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE self;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&FailDIBitmap), &self);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
