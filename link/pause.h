// Waits for short times precisely: the cable times each piece of a session to well under a
// millisecond, finer than a timed wait on every system allows.
#pragma once

#include <chrono>

void PauseFor(std::chrono::nanoseconds duration);
