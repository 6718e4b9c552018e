// UTF-16 text of the desktop program: cutting it without splitting a character, and ASCII made wide.
#pragma once

#include <cstddef>
#include <string>

// The units of the zero-terminated text to keep so that at most limit go and no surrogate pair is
// split: a pair that would straddle the limit is left out whole. Reads at most limit + 1 units.
size_t Utf16CutLength(const char16_t* text, size_t limit);

// ASCII text (such as formatted numbers) as UTF-16: each byte is its own unit.
std::u16string Utf16FromAscii(const std::string& ascii);
