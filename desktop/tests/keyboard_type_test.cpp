// Which keyboard descriptions switch the 106-key translation off.
#include "desktop/keyboard_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyboardType, MarkersAnywhereInTheDescription) {
    struct Case { std::string description; bool needsNoTranslation; };
    const Case cases[] = {
        {"NONE", false},                                  // the default when the key is missing
        {"", false},
        {"PS/2 Keyboard", true},
        {"\x89\x70\x8C\xEA\x83\x4C\x81\x5B\x83\x7B\x81\x5B\x83\x68", true},  // 英語キーボード
        {"Standard 101/102-Key", true},
        {"Enhanced English", true},
        {"ENGLISH", true},
        {"english keyboard", false},                      // the search is case-sensitive
        {"eNG", false},
        {"\x93\xFA\x96\x7B\x8C\xEA 106 key", false},        // 日本語 106 key: a Japanese keyboard
        {"\x8C\xEA", false},                              // half of the 英語 marker alone
        {"PS2 10 1", false},                              // near misses
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyboardTypeNeedsNoTranslation(c.description.c_str()), c.needsNoTranslation) << c.description;
    }
}

TEST(KeyboardType, OnlyTheFirst99BytesAreSearched) {
    // A marker that ends exactly at byte 99 counts; one that crosses into byte 100 does not.
    const std::string inside = std::string(96, 'x') + "101";
    const std::string crossing = std::string(97, 'x') + "101";
    EXPECT_TRUE(KeyboardTypeNeedsNoTranslation(inside.c_str()));
    EXPECT_FALSE(KeyboardTypeNeedsNoTranslation(crossing.c_str()));
}

}  // namespace
