// Resource numbers of the high-speed mode dialog, shared by its .rc file and its dialog procedure.
#pragma once

#define IDD_HIGH_SPEED 150
#define IDC_HIGH_SPEED_TEXT 151
