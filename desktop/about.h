// The About box's two lines that come from the device.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/records.h"

// "(MorvelKy.dll Version 2.40)" for a moduleVersion of 240.
std::u16string ModuleVersionLine(uint32_t moduleVersion);

// "接続ﾃﾞﾊﾞｲｽ： NAME (CE Ver2.11)". The name is the device's platform type as it sent it (its
// units up to the first zero unit, at most the field's 10), except that a type beginning with "H"
// reads "H/PC" and one beginning with "J" reads "H/PC Pro".
std::u16string DeviceLine(const DeviceInfo& info);
