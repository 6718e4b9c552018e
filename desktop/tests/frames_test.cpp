// Live frames on the desktop: the picture rebuilt from key frames, changes and unchanged frames,
// whatever pieces the packed bytes arrive in, and every frame that gives a doubt refused whole.
#include "desktop/frames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/capture.h"

namespace {

// Tests the desktop side of live frames. A frame is a FrameHeader (magic, id, base id, raw and
// packed byte counts) and a zlib stream. Inflated, that stream is a run of sections: a format
// section carrying a whole CaptureHeader, or a rectangle section with first row, row count, first
// byte and byte count as 32-bit little-endian values, followed by the bytes. Base 0 marks a key
// frame; any other base must equal the held picture's id. An empty payload means unchanged. Frames
// go either through TakeFrame at once or through StartFrame, ReadFramePart and FinishFrame, in
// that order.
typedef std::vector<uint8_t> Bytes;

// A 4 x 2 picture at 16 bits: 8-byte rows.
constexpr uint32_t STRIDE = 8;

// Low byte first, the order in which the rectangle section's fields are written here.
Bytes U32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

CaptureHeader Format(int32_t width = 4, int32_t height = 2, uint16_t bitCount = 16) {
    CaptureHeader format{};
    format.biSize = 40;
    format.biWidth = width;
    format.biHeight = height;
    format.biPlanes = 1;
    format.biBitCount = bitCount;
    // biSizeImage is derived from the rows so that it agrees with the dimensions: 4 x 2 at 16 bits
    // gives 16.
    format.biSizeImage = static_cast<uint32_t>(DibImageBytes(width, height, bitCount));
    return format;
}

// The same rectangle again and again: more raw bytes than any frame of the picture takes.
Bytes RectanglesOverAndOver(const Bytes& rect, uint32_t rawBytesAtLeast) {
    Bytes raw;
    while (raw.size() < rawBytesAtLeast) raw.insert(raw.end(), rect.begin(), rect.end());
    return raw;
}

Bytes FormatSection(const CaptureHeader& format) {
    Bytes section(1 + sizeof(CaptureHeader));
    section[0] = FRAME_SECTION_FORMAT;
    EncodeCaptureHeader(format, &section[1]);
    return section;
}

Bytes RectSection(uint32_t firstRow, uint32_t rowCount, uint32_t firstByte, uint32_t byteCount, Bytes bytes = {}) {
    // With no bytes given, every byte of the rectangle is 0xEE. A section is 17 bytes of tag and
    // fields plus rowCount * byteCount bytes.
    if (bytes.empty()) bytes.assign(size_t{rowCount} * byteCount, 0xEE);
    return Join({{FRAME_SECTION_RECT}, U32(firstRow), U32(rowCount), U32(firstByte), U32(byteCount), bytes});
}

Bytes Pixels() {
    Bytes pixels(STRIDE * 2);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
    return pixels;
}

Bytes Pack(const Bytes& raw) {
    Bytes packed(compressBound(raw.size()));
    uLongf size = packed.size();
    EXPECT_EQ(compress2(packed.data(), &size, raw.data(), raw.size(), 1), Z_OK);
    packed.resize(size);
    return packed;
}

struct Frame {
    FrameHeader header;
    Bytes packed;
};

Frame MakeFrame(uint32_t id, uint32_t base, const Bytes& raw) {
    // An empty raw payload is sent with no zlib stream at all, packed size 0. The packed size is
    // filled in only after packing.
    Frame frame{{FRAME_MAGIC, id, base, static_cast<uint32_t>(raw.size()), 0}, raw.empty() ? Bytes{} : Pack(raw)};
    frame.header.packedBytes = static_cast<uint32_t>(frame.packed.size());
    return frame;
}

FrameOutcome Take(HeldPicture* held, const Frame& frame) {
    return TakeFrame(held, frame.header, frame.packed.data(), frame.packed.size());
}

Bytes HeldBits(const HeldPicture& held) {
    // Copies biSizeImage bytes of the held picture, or nothing when no bits are held, so a
    // forgotten picture compares equal to an empty vector.
    return held.bits ? Bytes(held.bits.get(), held.bits.get() + held.format.biSizeImage) : Bytes{};
}

// The picture of key frame 1: the 4 x 2 picture with Pixels().
void HoldKeyFrame(HeldPicture* held) {
    const FrameOutcome outcome = Take(held, MakeFrame(1, 0, Join({FormatSection(Format()), RectSection(0, 2, 0, STRIDE, Pixels())})));
    ASSERT_EQ(outcome.verdict, FrameVerdict::Changed);
}

TEST(Frames, KeyFrameChangesColoursAndNothingRebuildThePicture) {
    HeldPicture held{};
    const Frame key = MakeFrame(1, 0, Join({FormatSection(Format()), RectSection(0, 2, 0, STRIDE, Pixels())}));
    FrameOutcome outcome = Take(&held, key);
    EXPECT_EQ(outcome.verdict, FrameVerdict::Changed);
    EXPECT_TRUE(outcome.keyFrame);
    EXPECT_TRUE(outcome.wholePicture);
    EXPECT_EQ(held.id, 1u);
    EXPECT_EQ(held.format.biWidth, 4);
    EXPECT_EQ(HeldBits(held), Pixels());

    // Frame 2, built on 1, changes bytes 2 to 4 of row 1 and byte 7 of row 0. Every other byte
    // keeps the key frame's value, and the reported span runs from row 0 for two rows.
    outcome = Take(&held, MakeFrame(2, 1, Join({RectSection(1, 1, 2, 3, {0xA0, 0xA1, 0xA2}), RectSection(0, 1, 7, 1, {0xB0})})));
    EXPECT_EQ(outcome.verdict, FrameVerdict::Changed);
    EXPECT_FALSE(outcome.keyFrame);
    EXPECT_FALSE(outcome.wholePicture);
    EXPECT_EQ(outcome.firstRow, 0u) << "the rows both rectangles cover";
    EXPECT_EQ(outcome.rowCount, 2u);
    Bytes expected = Pixels();
    expected[STRIDE + 2] = 0xA0, expected[STRIDE + 3] = 0xA1, expected[STRIDE + 4] = 0xA2, expected[7] = 0xB0;
    EXPECT_EQ(HeldBits(held), expected);

    CaptureHeader recoloured = Format();
    recoloured.colorTable[0] = {0x00, 0xF8, 0, 0};
    // A format section alone, with the same size, changes only the colours, so the bits stay
    // exactly as they were.
    outcome = Take(&held, MakeFrame(3, 2, FormatSection(recoloured)));
    EXPECT_EQ(outcome.verdict, FrameVerdict::Changed);
    EXPECT_TRUE(outcome.wholePicture) << "new colours for every pixel";
    EXPECT_EQ(held.format.colorTable[0].green, 0xF8);
    EXPECT_EQ(HeldBits(held), expected);
    outcome = Take(&held, MakeFrame(4, 3, RectSection(1, 1, 0, 1, {expected[STRIDE]})));
    EXPECT_EQ(outcome.firstRow, 1u) << "a change of the top row alone";
    EXPECT_EQ(outcome.rowCount, 1u);

    // An empty frame built on 4 reports Unchanged yet still moves the held id to 5, so the next
    // change must build on 5.
    EXPECT_EQ(Take(&held, MakeFrame(5, 4, {})).verdict, FrameVerdict::Unchanged);
    EXPECT_EQ(held.id, 5u);
    EXPECT_EQ(HeldBits(held), expected);

    // A key frame replaces the picture, of another size too.
    const Bytes small = {1, 2, 3, 4, 5, 6, 7, 8};
    // 3 x 1 at 16 bits is 6 bytes padded to one 8-byte row, so the new picture holds exactly the 8
    // bytes sent.
    EXPECT_EQ(Take(&held, MakeFrame(6, 0, Join({FormatSection(Format(3, 1)), RectSection(0, 1, 0, 8, small)}))).verdict,
              FrameVerdict::Changed);
    EXPECT_EQ(held.format.biWidth, 3);
    EXPECT_EQ(HeldBits(held), small);
}

TEST(Frames, PackedBytesMayArriveInAnyPieces) {
    const Frame key = MakeFrame(1, 0, Join({FormatSection(Format()), RectSection(0, 2, 0, STRIDE, Pixels())}));
    // Pieces of 1, 3 and 7 bytes split the zlib stream at arbitrary points, the 1-byte case inside
    // its header and check value too; the last size delivers it whole.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, key.packed.size()}) {
        SCOPED_TRACE(piece);
        HeldPicture held{};
        FrameReader reader;
        // StartFrame ties the reader to the held picture and the frame's header before any bytes
        // arrive; FinishFrame then gives the verdict, and the held bits show the picture rebuilt.
        StartFrame(&reader, &held, key.header);
        for (size_t at = 0; at < key.packed.size(); at += piece) {
            ReadFramePart(&reader, key.packed.data() + at, std::min(piece, key.packed.size() - at));
        }
        EXPECT_EQ(FinishFrame(&reader).verdict, FrameVerdict::Changed);
        EXPECT_EQ(HeldBits(held), Pixels());
    }
}

// A large frame inflates in several of the reader's pieces, its rectangles across their edges.
TEST(Frames, LargeFramesInflateWhole) {
    // 800 x 600 at 16 bits has 1600-byte rows and 960000 image bytes, all carried in one rectangle
    // of 600 rows.
    const CaptureHeader format = Format(800, 600);
    Bytes pixels(format.biSizeImage);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 / 3);
    HeldPicture held{};
    const Frame key = MakeFrame(1, 0, Join({FormatSection(format), RectSection(0, 600, 0, 1600, pixels)}));
    EXPECT_EQ(Take(&held, key).verdict, FrameVerdict::Changed);
    EXPECT_EQ(HeldBits(held), pixels);
}

// The device's worst case: new colours, and every other row changed on its own.
TEST(Frames, TheLargestFrameOfAPictureIsTaken) {
    HeldPicture held{};
    HoldKeyFrame(&held);
    CaptureHeader recoloured = Format();
    recoloured.colorTable[0].red = 1;
    const Bytes raw = Join({FormatSection(recoloured), RectSection(0, 1, 0, STRIDE), RectSection(1, 1, 0, STRIDE)});
    // A format section plus two one-row rectangles of 17 + 8 bytes each is exactly what
    // LargestFrameRawBytes allows, so the limit itself must be taken.
    ASSERT_EQ(raw.size(), LargestFrameRawBytes(recoloured));
    EXPECT_EQ(Take(&held, MakeFrame(2, 1, raw)).verdict, FrameVerdict::Changed);
}

struct DoubtCase {
    const char* name;
    std::function<Frame()> frame;  // given to a desktop that holds key frame 1
};

Frame WithHeader(Frame frame, const std::function<void(FrameHeader*)>& change) {
    change(&frame.header);
    return frame;
}

Frame WithPacked(Frame frame, const std::function<void(Bytes*)>& change) {
    change(&frame.packed);
    return frame;
}

std::vector<DoubtCase> DoubtCases() {
    // change is a 2-byte rectangle on row 0, 19 raw bytes in all. Most cases trim it, alter its
    // header or packed bytes, or build on a base that is not held.
    const Bytes change = RectSection(0, 1, 0, 2);
    const Bytes key = Join({FormatSection(Format()), RectSection(0, 2, 0, STRIDE, Pixels())});
    // A height of 0, and a biSizeImage of 8 where the rows take 16, are formats a key frame may
    // not carry.
    CaptureHeader unshowable = Format();
    unshowable.biHeight = 0;
    CaptureHeader understated = Format();
    understated.biSizeImage = 8;
    // Numbers behind the rows: 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so the row check cannot rest
    // on that sum. 6 + 3 bytes runs past an 8-byte row. Cutting change after 9 bytes leaves only
    // the tag, first row and row count. A 33-byte whole-picture rectangle repeated 34 times makes
    // 1122 raw bytes, past 1115, and the key frame's two repeats make 66 bytes after its format.
    return {
        {"built on a frame not held", [=] { return MakeFrame(2, 7, change); }},
        {"frame number 0", [=] { return MakeFrame(0, 1, change); }},
        {"the held frame's number again", [=] { return MakeFrame(1, 1, change); }},
        {"rows beyond the picture", [=] { return MakeFrame(2, 1, RectSection(1, 2, 0, 2)); }},
        {"bytes beyond a row", [=] { return MakeFrame(2, 1, RectSection(0, 1, 6, 3)); }},
        {"a row far beyond", [=] { return MakeFrame(2, 1, RectSection(0xFFFFFFFF, 2, 0, 1)); }},
        {"an empty rectangle", [=] { return MakeFrame(2, 1, RectSection(0, 0, 0, 2)); }},
        {"an unknown section", [=] { return MakeFrame(2, 1, Bytes{3, 0, 0}); }},
        {"a rectangle cut short", [=] { return MakeFrame(2, 1, Bytes(change.begin(), change.end() - 1)); }},
        {"a rectangle place cut short", [=] { return MakeFrame(2, 1, Bytes(change.begin(), change.begin() + 9)); }},
        {"a new size without a key frame", [=] { return MakeFrame(2, 1, FormatSection(Format(2, 2))); }},
        {"a picture no capture could show", [=] { return MakeFrame(2, 0, FormatSection(unshowable)); }},
        {"an image size that is not the rows'", [=] { return MakeFrame(2, 0, FormatSection(understated)); }},
        {"a picture wider than a device screen", [=] { return MakeFrame(2, 0, FormatSection(Format(4097, 1))); }},
        {"a picture taller than a device screen", [=] { return MakeFrame(2, 0, FormatSection(Format(4, 4097))); }},
        {"1 bit, 32000 x 31457, in a few bytes", [=] { return MakeFrame(2, 0, FormatSection(Format(32000, 31457, 1))); }},
        // The largest frame of the 4 x 2 picture takes 1115 raw bytes.
        {"a change over the same rows beyond one picture's bytes",
         [=] { return MakeFrame(2, 1, RectanglesOverAndOver(RectSection(0, 2, 0, STRIDE), 1116)); }},
        {"a key frame over the same rows beyond one picture's bytes",
         [=] { return MakeFrame(2, 0, Join({FormatSection(Format()), RectanglesOverAndOver(RectSection(0, 2, 0, STRIDE), 50)})); }},
        {"a key frame with no format", [=] { return MakeFrame(2, 0, RectSection(0, 1, 0, 2)); }},
        {"a key frame with nothing", [=] { return MakeFrame(2, 0, {}); }},
        {"raw size larger than inflated", [=] { return WithHeader(MakeFrame(2, 0, key), [](FrameHeader* h) { ++h->rawBytes; }); }},
        {"raw size smaller than inflated", [=] { return WithHeader(MakeFrame(2, 0, key), [](FrameHeader* h) { --h->rawBytes; }); }},
        {"raw bytes without packed ones", [=] { return WithHeader(MakeFrame(2, 1, {}), [](FrameHeader* h) { h->rawBytes = 5; }); }},
        {"bytes after the data's end",
         [=] { return WithHeader(WithPacked(MakeFrame(2, 1, change), [](Bytes* p) { p->push_back(0); }),
                                 [](FrameHeader* h) { ++h->packedBytes; }); }},
        {"the data's end missing", [=] { return WithPacked(MakeFrame(2, 1, change), [](Bytes* p) { p->pop_back(); }); }},
        {"a corrupt check value", [=] { return WithPacked(MakeFrame(2, 1, change), [](Bytes* p) { p->back() ^= 1; }); }},
        {"not zlib data", [=] { return WithPacked(MakeFrame(2, 1, change), [](Bytes* p) { (*p)[0] = 0xFF; }); }},
    };
}

// A doubt leaves nothing held, so the acknowledgement asks for a key frame; a key frame that gave
// the doubt says it is one, so the desktop can handle it as a picture it cannot show.
TEST(Frames, EveryDoubtRefusesTheFrameAndForgetsThePicture) {
    // Each case starts from a fresh key frame 1 and feeds the frame in one piece through the
    // reader.
    for (const DoubtCase& c : DoubtCases()) {
        SCOPED_TRACE(c.name);
        HeldPicture held{};
        HoldKeyFrame(&held);
        const Frame frame = c.frame();
        FrameReader reader;
        StartFrame(&reader, &held, frame.header);
        ReadFramePart(&reader, frame.packed.data(), frame.packed.size());
        const FrameOutcome outcome = FinishFrame(&reader);
        EXPECT_EQ(outcome.verdict, FrameVerdict::Refused);
        // keyFrame follows the base id alone, even when the doubt came from the frame's own header
        // or data.
        EXPECT_EQ(outcome.keyFrame, frame.header.baseId == 0);
        EXPECT_EQ(held.id, 0u);
        EXPECT_FALSE(held.bits);
        // The desktop then builds on nothing until the next key frame.
        EXPECT_EQ(Take(&held, MakeFrame(3, 1, {})).verdict, FrameVerdict::Refused);
    }
}

TEST(Frames, HeaderInStepOnlyWithItsMagicAndASizeAFrameCanHave) {
    // packedBytes may equal FRAME_MAX_BYTES but not exceed it. A different magic, or an all-zero
    // header, is out of step.
    EXPECT_TRUE(FrameHeaderInStep({FRAME_MAGIC, 1, 0, 5, FRAME_MAX_BYTES}));
    EXPECT_FALSE(FrameHeaderInStep({FRAME_MAGIC, 1, 0, 5, FRAME_MAX_BYTES + 1}));
    EXPECT_FALSE(FrameHeaderInStep({0x52465600, 1, 0, 5, 5}));
    EXPECT_FALSE(FrameHeaderInStep({0, 0, 0, 0, 0}));
}

}  // namespace
