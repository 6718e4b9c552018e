// The desktop's reading of a device module's capabilities: frames only in the format it reads.
#include "desktop/capabilities.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/records.h"

namespace {

// Checks how the desktop reads a device module's capabilities answer: a little-endian record whose
// first 32-bit field gives the record's own length and whose second names the frame format.
// CapabilitiesOfferFrames judges the bytes alone. JudgeCapabilities also weighs the call's result
// code and sorts the outcome into offered, not offered, or ask again. The desktop's own request is
// encoded too and compared byte for byte.
typedef std::vector<uint8_t> Bytes;

TEST(Capabilities, OnlyAnAnswerOfferingThisFormatTurnsFramesOn) {
    struct Case {
        const char* name;
        Bytes answer;
        bool offered;
    };
    // In the row whose length field says 4, the format field lies past the length the record
    // claims, so it is not read even though the bytes are there.
    const Case cases[] = {  // recordBytes, frameFormat, later fields
        {"format 1", {8, 0, 0, 0, 1, 0, 0, 0}, true},
        {"format 1 and more fields", {12, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0}, true},
        {"no frames", {8, 0, 0, 0, 0, 0, 0, 0}, false},
        {"a format this desktop does not read", {8, 0, 0, 0, 2, 0, 0, 0}, false},
        {"a record shorter than it says", {4, 0, 0, 0, 1, 0, 0, 0}, false},
        {"too few bytes", {8, 0, 0, 0, 1, 0, 0}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CapabilitiesOfferFrames(c.answer.data(), c.answer.size()), c.offered) << c.name;
    // A null block is refused even when its stated size would hold a whole record.
    EXPECT_FALSE(CapabilitiesOfferFrames(nullptr, 8));
    uint8_t asked[8];
    EncodeModuleCapabilities(DesktopCapabilities(), asked);
    EXPECT_EQ(Bytes(asked, asked + 8), (Bytes{8, 0, 0, 0, FRAME_FORMAT_VERSION, 0, 0, 0}));
}

// Only an answer of the module is kept for the session; a call that failed on its way asks again.
TEST(Capabilities, OnlyTheModulesOwnAnswerIsKept) {
    const Bytes offer = {8, 0, 0, 0, 1, 0, 0, 0}, otherFormat = {8, 0, 0, 0, 2, 0, 0, 0};
    struct Case {
        const char* name;
        uint32_t result;
        const Bytes* answer;
        FramesAnswer judged;
    } const cases[] = {
        {"frames offered", 0, &offer, FramesAnswer::Offered},
        {"a success code of another value", 1, &offer, FramesAnswer::Offered},
        {"a format this desktop does not read", 0, &otherFormat, FramesAnswer::NotOffered},
        {"no answer block", 0, nullptr, FramesAnswer::NotOffered},
        {"no export", CAPABILITIES_NO_EXPORT, nullptr, FramesAnswer::NotOffered},
        {"the link failed", 0x80004005, nullptr, FramesAnswer::AskAgain},
        {"the host's connection bound", 0x80070005, nullptr, FramesAnswer::AskAgain},
        {"a failure with a block", 0x8007001F, &offer, FramesAnswer::AskAgain},
    };
    for (const Case& c : cases) {
        // A missing answer goes in as a null pointer with size 0, which is how the no-block and
        // failure rows reach the judge.
        const uint8_t* bytes = c.answer ? c.answer->data() : nullptr;
        // Result codes 0 and 1 are judged alike. Each failing code in the table has its top bit
        // set and asks again, even when a block came back. CAPABILITIES_NO_EXPORT counts as a
        // plain no.
        EXPECT_EQ(JudgeCapabilities(c.result, bytes, c.answer ? c.answer->size() : 0), c.judged) << c.name;
    }
}

}  // namespace
