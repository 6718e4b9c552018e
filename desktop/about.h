// The About box's two lines that come from the device, as code page 932 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/records.h"

// The platform type's converted text is cut to this many bytes.
constexpr size_t DEVICE_NAME_MAX_BYTES = 20;

// UTF-16 units of info.platformType before its zero unit; all 10 when it has none.
size_t PlatformTypeUnits(const DeviceInfo& info);

// "(MorvelKy.dll Version 2.40)" for a moduleVersion of 240.
std::string ModuleVersionLine(uint32_t moduleVersion);

// "接続ﾃﾞﾊﾞｲｽ： NAME (CE Ver2.11)". platformType holds the platform type converted to code page
// 932 (the first PlatformTypeUnits units; the bytes need no zero end): a name beginning with "H"
// reads "H/PC", one beginning with "J" reads "H/PC Pro", any other is shown as it is, at most
// DEVICE_NAME_MAX_BYTES bytes and up to a zero byte.
std::string DeviceLine(const DeviceInfo& info, const char* platformType, size_t platformTypeBytes);
