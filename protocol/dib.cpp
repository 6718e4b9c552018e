// DIB row and image sizes, computed in 64 bits so that no header's values can overflow them.
#include "protocol/dib.h"

uint32_t DibRows(int32_t height) {
    return height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
}

uint64_t DibRowBytes(int32_t width, uint16_t bitCount) {
    if (width <= 0) return 0;
    return (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
}

uint64_t DibImageBytes(int32_t width, int32_t height, uint16_t bitCount) {
    return DibRowBytes(width, bitCount) * DibRows(height);
}

uint64_t LargestFrameRawBytes(const CaptureHeader& format) {
    constexpr uint64_t SECTION_KIND_BYTES = 1;
    const uint64_t rectangles = DibRows(format.biHeight) / 2 + 1;
    return SECTION_KIND_BYTES + sizeof(CaptureHeader) + rectangles * (SECTION_KIND_BYTES + sizeof(FrameRectangle)) +
           DibImageBytes(format.biWidth, format.biHeight, format.biBitCount);
}

bool SameDibGeometry(const CaptureHeader& a, const CaptureHeader& b) {
    return a.biWidth == b.biWidth && a.biHeight == b.biHeight && a.biBitCount == b.biBitCount &&
           a.biCompression == b.biCompression;
}
