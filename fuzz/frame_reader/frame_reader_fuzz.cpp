// Reads an arbitrary frame as the desktop does, over a held picture or none. The first byte
// chooses: bit 0, the rest after the header is the frame's sections, which the harness deflates
// (so that the sections' checks are reached without valid zlib data to find); bit 1, the desktop
// first holds a small key frame (id 1); bits 2-7, the size of the pieces the packed bytes arrive
// in. Then a FrameHeader, then the packed bytes or sections. Whatever the frame, the reader keeps
// within the picture (the sanitizers watch) and either holds a picture it could show under the
// frame's id, with the rows a change covers inside it, or holds nothing.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "desktop/capture.h"
#include "desktop/frames.h"

namespace {

// Key frame 1 of an 8 x 4 picture at 16 bits.
void HoldKeyFrame(HeldPicture* held) {
    CaptureHeader format{};
    format.biSize = 40, format.biWidth = 8, format.biHeight = 4, format.biPlanes = 1, format.biBitCount = 16;
    format.biSizeImage = 64;
    std::vector<uint8_t> raw(1 + sizeof(CaptureHeader) + 1 + sizeof(FrameRectangle) + 64, 0x33);
    raw[0] = FRAME_SECTION_FORMAT;
    EncodeCaptureHeader(format, &raw[1]);
    raw[1 + sizeof(CaptureHeader)] = FRAME_SECTION_RECT;
    EncodeFrameRectangle({0, 4, 0, 16}, &raw[2 + sizeof(CaptureHeader)]);
    std::vector<uint8_t> packed(compressBound(raw.size()));
    uLongf size = packed.size();
    if (compress(packed.data(), &size, raw.data(), raw.size()) != Z_OK) abort();
    const FrameHeader header{FRAME_MAGIC, 1, 0, static_cast<uint32_t>(raw.size()), static_cast<uint32_t>(size)};
    if (TakeFrame(held, header, packed.data(), size).verdict != FrameVerdict::Changed) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + sizeof(FrameHeader)) return 0;
    const uint8_t choice = data[0];
    FrameHeader header;
    DecodeFrameHeader(data + 1, sizeof header, &header);
    const uint8_t* rest = data + 1 + sizeof header;
    std::vector<uint8_t> packed(rest, data + size);
    if (choice & 1) {
        packed.assign(compressBound(size), 0);
        uLongf packedSize = packed.size();
        if (compress(packed.data(), &packedSize, rest, data + size - rest) != Z_OK) abort();
        packed.resize(packedSize);
        header.rawBytes = static_cast<uint32_t>(data + size - rest);
        header.packedBytes = static_cast<uint32_t>(packedSize);
    }
    header.magic = FRAME_MAGIC;
    if (header.packedBytes > packed.size()) header.packedBytes = static_cast<uint32_t>(packed.size());
    if (!FrameHeaderInStep(header)) abort();

    HeldPicture held{};
    if (choice & 2) HoldKeyFrame(&held);
    FrameReader reader;
    StartFrame(&reader, &held, header);
    const size_t piece = 1 + (choice >> 2) * 97;
    for (size_t at = 0; at < header.packedBytes; at += piece) {
        ReadFramePart(&reader, packed.data() + at, std::min<size_t>(piece, header.packedBytes - at));
    }
    const FrameOutcome outcome = FinishFrame(&reader);
    if (outcome.verdict == FrameVerdict::Changed || outcome.verdict == FrameVerdict::Unchanged) {
        if (held.id != header.frameId || held.id == 0 || !held.bits) abort();
        if (PlanCapture(held.format).verdict != CaptureVerdict::Usable) abort();
        if (held.format.biSizeImage != DibImageBytes(held.format.biWidth, held.format.biHeight, held.format.biBitCount))
            abort();
        if (outcome.keyFrame != (header.baseId == 0)) abort();
        const bool rowsInside = outcome.rowCount != 0 && outcome.firstRow < static_cast<uint32_t>(held.format.biHeight) &&
                                outcome.rowCount <= static_cast<uint32_t>(held.format.biHeight) - outcome.firstRow;
        if (outcome.verdict == FrameVerdict::Changed && !outcome.wholePicture && !rowsInside) abort();
    } else if (held.id != 0 || held.bits) {
        abort();
    }
    return 0;
}
