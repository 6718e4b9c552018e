// Screen capture: asks the device for its screen, receives it in acknowledged chunks, shows it at
// 1:1 and puts a copy on the clipboard; and the return to the start-up picture.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "desktop/capture.h"
#include "desktop/utf16.h"
#include "desktop/windows/desktop.h"
#include "resource.h"

namespace {

constexpr wchar_t CONFIRM_CAPTURE_TEXT[] = L"画像ｷｬﾌﾟﾁｬし、ｸﾘｯﾌﾟﾎﾞｰﾄﾞに転送しますか？";
constexpr wchar_t NO_MEMORY_TEXT[] = L"メモリが確保できません。\nCE機をリセットしてください。";
constexpr wchar_t TRANSFERRING_TEXT[] = L"画面キャプチャデータを転送中。";

// Commands the transfer loop sends the progress dialog.
constexpr WPARAM PROGRESS_SET_RANGE = 100;
constexpr WPARAM PROGRESS_SET_STEP = 200;
constexpr WPARAM PROGRESS_STEP_IT = 300;

DesktopState::PicturePart& picture = desktop.picture;

// Every chunk advances the dialog's count; the bar and the percentage take it only when it is due
// to be shown. Under Wine every control call is a trip to the wineserver, and setting either
// control paints it at once: once per chunk, that held up the transfer.
void StepProgress(HWND dialog) {
    const std::string percent = CaptureProgressStepIt(&picture.progress);
    if (!CaptureProgressRepaintDue(&picture.progress, GetTickCount())) return;
    SendDlgItemMessageW(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, picture.progress.position, 0);
    SetDlgItemTextW(dialog, IDC_PROGRESS_PERCENT, WideText(Utf16FromAscii(percent)));
}

INT_PTR CALLBACK CaptureProgressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        ShowWindow(dialog, SW_SHOW);
        SetDlgItemTextW(dialog, IDC_PROGRESS_TEXT, TRANSFERRING_TEXT);
        return TRUE;
    case WM_COMMAND:
        switch (wParam) {
        case PROGRESS_SET_RANGE:
            SendDlgItemMessageW(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, lParam);
            CaptureProgressSetRange(&picture.progress, static_cast<uint32_t>(lParam));
            return TRUE;
        case PROGRESS_SET_STEP:
            SendDlgItemMessageW(dialog, IDC_PROGRESS_BAR, PBM_SETSTEP, static_cast<WPARAM>(lParam), 0);
            CaptureProgressSetStep(&picture.progress, static_cast<uint32_t>(lParam));
            return TRUE;
        case PROGRESS_STEP_IT:
            StepProgress(dialog);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

HWND OpenProgressDialog(HWND window) {
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    return CreateDialogParamW(desktop.instance, MAKEINTRESOURCEW(IDD_CAPTURE_PROGRESS), window, CaptureProgressProc, 0);
}

void ResizeForPicture(HWND window, PictureResize resize) {
    if (resize == PictureResize::None) return;
    const UINT inPlace = resize == PictureResize::InPlace ? SWP_NOZORDER | SWP_NOACTIVATE : 0;
    const SIZE frame = FrameSizeForPicture(picture.pictureWidth, picture.pictureHeight);
    SetWindowPos(window, HWND_TOP, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | inPlace);
}

void ForgetCapturedPicture() {
    if (picture.capturedBitmap) DeleteObject(picture.capturedBitmap);
    picture.capturedBitmap = nullptr;
    NoteShownPictureGone();
}

// Reads and acknowledges every announced chunk, each straight into its place in bits; without a
// bits buffer into one scratch chunk, so the device finishes its transfer and the stream stays in step.
// A failed stream ends it: the device is gone, and thousands of dead reads would hold up the close.
void ReceiveChunks(HWND progressDialog, uint32_t chunkCount, uint8_t* bits) {
    const ChunkAck ack = {};
    SendMessageW(progressDialog, WM_COMMAND, PROGRESS_SET_RANGE, CaptureProgressRangeParam(chunkCount));
    SendMessageW(progressDialog, WM_COMMAND, PROGRESS_SET_STEP, 1);
    StreamWrite(&ack, sizeof ack);
    for (uint32_t i = 0; i < chunkCount && !desktop.session.streamFailed; ++i) {
        StreamRead(bits ? bits + size_t{CAPTURE_CHUNK_SIZE} * i : picture.scratch.bits, CAPTURE_CHUNK_SIZE);
        SendMessageW(progressDialog, WM_COMMAND, PROGRESS_STEP_IT, 0);
        StreamWrite(&ack, sizeof ack);
    }
}

// Draws the received DIB into a DC at 1:1.
void DrawDib(HDC dc, const BITMAPINFO* header, const void* bits) {
    StretchDIBits(dc, 0, 0, picture.pictureWidth, picture.pictureHeight, 0, 0, picture.pictureWidth,
                  picture.pictureHeight, bits, header, DIB_RGB_COLORS, SRCCOPY);
}

// Shows the picture at once, where a paint would draw it, without waiting for one.
void ShowPicture(HWND window, const BITMAPINFO* header, const void* bits) {
    HDC windowDc = GetDC(window);
    DrawDib(windowDc, header, bits);
    ReleaseDC(window, windowDc);
}

// Shows the picture at once and hands an independent copy of it to the clipboard.
void ShowAndCopyPicture(HWND window, const BITMAPINFO* header, const void* bits) {
    HDC windowDc = GetDC(window);
    DrawDib(windowDc, header, bits);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP copy = CreateCompatibleBitmap(windowDc, picture.pictureWidth, picture.pictureHeight);
    HGDIOBJ previous = SelectObject(memoryDc, copy);
    DrawDib(memoryDc, header, bits);
    SelectObject(memoryDc, previous);
    // The clipboard owns the copy only once it has taken it; a copy it refused is ours to delete.
    // Without a copy the clipboard is left alone: a null handle there would promise a bitmap that
    // nobody renders.
    bool handedOver = false;
    if (copy && OpenClipboard(window)) {
        EmptyClipboard();
        handedOver = SetClipboardData(CF_BITMAP, copy) != nullptr;
        CloseClipboard();
    }
    if (!handedOver) DeleteObject(copy);
    ReleaseDC(window, windowDc);
    DeleteDC(memoryDc);
}

// Asks the device for its screen and shows it at 1:1. A capture the person asked for shows its
// progress, always sizes the window and puts a copy on the clipboard; a live refresh does none of
// that, and touches the window only when the picture's size changed. Returns whether a picture
// now shows.
bool ReceiveDeviceScreen(HWND window, bool asked) {
    if (desktop.session.sessionStatus != SessionStatus::Open || !BeginExchange()) return false;
    SendEvent(CODE_COMMAND, CMD_CAPTURE_SCREEN, 0);
    ForgetCapturedPicture();
    // Made while the device photographs its screen, which takes about as long, instead of after.
    HWND progressDialog = asked ? OpenProgressDialog(window) : nullptr;

    // Zero-filled and larger than the header, so GDI may read it as BITMAPINFO whatever it holds.
    alignas(BITMAPINFOHEADER) uint8_t headerBuffer[CAPTURE_HEADER_BUFFER_SIZE] = {};
    StreamRead(headerBuffer, sizeof(CaptureHeader));
    CaptureHeader header;
    DecodeCaptureHeader(headerBuffer, sizeof headerBuffer, &header);
    const CapturePlan plan = asked ? PlanCapture(header) : PlanLiveCapture(header);

    uint8_t* bits = nullptr;
    if (plan.verdict == CaptureVerdict::Usable) bits = static_cast<uint8_t*>(std::calloc(plan.bitsBufferSize, 1));
    ReceiveChunks(progressDialog, plan.chunkCount, bits);
    EndExchange();
    DestroyWindow(progressDialog);
    if (desktop.session.streamFailed) {
        // Part of a picture is no picture: nothing torn goes to the window or the clipboard, and no
        // message stands in the way of the close that the disconnection brings.
        std::free(bits);
        InvalidateRect(window, nullptr, TRUE);
        return false;
    }

    if (!bits) {
        // Nothing to show: the old picture is gone, so the start-up picture shows in the same window.
        InvalidateRect(window, nullptr, TRUE);
        TellPictureRefused(window, plan.verdict == CaptureVerdict::Usable ? PictureMessage::NoMemory
                                                                           : PictureMessage::Refused);
        return false;
    }

    const bool shown = ShowDevicePicture(window, reinterpret_cast<const BITMAPINFO*>(headerBuffer), bits, asked);
    std::free(bits);
    return shown;
}

}  // namespace

bool UpdateDevicePictureRows(HWND window, const BITMAPINFO* info, const uint8_t* bits, uint32_t firstRow,
                             uint32_t rowCount) {
    const RowBand band =
        ChangedRowBand(info->bmiHeader.biWidth, info->bmiHeader.biBitCount, picture.pictureHeight, firstRow, rowCount);
    HDC windowDc = GetDC(window);
    const int set = SetDIBits(windowDc, picture.capturedBitmap, firstRow, rowCount, bits + band.firstByte, info,
                              DIB_RGB_COLORS);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HGDIOBJ previous = SelectObject(memoryDc, picture.capturedBitmap);
    BitBlt(windowDc, 0, band.top, picture.pictureWidth, band.height, memoryDc, 0, band.top, SRCCOPY);
    SelectObject(memoryDc, previous);
    DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
    return set == static_cast<int>(rowCount);
}

void TellPictureRefused(HWND window, PictureMessage message) {
    if (message == PictureMessage::None) return;
    const wchar_t* text = message == PictureMessage::NoMemory ? NO_MEMORY_TEXT : WideText(CAPTURE_REFUSED_TEXT);
    MessageBoxW(window, text, MESSAGE_CAPTION, MB_OK);
}

bool ShowDevicePicture(HWND window, const BITMAPINFO* info, const void* bits, bool asked) {
    ForgetCapturedPicture();
    HDC windowDc = GetDC(window);
    picture.capturedBitmap = CreateDIBitmap(windowDc, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
    ReleaseDC(window, windowDc);

    const LONG width = info->bmiHeader.biWidth, height = info->bmiHeader.biHeight;
    const PictureShowing showing =
        DecidePictureShowing(asked, width != picture.pictureWidth || height != picture.pictureHeight,
                             picture.capturedBitmap != nullptr);
    // The picture's size is the client area's: it changes only with the window.
    if (showing.resize != PictureResize::None) {
        picture.pictureWidth = width;
        picture.pictureHeight = height;
    }
    ResizeForPicture(window, showing.resize);
    switch (showing.draw) {
    case PictureDraw::Repaint: InvalidateRect(window, nullptr, TRUE); break;
    case PictureDraw::Draw: ShowPicture(window, info, bits); break;
    case PictureDraw::DrawAndCopy: ShowAndCopyPicture(window, info, bits); break;
    }
    TellPictureRefused(window, showing.tell);
    return picture.capturedBitmap != nullptr;
}

void CaptureDeviceScreen(HWND window) {
    ReceiveDeviceScreen(window, true);
}

bool RefreshDeviceScreen(HWND window) {
    return ReceiveDeviceScreen(window, false);
}

void ConfirmCapture(HWND window) {
    // Only a Yes captures: a box destroyed with its owner (the device went away meanwhile) answers
    // neither.
    if (MessageBoxW(window, CONFIRM_CAPTURE_TEXT, MESSAGE_CAPTION, MB_ICONQUESTION | MB_YESNO) == IDYES)
        CaptureDeviceScreen(window);
}

void ShowStartupPicture(HWND window) {
    picture.pictureWidth = STARTUP_PICTURE_WIDTH;
    picture.pictureHeight = STARTUP_PICTURE_HEIGHT;
    ForgetCapturedPicture();
    ResizeForPicture(window, PictureResize::AndRaise);
    InvalidateRect(window, nullptr, TRUE);
}
