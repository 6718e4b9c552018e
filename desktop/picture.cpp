// What the main window does with each picture that comes.
#include "desktop/picture.h"

#include "protocol/dib.h"

PictureShowing DecidePictureShowing(bool asked, bool sizeChanged, bool bitmapMade) {
    // A refresh whose picture could not be made leaves the window its size, and live view ends
    // with a word: a refresh that failed once would fail again, silently. A capture the person
    // asked for sizes the window whatever comes.
    const PictureResize resize = asked                       ? PictureResize::AndRaise
                                 : sizeChanged && bitmapMade ? PictureResize::InPlace
                                                             : PictureResize::None;
    // Without a bitmap the window must not go on showing the deleted picture where the size did
    // not change.
    const PictureDraw draw = !bitmapMade ? PictureDraw::Repaint : asked ? PictureDraw::DrawAndCopy : PictureDraw::Draw;
    const PictureMessage tell = !bitmapMade && !asked ? PictureMessage::Refused : PictureMessage::None;
    return {resize, draw, tell};
}

RowBand ChangedRowBand(int32_t width, uint16_t bitCount, int32_t pictureHeight, uint32_t firstRow, uint32_t rowCount) {
    const size_t stride = static_cast<size_t>(DibRowBytes(width, bitCount));
    // The window's rows run from the top, the DIB's memory from the bottom.
    return {stride * firstRow, pictureHeight - static_cast<int32_t>(firstRow + rowCount),
            static_cast<int32_t>(rowCount)};
}

FrameShowing DecideFrameShowing(const FrameOutcome& outcome, bool heldShown) {
    switch (outcome.verdict) {
    case FrameVerdict::Changed: {
        const bool rows = !outcome.wholePicture && heldShown;
        return {rows ? FrameDraw::ChangedRows : FrameDraw::WholePicture, PictureMessage::None, LiveRefresh::Shown};
    }
    case FrameVerdict::Unchanged:
        // The device's screen is the held picture again, but the window may show a capture taken
        // meanwhile: clicks would land on controls the person cannot see.
        if (!heldShown) return {FrameDraw::WholePicture, PictureMessage::None, LiveRefresh::Shown};
        return {FrameDraw::Nothing, PictureMessage::None, LiveRefresh::Unchanged};
    case FrameVerdict::Refused:
        // A change that gives a doubt is dropped: the next frame is a key frame. A key frame
        // refused is a picture this desktop cannot show, as a capture would be.
        if (!outcome.keyFrame) return {FrameDraw::Nothing, PictureMessage::None, LiveRefresh::Dropped};
        return {FrameDraw::Nothing, PictureMessage::Refused, LiveRefresh::Stopped};
    case FrameVerdict::NoMemory:
        return {FrameDraw::Nothing, PictureMessage::NoMemory, LiveRefresh::Stopped};
    }
    return {FrameDraw::Nothing, PictureMessage::None, LiveRefresh::Stopped};
}
