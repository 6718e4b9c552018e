// Live frames: whether the device module sends them, asked once per session through its
// capability export, and the live refresh from a frame, which carries only what changed.
#include <windows.h>

#include <algorithm>

#include "desktop/windows/desktop.h"

namespace {

DesktopState::FramesPart& frames = desktop.frames;

// A block-mode invoke: no stream, an output block that is ours to free. A module without the
// export fails the call, and live view then refreshes with captures.
bool AskForFrames() {
    uint8_t input[sizeof(ModuleCapabilities)];
    EncodeModuleCapabilities(DesktopCapabilities(), input);
    DWORD outputSize = 0;
    BYTE* output = nullptr;
    const HRESULT result =
        InvokeDeviceModule(WideText(CAPABILITIES_EXPORT), input, sizeof input, &outputSize, &output, nullptr);
    const bool offered = SUCCEEDED(result) && CapabilitiesOfferFrames(output, output ? outputSize : 0);
    if (output) LocalFree(output);
    return offered;
}

// The held picture: only the rows that changed, where they can be set, else whole, as a live
// refresh shows a capture. False when it could not be drawn.
bool DrawHeldPicture(HWND window, FrameDraw draw, const FrameOutcome& outcome) {
    alignas(BITMAPINFOHEADER) uint8_t buffer[CAPTURE_HEADER_BUFFER_SIZE] = {};
    EncodeCaptureHeader(frames.held.format, buffer);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(buffer);
    if (draw == FrameDraw::ChangedRows &&
        UpdateDevicePictureRows(window, info, frames.held.bits.get(), outcome.firstRow, outcome.rowCount)) {
        return true;
    }
    frames.heldShown = ShowDevicePicture(window, info, frames.held.bits.get(), false);
    return frames.heldShown;
}

LiveRefresh RefreshFromFrame(HWND window) {
    if (!BeginExchange()) return LiveRefresh::Unchanged;  // nothing came: as a frame that changed nothing
    SendEvent(CODE_FRAME, 0, 0);
    uint8_t headerBytes[sizeof(FrameHeader)];
    StreamRead(headerBytes, sizeof headerBytes);
    FrameHeader header;
    DecodeFrameHeader(headerBytes, sizeof headerBytes, &header);
    // A header that cannot be a frame's means the two sides have lost step for good.
    if (!desktop.session.streamFailed && !FrameHeaderInStep(header)) StreamFailed();
    if (desktop.session.streamFailed) {
        EndExchange();
        return LiveRefresh::Stopped;
    }
    FrameReader reader;
    StartFrame(&reader, &frames.held, header);
    for (uint32_t left = header.packedBytes; left > 0 && !desktop.session.streamFailed;) {
        const uint32_t size = std::min<uint32_t>(left, sizeof frames.piece);
        StreamRead(frames.piece, size);
        ReadFramePart(&reader, frames.piece, size);
        left -= size;
    }
    const FrameOutcome outcome = FinishFrame(&reader);
    uint8_t ack[sizeof(FrameAck)];
    EncodeFrameAck({frames.held.id}, ack);
    StreamWrite(ack, sizeof ack);
    EndExchange();
    if (desktop.session.streamFailed) return LiveRefresh::Stopped;

    const FrameShowing showing = DecideFrameShowing(outcome, frames.heldShown);
    TellPictureRefused(window, showing.tell);
    if (showing.draw != FrameDraw::Nothing && !DrawHeldPicture(window, showing.draw, outcome)) {
        return LiveRefresh::Stopped;
    }
    return showing.refresh;
}

}  // namespace

void NoteShownPictureGone() { frames.heldShown = false; }

bool DeviceSendsFrames() {
    if (frames.offer == FramesOffer::Unasked && desktop.session.sessionStatus == SessionStatus::Open) {
        frames.offer = AskForFrames() ? FramesOffer::Offered : FramesOffer::NotOffered;
    }
    return frames.offer == FramesOffer::Offered;
}

LiveRefresh RefreshLivePicture(HWND window) {
    if (desktop.session.sessionStatus != SessionStatus::Open) return LiveRefresh::Stopped;
    if (DeviceSendsFrames()) return RefreshFromFrame(window);
    return RefreshDeviceScreen(window) ? LiveRefresh::Shown : LiveRefresh::Stopped;
}
