// Frames from the device's encoder through the desktop's reader: after every frame the desktop
// holds the device's picture byte for byte, at every depth a screen can have (1, 4 and 8 bits with
// a palette, 16 and 32 with bit fields, 24) and at odd widths, through typing-sized changes, new
// colours, whole new pictures, new sizes and a refused frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "desktop/frames.h"
#include "device/device.h"
#include "device/tests/fake_platform.h"

namespace {

struct Screen {
    CaptureHeader format;
    Bytes bits;
};

Screen NewScreen(int32_t width, int32_t height, uint16_t bitCount) {
    CaptureHeader captured{};
    captured.biSize = 40;
    captured.biWidth = width;
    captured.biHeight = height;
    captured.biPlanes = 1;
    captured.biBitCount = bitCount;
    if (bitCount == 16 || bitCount == 32) {
        captured.biCompression = 3;
        const uint32_t masks16[3] = {0xF800, 0x07E0, 0x001F}, masks32[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        memcpy(captured.colorTable, bitCount == 16 ? masks16 : masks32, sizeof masks16);
    } else if (bitCount <= 8) {
        captured.biClrUsed = bitCount == 8 ? 256 : 0;  // 1 and 4 bits: the whole table, implied
        for (int i = 0; i < (1 << bitCount); ++i) captured.colorTable[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    }
    Screen screen{FrameFormat(captured), {}};
    screen.bits.assign(DibImageSize(screen.format), 0xFF);  // a white page
    return screen;
}

// Noise over a block of rows and bytes: text, a menu or a new picture.
void Paint(Screen* screen, std::mt19937* random, uint32_t firstRow, uint32_t rows, uint32_t firstByte, uint32_t bytes) {
    const uint32_t stride = DibRowBytes(screen->format.biWidth, screen->format.biBitCount);
    if (firstByte >= stride) return;
    bytes = std::min(bytes, stride - firstByte);  // narrow rows of few bits
    for (uint32_t row = firstRow; row < firstRow + rows; ++row) {
        for (uint32_t byte = firstByte; byte < firstByte + bytes; ++byte) {
            screen->bits[size_t{row} * stride + byte] = static_cast<uint8_t>((*random)() % 4 == 0 ? (*random)() : 0);
        }
    }
}

class RoundTrip {
public:
    RoundTrip() {
        ResetFakePlatform();
        ResetFrames(&frames_, FRAME_COMPRESSION);
    }
    ~RoundTrip() {
        ReleaseFrames(&frames_);
        EXPECT_EQ(fake.liveAllocations, 0);
    }

    // One frame of `screen`, read by the desktop, which then holds the screen exactly; refuse:
    // the desktop acknowledges nothing. Returns the frame's verdict.
    FrameVerdict Frame(const Screen& screen, bool refuse = false) {
        const uint32_t size = BuildFrame(&frames_, ++id_, screen.format, screen.bits.data());
        EXPECT_GT(size, 0u);
        FrameHeader header{};
        DecodeFrameHeader(frames_.frame, size, &header);
        EXPECT_TRUE(FrameHeaderInStep(header));
        const FrameOutcome outcome = TakeFrame(&held_, header, frames_.frame + sizeof header, header.packedBytes);
        if (outcome.verdict == FrameVerdict::Changed || outcome.verdict == FrameVerdict::Unchanged) {
            EXPECT_EQ(held_.id, id_);
            EXPECT_EQ(memcmp(&held_.format, &screen.format, sizeof screen.format), 0);
            EXPECT_EQ(Bytes(held_.bits.get(), held_.bits.get() + held_.format.biSizeImage), screen.bits);
        }
        NoteFrameAck(&frames_, refuse ? 0 : held_.id, screen.format, screen.bits.data());
        if (refuse) held_ = HeldPicture{};
        return outcome.verdict;
    }

private:
    FrameState frames_{};
    HeldPicture held_{};
    uint32_t id_ = 0;
};

struct DepthCase {
    int32_t width, height;
    uint16_t bitCount;
};

TEST(FramesRoundTrip, TheDesktopHoldsTheDevicesPictureAfterEveryFrame) {
    const DepthCase cases[] = {{240, 320, 16}, {240, 320, 8}, {241, 13, 8}, {800, 600, 16}, {241, 320, 1},
                               {237, 320, 4},  {241, 77, 24},  {239, 320, 32}, {640, 240, 32}};
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bitCount));
        std::mt19937 random(c.width * c.bitCount);
        RoundTrip trip;
        Screen screen = NewScreen(c.width, c.height, c.bitCount);
        const uint32_t stride = DibRowBytes(c.width, c.bitCount);
        EXPECT_EQ(trip.Frame(screen), FrameVerdict::Changed);
        EXPECT_EQ(trip.Frame(screen), FrameVerdict::Unchanged);
        const uint32_t line = static_cast<uint32_t>(c.height) / 3, lineRows = std::min(14u, line);
        for (uint32_t key = 0; key < 5; ++key) {  // a character, and the caret beside it
            const uint32_t column = (10 + key * 8) % (stride - 9);  // narrow rows of few bits wrap
            Paint(&screen, &random, line, lineRows, column, 8);
            Paint(&screen, &random, line, lineRows, column + 10, 1);
            EXPECT_EQ(trip.Frame(screen), FrameVerdict::Changed);
        }
        Paint(&screen, &random, 0, static_cast<uint32_t>(c.height) / 2, 0, stride / 3);  // a menu opens
        Paint(&screen, &random, static_cast<uint32_t>(c.height) - 1, 1, 0, stride);     // the bottom row
        EXPECT_EQ(trip.Frame(screen), FrameVerdict::Changed);
        screen.format.colorTable[c.bitCount == 8 ? 200 : 1].red ^= 0x40;  // new colours, same pixels
        EXPECT_EQ(trip.Frame(screen), FrameVerdict::Changed);
        EXPECT_EQ(trip.Frame(screen, true), FrameVerdict::Unchanged);  // then refused by the desktop
        Paint(&screen, &random, 1, 3, 0, 4);
        EXPECT_EQ(trip.Frame(screen), FrameVerdict::Changed);
        Paint(&screen, &random, 0, static_cast<uint32_t>(c.height), 0, stride);  // a whole new picture
        EXPECT_EQ(trip.Frame(screen), FrameVerdict::Changed);
        screen = NewScreen(c.height, c.width, c.bitCount);  // turned on its side
        EXPECT_EQ(trip.Frame(screen), FrameVerdict::Changed);
    }
}

}  // namespace
