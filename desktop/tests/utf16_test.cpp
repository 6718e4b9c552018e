// Cutting UTF-16 text to a limit without splitting a surrogate pair.
#include "desktop/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf16CutLength, KeepsPairsWhole) {
    const struct {
        const char* what;
        std::u16string text;
        size_t limit;
        size_t kept;
    } cases[] = {
        {"shorter than the limit", u"abc", 5, 3},
        {"exactly the limit", u"abcde", 5, 5},
        {"cut at the limit", u"abcdefg", 5, 5},
        {"a pair inside the limit", u"ab\U0001D11E", 4, 4},
        {"a pair across the limit is left out", u"abc\U0001D11E", 4, 3},
        {"a text of pairs cut between them", u"\U0001D11E\U0001D11E\U0001D11E", 5, 4},
        // A lone first half is the text's own: cutting after it splits nothing.
        {"a lone first half at the limit stays", u"abc\xD834x", 4, 4},
        {"a lone second half counts as one unit", u"\xDD1E" u"abc", 2, 2},
        {"limit 0", u"abc", 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16CutLength(c.text.c_str(), c.limit), c.kept) << c.what;
}

}  // namespace
