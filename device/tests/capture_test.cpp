// Capture header for each screen depth and OS path, palette conversion, and the chunk transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
    const std::vector<uint32_t> blackWhite = {0x000000, 0xFFFFFF, 0, 0, 0};
    const std::vector<uint32_t> masksAndSection = {0xF800, 0x07E0, 0x001F, 0xABCD, 0x10};
    // The reported entries, then the grey ramp of the table's size.
    const std::vector<uint32_t> palette8 = {0x0A141E, 0x28323C, 0x020202, 0x030303, 0x040404, 0x050505};
    const std::vector<uint32_t> palette4 = {0x0A141E, 0x28323C, 0x222222, 0x333333, 0x444444, 0x555555};
    const HeaderCase cases[] = {
        {"CE 16-bit description copied", CE_2_11, DibDescription(240, 320, 16, 3, 153600, 0), 16, 3, 153600, 0,
         masksAndSection},
        {"CE 3.0 is not older than 2.10", CE_3_0, DibDescription(240, 320, 16, 3, 153600, 0), 16, 3, 153600, 0,
         masksAndSection},
        {"CE top-down description made bottom-up", CE_2_11, DibDescription(240, -320, 16, 3, 153600, 0), 16, 3, 153600,
         0, masksAndSection},
        {"CE 2-bit description: four greys", CE_2_11, DibDescription(240, 320, 2, 0, 19200, 4), 4, 0, 38400, 4, greys},
        {"CE 8-bit description: palette over the copied words", CE_2_11, DibDescription(240, 320, 8, 0, 76800, 256), 8,
         0, 76800, 256, palette8},
        {"CE 8-bit description counting no colours: all 256", CE_2_11, DibDescription(240, 320, 8, 0, 76800, 0), 8, 0,
         76800, 256, palette8},
        {"CE 4-bit description counting 3 colours: all 16", CE_2_11, DibDescription(240, 320, 4, 0, 38400, 3), 4, 0,
         38400, 16, palette4},
        {"CE 1-bit description: black and white", CE_2_11, DibDescription(240, 320, 1, 0, 9600, 0), 1, 0, 9600, 2,
         blackWhite},
        {"desktop 16-bit: 5-6-5 bit fields", CE_2_11, BitmapOnly(240, 320, 16), 16, 3, 153600, 0,
         {0xF800, 0x07E0, 0x001F, 0}},
        {"desktop 32-bit", CE_2_11, BitmapOnly(240, 320, 32), 32, 0, 307200, 0, {0, 0, 0}},
        {"desktop 24-bit rows padded", CE_2_11, BitmapOnly(241, 2, 24), 24, 0, 1448, 0, {0}},
        {"desktop 8-bit: palette", CE_2_11, BitmapOnly(240, 320, 8), 8, 0, 76800, 256, palette8},
        {"desktop 4-bit: palette", CE_2_11, BitmapOnly(240, 320, 4), 4, 0, 38400, 16, palette4},
        {"desktop 2-bit: four greys", CE_2_11, BitmapOnly(240, 320, 2), 4, 0, 38400, 4, greys},
        {"2-bit, width not a multiple of 8: rows padded", CE_2_11, BitmapOnly(238, 320, 2), 4, 0, 38400, 4, greys},
        {"desktop 1-bit: black and white", CE_2_11, BitmapOnly(240, 320, 1), 1, 0, 10240, 2, blackWhite},
        {"old OS 2-bit: four greys", CE_2_0, DibDescription(240, 320, 2, 0, 0, 0), 4, 0, 38400, 4, greys},
        {"old OS 16-bit: hand-built, image size counted", CE_2_0, DibDescription(240, 320, 16, 3, 153600, 0), 16, 0,
         153600, 0, {0, 0, 0, 0, 0}},
        {"old OS 8-bit: palette", CE_2_0, BitmapOnly(240, 320, 8), 8, 0, 76800, 256, palette8},
        {"old OS 4-bit: palette", CE_2_0, BitmapOnly(240, 320, 4), 4, 0, 38400, 16, palette4},
        {"old OS 1-bit: black and white", CE_2_0, BitmapOnly(240, 320, 1), 1, 0, 10240, 2, blackWhite},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureHeader header{};
        uint16_t depth = BuildCaptureHeader(c.os, c.screen, &header);
        AdjustHeaderForDepth(depth, nullptr, &header);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, c.screen.width);
        EXPECT_EQ(header.biHeight, std::abs(c.screen.height)) << "bottom-up";
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, c.bitCount);
        EXPECT_EQ(header.biCompression, c.compression);
        EXPECT_EQ(header.biSizeImage, c.sizeImage);
        EXPECT_EQ(header.biClrUsed, c.clrUsed);
        for (size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(Entry(header, i), c.entries[i]) << "entry " << i;
    }
}

// Each source of colours covers the entries it reports: the system palette first, then the screen
// bitmap's own table, then a grey ramp from black to white.
TEST_F(CaptureTest, PaletteComesFromTheSystemElseTheScreensOwnTableElseGreys) {
    std::vector<PaletteEntry> system(256);
    for (int i = 0; i < 256; ++i) system[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0x55};
    const std::vector<ColorEntry> own(16, ColorEntry{7, 8, 9, 0x66});
    const struct {
        const char* name;
        std::vector<PaletteEntry> system;
        std::vector<ColorEntry> own;
        uint16_t depth;
        std::vector<std::pair<int, uint32_t>> entries;  // index, little-endian RGBQUAD
    } cases[] = {
        {"system palette, converted field by field", system, own, 8,
         {{0, 0x00FF00}, {1, 0x01FE00}, {200, 0xC83764}, {255, 0xFF007F}}},
        {"the screen's own table", {}, own, 4, {{0, 0x090807}, {15, 0x090807}}},
        {"greys when nothing is reported", {}, {}, 8, {{0, 0x000000}, {128, 0x808080}, {255, 0xFFFFFF}}},
        {"greys on a 16-colour screen", {}, {}, 4, {{0, 0x000000}, {1, 0x111111}, {15, 0xFFFFFF}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFakePlatform();
        fake.palette = c.system;
        fake.screenTable = c.own;
        CaptureHeader header{};
        AdjustHeaderForDepth(BuildCaptureHeader(CE_2_11, DibDescription(240, 320, c.depth, 0, 0, 0), &header),
                             nullptr, &header);
        EXPECT_EQ(header.biClrUsed, 1u << c.depth);
        for (const auto& entry : c.entries) EXPECT_EQ(Entry(header, entry.first), entry.second) << entry.first;
    }
}

TEST_F(CaptureTest, ColourCountBeyondTheTableIsBoundedByIt) {
    fake.palette.assign(300, {1, 2, 3, 0});
    CaptureHeader header{};
    AdjustHeaderForDepth(BuildCaptureHeader(CE_2_11, DibDescription(240, 320, 8, 0, 76800, 100000), &header), nullptr,
                         &header);
    EXPECT_EQ(header.biClrUsed, 256u);
    EXPECT_EQ(Entry(header, 255), 0x010203u);
}

// Bits whose every 1920-byte chunk starts with its own number, so order and offsets show.
std::vector<uint8_t> NumberedBits(size_t size) {
    std::vector<uint8_t> bits(size);
    for (size_t i = 0; i < size; ++i) bits[i] = static_cast<uint8_t>(i / 1920 * 7 + i % 5);
    return bits;
}

// The bits as the desktop receives them: padded with zeros to `size`.
Bytes Padded(const std::vector<uint8_t>& bits, size_t size) {
    Bytes padded(bits.begin(), bits.begin() + std::min(bits.size(), size));
    padded.resize(size, 0);
    return padded;
}

TEST_F(CaptureTest, TransferSendsWholeChunksInOrderEachAfterAnAcknowledgement) {
    struct Case {
        uint32_t sizeImage;
        uint32_t bitsSize;
        uint32_t chunks;
    } cases[] = {{40 * 1920, 40 * 1920, 40}, {1000, 1000, 0}, {4000, 4000, 2}, {0, 0, 0},
                 {2 * 1920, 2500, 2},   // the last chunk from a zero-padded copy
                 {3 * 1920, 1920, 3}};  // chunks past the bits are all zeros
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sizeImage) + " announced, " + std::to_string(c.bitsSize) + " bits");
        ResetFakePlatform();
        CaptureHeader header{};
        header.biSizeImage = c.sizeImage;
        const std::vector<uint8_t> bits = NumberedBits(c.bitsSize);
        fake.Script(AckBytes(c.chunks + 1));
        SendCaptureTransfer(header, bits.data(), c.bitsSize);
        ASSERT_EQ(fake.output.size(), 1064u + 1920u * c.chunks);
        EXPECT_EQ(memcmp(fake.output.data(), &header, 1064), 0);
        EXPECT_EQ(Bytes(fake.output.begin() + 1064, fake.output.end()), Padded(bits, 1920 * c.chunks));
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
    SendCaptureTransfer(header, bits.data(), header.biSizeImage);
    EXPECT_EQ(fake.output.size(), 1064u + 2 * 1920u);
    EXPECT_TRUE(deviceState.streamFailed);
}

TEST_F(CaptureTest, AnnouncedSizeIsRoundedUpToWholeChunks) {
    const uint32_t cases[][2] = {{0, 0}, {1, 1920}, {1920, 1920}, {1921, 3840}, {30000, 30720},
                                 {UINT32_MAX, UINT32_MAX / 1920 * 1920}};
    for (const auto& c : cases) EXPECT_EQ(AnnouncedImageSize(c[0]), c[1]) << c[0];
}

struct CaptureRun {
    const char* name;
    OsVersion os;
    ScreenDescription screen;
    bool failSection;
    size_t sectionBytes;
    uint16_t bitCount;   // in the header that travels
    uint32_t clrUsed;
    uint32_t announced;  // biSizeImage
};

// A whole capture in a session, through each way of describing the screen: the header announces
// the section's whole image in whole chunks, the tail zero-padded, none when no section could be
// made; the section is made bottom-up from the header that travels; the session reads on at the
// right byte.
TEST_F(CaptureTest, SessionCaptureSendsTheWholeImageAndKeepsTheStreamInStep) {
    const CaptureRun runs[] = {
        {"16-bit screen", CE_2_11, BitmapOnly(240, 320, 16), false, 153600, 16, 0, 153600},
        {"no DIB section", CE_2_11, BitmapOnly(240, 320, 16), true, 0, 16, 0, 0},
        {"section smaller than described", CE_2_11, BitmapOnly(240, 320, 16), false, 10000, 16, 0, 11520},
        {"24-bit 100 x 100, not a multiple of 1920", CE_2_11, BitmapOnly(100, 100, 24), false, 30000, 24, 0, 30720},
        {"odd width 241 x 320 x 16", CE_2_11, BitmapOnly(241, 320, 16), false, 154880, 16, 0, 155520},
        {"2-bit 238 x 320 as 4 bits, rows padded", CE_2_11, BitmapOnly(238, 320, 2), false, 38400, 4, 4, 38400},
        {"described 16-bit bit fields", CE_2_11, DibDescription(240, 320, 16, 3, 153600, 0), false, 153600, 16, 0,
         153600},
        {"described 8-bit with a palette", CE_3_0, DibDescription(240, 320, 8, 0, 76800, 0), false, 76800, 8, 256,
         76800},
        {"described top-down 16-bit", CE_2_11, DibDescription(240, -320, 16, 3, 153600, 0), false, 153600, 16, 0,
         153600},
        {"old OS 8-bit", CE_2_0, BitmapOnly(240, 320, 8), false, 76800, 8, 256, 76800},
    };
    for (const CaptureRun& r : runs) {
        SCOPED_TRACE(r.name);
        ResetFakePlatform();
        fake.version = r.os;
        fake.screen = r.screen;
        fake.palette.assign(256, {1, 2, 3, 0});
        fake.failDibSection = r.failSection;
        fake.screenBits = NumberedBits(r.sectionBytes);
        const uint32_t chunks = r.announced / 1920;
        RunScript(Join({RecordBytes(CODE_COMMAND, CMD_CAPTURE_SCREEN), AckBytes(chunks + 1),
                        RecordBytes(0x100, 0x41, 0x1E)}));
        ASSERT_EQ(fake.output.size(), 40u + 1064u + 1920u * chunks);
        CaptureHeader sent{}, section{};
        ASSERT_TRUE(DecodeCaptureHeader(fake.output.data() + 40, 1064, &sent));
        ASSERT_TRUE(DecodeCaptureHeader(fake.sectionHeader.data(), fake.sectionHeader.size(), &section));
        EXPECT_EQ(sent.biSizeImage, r.announced);
        EXPECT_EQ(sent.biWidth, r.screen.width);
        EXPECT_EQ(sent.biHeight, std::abs(r.screen.height));
        EXPECT_EQ(section.biHeight, sent.biHeight) << "the section is bottom-up";
        EXPECT_EQ(sent.biBitCount, r.bitCount);
        EXPECT_EQ(sent.biClrUsed, r.clrUsed);
        if (r.clrUsed == 256) {
            EXPECT_EQ(Entry(sent, 255), 0x010203u) << "the system palette";
        }
        EXPECT_EQ(memcmp(section.colorTable, sent.colorTable, sizeof sent.colorTable), 0)
            << "the section is made from the header that travels";
        EXPECT_EQ(Bytes(fake.output.begin() + 40 + 1064, fake.output.end()), Padded(fake.screenBits, r.announced));
        EXPECT_EQ(fake.CallsOf(FakeOp::Key).front(), KeyCall(0x41, 0x1E, 4)) << "the next record is read in step";
        EXPECT_FALSE(fake.screenOpen) << "everything of the capture is released";
    }
}

}  // namespace
