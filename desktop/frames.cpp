// Live frames: a frame's sections inflated and laid into the held picture as they arrive.
#include "desktop/frames.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "desktop/capture.h"

namespace {

constexpr size_t INFLATE_PIECE = 16384;

uint32_t Rows(const CaptureHeader& format) { return DibRows(format.biHeight); }

uint32_t Stride(const CaptureHeader& format) { return static_cast<uint32_t>(DibRowBytes(format.biWidth, format.biBitCount)); }

void Forget(HeldPicture* held) {
    held->id = 0;
    held->format = CaptureHeader{};
    held->bits.reset();
}

// A picture the desktop shows as it would show a live refresh, whose announced image size is
// exactly what its rows take.
bool ShowableFormat(const CaptureHeader& format) {
    return PlanLiveCapture(format).verdict == CaptureVerdict::Usable &&
           format.biSizeImage == DibImageBytes(format.biWidth, format.biHeight, format.biBitCount);
}

// Rectangles may cover the same rows again and again: more raw bytes than the largest frame of
// the picture would keep the desktop inflating for nothing.
bool RawBytesFit(const FrameHeader& header, const CaptureHeader& format) {
    return header.rawBytes <= LargestFrameRawBytes(format);
}

// A format section: the first of a key frame makes the picture; a later one may only bring new
// colours for the picture there is.
void TakeFormat(FrameReader* reader) {
    CaptureHeader format;
    DecodeCaptureHeader(reader->part, sizeof reader->part, &format);
    HeldPicture* held = reader->held;
    if (!ShowableFormat(format) || !RawBytesFit(reader->header, format)) {
        reader->refused = true;
        return;
    }
    reader->newFormat = true;
    if (held->bits) {
        if (!SameDibGeometry(held->format, format)) reader->refused = true;
        else held->format = format;
        return;
    }
    held->bits.reset(new (std::nothrow) uint8_t[format.biSizeImage]());
    if (!held->bits) {
        reader->refused = reader->noMemory = true;
        return;
    }
    held->format = format;
    reader->stride = Stride(format);
}

void TakeRectPlace(FrameReader* reader) {
    FrameRectangle& rect = reader->rect;
    DecodeFrameRectangle(reader->part, sizeof reader->part, &rect);
    const HeldPicture* held = reader->held;
    const bool inside = held->bits && rect.rowCount != 0 && rect.byteCount != 0 &&
                        rect.firstRow < Rows(held->format) && rect.rowCount <= Rows(held->format) - rect.firstRow &&
                        rect.firstByte < reader->stride && rect.byteCount <= reader->stride - rect.firstByte;
    if (!inside) {
        reader->refused = true;
        return;
    }
    reader->rectRow = 0;
    reader->rectByte = 0;
    reader->expect = FrameReader::Expect::RectBytes;
    reader->changedFrom = std::min(reader->changedFrom, rect.firstRow);
    reader->changedTo = std::max(reader->changedTo, rect.firstRow + rect.rowCount);
}

// Gathers a section's fixed part; true once it is whole.
bool Gather(FrameReader* reader, const uint8_t** bytes, size_t* size, size_t want) {
    const size_t take = std::min(want - reader->partHave, *size);
    memcpy(reader->part + reader->partHave, *bytes, take);
    reader->partHave += take;
    *bytes += take;
    *size -= take;
    return reader->partHave == want;
}

// The rectangle's bytes go straight to their rows.
void PlaceRectBytes(FrameReader* reader, const uint8_t** bytes, size_t* size) {
    const FrameRectangle& rect = reader->rect;
    while (*size > 0 && reader->rectRow < rect.rowCount) {
        const size_t take = std::min<size_t>(rect.byteCount - reader->rectByte, *size);
        uint8_t* at = reader->held->bits.get() + size_t{rect.firstRow + reader->rectRow} * reader->stride +
                      rect.firstByte + reader->rectByte;
        memcpy(at, *bytes, take);
        *bytes += take;
        *size -= take;
        reader->rectByte += static_cast<uint32_t>(take);
        if (reader->rectByte == rect.byteCount) {
            reader->rectByte = 0;
            ++reader->rectRow;
        }
    }
    if (reader->rectRow == rect.rowCount) reader->expect = FrameReader::Expect::SectionKind;
}

// Inflated bytes, section by section.
void TakeSections(FrameReader* reader, const uint8_t* bytes, size_t size) {
    using Expect = FrameReader::Expect;
    while (size > 0 && !reader->refused) {
        switch (reader->expect) {
        case Expect::SectionKind:
            reader->partHave = 0;
            if (*bytes == FRAME_SECTION_FORMAT) reader->expect = Expect::Format;
            else if (*bytes == FRAME_SECTION_RECT) reader->expect = Expect::RectPlace;
            else reader->refused = true;
            ++bytes;
            --size;
            break;
        case Expect::Format:
            if (Gather(reader, &bytes, &size, sizeof(CaptureHeader))) {
                reader->expect = Expect::SectionKind;
                TakeFormat(reader);
            }
            break;
        case Expect::RectPlace:
            if (Gather(reader, &bytes, &size, sizeof(FrameRectangle))) TakeRectPlace(reader);
            break;
        case Expect::RectBytes:
            PlaceRectBytes(reader, &bytes, &size);
            break;
        }
    }
}

}  // namespace

bool FrameHeaderInStep(const FrameHeader& header) {
    return header.magic == FRAME_MAGIC && header.packedBytes <= FRAME_MAX_BYTES;
}

void StartFrame(FrameReader* reader, HeldPicture* held, const FrameHeader& header) {
    *reader = FrameReader{};
    reader->held = held;
    reader->header = header;
    reader->expect = FrameReader::Expect::SectionKind;
    reader->changedFrom = UINT32_MAX;
    // A frame must be new and build on what is held; a key frame builds on nothing.
    const bool keyFrame = header.baseId == 0;
    reader->refused = header.frameId == 0 || header.frameId == held->id || (!keyFrame && header.baseId != held->id) ||
                      (header.rawBytes == 0) != (header.packedBytes == 0) || header.rawBytes > FRAME_MAX_BYTES;
    if (keyFrame) Forget(held);
    if (held->bits && !RawBytesFit(header, held->format)) reader->refused = true;
    reader->stride = held->bits ? Stride(held->format) : 0;
    if (!reader->refused && header.packedBytes != 0) {
        reader->streamStarted = inflateInit(&reader->stream) == Z_OK;
        reader->refused = !reader->streamStarted;
    }
}

void ReadFramePart(FrameReader* reader, const uint8_t* bytes, size_t size) {
    z_stream& stream = reader->stream;
    uint8_t piece[INFLATE_PIECE];
    bool outputPending = false;  // zlib filled the last piece and may hold more
    while (!reader->refused && (size > 0 || outputPending)) {
        // Nothing may follow the end of the data.
        if (reader->ended) {
            reader->refused = true;
            break;
        }
        const uInt given = static_cast<uInt>(std::min<size_t>(size, INFLATE_PIECE));
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = given;
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = sizeof piece - stream.avail_out;
        const uInt consumed = given - stream.avail_in;
        // A piece that was exactly the last of the output: zlib has nothing more to give.
        if (result == Z_BUF_ERROR && produced == 0 && given == 0) break;
        if (result != Z_OK && result != Z_STREAM_END) reader->refused = true;
        reader->ended = result == Z_STREAM_END;
        outputPending = !reader->ended && stream.avail_out == 0;
        // The data may not inflate to more than the header said, however it is made.
        if (stream.total_out > reader->header.rawBytes) reader->refused = true;
        TakeSections(reader, piece, produced);
        bytes += consumed;
        size -= consumed;
    }
}

FrameOutcome FinishFrame(FrameReader* reader) {
    HeldPicture* held = reader->held;
    const FrameHeader& header = reader->header;
    const bool keyFrame = header.baseId == 0;
    // The data must end where the header says, between two sections, and a key frame must have
    // made a picture.
    const bool whole = header.packedBytes == 0 ||
                       (reader->ended && reader->stream.total_in == header.packedBytes &&
                        reader->stream.total_out == header.rawBytes);
    if (!whole || reader->expect != FrameReader::Expect::SectionKind || !held->bits) reader->refused = true;
    if (reader->streamStarted) inflateEnd(&reader->stream);
    reader->streamStarted = false;
    if (reader->refused) {
        Forget(held);
        return {reader->noMemory ? FrameVerdict::NoMemory : FrameVerdict::Refused, keyFrame, true, 0, 0};
    }
    held->id = header.frameId;
    if (header.rawBytes == 0) return {FrameVerdict::Unchanged, keyFrame, false, 0, 0};
    if (keyFrame || reader->newFormat) return {FrameVerdict::Changed, keyFrame, true, 0, 0};
    return {FrameVerdict::Changed, false, false, reader->changedFrom, reader->changedTo - reader->changedFrom};
}

FrameOutcome TakeFrame(HeldPicture* held, const FrameHeader& header, const uint8_t* packed, size_t size) {
    FrameReader reader;
    StartFrame(&reader, held, header);
    ReadFramePart(&reader, packed, size);
    return FinishFrame(&reader);
}
