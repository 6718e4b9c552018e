// The link's framing bytes and the name and size rules a host applies.
#include "link/wire.h"

#include <gtest/gtest.h>

#include "link/client.h"

TEST(LinkWire, HelloBytes) {
    const std::vector<uint8_t> expected = {
        'M', 'V', 'L', 'K',  // magic
        0x01, 0x00,          // version 1
        0x02, 0x00,          // kind 2: invoke
    };
    EXPECT_EQ(EncodeHello(LINK_KIND_INVOKE), expected);
    EXPECT_EQ(DecodeHello(expected.data()), LINK_KIND_INVOKE);
}

TEST(LinkWire, BadHellosDecodeAsNothing) {
    const std::vector<std::vector<uint8_t>> cases = {
        {'M', 'V', 'L', 'X', 1, 0, 1, 0},  // magic
        {'m', 'v', 'l', 'k', 1, 0, 1, 0},  // magic is case-sensitive
        {'M', 'V', 'L', 'K', 2, 0, 1, 0},  // version 2
        {'M', 'V', 'L', 'K', 0, 1, 1, 0},  // version 256 (big-endian 1)
        {'M', 'V', 'L', 'K', 1, 0, 0, 0},  // kind 0
        {'M', 'V', 'L', 'K', 1, 0, 3, 0},  // kind 3
        {'M', 'V', 'L', 'K', 1, 0, 1, 1},  // kind 0x101
    };
    for (const auto& hello : cases) EXPECT_EQ(DecodeHello(hello.data()), 0) << testing::PrintToString(hello);
}

TEST(LinkWire, InvokeRequestBytes) {
    InvokeRequest request{u"Ky", u"K\u00e9", {0xAA, 0xBB, 0xCC}};
    const std::vector<uint8_t> expected = {
        0x02, 0x00,              // 2 units of DLL name
        'K', 0x00, 'y', 0x00,    // "Ky"
        0x02, 0x00,              // 2 units of function name
        'K', 0x00, 0xE9, 0x00,   // "Ké"
        0x03, 0x00, 0x00, 0x00,  // 3 bytes of input
        0xAA, 0xBB, 0xCC,        // input
    };
    EXPECT_EQ(EncodeInvokeRequest(request), expected);
    EXPECT_TRUE(EncodeInvokeRequest({std::u16string(0x10000, u'a'), u"F", {}}).empty());
}

TEST(LinkWire, ModuleFileNames) {
    struct Case {
        std::u16string name;
        uint32_t result;
        std::u16string fileName;
    };
    const Case cases[] = {
        {u"MorvelKy", LINK_OK, u"MorvelKy.dll"},
        {u"MorvelKy.dll", LINK_OK, u"MorvelKy.dll"},
        {u"Echo.bin", LINK_OK, u"Echo.bin"},
        {std::u16string(251, u'a'), LINK_OK, std::u16string(251, u'a') + u".dll"},
        {std::u16string(255, u'a'), LINK_OK, std::u16string(255, u'a') + u".dll"},
        {std::u16string(256, u'a'), LINK_E_INVALIDARG, u""},
        {u"", LINK_E_INVALIDARG, u""},
        {u"..\\MorvelKy", LINK_E_INVALIDARG, u""},
        {u"sub\\MorvelKy", LINK_E_INVALIDARG, u""},
        {u"sub/MorvelKy", LINK_E_INVALIDARG, u""},
        {u"C:MorvelKy", LINK_E_INVALIDARG, u""},
        {u"MorvelKy.dll:stream", LINK_E_INVALIDARG, u""},
        {u"..", LINK_E_INVALIDARG, u""},
        {u"a..dll", LINK_E_INVALIDARG, u""},
        {std::u16string(u"Ky\0.dll", 7), LINK_E_INVALIDARG, u""},
        {u"Ky\n", LINK_E_INVALIDARG, u""},
    };
    for (const Case& c : cases) {
        std::u16string fileName;
        EXPECT_EQ(ModuleFileName(c.name, &fileName), c.result) << Utf16ToUtf8(c.name);
        if (c.result == LINK_OK) {
            EXPECT_EQ(fileName, c.fileName);
        }
    }
}

TEST(LinkWire, ExportNames) {
    std::string exportName;
    EXPECT_EQ(ExportName(u"MorvelKy24", &exportName), LINK_OK);
    EXPECT_EQ(exportName, "MorvelKy24");
    EXPECT_EQ(ExportName(u"", &exportName), LINK_E_INVALIDARG);
    EXPECT_EQ(ExportName(std::u16string(256, u'F'), &exportName), LINK_E_INVALIDARG);
    EXPECT_EQ(ExportName(u"F\u00e9", &exportName), LINK_E_PROC_NOT_FOUND);  // no such export can exist
    EXPECT_EQ(ExportName(u"F G", &exportName), LINK_E_PROC_NOT_FOUND);
}

TEST(LinkWire, Addresses) {
    LinkAddress address;
    ASSERT_TRUE(ParseLinkAddress("127.0.0.1:5024", &address));
    EXPECT_EQ(address.host, "127.0.0.1");
    EXPECT_EQ(address.port, 5024);
    for (const char* bad : {"127.0.0.1", ":5024", "127.0.0.1:", "h:65536", "h:50x", "h:1234567"})
        EXPECT_FALSE(ParseLinkAddress(bad, &address)) << bad;
    EXPECT_EQ(FormatLinkAddress(DesktopLinkAddress(nullptr)), "127.0.0.1:5024");
    EXPECT_EQ(FormatLinkAddress(DesktopLinkAddress("nonsense")), "127.0.0.1:5024");
    EXPECT_EQ(FormatLinkAddress(DesktopLinkAddress("10.1.2.3:77")), "10.1.2.3:77");
}
