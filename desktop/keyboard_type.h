// Reading the desktop keyboard's type: which descriptions mean a keyboard without the 106-key layout.
#pragma once

#include <cstddef>

// The profile value is read into a buffer of this many UTF-16 units, so at most 99 units count.
constexpr size_t KEYBOARD_TYPE_BUFFER_SIZE = 100;

// True when the keyboard description (zero-terminated) names a 101-key, PS/2 or English keyboard,
// whose keys need no 106-key translation. Only the first 99 units are searched, case-sensitively.
bool KeyboardTypeNeedsNoTranslation(const char16_t* description);
