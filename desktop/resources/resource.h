// Numbers of the desktop program's resources, shared by the .rc files and the code.
#pragma once

#define IDS_WINDOW_TITLE 103     // "MorvelDT"
#define IDI_PROGRAM 107          // the program icon
#define IDS_CLASS_NAME 109       // "MORVELKEY(DeskTopModule)": class, mutex and start-up caption
#define IDC_MOUSE_MODE 115       // the stylus cursor of mouse mode
#define IDB_STARTUP_PICTURE 138  // the 310 x 100 title banner

// The context menu, the dialogs and their commands.
#define IDD_ABOUT 102             // the About box
#define IDM_CONTEXT_MENU 109      // the context menu (its first submenu is shown)
#define IDD_OPTIONS 136           // the Options dialog
#define IDD_CAPTURE_PROGRESS 139  // the progress of a screen capture
#define IDD_MOUSE_MODE 140        // the dialog that lasts as long as mouse mode
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDM_OPTIONS 207
#define IDM_MOUSE_MODE 301
#define IDM_STARTUP_PICTURE 302
#define IDM_MINIMIZE 303
#define IDM_CAPTURE 1012
#define IDC_ABOUT_MODULE_LINE 203
#define IDC_ABOUT_DEVICE_LINE 1016
#define IDC_OPTION_JP106 205
#define IDC_OPTION_AUTO_SEND 206
#define IDC_PROGRESS_BAR 1009
#define IDC_PROGRESS_PERCENT 1010
#define IDC_PROGRESS_TEXT 1012
#define IDC_MOUSE_MODE_CAPTURE 1013  // the mouse-mode dialog's capture button
