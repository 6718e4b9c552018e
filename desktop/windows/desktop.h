// The desktop program's shared state and the operations its window-procedure handlers share.
#pragma once

#include <windows.h>

#include <string>

#include "desktop/capture.h"
#include "desktop/frames.h"
#include "desktop/keys.h"
#include "desktop/live_view.h"
#include "desktop/picture.h"
#include "desktop/pointer.h"
#include "desktop/startup.h"
#include "desktop/stream_turns.h"
#include "protocol/records.h"
#include "service/rapi_service.h"

struct ConnectionSink;

// Size of the start-up picture, and so of the client area until a device picture replaces it.
constexpr int STARTUP_PICTURE_WIDTH = 310;
constexpr int STARTUP_PICTURE_HEIGHT = 100;

// Caption of every message box shown while the main window exists.
constexpr wchar_t MESSAGE_CAPTION[] = L"MorvelDT";

// The program is Unicode inside: wchar_t is UTF-16 here, so the core's char16_t texts go to the
// W functions as they are, and the W functions' texts to the core.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 units");
inline const wchar_t* WideText(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline const wchar_t* WideText(const std::u16string& text) { return WideText(text.c_str()); }
inline const char16_t* CoreText(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

// The remote API of the synchronisation service, loaded from rapi.dll at run time.
struct RemoteApi {
    CeRapiInitExFunction initEx;
    CeRapiInvokeFunction invoke;
    CeRapiUninitFunction uninit;
};

// How far the device session has come. Nothing is sent, read or captured unless it is open.
enum class SessionStatus {
    NotOpened,  // the window is being made
    Open,       // the device module runs with its stream (its DeviceInfo is read first)
    Failed,     // the connection manager or the invoke failed, or the DeviceInfo never came
    Ended,      // the closing write is made; the window is going
};

// Whether the device module sends live frames: asked once per session.
enum class FramesOffer { Unasked, Offered, NotOffered };

// The program's one state record, grouped by concern; each part is kept by the file named with
// it. Used on the window's thread only.
struct DesktopState {
    HINSTANCE instance = nullptr;

    struct StartupPart {  // main.cpp
        // The service signals through this record whenever its attempt ends, even after we
        // stopped waiting, so it lives as long as the process.
        RAPIINIT rapiInit = {};
        wchar_t windowTitle[200] = {};
        wchar_t className[200] = {};  // also the mutex's name and the caption of start-up failures
    } startup;

    // The Options dialog's settings (menu.cpp). The start-up and the session may switch the
    // translation off: it stays on unless the keyboard or the device rules it out.
    struct OptionsPart {
        bool jp106Translation = true;
        bool autoSend = false;
    } options;

    struct SessionPart {  // session.cpp
        RemoteApi remoteApi = {};
        SessionStatus sessionStatus = SessionStatus::NotOpened;
        IRAPIStream* sessionStream = nullptr;
        bool streamFailed = false;  // a stream call failed: the device is gone, its WM_CLOSE on the way
        bool stoppedAnswering = false;  // it failed because the device let a read's wait run out
        // The main window of the open session, which a stream failure closes; none before the
        // DeviceInfo has come and after the close.
        HWND sessionWindow = nullptr;
        IDccMan* connectionManager = nullptr;
        DWORD adviseCookie = 0;
        ConnectionSink* connectionSink = nullptr;  // kept until the process ends
        DeviceInfo deviceInfo = {};
        // The EventRecord being sent, then 4 bytes that stay zero. Its 8 bytes are also the
        // invoke input block and the closing write.
        uint8_t recordBuffer[INVOKE_BLOCK_SIZE] = {};
        StreamTurns turns = {};  // one exchange at a time
    } session;

    struct KeyboardPart {  // keyboard.cpp
        DeviceKeyState deviceKeys = {};  // what the main window's presses put down on the device
    } keyboard;

    struct MousePart {  // mouse.cpp
        bool mouseMode = false;
        bool dragging = false;
        POINT dragOffset = {0, 0};
        HCURSOR mouseModeCursor = nullptr;  // loaded with the window class
        HCURSOR savedClassCursor = nullptr;
        DeviceButtons deviceButtons = {};  // what mouse mode's presses hold down on the device
    } mouse;

    struct PicturePart {  // capture.cpp
        int pictureWidth = STARTUP_PICTURE_WIDTH;  // the shown picture's size, which the client area has
        int pictureHeight = STARTUP_PICTURE_HEIGHT;
        HBITMAP capturedBitmap = nullptr;
        CaptureProgress progress = {};  // the progress dialog's counters
        CaptureChunk scratch = {};      // a refused picture's chunks are read into it and dropped
    } picture;

    struct LivePart {  // live.cpp
        bool enabled = false;  // started with /live
        uint32_t intervalMs = LIVE_DEFAULT_INTERVAL_MS;
        LiveSchedule schedule = {};
        bool refreshing = false;  // the refresh's own request is not the person's input
        HWND window = nullptr;    // the main window, whose timer runs the refreshes
    } live;

    struct FramesPart {  // frames.cpp
        FramesOffer offer = FramesOffer::Unasked;  // a call that failed on its way leaves it unasked
        bool asking = false;  // a capability call is out: no second one while it hangs
        HeldPicture held = {};
        bool heldShown = false;  // the window's picture is the held one
        uint8_t piece[65536] = {};  // packed bytes are read from the stream and inflated in pieces of this size
    } frames;
};

extern DesktopState desktop;

// The main window: a popup with a dialog frame and a system menu, no caption bar.
constexpr DWORD MAIN_WINDOW_STYLE = WS_POPUP | WS_DLGFRAME | WS_SYSMENU;

// Outer size of the main window whose client area is width x height.
SIZE FrameSizeForPicture(int width, int height);

// Shows a failed start's message, if it has one, as the verdict says (window: the main window, if
// there is one yet).
void TellStartupFailure(HWND window, const StartupVerdict& verdict);

// Loads rapi.dll and its three functions; false when the service is not installed.
bool LoadRemoteApi();

// The session stream and the records on it. A record moves whole unless the stream fails; no
// result is reported.
void StreamRead(void* buffer, ULONG byteCount);
void StreamWrite(const void* buffer, ULONG byteCount);
// The stream has failed, or lost its place: the device is treated as gone, and the window closes.
void StreamFailed();
// Sends one EventRecord; scan is taken from bits 16..23 of keyData. Nothing while no session is open.
void SendEvent(UINT code, UINT key, LPARAM keyData);
// Sends a text (at most 199 UTF-16 units) for pasting on the device.
void SendText(const wchar_t* text);
// An exchange (a capture, a frame) holds the stream from its request to its last acknowledgement
// (desktop/stream_turns.h). False: another holds it, and nothing of this one may be sent.
bool BeginExchange();
void EndExchange();  // and sends what waited for it
// Sends now, or once the exchange in progress has ended.
void SendWhenStreamFree(WaitingSend send);

// Window-procedure handlers. The window procedure answers 0 for each message it hands to a
// handler that returns nothing.
void OpenSession(HWND window);                                  // WM_CREATE
void CloseSession(HWND window);                                 // WM_CLOSE
void EndMessageLoop(HWND window);                               // WM_DESTROY
void PaintMainWindow(HWND window);                              // WM_PAINT
LRESULT RunCommand(HWND window, WPARAM wParam, LPARAM lParam);  // WM_COMMAND
void ConfirmCapture(HWND window);                               // command 1012
void ShowStartupPicture(HWND window);                           // command 302

// Opens the context menu at a client point (a mouse message's lParam).
void ShowContextMenu(HWND window, LPARAM lParam);

// The mouse: window dragging, and mouse mode, which forwards the mouse to the device.
void SendPointer(UINT code, LPARAM lParam);  // one mouse message, its client point scaled to the device
void MoveMouse(HWND window, LPARAM lParam);           // WM_MOUSEMOVE
void PressLeftButton(HWND window, LPARAM lParam);     // WM_LBUTTONDOWN
void ReleaseLeftButton(HWND window, LPARAM lParam);   // WM_LBUTTONUP
void LoseMouseCapture();                              // WM_CAPTURECHANGED: a drag ends, held buttons go up
void ReleaseDeviceButtons();                          // the buttons the device holds go up now
void PressRightButton(HWND window, LPARAM lParam);    // WM_RBUTTONDOWN
void ReleaseRightButton(HWND window, LPARAM lParam);  // WM_RBUTTONUP: outside mouse mode, the context menu
void EnterMouseMode(HWND window);                     // command 301

// Asks the device for its screen and shows it at 1:1, sizing the window to it.
void CaptureDeviceScreen(HWND window);
// The same without progress dialog or clipboard, for live view; false when no picture came
// (refused, no memory, the stream failed), each handled as a capture handles it.
bool RefreshDeviceScreen(HWND window);
// Makes a received DIB the shown picture at 1:1. Asked: as a capture the person asked for, which
// always sizes the window and puts a copy on the clipboard; otherwise the window changes only with
// the picture's size. False when no bitmap could be made of it: a refresh then keeps the window's
// size and tells the person.
bool ShowDevicePicture(HWND window, const BITMAPINFO* info, const void* bits, bool asked);
// Puts changed rows of the shown picture's DIB (rows in memory order) into its bitmap and the window.
// False when they could not be set.
bool UpdateDevicePictureRows(HWND window, const BITMAPINFO* info, const uint8_t* bits, uint32_t firstRow,
                             uint32_t rowCount);
// The message for a picture the desktop cannot show, or has no memory for; none for None.
void TellPictureRefused(HWND window, PictureMessage message);

// Live frames (desktop/windows/frames.cpp).
// The capability call's judgement (wParam, a FramesAnswer), posted by the thread that makes it.
constexpr UINT WM_FRAMES_ANSWER = WM_APP + 1;
// Whether the device module sends frames, as far as known: Offered or NotOffered once it has
// answered (or while an earlier call still hangs), AskAgain when a call went out now, whose
// answer comes as WM_FRAMES_ANSWER.
FramesAnswer AskWhetherDeviceSendsFrames(HWND window);
void TakeFramesAnswer(HWND window, WPARAM answer);  // WM_FRAMES_ANSWER
// The shown picture is gone (a capture or the start-up picture replaces it): the next frame is
// drawn whole.
void NoteShownPictureGone();
// One live refresh: a frame, or a capture. Stopped: no more refreshes (a picture refused, no
// memory, the session gone).
LiveRefresh RefreshLivePicture(HWND window, bool fromFrames);

// Live view (MorvelDT.exe /live): in mouse mode the picture refreshes itself.
void TakeLiveOption(uint32_t intervalMs);  // at start-up, when the switch was given
void StartLiveView(HWND window);           // mouse mode begins
void StopLiveView(HWND window);            // mouse mode ends
void NoteInputSent(UINT code);             // a record went to the device
void NoteFramesAnswer(HWND window, bool offered);  // the module's answer whether it sends frames
LRESULT RunLiveTimer(HWND window, WPARAM id, LPARAM lParam);  // WM_TIMER

// The keyboard: key messages and hot keys of the main window, and the high-speed mode dialog.
void SendEventRecords(const EventRecord* records, size_t count);  // each through SendEvent, in order
void SendKeyRecords(const KeyRecords& records);
void ForwardKey(HWND window, UINT message, WPARAM virtualKey, LPARAM keyData);  // WM_KEYDOWN/UP, WM_SYSKEYDOWN/UP
void TakeMainHotKeys(HWND window);  // WM_SETFOCUS
void GiveUpMainHotKeys(HWND window);
void LoseFocus(HWND window);        // WM_KILLFOCUS: the hot keys given up, the device's held keys let go
void LoseKeyboard();                // a menu loop or a cancelled mode: the device's held keys let go
void ReleaseDeviceKeys();           // the keys the device holds because of the main window go up now
void ForwardMainHotKey(WPARAM id);  // WM_HOTKEY
INT_PTR CALLBACK HighSpeedModeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Draws the current picture (the device's last screen, or the start-up picture) at the top left.
void PaintPicture(HWND window, HDC dc);
