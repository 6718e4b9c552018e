// Windows XP for the 32-bit release: the C++ runtime's thread library (winpthreads) calls
// GetTickCount64, which came with Vista, and a program that imports it does not start on XP.
#include <windows.h>

#include "desktop/live_view.h"

#if defined(__i386__)

namespace {

// The system's own where it has one (Vista on); on XP the 32-bit count, widened past its wrap.
ULONGLONG WINAPI TickCount64() {
    using Function = ULONGLONG(WINAPI*)();
    const Function system = reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
    if (system) return system();
    // Any thread may ask; the clock is read by one at a time.
    static volatile LONG busy = 0;
    static TickClock clock = {};
    while (InterlockedExchange(&busy, 1) != 0) Sleep(0);
    const uint64_t now = ReadTickClock(&clock, GetTickCount());
    InterlockedExchange(&busy, 0);
    return now;
}

}  // namespace

// The thread library calls through this import slot: defined here, it is no import of kernel32.dll.
extern "C" ULONGLONG(WINAPI* const importedTickCount64)() __asm__("__imp__GetTickCount64@0");
extern "C" ULONGLONG(WINAPI* const importedTickCount64)() = TickCount64;

#endif
