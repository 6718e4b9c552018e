// DeviceHost.exe's options and standard-input commands.
#include "link/host_options.h"

#include <gtest/gtest.h>

TEST(HostOptions, DefaultsAndValues) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions({}, &options, &error));
    EXPECT_EQ(FormatLinkAddress(options.listen), "127.0.0.1:5024");
    EXPECT_EQ(options.modules, "");
    EXPECT_EQ(options.platformType, "Palm PC");
    EXPECT_EQ(options.ceVersion, "2.11");
    EXPECT_EQ(options.cable.bytesPerSecond, 0u);

    ASSERT_TRUE(ParseHostOptions({"--listen", "127.0.0.1:0", "--modules", "Z:\\m", "--platform-type", "HPC",
                                  "--ce-version", "3.0", "--cable", "serial115"},
                                 &options, &error));
    EXPECT_EQ(FormatLinkAddress(options.listen), "127.0.0.1:0");
    EXPECT_EQ(options.modules, "Z:\\m");
    EXPECT_EQ(options.platformType, "HPC");
    EXPECT_EQ(options.ceVersion, "3.0");
    EXPECT_EQ(options.cable.bytesPerSecond, 11520u);
    EXPECT_EQ(options.cable.delayMs, 1u);
}

TEST(HostOptions, Refused) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "5024"},        {"--listen"},           {"--listen", "5024"},
        {"--ce-version", "2"},     {"--ce-version", "2.x"}, {"--ce-version", ".11"},
        {"127.0.0.1:5024"},        {"--cable"},            {"--cable", "usb2"},
        {"--cable", "0:1"},
    };
    for (const auto& arguments : cases) {
        HostOptions options;
        std::string error;
        EXPECT_FALSE(ParseHostOptions(arguments, &options, &error)) << testing::PrintToString(arguments);
        EXPECT_FALSE(error.empty());
    }
}

TEST(HostOptions, Commands) {
    EXPECT_EQ(ParseHostCommand("disconnect\r\n"), HostCommand::Disconnect);
    EXPECT_EQ(ParseHostCommand("  quit "), HostCommand::Quit);
    EXPECT_EQ(ParseHostCommand("quitting"), HostCommand::None);
    EXPECT_EQ(ParseHostCommand(""), HostCommand::None);
}
