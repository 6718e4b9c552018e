// Short waits on Windows. Sleep and the C++ library's sleeps count whole milliseconds (shorter
// ones do not wait at all); the native delay takes 100-nanosecond units, which Wine keeps to.
#include "link/pause.h"

#include <windows.h>

namespace {

typedef LONG(NTAPI* DelayExecutionFunction)(BOOLEAN alertable, const LARGE_INTEGER* interval);

DelayExecutionFunction NativeDelay() {
    static const DelayExecutionFunction delay = reinterpret_cast<DelayExecutionFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
    return delay;
}

}  // namespace

void PauseFor(std::chrono::nanoseconds duration) {
    if (duration.count() <= 0) return;
    LARGE_INTEGER interval;
    interval.QuadPart = -static_cast<LONGLONG>((duration.count() + 99) / 100);  // negative: relative
    if (NativeDelay())
        NativeDelay()(FALSE, &interval);
    else
        Sleep(static_cast<DWORD>((duration.count() + 999999) / 1000000));
}
