// The About box's module version line and connected-device line.
#include "desktop/about.h"

#include <cstdio>

#include "desktop/utf16.h"

namespace {

// The array's length in UTF-16 units, so the name loop ends at the field's end when the device
// sent no zero unit.
constexpr size_t PLATFORM_TYPE_UNITS = sizeof(DeviceInfo::platformType) / sizeof(uint16_t);

std::u16string DeviceName(const DeviceInfo& info) {
    std::u16string name;
    for (size_t i = 0; i < PLATFORM_TYPE_UNITS && info.platformType[i] != 0; ++i) name += info.platformType[i];
    // Only the first unit is looked at, so any type starting with "H" reads "H/PC" whatever
    // follows; an empty name is returned as it is.
    if (!name.empty() && name[0] == u'H') return u"H/PC";
    if (!name.empty() && name[0] == u'J') return u"H/PC Pro";
    return name;
}

}  // namespace

std::u16string ModuleVersionLine(uint32_t moduleVersion) {
    char line[48];
    // The version is read in hundreds: 240 gives "2.40", and 205 gives "2.05" because the
    // remainder is padded to two digits.
    std::snprintf(line, sizeof line, "(MorvelKy.dll Version %u.%02u)", static_cast<unsigned>(moduleVersion / 100),
                  static_cast<unsigned>(moduleVersion % 100));
    return Utf16FromAscii(line);
}

std::u16string DeviceLine(const DeviceInfo& info) {
    char version[40];
    // The minor number is padded the same way: major 2 and minor 11 give " (CE Ver2.11)".
    std::snprintf(version, sizeof version, " (CE Ver%u.%02u)", static_cast<unsigned>(info.osMajor),
                  static_cast<unsigned>(info.osMinor));
    return u"接続ﾃﾞﾊﾞｲｽ： " + DeviceName(info) + Utf16FromAscii(version);
}
