// The About box's module version line and connected-device line.
#include "desktop/about.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t PLATFORM_TYPE_UNITS = sizeof(DeviceInfo::platformType) / sizeof(uint16_t);

// 接続ﾃﾞﾊﾞｲｽ： in code page 932.
constexpr char DEVICE_LINE_PREFIX[] = "\x90\xDA\x91\xB1\xC3\xDE\xCA\xDE\xB2\xBD\x81\x46";

std::string DeviceName(const char* platformType, size_t bytes) {
    if (bytes > DEVICE_NAME_MAX_BYTES) bytes = DEVICE_NAME_MAX_BYTES;
    const char* zero = static_cast<const char*>(std::memchr(platformType, 0, bytes));
    std::string name(platformType, zero ? static_cast<size_t>(zero - platformType) : bytes);
    if (!name.empty() && name[0] == 'H') return "H/PC";
    if (!name.empty() && name[0] == 'J') return "H/PC Pro";
    return name;
}

}  // namespace

size_t PlatformTypeUnits(const DeviceInfo& info) {
    size_t units = 0;
    while (units < PLATFORM_TYPE_UNITS && info.platformType[units] != 0) ++units;
    return units;
}

std::string ModuleVersionLine(uint32_t moduleVersion) {
    char line[48];
    std::snprintf(line, sizeof line, "(MorvelKy.dll Version %u.%02u)", static_cast<unsigned>(moduleVersion / 100),
                  static_cast<unsigned>(moduleVersion % 100));
    return line;
}

std::string DeviceLine(const DeviceInfo& info, const char* platformType, size_t platformTypeBytes) {
    char version[40];
    std::snprintf(version, sizeof version, " (CE Ver%u.%02u)", static_cast<unsigned>(info.osMajor),
                  static_cast<unsigned>(info.osMinor));
    return DEVICE_LINE_PREFIX + std::string(" ") + DeviceName(platformType, platformTypeBytes) + version;
}
