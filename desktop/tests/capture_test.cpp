// Capture header checks (can the picture be built, how many chunks keep the stream in step, what
// to allocate) and the progress dialog's counters.
#include "desktop/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises the capture planner and the progress counters of a screen capture. PlanCapture takes a
// bitmap header and returns a verdict, a chunk count equal to biSizeImage divided by 1920 and
// rounded down, and the size to allocate: biSizeImage plus one spare 1920-byte chunk when usable,
// and 0 otherwise. PlanLiveCapture keeps those rules and adds a device-screen limit. The progress
// counters are given a range, then a step, then stepped once per chunk; each step reports a
// rounded-down percentage, and a separate check decides which steps repaint.
constexpr uint32_t RGB = 0, RLE8 = 1, BITFIELDS = 3;

CaptureHeader Header(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression, uint32_t sizeImage,
                     uint32_t colorsUsed = 0) {
    CaptureHeader header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = compression;
    header.biSizeImage = sizeImage;
    header.biClrUsed = colorsUsed;
    return header;
}

TEST(PlanCapture, JudgesHeadersAndAlwaysCountsTheChunksThatTravel) {
    struct Case {
        const char* what;
        CaptureHeader header;
        CaptureVerdict verdict;
        uint32_t chunks;
        size_t bitsBuffer;
    };
    // Worked row: 240 x 320 at 16 bits has 480-byte rows, so 153600 bytes, 153600 / 1920 = 80
    // chunks and a buffer of 153600 + 1920 = 155520. The truncation rows turn on that spare chunk:
    // 151680 + 1920 covers 153600 exactly, while 151679 + 1920 falls one byte short. At 33 x 2 and
    // 1 bit, 33 bits round up to 5 bytes and pad to 8, so 16 bytes make 0 whole chunks.
    const Case cases[] = {
        {"16-bit bit fields, 240 x 320", Header(240, 320, 16, BITFIELDS, 153600), CaptureVerdict::Usable, 80, 155520},
        {"8-bit with a full palette", Header(240, 320, 8, RGB, 76800, 256), CaptureVerdict::Usable, 40, 78720},
        {"4-bit, palette size implied", Header(240, 320, 4, RGB, 38400), CaptureVerdict::Usable, 20, 40320},
        {"1-bit row padded to 4 bytes", Header(33, 2, 1, RGB, 16), CaptureVerdict::Usable, 0, 1936},
        {"24-bit, size not a multiple of 1920: the tail stays zero", Header(40, 40, 24, RGB, 4000),
         CaptureVerdict::Usable, 2, 5920},
        {"image just fits the buffer's spare chunk", Header(240, 320, 16, BITFIELDS, 153600 - 1920),
         CaptureVerdict::Usable, 79, 153600},
        {"image one byte beyond the buffer", Header(240, 320, 16, BITFIELDS, 153600 - 1921),
         CaptureVerdict::ImageTruncated, 78, 0},
        {"biSizeImage 0 with a real screen size", Header(240, 320, 16, BITFIELDS, 0), CaptureVerdict::ImageTruncated,
         0, 0},
        {"zero width", Header(0, 320, 16, BITFIELDS, 153600), CaptureVerdict::BadSize, 80, 0},
        {"negative width", Header(-240, 320, 16, BITFIELDS, 153600), CaptureVerdict::BadSize, 80, 0},
        {"zero height", Header(240, 0, 16, BITFIELDS, 153600), CaptureVerdict::BadSize, 80, 0},
        {"top-down (negative height)", Header(240, -320, 16, BITFIELDS, 153600), CaptureVerdict::BadSize, 80, 0},
        {"most chunks the progress bar counts", Header(8192, 3840, 32, RGB, 125829119), CaptureVerdict::Usable, 65535,
         125831039},
        {"65536 chunks", Header(8192, 3840, 32, RGB, 125829120), CaptureVerdict::TooLarge, 65536, 0},
        {"largest biSizeImage: + 1920 would wrap", Header(240, 320, 16, BITFIELDS, 0xFFFFFFFF),
         CaptureVerdict::TooLarge, 2236962, 0},
        {"24-bit cannot use bit fields", Header(240, 320, 24, BITFIELDS, 230400), CaptureVerdict::UnsupportedFormat,
         120, 0},
        {"run-length compressed", Header(240, 320, 8, RLE8, 76800), CaptureVerdict::UnsupportedFormat, 40, 0},
        {"depth 0", Header(240, 320, 0, RGB, 76800), CaptureVerdict::UnsupportedFormat, 40, 0},
        {"colour table that just fits the header buffer", Header(240, 320, 8, RGB, 76800, 281),
         CaptureVerdict::Usable, 40, 78720},
        {"colour table beyond the header buffer", Header(240, 320, 8, RGB, 76800, 282),
         CaptureVerdict::UnsupportedFormat, 40, 0},
    };
    // Refused headers still report the chunk count taken from biSizeImage, for example 80 for zero
    // width, so the chunks that arrive can still be read past. 125829119 / 1920 gives 65535, the
    // most the progress range holds, while 125829120 gives 65536 and is refused.
    for (const Case& c : cases) {
        CapturePlan plan = PlanCapture(c.header);
        EXPECT_EQ(plan.verdict, c.verdict) << c.what;
        EXPECT_EQ(plan.chunkCount, c.chunks) << c.what;
        // Every refused row expects a buffer size of 0, so nothing is allocated for a picture that
        // will not be built.
        EXPECT_EQ(plan.bitsBufferSize, c.bitsBuffer) << c.what;
    }
}

// A live refresh shows no picture larger than a device screen can be; one the person asks for
// keeps the capture's own rules.
TEST(PlanLiveCapture, RefusesAPictureBeyondADeviceScreenAndStillCountsItsChunks) {
    struct Case {
        const char* what;
        CaptureHeader header;
        CaptureVerdict live, asked;
    } const cases[] = {
        {"the largest screen", Header(4096, 4096, 1, RGB, 2097152), CaptureVerdict::Usable, CaptureVerdict::Usable},
        {"one column wider", Header(4097, 16, 16, RGB, 131136), CaptureVerdict::TooLarge, CaptureVerdict::Usable},
        {"one row taller", Header(16, 4097, 16, RGB, 131104), CaptureVerdict::TooLarge, CaptureVerdict::Usable},
        {"1 bit, 32000 x 31457", Header(32000, 31457, 1, RGB, 125828000), CaptureVerdict::TooLarge,
         CaptureVerdict::Usable},
        {"refused for another reason", Header(0, 5000, 16, RGB, 0), CaptureVerdict::BadSize, CaptureVerdict::BadSize},
    };
    for (const Case& c : cases) {
        // One column or row past 4096 is refused only for a live refresh. The 32000 x 31457
        // picture at 1 bit has 4000-byte rows, 125828000 bytes and 65535 chunks, so only the live
        // rule stops it.
        const CapturePlan live = PlanLiveCapture(c.header), asked = PlanCapture(c.header);
        EXPECT_EQ(live.verdict, c.live) << c.what;
        EXPECT_EQ(asked.verdict, c.asked) << c.what;
        EXPECT_EQ(live.chunkCount, asked.chunkCount) << c.what << ": the stream stays in step";
        if (live.verdict != CaptureVerdict::Usable) {
            EXPECT_EQ(live.bitsBufferSize, 0u) << c.what;
        }
    }
}

TEST(PlanCapture, RefusesAHeaderOfAnotherSize) {
    CaptureHeader header = Header(240, 320, 16, BITFIELDS, 153600);
    header.biSize = 124;  // a newer header would move the colour table GDI reads
    EXPECT_EQ(PlanCapture(header).verdict, CaptureVerdict::UnsupportedFormat);
}

// Drives the counters the way the transfer does: range, step 1, then one step per chunk.
std::vector<std::string> Percentages(uint32_t chunks) {
    CaptureProgress progress{};
    CaptureProgressSetRange(&progress, CaptureProgressRangeParam(chunks));
    CaptureProgressSetStep(&progress, 1);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < chunks; ++i) texts.push_back(CaptureProgressStepIt(&progress));
    return texts;
}

TEST(CaptureProgress, ShowsChunksDoneOutOfAllRoundedDown) {
    // Each step shows position * 100 / total, rounded down: 1 of 3 gives 33, 2 of 3 gives 66, and
    // the 41st of 80 steps gives 4100 / 80 = 51.
    EXPECT_EQ(Percentages(3), (std::vector<std::string>{"33%", "66%", "100%"}));
    std::vector<std::string> screen = Percentages(80);
    EXPECT_EQ(screen[0], "1%");
    EXPECT_EQ(screen[40], "51%");  // 41 of 80
    EXPECT_EQ(screen.back(), "100%");
    // 65535 chunks, the largest range, still ends at exactly 100%.
    EXPECT_EQ(Percentages(65535).back(), "100%");
}

TEST(CaptureProgress, RangeParamCarriesTheTotalHighAndStartLow) {
    // 80 << 16 is 5242880: the total sits in the high 16 bits and a start of 0 in the low 16,
    // which SetRange unpacks into total and position.
    EXPECT_EQ(CaptureProgressRangeParam(80), 80u << 16);
    CaptureProgress progress{};
    CaptureProgressSetRange(&progress, 10u << 16 | 4);
    EXPECT_EQ(progress.position, 4u);
    EXPECT_EQ(progress.total, 10u);
}

TEST(CaptureProgress, AnEmptyRangeOrARefusedOverlongTransferStopsAt100) {
    CaptureProgress empty{};
    CaptureProgressSetRange(&empty, 0);
    CaptureProgressSetStep(&empty, 1);
    EXPECT_EQ(CaptureProgressStepIt(&empty), "100%");  // no division by a zero total
    std::vector<std::string> overlong = Percentages(70000);  // range held at 65535 chunks
    // The 65534th step gives 6553400 / 65535 = 99. Steps past the 65535th keep showing 100%.
    EXPECT_EQ(overlong[65533], "99%");
    EXPECT_EQ(overlong[65534], "100%");
    EXPECT_EQ(overlong.back(), "100%");
}

// Steps through a transfer of chunks arriving msPerChunk apart; returns the chunks (1-based) whose
// step repainted, and the text of the last step.
std::vector<uint32_t> RepaintedChunks(uint32_t chunks, uint32_t msPerChunk, uint32_t startMs, std::string* lastText) {
    CaptureProgress progress{};
    CaptureProgressSetRange(&progress, CaptureProgressRangeParam(chunks));
    CaptureProgressSetStep(&progress, 1);
    std::vector<uint32_t> repainted;
    for (uint32_t i = 1; i <= chunks; ++i) {
        *lastText = CaptureProgressStepIt(&progress);
        if (CaptureProgressRepaintDue(&progress, startMs + i * msPerChunk)) repainted.push_back(i);
    }
    return repainted;
}

TEST(CaptureProgressRepaint, ShowsTheFirstStepThenAtMostOnePerIntervalAndAlwaysTheLast) {
    struct Case {
        const char* what;
        uint32_t chunks, msPerChunk, startMs;
        std::vector<uint32_t> repainted;
    };
    // At one chunk a millisecond, repaints fall at chunks 1, 17 and 33, 16 ms apart, so a step
    // repaints once 16 ms have passed since the last repaint, and the final chunk repaints
    // whatever the gap. At 20 ms a chunk, every step is due. The wrapping row starts 16 ms before
    // the 32-bit clock rolls over and expects the same list, so elapsed time must hold across the
    // wrap.
    const Case cases[] = {
        {"a chunk a millisecond", 40, 1, 1000, {1, 17, 33, 40}},
        {"the last chunk right after a repaint", 33, 1, 1000, {1, 17, 33}},
        {"chunks slower than the display", 4, 20, 1000, {1, 2, 3, 4}},
        {"a single chunk", 1, 1, 1000, {1}},
        {"the millisecond clock wrapping", 40, 1, 0xFFFFFFF0u, {1, 17, 33, 40}},
    };
    for (const Case& c : cases) {
        std::string last;
        EXPECT_EQ(RepaintedChunks(c.chunks, c.msPerChunk, c.startMs, &last), c.repainted) << c.what;
        EXPECT_EQ(last, "100%") << c.what;
    }
}

TEST(CaptureProgressRepaint, ANewRangeShowsItsFirstStepAtOnce) {
    CaptureProgress progress{};
    CaptureProgressSetRange(&progress, CaptureProgressRangeParam(10));
    CaptureProgressSetStep(&progress, 1);
    CaptureProgressStepIt(&progress);
    EXPECT_TRUE(CaptureProgressRepaintDue(&progress, 500));
    CaptureProgressStepIt(&progress);
    // Only 1 ms after the repaint at 500, so not due.
    EXPECT_FALSE(CaptureProgressRepaintDue(&progress, 501));
    // The next capture starts within the interval of the last repaint, and still shows at once.
    CaptureProgressSetRange(&progress, CaptureProgressRangeParam(10));
    CaptureProgressStepIt(&progress);
    EXPECT_TRUE(CaptureProgressRepaintDue(&progress, 502));
    // The new range restarted the position at 0, so one step leaves it at 1.
    EXPECT_EQ(progress.position, 1u);
}

}  // namespace
