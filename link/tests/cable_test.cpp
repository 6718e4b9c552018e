// The cable's profiles, its line arithmetic, and sessions carried over it by the host core. Times
// are checked for their order of magnitude only: the pacing never delivers early, so the lower
// bounds are firm, and the upper ones leave room for a loaded machine (bench/run cable measures).
#include "link/cable.h"

#include <gtest/gtest.h>

#include <future>

#include "link/client.h"
#include "link/host.h"
#include "link/wire.h"

namespace {

using namespace std::chrono_literals;

TEST(CableProfile, NamedAndNumbered) {
    struct Case {
        const char* text;
        uint32_t bytesPerSecond;
        uint32_t delayMs;
    };
    const Case good[] = {
        {"usb1", 273000, 1},        {"serial115", 11520, 1}, {"serial19", 1920, 1},
        {"5000:20", 5000, 20},      {"1:0", 1, 0},           {"1000000000:60000", 1000000000, 60000},
        {"0000000001:0000000000", 1, 0},
    };
    for (const Case& c : good) {
        CableProfile profile;
        ASSERT_TRUE(ParseCableProfile(c.text, &profile)) << c.text;
        EXPECT_EQ(profile.bytesPerSecond, c.bytesPerSecond) << c.text;
        EXPECT_EQ(profile.delayMs, c.delayMs) << c.text;
    }
    for (const char* bad : {"", "usb", "USB1", "usb1 ", "0:1", "1000000001:1", "5000:60001", "5000", ":5", "5000:",
                            "5000:-1", "-5:1", "5 000:1", "0x10:1", "5000:1:2", "99999999999:1", "5000:1ms"}) {
        CableProfile profile{7, 7};
        EXPECT_FALSE(ParseCableProfile(bad, &profile)) << bad;
        EXPECT_EQ(profile.bytesPerSecond, 7u) << bad;
    }
}

TEST(CableLine, BytesQueueBehindEachOtherAndArriveTheDelayLater) {
    CableLine line({1000, 10});  // a byte a millisecond
    const auto start = CableClock::now();
    EXPECT_EQ(line.Schedule(start, 4), start + 4ms + 10ms);
    // Handed over while those 4 bytes are still on the line: they leave after them.
    EXPECT_EQ(line.Schedule(start + 1ms, 1000), start + 1004ms + 10ms);
    EXPECT_EQ(line.Schedule(start + 500ms, 500), start + 1504ms + 10ms);
    // An idle line takes bytes at once.
    EXPECT_EQ(line.Schedule(start + 5s, 1), start + 5s + 1ms + 10ms);
}

// Exports for sessions over the cable, by name: "Send" writes the number of bytes its input gives
// (a pattern) and returns; "Take" reads that many and answers one byte; "Echo" writes back every
// 4-byte record until the stream ends. In block mode "Send" answers that many bytes.
class CableExport : public ModuleExport {
public:
    explicit CableExport(std::string name) : name_(std::move(name)) {}
    void Run(std::vector<uint8_t>& input, LinkStream& stream) override {
        std::vector<uint8_t> bytes(input.size() >= 4 ? GetU32(input.data()) : 0);
        if (name_ == "Send") {
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 253);
            stream.Write(bytes.data(), bytes.size());
        } else if (name_ == "Take") {
            if (stream.Read(bytes.data(), bytes.size())) stream.Write("!", 1);
        } else {
            uint8_t record[4];
            while (stream.Read(record, sizeof(record)) && stream.Write(record, sizeof(record))) {
            }
        }
    }
    uint32_t RunBlock(std::vector<uint8_t>& input, BlockOutput* output) override {
        output_.assign(GetU32(input.data()), 0x5A);
        *output = {output_.data(), output_.size()};
        return LINK_OK;
    }

private:
    std::string name_;
    std::vector<uint8_t> output_;
};

class CableLoader : public ModuleLoader {
public:
    uint32_t Find(const std::u16string&, const std::string& exportName, std::unique_ptr<ModuleExport>* found) override {
        *found = std::make_unique<CableExport>(exportName);
        return LINK_OK;
    }
};

const LinkKey KEY = {'c', 'a', 'b', 'l', 'e'};
// 200,000 bytes a second and 50 ms each way: 100 KB take half a second on the line.
const CableProfile PROFILE = {200000, 50};

double Seconds(CableClock::time_point since) {
    return std::chrono::duration<double>(CableClock::now() - since).count();
}

class CableSessionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartLinkSockets());
        HostSettings settings;
        settings.hasKey = true;
        settings.key = KEY;
        settings.cable = PROFILE;
        host_ = std::make_unique<LinkHost>(loader_, [this](const std::string& line) { HostSaid(line); }, settings);
        ASSERT_TRUE(host_->Start({"127.0.0.1", 0}));
    }

    std::unique_ptr<LinkStream> Open(const char16_t* function, uint32_t count) {
        InvokeRequest request{u"cable", function, {}};
        PutU32(&request.input, count);
        std::unique_ptr<LinkStream> stream;
        EXPECT_EQ(InvokeOverLink(host_->Listening(), KEY, request, &stream), LINK_OK);
        return stream;
    }

    void HostSaid(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (line.rfind("end ", 0) == 0) ++ended_;
        changed_.notify_all();
    }
    bool WaitForEnds(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return ended_ >= count; });
    }

    CableLoader loader_;
    std::unique_ptr<LinkHost> host_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int ended_ = 0;
};

TEST_F(CableSessionTest, ARoundTripTakesBothDelays) {
    auto stream = Open(u"Echo", 0);
    ASSERT_NE(stream, nullptr);
    uint8_t record[4] = {1, 2, 3, 4};
    for (int i = 0; i < 3; ++i) {
        auto start = CableClock::now();
        ASSERT_TRUE(stream->Write(record, sizeof(record)));
        ASSERT_TRUE(stream->Read(record, sizeof(record)));
        EXPECT_GE(Seconds(start), 0.100);
        EXPECT_LT(Seconds(start), 2.0);
        EXPECT_EQ(record[3], 4);
    }
}

TEST_F(CableSessionTest, EachDirectionKeepsToTheRate) {
    const uint32_t bytes = 100000;
    // Device to desktop, every byte intact and in order, and all of it although the export
    // returns as soon as its last bytes are on the line.
    auto start = CableClock::now();
    auto stream = Open(u"Send", bytes);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> received(bytes);
    ASSERT_TRUE(stream->Read(received.data(), received.size()));
    double seconds = Seconds(start);
    EXPECT_GE(seconds, 0.5 + 0.05);
    EXPECT_LT(seconds, 5.0);
    for (size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i], i % 253) << i;
    uint8_t none;
    EXPECT_FALSE(stream->Read(&none, 1));

    // Desktop to device: the desktop's writes return at once, but the export gets them at the rate.
    stream = Open(u"Take", bytes);
    ASSERT_NE(stream, nullptr);
    start = CableClock::now();
    ASSERT_TRUE(stream->Write(received.data(), received.size()));
    uint8_t done = 0;
    ASSERT_TRUE(stream->Read(&done, 1));
    seconds = Seconds(start);
    EXPECT_EQ(done, '!');
    EXPECT_GE(seconds, 0.5 + 0.1);
    EXPECT_LT(seconds, 5.0);
}

TEST_F(CableSessionTest, ABlockAnswerCrossesTheCableToo) {
    std::vector<uint8_t> input, output;
    PutU32(&input, 20000);
    auto start = CableClock::now();
    EXPECT_EQ(BlockInvokeOverLink(host_->Listening(), KEY, {u"cable", u"Send", input}, &output), LINK_OK);
    EXPECT_GE(Seconds(start), 0.1 + 0.05);
    EXPECT_EQ(output, std::vector<uint8_t>(20000, 0x5A));
}

TEST_F(CableSessionTest, PullingTheCableEndsASessionAndTheNextOneOpens) {
    auto stream = Open(u"Echo", 0);
    ASSERT_NE(stream, nullptr);
    // One record on its way each way when the cable goes.
    uint8_t record[4] = {9, 9, 9, 9};
    ASSERT_TRUE(stream->Write(record, sizeof(record)));
    host_->DisconnectAll();
    ASSERT_TRUE(WaitForEnds(1));
    uint8_t more[8];  // the echo may still arrive; then the end
    EXPECT_FALSE(stream->Read(more, sizeof(more)));

    auto next = Open(u"Echo", 0);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->Write(record, sizeof(record)));
    ASSERT_TRUE(next->Read(record, sizeof(record)));
    // Stop waits for a session whose desktop is still there, over the cable as without it.
    auto stopped = std::async(std::launch::async, [&] { return host_->Stop(10s); });
    EXPECT_TRUE(stopped.get());
}

}  // namespace
