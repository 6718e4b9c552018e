// Short waits on POSIX systems, where a sleep keeps to the microsecond.
#include "link/pause.h"

#include <thread>

void PauseFor(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }
