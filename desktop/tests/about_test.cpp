// About box lines: module version, device name rule and CE version, compared as code page 932 bytes.
#include "desktop/about.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// 接続ﾃﾞﾊﾞｲｽ： followed by a space, in code page 932.
const std::string PREFIX = "\x90\xDA\x91\xB1\xC3\xDE\xCA\xDE\xB2\xBD\x81\x46 ";

DeviceInfo Info(uint32_t major, uint32_t minor) {
    DeviceInfo info{};
    info.moduleVersion = 240;
    info.osMajor = major;
    info.osMinor = minor;
    return info;
}

TEST(ModuleVersionLine, ShowsHundredthsInTwoDigits) {
    EXPECT_EQ(ModuleVersionLine(240), "(MorvelKy.dll Version 2.40)");
    EXPECT_EQ(ModuleVersionLine(205), "(MorvelKy.dll Version 2.05)");
    EXPECT_EQ(ModuleVersionLine(4294967295u), "(MorvelKy.dll Version 42949672.95)");
}

TEST(DeviceLine, NamesTheDeviceByItsPlatformType) {
    struct Case {
        const char* platformType;
        uint32_t major, minor;
        std::string expected;
    };
    const Case cases[] = {
        {"HPC", 2, 11, PREFIX + "H/PC (CE Ver2.11)"},
        {"Jupiter", 2, 11, PREFIX + "H/PC Pro (CE Ver2.11)"},
        {"Palm PC", 2, 1, PREFIX + "Palm PC (CE Ver2.01)"},
        {"hpc", 3, 0, PREFIX + "hpc (CE Ver3.00)"},           // only a capital H names an H/PC
        {"", 2, 11, PREFIX + " (CE Ver2.11)"},                 // an empty type shows no name
        {"\x83\x70\x81\x5B\x83\x68", 2, 11,                    // パード: double-byte text kept whole
         PREFIX + "\x83\x70\x81\x5B\x83\x68 (CE Ver2.11)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceLine(Info(c.major, c.minor), c.platformType, std::strlen(c.platformType)), c.expected)
            << c.platformType;
    }
}

TEST(DeviceLine, CutsTheNameAtTwentyBytesOrAZeroByte) {
    const char longName[] = "Palm PC 0123456789abcdefXYZ";  // more than 20 bytes, no zero inside
    EXPECT_EQ(DeviceLine(Info(2, 11), longName, sizeof longName - 1), PREFIX + "Palm PC 0123456789ab (CE Ver2.11)");
    const char withZero[] = {'P', 'C', '\0', 'x', 'y'};
    EXPECT_EQ(DeviceLine(Info(2, 11), withZero, sizeof withZero), PREFIX + "PC (CE Ver2.11)");
}

TEST(PlatformTypeUnits, StopsAtTheZeroUnitOrTheFieldsEnd) {
    DeviceInfo info{};
    const char16_t palm[] = u"Palm PC";
    for (size_t i = 0; i < 7; ++i) info.platformType[i] = palm[i];
    EXPECT_EQ(PlatformTypeUnits(info), 7u);
    for (uint16_t& unit : info.platformType) unit = u'x';  // all 10 units used, no zero unit
    EXPECT_EQ(PlatformTypeUnits(info), 10u);
}

}  // namespace
