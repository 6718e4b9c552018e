// Keyboard-type markers searched in the "keyboard.typ" description of system.ini.
#include "desktop/keyboard_type.h"

#include <cstring>
#include <string_view>

namespace {

// "英語" (English) is written as its code page 932 bytes: the description is code page 932 text.
constexpr std::string_view KEYBOARD_101_MARKERS[] = {"PS/2", "\x89\x70\x8C\xEA", "Eng", "ENG", "101"};

}  // namespace

bool KeyboardTypeNeedsNoTranslation(const char* description) {
    const size_t limit = KEYBOARD_TYPE_BUFFER_SIZE - 1;
    const void* end = std::memchr(description, 0, limit);
    const std::string_view text(description, end ? static_cast<const char*>(end) - description : limit);
    for (std::string_view marker : KEYBOARD_101_MARKERS) {
        if (text.find(marker) != std::string_view::npos) return true;
    }
    return false;
}
