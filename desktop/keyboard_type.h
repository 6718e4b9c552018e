// Reading the desktop keyboard's type: which descriptions mean a keyboard without the 106-key layout.
#pragma once

#include <cstddef>

// The profile value is read into a buffer of this many bytes, so at most 99 bytes of text count.
constexpr size_t KEYBOARD_TYPE_BUFFER_SIZE = 100;

// True when the keyboard description (code page 932, zero-terminated) names a 101-key, PS/2 or
// English keyboard, whose keys need no 106-key translation. Only the first 99 bytes are searched,
// byte by byte and case-sensitively.
bool KeyboardTypeNeedsNoTranslation(const char* description);
