// Reads a sequence of arbitrary frames as the desktop does, over the one picture it holds. The
// first byte chooses the picture held before the first frame: none, or a key frame of a 13 x 5
// picture at 1, 4, 8 (with a palette), 16, 24 or 32 bits. Then frames, each: a control byte (bit
// 0, the body is sections, which the harness deflates, so that the sections' checks are reached
// without valid zlib data to find; bit 1, the frame is cut: only part of its packed bytes arrive,
// as when the stream fails; bits 2-7, the size of the pieces the packed bytes arrive in), a
// FrameHeader, a u16 body size and the body. Whatever the frames, the reader keeps within the
// picture (the sanitizers watch) and after each either holds a picture it could show under the
// frame's id, with the rows a change covers inside it and every other row untouched, or holds
// nothing; a cut frame is never taken.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "desktop/capture.h"
#include "desktop/frames.h"

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr uint16_t DEPTHS[] = {1, 4, 8, 16, 24, 32};

Bytes Deflate(const uint8_t* raw, size_t size) {
    Bytes packed(compressBound(size));
    uLongf packedSize = packed.size();
    if (compress(packed.data(), &packedSize, raw, size) != Z_OK) abort();
    packed.resize(packedSize);
    return packed;
}

// Key frame 1 of a 13 x 5 picture of this depth.
void HoldKeyFrame(HeldPicture* held, uint16_t bitCount) {
    CaptureHeader format{};
    format.biSize = 40, format.biWidth = 13, format.biHeight = 5, format.biPlanes = 1, format.biBitCount = bitCount;
    const uint32_t stride = static_cast<uint32_t>(DibRowBytes(13, bitCount));
    format.biSizeImage = stride * 5;
    for (int i = 0; bitCount <= 8 && i < (1 << bitCount); ++i) format.colorTable[i] = {uint8_t(i), 0, uint8_t(~i), 0};
    Bytes raw(1 + sizeof(CaptureHeader) + 1 + sizeof(FrameRectangle) + format.biSizeImage, 0x33);
    raw[0] = FRAME_SECTION_FORMAT;
    EncodeCaptureHeader(format, &raw[1]);
    raw[1 + sizeof(CaptureHeader)] = FRAME_SECTION_RECT;
    EncodeFrameRectangle({0, 5, 0, stride}, &raw[2 + sizeof(CaptureHeader)]);
    const Bytes packed = Deflate(raw.data(), raw.size());
    const FrameHeader header{FRAME_MAGIC, 1, 0, static_cast<uint32_t>(raw.size()), static_cast<uint32_t>(packed.size())};
    if (TakeFrame(held, header, packed.data(), packed.size()).verdict != FrameVerdict::Changed) abort();
}

Bytes HeldBits(const HeldPicture& held) {
    return held.bits ? Bytes(held.bits.get(), held.bits.get() + held.format.biSizeImage) : Bytes{};
}

// The held picture after a frame taken, or nothing after one refused; `before` is the picture the
// frame built on.
void CheckHeld(const HeldPicture& held, const FrameHeader& header, const FrameOutcome& outcome, const Bytes& before,
               bool cut) {
    const bool taken = outcome.verdict == FrameVerdict::Changed || outcome.verdict == FrameVerdict::Unchanged;
    if (!taken) {
        if (held.id != 0 || held.bits) abort();
        return;
    }
    if (cut) abort();
    if (held.id != header.frameId || held.id == 0 || !held.bits) abort();
    if (PlanLiveCapture(held.format).verdict != CaptureVerdict::Usable) abort();
    if (held.format.biSizeImage != DibImageBytes(held.format.biWidth, held.format.biHeight, held.format.biBitCount))
        abort();
    if (header.rawBytes > LargestFrameRawBytes(held.format)) abort();
    if (outcome.keyFrame != (header.baseId == 0)) abort();
    const Bytes after = HeldBits(held);
    if (outcome.verdict == FrameVerdict::Unchanged && !outcome.keyFrame && after != before) abort();
    if (outcome.verdict != FrameVerdict::Changed || outcome.wholePicture) return;
    const uint32_t rows = DibRows(held.format.biHeight);
    if (outcome.rowCount == 0 || outcome.firstRow >= rows || outcome.rowCount > rows - outcome.firstRow) abort();
    // Drawing only the changed rows relies on every other row being the one shown already.
    const size_t stride = static_cast<size_t>(DibRowBytes(held.format.biWidth, held.format.biBitCount));
    const size_t from = outcome.firstRow * stride, to = (outcome.firstRow + outcome.rowCount) * stride;
    if (before.size() != after.size() || !std::equal(after.begin(), after.begin() + from, before.begin()) ||
        !std::equal(after.begin() + to, after.end(), before.begin() + to)) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    HeldPicture held{};
    const uint8_t start = data[0] % (1 + sizeof DEPTHS / sizeof DEPTHS[0]);
    if (start != 0) HoldKeyFrame(&held, DEPTHS[start - 1]);
    size_t at = 1;
    while (size - at >= 1 + sizeof(FrameHeader) + 2) {
        const uint8_t control = data[at];
        FrameHeader header;
        DecodeFrameHeader(data + at + 1, sizeof header, &header);
        at += 1 + sizeof header;
        const size_t bodySize = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        const uint8_t* body = data + at + 2;
        at += 2 + bodySize;

        Bytes packed(body, body + bodySize);
        if (control & 1) {
            packed = Deflate(body, bodySize);
            header.rawBytes = static_cast<uint32_t>(bodySize);
            header.packedBytes = static_cast<uint32_t>(packed.size());
        }
        header.magic = FRAME_MAGIC;
        if (header.packedBytes > packed.size()) header.packedBytes = static_cast<uint32_t>(packed.size());
        if (!FrameHeaderInStep(header)) abort();
        const bool cut = (control & 2) && header.packedBytes > 0;
        const size_t given = cut ? header.packedBytes / 2 : header.packedBytes;

        const Bytes before = HeldBits(held);
        FrameReader reader;
        StartFrame(&reader, &held, header);
        const size_t piece = 1 + (control >> 2) * 97;
        for (size_t from = 0; from < given; from += piece) {
            ReadFramePart(&reader, packed.data() + from, std::min(piece, given - from));
        }
        CheckHeld(held, header, FinishFrame(&reader), before, cut);
    }
    return 0;
}
