// Decides whether a received capture header can become a picture, and keeps the progress counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/dib.h"
#include "protocol/records.h"

// The header is read into a zero-filled buffer of this size, which GDI then reads as BITMAPINFO.
constexpr size_t CAPTURE_HEADER_BUFFER_SIZE = 1164;
// The progress bar counts in 16 bits: the largest image whose chunks it can count. Keeping below
// it also keeps biSizeImage + CAPTURE_CHUNK_SIZE far from overflowing and the allocation sane.
constexpr uint32_t CAPTURE_MAX_CHUNKS = 0xFFFF;
constexpr uint32_t CAPTURE_MAX_IMAGE_SIZE = (CAPTURE_MAX_CHUNKS + 1) * CAPTURE_CHUNK_SIZE - 1;

// Shown (caption "MorvelDT", OK button) instead of a picture when the header is refused.
extern const char16_t CAPTURE_REFUSED_TEXT[];

enum class CaptureVerdict {
    Usable,            // build the picture from a bits buffer of bitsBufferSize bytes
    BadSize,           // width or height not positive
    UnsupportedFormat, // not a 40-byte header, an unknown depth or compression, or a colour
                       // table that does not fit the header buffer
    ImageTruncated,    // the pixels need more bytes than the bits buffer holds
    TooLarge,          // more chunks than the progress bar counts, or an unreasonable allocation
};

struct CapturePlan {
    CaptureVerdict verdict;
    // Chunks to read and acknowledge whatever the verdict, so the stream stays in step. When the
    // picture is refused they are read into one scratch chunk and dropped.
    uint32_t chunkCount;
    // Bytes to allocate for the bits buffer (biSizeImage + CAPTURE_CHUNK_SIZE); 0 when refused.
    size_t bitsBufferSize;
};

CapturePlan PlanCapture(const CaptureHeader& header);

// A picture live view shows, as a frame or as a refresh it asked for, is no larger than a device
// screen can be: a header beyond it is a faulty or hostile device's, which would have the desktop
// zero-fill a huge image and stretch its window to it at every refresh.
constexpr int32_t LIVE_PICTURE_MAX_SIDE = 4096;
// PlanCapture's verdict for a refresh of live view: TooLarge beyond LIVE_PICTURE_MAX_SIDE.
CapturePlan PlanLiveCapture(const CaptureHeader& header);

// lParam of the progress dialog's command 100: the range 0..chunkCount in the high 16 bits.
uint32_t CaptureProgressRangeParam(uint32_t chunkCount);

// The progress dialog's own counters, driven by its commands 100 (range), 200 (step), 300 (step it),
// and when it last repainted.
struct CaptureProgress {
    uint32_t position;
    uint32_t step;
    uint32_t total;
    bool repainted;          // since the range was set
    uint32_t lastRepaintMs;  // on a millisecond clock that may wrap
};

// The dialog repaints at most this often: about the display's pace, which is all a person sees.
// Under Wine one repaint costs more than receiving a chunk, so painting every chunk would hold up
// the transfer.
constexpr uint32_t CAPTURE_PROGRESS_REPAINT_MS = 16;

void CaptureProgressSetRange(CaptureProgress* progress, uint32_t lParam);
void CaptureProgressSetStep(CaptureProgress* progress, uint32_t lParam);
// Advances by one step and returns the text for the percentage control, such as "35%".
std::string CaptureProgressStepIt(CaptureProgress* progress);
// After a step at nowMs: whether the dialog shows it now. The first step and the one that reaches
// the total always show, so the dialog starts at once and ends on the count received; between
// them, at most one step per CAPTURE_PROGRESS_REPAINT_MS.
bool CaptureProgressRepaintDue(CaptureProgress* progress, uint32_t nowMs);
