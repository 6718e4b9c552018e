// What the main window does with each picture: resize and raise, draw and copy, where changed
// rows land, and what a frame's outcome draws and tells the person.
#include "desktop/picture.h"

#include <gtest/gtest.h>

namespace {

TEST(DecidePictureShowing, AnAskedCaptureSizesRaisesAndCopiesARefreshOnlyFollowsTheSize) {
    const struct {
        const char* what;
        bool asked, sizeChanged, bitmapMade;
        PictureResize resize;
        PictureDraw draw;
        PictureMessage tell;
    } cases[] = {
        {"asked, same size", true, false, true, PictureResize::AndRaise, PictureDraw::DrawAndCopy, PictureMessage::None},
        {"asked, new size", true, true, true, PictureResize::AndRaise, PictureDraw::DrawAndCopy, PictureMessage::None},
        {"refresh, same size", false, false, true, PictureResize::None, PictureDraw::Draw, PictureMessage::None},
        // The person may be working in another window: it keeps its place and the keyboard.
        {"refresh, new size", false, true, true, PictureResize::InPlace, PictureDraw::Draw, PictureMessage::None},
        // No bitmap: nothing torn or stale stays on the window, and nothing goes to the clipboard.
        // A capture asked for still takes the header's size, and says nothing.
        {"asked, no bitmap", true, true, false, PictureResize::AndRaise, PictureDraw::Repaint, PictureMessage::None},
        // A refresh keeps the window's size and ends live view with a word.
        {"refresh, no bitmap", false, false, false, PictureResize::None, PictureDraw::Repaint, PictureMessage::Refused},
        {"refresh, new size, no bitmap", false, true, false, PictureResize::None, PictureDraw::Repaint,
         PictureMessage::Refused},
    };
    for (const auto& c : cases) {
        const PictureShowing showing = DecidePictureShowing(c.asked, c.sizeChanged, c.bitmapMade);
        EXPECT_EQ(showing.resize, c.resize) << c.what;
        EXPECT_EQ(showing.draw, c.draw) << c.what;
        EXPECT_EQ(showing.tell, c.tell) << c.what;
    }
}

TEST(ChangedRowBand, MemoryRowsFromTheBottomLandInTheWindowFromTheTop) {
    const struct {
        const char* what;
        int32_t width;
        uint16_t bitCount;
        int32_t height;
        uint32_t firstRow, rowCount;
        RowBand band;
    } cases[] = {
        {"the bottom row", 240, 16, 320, 0, 1, {0, 319, 1}},
        {"the top row", 240, 16, 320, 319, 1, {319 * 480, 0, 1}},
        {"a band in the middle", 240, 16, 320, 100, 20, {100 * 480, 200, 20}},
        {"the whole picture", 240, 16, 320, 0, 320, {0, 0, 320}},
        {"rows padded to 4 bytes", 33, 1, 8, 3, 2, {3 * 8, 3, 2}},
        {"24 bits, odd width", 5, 24, 4, 1, 1, {16, 2, 1}},
    };
    for (const auto& c : cases) {
        const RowBand band = ChangedRowBand(c.width, c.bitCount, c.height, c.firstRow, c.rowCount);
        EXPECT_EQ(band.firstByte, c.band.firstByte) << c.what;
        EXPECT_EQ(band.top, c.band.top) << c.what;
        EXPECT_EQ(band.height, c.band.height) << c.what;
    }
}

TEST(DecideFrameShowing, WhatEachOutcomeDrawsTellsAndCountsAs) {
    const struct {
        const char* what;
        FrameOutcome outcome;  // verdict, keyFrame, wholePicture, firstRow, rowCount
        bool heldShown;
        FrameShowing want;
    } cases[] = {
        {"rows changed in the shown picture", {FrameVerdict::Changed, false, false, 10, 5}, true,
         {FrameDraw::ChangedRows, PictureMessage::None, LiveRefresh::Shown}},
        {"rows changed, the window shows another picture", {FrameVerdict::Changed, false, false, 10, 5}, false,
         {FrameDraw::WholePicture, PictureMessage::None, LiveRefresh::Shown}},
        {"a key frame", {FrameVerdict::Changed, true, true, 0, 320}, true,
         {FrameDraw::WholePicture, PictureMessage::None, LiveRefresh::Shown}},
        {"new colours", {FrameVerdict::Changed, false, true, 0, 320}, true,
         {FrameDraw::WholePicture, PictureMessage::None, LiveRefresh::Shown}},
        {"unchanged, shown", {FrameVerdict::Unchanged, false, false, 0, 0}, true,
         {FrameDraw::Nothing, PictureMessage::None, LiveRefresh::Unchanged}},
        // After a capture the device went back to the held picture: the window must show it again.
        {"unchanged, the window shows another picture", {FrameVerdict::Unchanged, false, false, 0, 0}, false,
         {FrameDraw::WholePicture, PictureMessage::None, LiveRefresh::Shown}},
        // A change with a doubt is dropped quietly: the key frame that follows mends it.
        {"a change refused", {FrameVerdict::Refused, false, false, 0, 0}, true,
         {FrameDraw::Nothing, PictureMessage::None, LiveRefresh::Dropped}},
        // A key frame refused is a picture this desktop cannot show, as a capture would be.
        {"a key frame refused", {FrameVerdict::Refused, true, false, 0, 0}, true,
         {FrameDraw::Nothing, PictureMessage::Refused, LiveRefresh::Stopped}},
        {"no memory", {FrameVerdict::NoMemory, true, false, 0, 0}, false,
         {FrameDraw::Nothing, PictureMessage::NoMemory, LiveRefresh::Stopped}},
    };
    for (const auto& c : cases) {
        const FrameShowing showing = DecideFrameShowing(c.outcome, c.heldShown);
        EXPECT_EQ(showing.draw, c.want.draw) << c.what;
        EXPECT_EQ(showing.tell, c.want.tell) << c.what;
        EXPECT_EQ(showing.refresh, c.want.refresh) << c.what;
    }
}

}  // namespace
