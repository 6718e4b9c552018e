// Receives a capture as the desktop does, from an arbitrary device: the first 1064 bytes are the
// header, the rest the chunks. The plan decides the allocation and how many chunks are read and
// acknowledged; the chunks land in the bits buffer at their offsets (the sanitizers watch the
// bounds), the progress text never passes 100%, and a usable picture never makes GDI read past the
// header buffer or the bits buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/capture.h"

namespace {

// What GDI reads after the 40-byte header: masks of a bit-fields image, then the colour table.
uint64_t GdiTableBytes(const CaptureHeader& header) {
    uint64_t entries = header.biClrUsed;
    if (entries == 0 && header.biBitCount <= 8) entries = uint64_t{1} << header.biBitCount;
    return (header.biCompression == 3 ? 12 : 0) + entries * 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(CaptureHeader)) return 0;
    CaptureHeader header;
    if (!DecodeCaptureHeader(data, sizeof(CaptureHeader), &header)) abort();
    CapturePlan plan = PlanCapture(header);
    if (plan.chunkCount != CaptureChunkCount(header.biSizeImage)) abort();  // the stream stays in step

    std::vector<uint8_t> bits;
    std::vector<uint8_t> scratch(CAPTURE_CHUNK_SIZE);
    if (plan.verdict == CaptureVerdict::Usable) {
        if (header.biWidth <= 0 || header.biHeight <= 0) abort();
        if (plan.bitsBufferSize != size_t{header.biSizeImage} + CAPTURE_CHUNK_SIZE) abort();
        if (header.biSize != 40 || 40 + GdiTableBytes(header) > CAPTURE_HEADER_BUFFER_SIZE) abort();
        if (DibImageBytes(header.biWidth, header.biHeight, header.biBitCount) > plan.bitsBufferSize) abort();
        bits.assign(plan.bitsBufferSize, 0);
    } else if (plan.bitsBufferSize != 0) {
        abort();
    }

    CaptureProgress progress{};
    CaptureProgressSetRange(&progress, CaptureProgressRangeParam(plan.chunkCount));
    CaptureProgressSetStep(&progress, 1);
    const uint8_t* chunks = data + sizeof(CaptureHeader);
    size_t available = (size - sizeof(CaptureHeader)) / CAPTURE_CHUNK_SIZE;
    // Only the chunks the input holds arrive; the rest of the stream has ended.
    for (uint32_t i = 0; i < plan.chunkCount && i < available; ++i) {
        uint8_t* target = bits.empty() ? scratch.data() : bits.data() + size_t{i} * CAPTURE_CHUNK_SIZE;
        std::memcpy(target, chunks + size_t{i} * CAPTURE_CHUNK_SIZE, CAPTURE_CHUNK_SIZE);
        std::string text = CaptureProgressStepIt(&progress);
        if (text.size() > 4 || std::atoi(text.c_str()) > 100) abort();
    }
    return 0;
}
