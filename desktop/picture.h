// What the main window does with each picture that comes: whether the window is resized and
// brought to the front, what is drawn and copied, where changed rows land, and what a live frame's
// outcome draws and tells the person.
#pragma once

#include <cstddef>
#include <cstdint>

#include "desktop/frames.h"
#include "desktop/live_view.h"

enum class PictureResize {
    None,      // the window stays as it is
    InPlace,   // to the picture's size, where it is among the others and without taking the keyboard
    AndRaise,  // to the picture's size, and to the front
};

enum class PictureDraw {
    Repaint,      // no bitmap: the window repaints from what it has (the start-up picture)
    Draw,         // the picture at once
    DrawAndCopy,  // the picture at once, and a copy of it to the clipboard
};

enum class PictureMessage { None, Refused, NoMemory };

struct PictureShowing {
    PictureResize resize;
    PictureDraw draw;
    PictureMessage tell;
};

// asked: a capture the person asked for, which always sizes the window and puts a copy on the
// clipboard. Otherwise a live refresh, which changes the window only with the picture's size: the
// person may be working in another window meanwhile. bitmapMade: the picture's bitmap exists.
PictureShowing DecidePictureShowing(bool asked, bool sizeChanged, bool bitmapMade);

// Changed rows of a bottom-up DIB, firstRow and rowCount in its memory order, as the window shows
// them: where their bytes begin in the image, and the band of the window they fill.
struct RowBand {
    size_t firstByte;
    int32_t top;
    int32_t height;
};
RowBand ChangedRowBand(int32_t width, uint16_t bitCount, int32_t pictureHeight, uint32_t firstRow, uint32_t rowCount);

enum class FrameDraw {
    Nothing,
    ChangedRows,   // only the rows that changed, into the picture the window shows
    WholePicture,  // the held picture, shown as a live refresh shows a capture
};

struct FrameShowing {
    FrameDraw draw;
    PictureMessage tell;
    LiveRefresh refresh;  // once drawn; a whole picture that cannot be drawn stops live view
};

// heldShown: the window shows the held picture (no capture or start-up picture has replaced it).
// Whatever the frame, the window ends up showing the held picture.
FrameShowing DecideFrameShowing(const FrameOutcome& outcome, bool heldShown);
