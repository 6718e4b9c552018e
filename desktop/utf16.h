// Cutting UTF-16 text to a number of units without splitting a character in two.
#pragma once

#include <cstddef>

// The units of the zero-terminated text to keep so that at most limit go and no surrogate pair is
// split: a pair that would straddle the limit is left out whole. Reads at most limit + 1 units.
size_t Utf16CutLength(const char16_t* text, size_t limit);
