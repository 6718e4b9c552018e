// Live frames: whether the device module sends them, asked through its capability export on a
// thread of its own so that a module or link that hangs never holds up the window, and the live
// refresh from a frame, which carries only what changed.
#include <windows.h>

#include <algorithm>

#include "desktop/windows/desktop.h"

namespace {

DesktopState::FramesPart& frames = desktop.frames;

// A block-mode invoke: no stream, an output block that is ours to free. Its judgement goes to the
// main window as WM_FRAMES_ANSWER; the thread touches nothing else of ours, so a call that comes
// back after the window has gone harms nothing.
DWORD WINAPI AskForFrames(void* parameter) {
    const HWND window = static_cast<HWND>(parameter);
    uint8_t input[sizeof(ModuleCapabilities)];
    EncodeModuleCapabilities(DesktopCapabilities(), input);
    DWORD outputSize = 0;
    BYTE* output = nullptr;
    const HRESULT result = desktop.session.remoteApi.invoke(L"MorvelKy", WideText(CAPABILITIES_EXPORT), sizeof input,
                                                            input, &outputSize, &output, nullptr, 0);
    const FramesAnswer answer =
        JudgeCapabilities(static_cast<uint32_t>(result), output, output ? outputSize : 0);
    if (output) LocalFree(output);
    PostMessageW(window, WM_FRAMES_ANSWER, static_cast<WPARAM>(answer), 0);
    return 0;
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
    // A header that cannot be a frame's means the two sides have lost step for good: a module
    // that offered frames and does not send them is not of this desktop's version.
    if (!desktop.session.streamFailed && !FrameHeaderInStep(header)) {
        // Told before the window's close is on its way, which would take the box with it.
        MessageBoxW(window, WideText(MODULE_MISSING_TEXT), MESSAGE_CAPTION, MB_OK);
        StreamFailed();
    }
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

FramesAnswer AskWhetherDeviceSendsFrames(HWND window) {
    if (frames.offer == FramesOffer::Offered) return FramesAnswer::Offered;
    if (frames.offer == FramesOffer::NotOffered || frames.asking) return FramesAnswer::NotOffered;
    if (desktop.session.sessionStatus != SessionStatus::Open) return FramesAnswer::NotOffered;
    HANDLE thread = CreateThread(nullptr, 0, AskForFrames, window, 0, nullptr);
    if (!thread) return FramesAnswer::NotOffered;
    CloseHandle(thread);
    frames.asking = true;
    return FramesAnswer::AskAgain;
}

void TakeFramesAnswer(HWND window, WPARAM answer) {
    frames.asking = false;
    switch (static_cast<FramesAnswer>(answer)) {
    case FramesAnswer::Offered: frames.offer = FramesOffer::Offered; break;
    case FramesAnswer::NotOffered: frames.offer = FramesOffer::NotOffered; break;
    case FramesAnswer::AskAgain: break;
    }
    NoteFramesAnswer(window, frames.offer == FramesOffer::Offered);
}

LiveRefresh RefreshLivePicture(HWND window, bool fromFrames) {
    if (desktop.session.sessionStatus != SessionStatus::Open) return LiveRefresh::Stopped;
    if (fromFrames) return RefreshFromFrame(window);
    return RefreshDeviceScreen(window) ? LiveRefresh::Shown : LiveRefresh::Stopped;
}
