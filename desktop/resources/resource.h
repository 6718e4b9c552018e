// Numbers of the desktop program's resources, shared by the .rc files and the code.
#pragma once

#define IDS_WINDOW_TITLE 103     // "MorvelDT"
#define IDI_PROGRAM 107          // the program icon
#define IDS_CLASS_NAME 109       // "MORVELKEY(DeskTopModule)": class, mutex and start-up caption
#define IDC_MOUSE_MODE 115       // the stylus cursor of mouse mode
#define IDB_STARTUP_PICTURE 138  // the 310 x 100 title banner
