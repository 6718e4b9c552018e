// Capture header checks and progress arithmetic of the desktop's screen capture.
#include "desktop/capture.h"

#include <cstdio>

namespace {

// The three 32-bit channel masks that follow the header of a bit-fields image.
constexpr size_t MASKS_SIZE = 3 * sizeof(uint32_t);

bool KnownDepth(uint16_t bitCount) {
    switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        return true;
    default:
        return false;
    }
}

// Bytes GDI reads after the 40-byte header: the masks of a bit-fields image, then the colour table.
uint64_t ColourTableBytes(const CaptureHeader& header) {
    uint64_t entries = header.biClrUsed;
    // A zero biClrUsed at 8 bits or fewer means a full table: 8 bits give 256 entries, 1 bit gives
    // 2, and deeper images get none.
    if (entries == 0 && header.biBitCount <= 8) entries = uint64_t{1} << header.biBitCount;
    uint64_t masks = header.biCompression == DIB_BITFIELDS ? MASKS_SIZE : 0;
    return masks + entries * sizeof(ColorEntry);
}

bool SupportedFormat(const CaptureHeader& header) {
    if (header.biSize != DIB_HEADER_BYTES || !KnownDepth(header.biBitCount)) return false;
    // Bit fields are accepted only at 16 or 32 bits; any other compression must be plain RGB.
    bool bitFields = header.biCompression == DIB_BITFIELDS &&
                     (header.biBitCount == 16 || header.biBitCount == 32);
    if (header.biCompression != DIB_RGB && !bitFields) return false;
    // The 40-byte header, its masks and its colour table must all fit the zero-filled 1164-byte
    // header buffer that GDI reads.
    return DIB_HEADER_BYTES + ColourTableBytes(header) <= CAPTURE_HEADER_BUFFER_SIZE;
}

CaptureVerdict Judge(const CaptureHeader& header) {
    // The size check runs before the format checks, so a non-positive side reads BadSize whatever
    // the format is.
    if (header.biWidth <= 0 || header.biHeight <= 0) return CaptureVerdict::BadSize;
    if (header.biSizeImage > CAPTURE_MAX_IMAGE_SIZE) return CaptureVerdict::TooLarge;
    if (!SupportedFormat(header)) return CaptureVerdict::UnsupportedFormat;
    // Summed in 64 bits; the pixels may need up to one chunk more than biSizeImage announces and
    // still be used.
    uint64_t buffer = uint64_t{header.biSizeImage} + CAPTURE_CHUNK_SIZE;
    if (DibImageBytes(header.biWidth, header.biHeight, header.biBitCount) > buffer)
        return CaptureVerdict::ImageTruncated;
    return CaptureVerdict::Usable;
}

}  // namespace

const char16_t CAPTURE_REFUSED_TEXT[] = u"画面キャプチャデータが正しくないため、表示できません。";

CapturePlan PlanCapture(const CaptureHeader& header) {
    // The chunk count is kept whatever the verdict, so a refused image is still read through to
    // its end.
    CapturePlan plan{Judge(header), CaptureChunkCount(header.biSizeImage), 0};
    if (plan.verdict == CaptureVerdict::Usable) plan.bitsBufferSize = size_t{header.biSizeImage} + CAPTURE_CHUNK_SIZE;
    return plan;
}

CapturePlan PlanLiveCapture(const CaptureHeader& header) {
    CapturePlan plan = PlanCapture(header);
    // Only a header PlanCapture found usable is checked here; the chunk count stays, and the
    // buffer size drops to 0.
    if (plan.verdict == CaptureVerdict::Usable &&
        (header.biWidth > LIVE_PICTURE_MAX_SIDE || header.biHeight > LIVE_PICTURE_MAX_SIDE)) {
        plan = {CaptureVerdict::TooLarge, plan.chunkCount, 0};
    }
    return plan;
}

uint32_t CaptureProgressRangeParam(uint32_t chunkCount) {
    // Clamped so the shift keeps the whole count; the low 16 bits, the range's start, stay 0.
    uint32_t shown = chunkCount > CAPTURE_MAX_CHUNKS ? CAPTURE_MAX_CHUNKS : chunkCount;
    return shown << 16;
}

void CaptureProgressSetRange(CaptureProgress* progress, uint32_t lParam) {
    // Splits the packed lParam back into its parts: the position comes from the low half and the
    // total from the high half.
    progress->position = lParam & 0xFFFF;
    progress->total = lParam >> 16;
    // Cleared so that the first step after a new range always repaints.
    progress->repainted = false;
}

void CaptureProgressSetStep(CaptureProgress* progress, uint32_t lParam) {
    progress->step = lParam;
}

std::string CaptureProgressStepIt(CaptureProgress* progress) {
    progress->position += progress->step;
    // An empty range counts as done rather than dividing by zero; a refused image whose chunks
    // outnumber the range stops at 100.
    uint64_t percent = 100;
    // Multiplied in 64 bits: position 7 of a total of 20 gives 700 / 20 = 35%.
    if (progress->total != 0 && progress->position < progress->total)
        percent = uint64_t{progress->position} * 100 / progress->total;
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", static_cast<unsigned>(percent));
    return text;
}

bool CaptureProgressRepaintDue(CaptureProgress* progress, uint32_t nowMs) {
    // The unsigned subtraction handles a wrapped clock: a last repaint at 0xFFFFFFF8 and now at 8
    // give 16, which is due.
    const bool due = !progress->repainted || progress->position == progress->total ||
                     nowMs - progress->lastRepaintMs >= CAPTURE_PROGRESS_REPAINT_MS;
    if (due) {
        progress->repainted = true;
        progress->lastRepaintMs = nowMs;
    }
    return due;
}
