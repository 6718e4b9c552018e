// Capture header for each screen depth and OS path, palette conversion, and the chunk transfer.
#include <gtest/gtest.h>

#include <cstring>

#include "device/device.h"
#include "device/tests/fake_platform.h"

namespace {

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFakePlatform(); }
};

const OsVersion CE_2_0 = {2, 0, 0, 3}, CE_2_11 = {2, 11, 0, 3}, CE_3_0 = {3, 0, 0, 3};

// The description Windows CE gives of a screen-compatible bitmap: header, masks, section, offset.
ScreenDescription DibDescription(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                                 uint32_t sizeImage, uint32_t clrUsed) {
    ScreenDescription screen{width, height, bits, true, {}};
    const uint32_t fields[15] = {40, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 1u | (static_cast<uint32_t>(bits) << 16), compression, sizeImage, 0, 0, clrUsed, 0,
                                 0xF800, 0x07E0, 0x001F,  // colour masks
                                 0xABCD, 0x10};           // section handle, offset
    memcpy(screen.dibHeader, fields, sizeof fields);
    return screen;
}

ScreenDescription BitmapOnly(int32_t width, int32_t height, uint16_t bits) { return {width, height, bits, false, {}}; }

uint32_t Entry(const CaptureHeader& header, int i) {
    uint32_t value;
    memcpy(&value, &header.colorTable[i], 4);
    return value;
}

struct HeaderCase {
    const char* name;
    OsVersion os;
    ScreenDescription screen;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    uint32_t clrUsed;
    std::vector<uint32_t> entries;  // the first colour-table entries, as little-endian words
};

TEST_F(CaptureTest, HeaderFollowsTheDescriptionAndTheDepth) {
    fake.palette = {{10, 20, 30, 0}, {40, 50, 60, 0}};  // two entries reported: a partial palette
    const std::vector<uint32_t> greys = {0x000000, 0x848484, 0xC6C6C6, 0xFFFFFF};
    const std::vector<uint32_t> masksAndSection = {0xF800, 0x07E0, 0x001F, 0xABCD, 0x10};
    const HeaderCase cases[] = {
        {"CE 16-bit description copied", CE_2_11, DibDescription(240, 320, 16, 3, 153600, 0), 16, 3, 153600, 0,
         masksAndSection},
        {"CE 3.0 is not older than 2.10", CE_3_0, DibDescription(240, 320, 16, 3, 153600, 0), 16, 3, 153600, 0,
         masksAndSection},
        {"CE 2-bit description: four greys", CE_2_11, DibDescription(240, 320, 2, 0, 19200, 4), 4, 0, 38400, 4, greys},
        {"CE 8-bit description: palette over the copied words", CE_2_11, DibDescription(240, 320, 8, 0, 76800, 256), 8,
         0, 76800, 256, {0x0A141E, 0x28323C, 0, 0, 0, 0}},
        {"desktop 16-bit: 5-6-5 bit fields", CE_2_11, BitmapOnly(240, 320, 16), 16, 3, 153600, 0,
         {0xF800, 0x07E0, 0x001F, 0}},
        {"desktop 32-bit", CE_2_11, BitmapOnly(240, 320, 32), 32, 0, 307200, 0, {0, 0, 0}},
        {"desktop 24-bit rows padded", CE_2_11, BitmapOnly(241, 2, 24), 24, 0, 1448, 0, {0}},
        {"desktop 8-bit: palette", CE_2_11, BitmapOnly(240, 320, 8), 8, 0, 76800, 256, {0x0A141E, 0x28323C, 0}},
        {"desktop 4-bit: palette", CE_2_11, BitmapOnly(240, 320, 4), 4, 0, 38400, 16, {0x0A141E, 0x28323C, 0}},
        {"desktop 2-bit: four greys", CE_2_11, BitmapOnly(240, 320, 2), 4, 0, 38400, 4, greys},
        {"2-bit, width not a multiple of 8", CE_2_11, BitmapOnly(238, 320, 2), 4, 0, 38080, 4, greys},
        {"old OS 2-bit: four greys", CE_2_0, DibDescription(240, 320, 2, 0, 0, 0), 4, 0, 38400, 4, greys},
        {"old OS 16-bit: hand-built, image size counted", CE_2_0, DibDescription(240, 320, 16, 3, 153600, 0), 16, 0,
         153600, 0, {0, 0, 0, 0, 0}},
        {"old OS 8-bit: no colours used, table stays empty", CE_2_0, BitmapOnly(240, 320, 8), 8, 0, 76800, 0, {0, 0}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureHeader header{};
        uint16_t depth = BuildCaptureHeader(c.os, c.screen, &header);
        AdjustHeaderForDepth(depth, nullptr, &header);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, c.screen.width);
        EXPECT_EQ(header.biHeight, c.screen.height);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, c.bitCount);
        EXPECT_EQ(header.biCompression, c.compression);
        EXPECT_EQ(header.biSizeImage, c.sizeImage);
        EXPECT_EQ(header.biClrUsed, c.clrUsed);
        for (size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(Entry(header, i), c.entries[i]) << "entry " << i;
    }
}

TEST_F(CaptureTest, PaletteIsConvertedFieldByFieldAndKeptWhenNoneIsReported) {
    fake.palette.resize(256);
    for (int i = 0; i < 256; ++i) fake.palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0x55};
    CaptureHeader header{};
    AdjustHeaderForDepth(BuildCaptureHeader(CE_2_11, DibDescription(240, 320, 8, 0, 76800, 256), &header), nullptr,
                         &header);
    for (int i = 0; i < 256; ++i) {
        const ColorEntry expected = {uint8_t(i / 2), uint8_t(255 - i), uint8_t(i), 0};  // blue, green, red, 0
        EXPECT_EQ(memcmp(&header.colorTable[i], &expected, 4), 0) << i;
    }
    fake.palette.clear();
    CaptureHeader kept{};
    AdjustHeaderForDepth(BuildCaptureHeader(CE_2_11, DibDescription(240, 320, 8, 0, 76800, 256), &kept), nullptr,
                         &kept);
    EXPECT_EQ(Entry(kept, 0), 0xF800u) << "the copied masks stay";
    EXPECT_EQ(Entry(kept, 4), 0x10u);
}

TEST_F(CaptureTest, ColourCountBeyondTheTableIsBoundedByIt) {
    fake.palette.assign(300, {1, 2, 3, 0});
    CaptureHeader header{};
    AdjustHeaderForDepth(BuildCaptureHeader(CE_2_11, DibDescription(240, 320, 8, 0, 76800, 100000), &header), nullptr,
                         &header);
    EXPECT_EQ(Entry(header, 255), 0x010203u);
}

// Bits whose every 1920-byte chunk starts with its own number, so order and offsets show.
std::vector<uint8_t> NumberedBits(size_t size) {
    std::vector<uint8_t> bits(size);
    for (size_t i = 0; i < size; ++i) bits[i] = static_cast<uint8_t>(i / 1920 * 7 + i % 5);
    return bits;
}

TEST_F(CaptureTest, TransferSendsWholeChunksInOrderEachAfterAnAcknowledgement) {
    struct Case {
        uint32_t sizeImage;
        uint32_t chunks;
    } cases[] = {{40 * 1920, 40}, {1000, 0}, {4000, 2}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeImage);
        ResetFakePlatform();
        CaptureHeader header{};
        header.biSizeImage = c.sizeImage;
        const std::vector<uint8_t> bits = NumberedBits(c.sizeImage);
        fake.Script(AckBytes(c.chunks + 1));
        SendCaptureTransfer(header, bits.data());
        ASSERT_EQ(fake.output.size(), 1064u + 1920u * c.chunks);
        EXPECT_EQ(memcmp(fake.output.data(), &header, 1064), 0);
        EXPECT_EQ(Bytes(fake.output.begin() + 1064, fake.output.end()), Bytes(bits.begin(), bits.begin() + 1920 * c.chunks));
        EXPECT_EQ(fake.inputAt, fake.input.size()) << "every acknowledgement is read";
        EXPECT_FALSE(deviceState.streamFailed);
    }
}

// Acknowledgements interleave with chunks: a stream that stops acknowledging stops the transfer.
TEST_F(CaptureTest, TransferStopsWhenTheStreamDies) {
    CaptureHeader header{};
    header.biSizeImage = 5 * 1920;
    const std::vector<uint8_t> bits = NumberedBits(header.biSizeImage);
    fake.Script(AckBytes(2));
    SendCaptureTransfer(header, bits.data());
    EXPECT_EQ(fake.output.size(), 1064u + 2 * 1920u);
    EXPECT_TRUE(deviceState.streamFailed);
}

struct CaptureRun {
    const char* name;
    bool failSection;
    size_t sectionBytes;
    uint32_t announced;  // biSizeImage in the header that travels
};

// A whole capture in a session: the header announces exactly what follows, also when the section
// is missing or smaller than the description says; the session reads on at the right byte.
TEST_F(CaptureTest, SessionCaptureKeepsTheStreamInStep) {
    const CaptureRun runs[] = {
        {"16-bit screen", false, 153600, 153600},
        {"no DIB section", true, 0, 0},
        {"section smaller than described", false, 10000, 10000},
    };
    for (const CaptureRun& r : runs) {
        SCOPED_TRACE(r.name);
        ResetFakePlatform();
        fake.screen = BitmapOnly(240, 320, 16);
        fake.failDibSection = r.failSection;
        fake.screenBits = NumberedBits(r.sectionBytes);
        const uint32_t chunks = r.announced / 1920;
        RunScript(Join({RecordBytes(CODE_COMMAND, CMD_CAPTURE_SCREEN), AckBytes(chunks + 1),
                        RecordBytes(0x100, 0x41, 0x1E)}));
        ASSERT_EQ(fake.output.size(), 40u + 1064u + 1920u * chunks);
        CaptureHeader sent{};
        ASSERT_TRUE(DecodeCaptureHeader(fake.output.data() + 40, 1064, &sent));
        EXPECT_EQ(sent.biSizeImage, r.announced);
        EXPECT_EQ(sent.biWidth, 240);
        EXPECT_EQ(sent.biHeight, 320);
        EXPECT_EQ(memcmp(fake.sectionHeader.data() + 40, sent.colorTable, 1024), 0)
            << "the section is made from the header that travels";
        EXPECT_EQ(Bytes(fake.output.begin() + 40 + 1064, fake.output.end()),
                  Bytes(fake.screenBits.begin(), fake.screenBits.begin() + 1920 * chunks));
        EXPECT_EQ(fake.CallsOf(FakeOp::Key).front(), KeyCall(0x41, 0x1E, 4)) << "the next record is read in step";
        EXPECT_FALSE(fake.screenOpen) << "everything of the capture is released";
    }
}

}  // namespace
