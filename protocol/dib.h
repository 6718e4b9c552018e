// DIB geometry that both sides must compute alike: the device lays out and announces its pictures
// by it, and the desktop checks the same sizes before it trusts a picture's bytes.
#pragma once

#include <cstdint>

#include "protocol/records.h"

constexpr uint32_t DIB_HEADER_BYTES = 40;  // a BITMAPINFOHEADER: biSize
// biCompression values: plain pixels (BI_RGB), and pixels whose colours three masks at the start
// of the colour table pick out (BI_BITFIELDS).
constexpr uint32_t DIB_RGB = 0;
constexpr uint32_t DIB_BITFIELDS = 3;

// Rows of a DIB: a negative height is a top-down DIB of as many rows.
uint32_t DibRows(int32_t height);
// Bytes of one row: width pixels of bitCount bits, padded to a multiple of 4. 0 for a width that
// is not positive.
uint64_t DibRowBytes(int32_t width, uint16_t bitCount);
// Bytes of all the rows.
uint64_t DibImageBytes(int32_t width, int32_t height, uint16_t bitCount);
// Raw (inflated) bytes the largest frame of a picture of this format can take: a format section,
// rectangles each separated from the next by at least one unchanged row, and every byte of the
// image. The device never makes more; the desktop refuses more.
uint64_t LargestFrameRawBytes(const CaptureHeader& format);
// The same size, depth and compression: the pixels of one lie where the other's do.
bool SameDibGeometry(const CaptureHeader& a, const CaptureHeader& b);
