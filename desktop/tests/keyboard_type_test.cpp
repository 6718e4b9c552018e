// Which keyboard descriptions switch the 106-key translation off.
#include "desktop/keyboard_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyboardType, MarkersAnywhereInTheDescription) {
    struct Case { std::u16string description; bool needsNoTranslation; };
    const Case cases[] = {
        {u"NONE", false},                                  // the default when the key is missing
        {u"", false},
        {u"PS/2 Keyboard", true},
        {u"英語キーボード", true},
        {u"Standard 101/102-Key", true},
        {u"Enhanced English", true},
        {u"ENGLISH", true},
        {u"english keyboard", false},                      // the search is case-sensitive
        {u"eNG", false},
        {u"日本語 106 key", false},                         // a Japanese keyboard
        {u"語", false},                                     // half of the 英語 marker alone
        {u"PS2 10 1", false},                              // near misses
        // Characters, not bytes: in code page 932 ウ and ケ end in the bytes of E and P.
        {u"ウng", false},
        {u"ケS/2", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyboardTypeNeedsNoTranslation(c.description.c_str()), c.needsNoTranslation)
            << testing::PrintToString(c.description);
    }
}

TEST(KeyboardType, OnlyTheFirst99UnitsAreSearched) {
    // A marker that ends exactly at unit 99 counts; one that crosses into unit 100 does not.
    const std::u16string inside = std::u16string(96, u'x') + u"101";
    const std::u16string crossing = std::u16string(97, u'x') + u"101";
    EXPECT_TRUE(KeyboardTypeNeedsNoTranslation(inside.c_str()));
    EXPECT_FALSE(KeyboardTypeNeedsNoTranslation(crossing.c_str()));
}

}  // namespace
