// What only Windows CE has, declared here; device/windows/ce_emulation.cpp emulates it on desktop
// Windows from the device host's settings.
#pragma once

#include <windows.h>

// keybd_event flag of Windows CE: a key stroke without the key click. Desktop Windows reads 4 as
// KEYEVENTF_UNICODE, so it must never reach the desktop's keybd_event.
constexpr DWORD KEYEVENTF_SILENT = 4;
constexpr UINT SPI_GETPLATFORMTYPE = 257;
constexpr DWORD VER_PLATFORM_WIN32_CE = 3;

// The soft input panel's current input method.
BOOL SipGetCurrentIM(CLSID* id);
BOOL SipSetCurrentIM(CLSID* id);

// GetVersionExW as the device reports it: the CE version, platform identifier 3.
void CeGetVersion(OSVERSIONINFOW* version);
// SystemParametersInfoW(SPI_GETPLATFORMTYPE, bytes, buffer, 0).
void CeGetPlatformType(wchar_t* buffer, UINT bytes);
// The keybd_event flags the platform's own keybd_event understands.
DWORD CeKeyFlags(DWORD flags);
