// Keyboard-type markers searched in the "keyboard.typ" description of system.ini.
#include "desktop/keyboard_type.h"

#include <string_view>

namespace {

constexpr std::u16string_view KEYBOARD_101_MARKERS[] = {u"PS/2", u"英語", u"Eng", u"ENG", u"101"};

}  // namespace

bool KeyboardTypeNeedsNoTranslation(const char16_t* description) {
    size_t length = 0;
    while (length < KEYBOARD_TYPE_BUFFER_SIZE - 1 && description[length] != 0) ++length;
    const std::u16string_view text(description, length);
    for (std::u16string_view marker : KEYBOARD_101_MARKERS) {
        if (text.find(marker) != std::u16string_view::npos) return true;
    }
    return false;
}
