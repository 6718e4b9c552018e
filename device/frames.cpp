// Live frames: what changed on the screen since the frame the desktop holds, deflated by zlib.
#include <zlib.h>

#include <cstring>

#include "device/device.h"

// Measured on screens of the emulated device (bench/frame): level 4 codes a whole 240 x 320 screen
// in a fifth fewer bytes than level 1 for a third more time, and in a third of level 6's time for
// a fifth more bytes; typed keys and opened menus cost a few hundred bytes at any level.
// Run-length coding alone (zlib's Z_RLE) gives more bytes than level 1 in no less time.
const FrameCompression FRAME_COMPRESSION = {4, Z_DEFAULT_STRATEGY};

constexpr uint32_t MASK_ENTRIES = 3;
constexpr uint32_t SECTION_HEAD_BYTES = 1;

struct FrameDeflater {
    z_stream stream;
};

// zlib takes its memory where the module takes all of its own.
static voidpf AllocForZlib(voidpf, uInt items, uInt size) {
    return PlatformAllocZeroed(static_cast<size_t>(items) * size);
}

static void FreeForZlib(voidpf, voidpf block) { PlatformFree(block); }

void ResetFrames(FrameState* frames, FrameCompression compression) {
    *frames = FrameState{};
    frames->compression = compression;
}

void ReleaseFrames(FrameState* frames) {
    if (frames->deflater != nullptr) {
        deflateEnd(&frames->deflater->stream);
        PlatformFree(frames->deflater);
    }
    PlatformFree(frames->heldBits);
    PlatformFree(frames->frame);
    ResetFrames(frames, frames->compression);
}

CaptureHeader FrameFormat(const CaptureHeader& captured) {
    CaptureHeader format = captured;
    uint32_t entries = 0;
    if (format.biCompression == DIB_BITFIELDS) {
        entries = MASK_ENTRIES;
    } else if (format.biBitCount <= 8) {
        entries = format.biClrUsed != 0 ? format.biClrUsed : 1u << format.biBitCount;
        if (entries > 256) entries = 256;
    }
    memset(format.colorTable + entries, 0, (256 - entries) * sizeof(ColorEntry));
    format.biSizeImage = DibImageSize(format);
    return format;
}

static bool Feed(z_stream* stream, const void* bytes, uint32_t size) {
    stream->next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    stream->avail_in = size;
    while (stream->avail_in > 0) {
        if (stream->avail_out == 0 || deflate(stream, Z_NO_FLUSH) != Z_OK) return false;
    }
    return true;
}

static bool FeedFormat(z_stream* stream, const CaptureHeader& format) {
    uint8_t section[SECTION_HEAD_BYTES + sizeof(CaptureHeader)] = {FRAME_SECTION_FORMAT};
    EncodeCaptureHeader(format, section + SECTION_HEAD_BYTES);
    return Feed(stream, section, sizeof section);
}

// One rectangle of rows, each row's bytes from firstByte on, taken from the image of `stride`-byte
// rows at `bits`.
static bool FeedRect(z_stream* stream, const FrameRectangle& rect, const uint8_t* bits, uint32_t stride) {
    uint8_t section[SECTION_HEAD_BYTES + sizeof(FrameRectangle)] = {FRAME_SECTION_RECT};
    EncodeFrameRectangle(rect, section + SECTION_HEAD_BYTES);
    if (!Feed(stream, section, sizeof section)) return false;
    const uint8_t* row = bits + size_t{rect.firstRow} * stride + rect.firstByte;
    if (rect.byteCount == stride) return Feed(stream, row, rect.rowCount * stride);  // whole rows lie together
    for (uint32_t i = 0; i < rect.rowCount; ++i, row += stride) {
        if (!Feed(stream, row, rect.byteCount)) return false;
    }
    return true;
}

// Each run of changed rows goes as one rectangle, from the leftmost to the rightmost changed byte
// of its rows: a typed key, a caret or an opened menu is a few small rectangles.
static bool FeedChanges(z_stream* stream, const uint8_t* held, const uint8_t* bits, uint32_t stride, uint32_t rows) {
    uint32_t row = 0;
    while (row < rows) {
        const size_t at = size_t{row} * stride;
        if (memcmp(held + at, bits + at, stride) == 0) {
            ++row;
            continue;
        }
        FrameRectangle rect{row, 0, stride, 0};
        uint32_t right = 0;
        for (; row < rows; ++row) {
            const uint8_t* was = held + size_t{row} * stride;
            const uint8_t* now = bits + size_t{row} * stride;
            if (memcmp(was, now, stride) == 0) break;
            uint32_t first = 0, last = stride;
            while (was[first] == now[first]) ++first;
            while (was[last - 1] == now[last - 1]) --last;
            if (first < rect.firstByte) rect.firstByte = first;
            if (last > right) right = last;
        }
        rect.rowCount = row - rect.firstRow;
        rect.byteCount = right - rect.firstByte;
        if (!FeedRect(stream, rect, bits, stride)) return false;
    }
    return true;
}

static bool MakeDeflater(FrameState* frames) {
    if (frames->deflater != nullptr) return deflateReset(&frames->deflater->stream) == Z_OK;
    auto* deflater = static_cast<FrameDeflater*>(PlatformAllocZeroed(sizeof(FrameDeflater)));
    if (deflater == nullptr) return false;
    deflater->stream.zalloc = AllocForZlib;
    deflater->stream.zfree = FreeForZlib;
    if (deflateInit2(&deflater->stream, frames->compression.level, Z_DEFLATED, MAX_WBITS, MAX_MEM_LEVEL - 1,
                     frames->compression.strategy) != Z_OK) {
        PlatformFree(deflater);
        return false;
    }
    frames->deflater = deflater;
    return true;
}

// Room for the largest frame of this format, kept for the next frames.
static bool MakeRoom(FrameState* frames, const CaptureHeader& format) {
    const uint64_t needed = sizeof(FrameHeader) + deflateBound(&frames->deflater->stream,
                                                               static_cast<uLong>(LargestFrameRawBytes(format)));
    if (needed <= frames->frameCapacity) return true;
    if (needed > UINT32_MAX) return false;
    PlatformFree(frames->frame);
    frames->frame = static_cast<uint8_t*>(PlatformAllocZeroed(static_cast<size_t>(needed)));
    frames->frameCapacity = frames->frame != nullptr ? static_cast<uint32_t>(needed) : 0;
    return frames->frame != nullptr;
}

uint32_t BuildFrame(FrameState* frames, uint32_t frameId, const CaptureHeader& format, const uint8_t* bits) {
    frames->lastId = frameId;
    if (DibImageSize(format) == 0 || LargestFrameRawBytes(format) > UINT32_MAX / 2) return 0;
    if (!MakeDeflater(frames) || !MakeRoom(frames, format)) return 0;
    FrameHeader header{FRAME_MAGIC, frameId, 0, 0, 0};
    // The held frame can be built on when the new picture has its size and depth.
    const bool delta = frames->heldId != 0 && SameDibGeometry(frames->heldFormat, format);
    const uint32_t stride = static_cast<uint32_t>(DibRowBytes(format.biWidth, format.biBitCount));
    z_stream* stream = &frames->deflater->stream;
    stream->next_out = frames->frame + sizeof(FrameHeader);
    stream->avail_out = frames->frameCapacity - sizeof(FrameHeader);
    bool fed;
    if (delta) {
        header.baseId = frames->heldId;
        // New colours for the same pixels go as a format section of their own.
        fed = (memcmp(&frames->heldFormat, &format, sizeof format) == 0 || FeedFormat(stream, format)) &&
              FeedChanges(stream, frames->heldBits, bits, stride, DibRows(format.biHeight));
    } else {
        fed = FeedFormat(stream, format) && FeedRect(stream, {0, DibRows(format.biHeight), 0, stride}, bits, stride);
    }
    if (!fed) return 0;
    header.rawBytes = static_cast<uint32_t>(stream->total_in);
    // An unchanged screen is the header alone.
    if (header.rawBytes != 0) {
        if (deflate(stream, Z_FINISH) != Z_STREAM_END) return 0;
        header.packedBytes = static_cast<uint32_t>(stream->total_out);
    }
    EncodeFrameHeader(header, frames->frame);
    return sizeof(FrameHeader) + header.packedBytes;
}

void NoteFrameAck(FrameState* frames, uint32_t heldId, const CaptureHeader& format, const uint8_t* bits) {
    const uint32_t imageBytes = DibImageSize(format);
    frames->heldId = 0;
    if (heldId == 0 || heldId != frames->lastId || bits == nullptr || imageBytes == 0) return;
    if (imageBytes > frames->heldCapacity) {
        PlatformFree(frames->heldBits);
        frames->heldBits = static_cast<uint8_t*>(PlatformAllocZeroed(imageBytes));
        frames->heldCapacity = frames->heldBits != nullptr ? imageBytes : 0;
        if (frames->heldBits == nullptr) return;
    }
    memcpy(frames->heldBits, bits, imageBytes);
    frames->heldFormat = format;
    frames->heldId = heldId;
}

void SendFrame() {
    FrameState* frames = &deviceState.frames;
    ScreenCapture* capture = nullptr;
    CaptureHeader captured{};
    uint32_t bitsSize = 0;
    const uint8_t* bits = PhotographScreen(&capture, &captured, &bitsSize);
    const CaptureHeader format = FrameFormat(captured);
    if (bitsSize < format.biSizeImage) bits = nullptr;
    const uint32_t frameId = ++frames->lastId;
    uint32_t size = bits != nullptr ? BuildFrame(frames, frameId, format, bits) : 0;
    const uint8_t* frame = frames->frame;
    // Without a picture, or without memory for its frame, the desktop still gets a frame it can
    // read: a key frame without a picture, which it refuses as it refuses a capture it cannot show.
    uint8_t bare[sizeof(FrameHeader)];
    if (size == 0) {
        EncodeFrameHeader({FRAME_MAGIC, frameId, 0, 0, 0}, bare);
        frame = bare;
        size = sizeof bare;
        bits = nullptr;
    }
    uint32_t moved = 0;
    uint8_t ack[sizeof(FrameAck)];
    FrameAck heldNow{0};
    if (StreamWrite(frame, size, &moved) && StreamRead(ack, sizeof ack, &moved)) DecodeFrameAck(ack, sizeof ack, &heldNow);
    NoteFrameAck(frames, heldNow.heldId, format, bits);
    PlatformCloseScreen(capture);
}
