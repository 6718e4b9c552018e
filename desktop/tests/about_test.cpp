// About box lines: module version, device name rule and CE version.
#include "desktop/about.h"

#include <gtest/gtest.h>

namespace {

const std::u16string PREFIX = u"接続ﾃﾞﾊﾞｲｽ： ";

// The platform type fills the field's 10 units at most, as on the wire.
DeviceInfo Info(const std::u16string& platformType, uint32_t major, uint32_t minor) {
    DeviceInfo info{};
    info.moduleVersion = 240;
    for (size_t i = 0; i < platformType.size() && i < 10; ++i) info.platformType[i] = platformType[i];
    info.osMajor = major;
    info.osMinor = minor;
    return info;
}

TEST(ModuleVersionLine, ShowsHundredthsInTwoDigits) {
    EXPECT_EQ(ModuleVersionLine(240), u"(MorvelKy.dll Version 2.40)");
    EXPECT_EQ(ModuleVersionLine(205), u"(MorvelKy.dll Version 2.05)");
    EXPECT_EQ(ModuleVersionLine(4294967295u), u"(MorvelKy.dll Version 42949672.95)");
}

TEST(DeviceLine, NamesTheDeviceByItsPlatformType) {
    struct Case {
        std::u16string platformType;
        uint32_t major, minor;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"HPC", 2, 11, PREFIX + u"H/PC (CE Ver2.11)"},
        {u"Jupiter", 2, 11, PREFIX + u"H/PC Pro (CE Ver2.11)"},
        {u"Palm PC", 2, 1, PREFIX + u"Palm PC (CE Ver2.01)"},
        {u"hpc", 3, 0, PREFIX + u"hpc (CE Ver3.00)"},               // only a capital H names an H/PC
        {u"", 2, 11, PREFIX + u" (CE Ver2.11)"},                     // an empty type shows no name
        {u"Palm PC 日本", 2, 11, PREFIX + u"Palm PC 日本 (CE Ver2.11)"},  // shown as the device sent it
        {u"Palm PC 01", 2, 11, PREFIX + u"Palm PC 01 (CE Ver2.11)"},    // all 10 units, no zero unit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceLine(Info(c.platformType, c.major, c.minor)), c.expected)
            << testing::PrintToString(c.platformType);
    }
}

TEST(DeviceLine, EndsTheNameAtItsZeroUnit) {
    DeviceInfo info = Info(u"PC", 2, 11);
    info.platformType[3] = u'x';  // after the zero unit: not part of the name
    EXPECT_EQ(DeviceLine(info), PREFIX + u"PC (CE Ver2.11)");
}

}  // namespace
