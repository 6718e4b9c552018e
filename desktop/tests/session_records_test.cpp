// The desktop's session records: event records from message values, the closing code, the device
// type rule and the text block.
#include "desktop/session_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<uint8_t> EncodedEvent(const EventRecord& record) {
    uint8_t out[4];
    EncodeEventRecord(record, out);
    return std::vector<uint8_t>(out, out + 4);
}

TEST(SessionRecords, EventRecordFromMessageValues) {
    struct Case { uint32_t code, key, keyData; std::vector<uint8_t> wire; };
    const Case cases[] = {
        {0x100, 0x41, 0x001E0001, {0x00, 0x01,    // code WM_KEYDOWN
                                   0x41,          // key A
                                   0x1E}},        // scan: bits 16..23 of the key data
        {0x111, CMD_TEXT, 0, {0x11, 0x01, 0x02, 0x00}},
        // Only the low 16 bits of the code, 8 of the key and bits 16..23 of the key data travel:
        // the extended-key flag (bit 24) and the repeat count must not leak into the scan byte.
        {0x12345, 0x1FF, 0xC1AB0005, {0x45, 0x23, 0xFF, 0xAB}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodedEvent(MakeEventRecord(c.code, c.key, c.keyData)), c.wire);
    }
}

TEST(SessionRecords, ClosingCodeKeepsTheOtherBytes) {
    uint8_t buffer[INVOKE_BLOCK_SIZE] = {0x00, 0x01, 0x41, 0x1E, 0, 0, 0, 0};  // the last key record sent
    PutRecordCode(buffer, CODE_SESSION_END);
    const std::vector<uint8_t> expected = {0x02, 0x00,   // code CODE_SESSION_END
                                           0x41, 0x1E,   // key and scan as the last record left them
                                           0, 0, 0, 0};  // never written
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + sizeof buffer), expected);
}

TEST(SessionRecords, OnlyPalmSizeDevicesKeepTheTranslation) {
    struct Case { std::u16string platformType; bool allows; };
    const Case cases[] = {
        {u"Palm PC", true},
        {u"PocketPC", true},
        {u"HPC", false},
        {u"Jupiter", false},
        {u"palm", false},     // a lower-case p is not the rule's letter
        {u"", false},         // a device that wrote nothing
        {u"\u0150", true},    // only the low byte of the first unit is looked at
    };
    for (const Case& c : cases) {
        DeviceInfo info{};
        for (size_t i = 0; i < c.platformType.size(); ++i) info.platformType[i] = c.platformType[i];
        EXPECT_EQ(DeviceAllowsJp106Translation(info), c.allows);
    }
}

std::vector<uint8_t> TextBlockOf(const std::vector<uint16_t>& units) {
    uint8_t out[sizeof(TextBlock)];
    std::fill(out, out + sizeof out, 0xEE);
    BuildTextBlock(units.data(), units.size(), out);
    return std::vector<uint8_t>(out, out + sizeof out);
}

TEST(SessionRecords, TextBlockHoldsTheTextThenZeros) {
    std::vector<uint8_t> expected(400, 0);
    expected[0] = 0x61;  // a, b, c as UTF-16LE units; everything after them zero
    expected[2] = 0x62;
    expected[4] = 0x63;
    EXPECT_EQ(TextBlockOf({0x61, 0x62, 0x63, 0}), expected);

    // Units after the converted text's zero unit are not carried over.
    EXPECT_EQ(TextBlockOf({0x61, 0x62, 0x63, 0, 0x64}), expected);

    // Double-byte characters arrive already converted, one unit each: 99 units of あ fill 198 bytes.
    const std::vector<uint8_t> hiragana = TextBlockOf(std::vector<uint16_t>(99, 0x3042));
    for (size_t i = 0; i < 99; ++i) ASSERT_EQ(hiragana[2 * i] | hiragana[2 * i + 1] << 8, 0x3042) << i;
    for (size_t i = 198; i < 400; ++i) ASSERT_EQ(hiragana[i], 0) << i;
}

TEST(SessionRecords, TextBlockAlwaysEndsWithAZeroUnit) {
    // 199 units are taken whole; a longer text is cut so the receiver still finds its end.
    for (size_t length : {199u, 200u, 250u}) {
        const std::vector<uint8_t> block = TextBlockOf(std::vector<uint16_t>(length, 0x41));
        EXPECT_EQ(block[2 * 198], 0x41) << length;
        EXPECT_EQ(block[2 * 199], 0) << length;
        EXPECT_EQ(block[2 * 199 + 1], 0) << length;
    }
}

}  // namespace
