// The link stream's read deadline, against a peer on a plain socket.
#include "link/stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A stream over a loopback connection, with a read time-out of 300 ms, and its peer's socket.
class LinkStreamDeadline : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartLinkSockets());
        uint16_t port = 0;
        listener_ = ListenLink({"127.0.0.1", 0}, &port);
        ASSERT_NE(listener_, NO_LINK_SOCKET);
        reader_ = std::make_unique<LinkStream>(ConnectLink({"127.0.0.1", port}));
        peer_ = AcceptLink(listener_);
        ASSERT_NE(peer_, NO_LINK_SOCKET);
        reader_->SetReadTimeout(300);
    }
    void TearDown() override {
        reader_.reset();
        if (peer_ != NO_LINK_SOCKET) CloseLink(peer_);
        if (listener_ != NO_LINK_SOCKET) CloseLink(listener_);
    }

    LinkSocket listener_ = NO_LINK_SOCKET;
    LinkSocket peer_ = NO_LINK_SOCKET;
    std::unique_ptr<LinkStream> reader_;
};

// A peer that trickles a record, each byte well within the time-out, fails the Read all the same
// once the record has taken the time-out: the deadline bounds a record, not the gaps in it.
TEST_F(LinkStreamDeadline, ATrickledRecordFailsAfterItsTimeout) {
    // 200 bytes, one every 50 ms: 10 s for the whole record.
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            if (SendSome(peer_, "x", 1) != 1) break;
            std::this_thread::sleep_for(50ms);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    uint8_t record[200];
    size_t moved = 0;
    EXPECT_FALSE(reader_->Read(record, sizeof record, &moved));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    stop = true;
    trickle.join();
    EXPECT_LT(moved, sizeof record);
    EXPECT_TRUE(reader_->TimedOut());
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 5s);
}

// A long read whose bytes come steadily, a record's worth well within each time-out, is not cut
// however long it takes in all: a frame's piece over a slow cable.
TEST_F(LinkStreamDeadline, ALongReadAtASteadyRateIsNotCut) {
    std::thread steady([&] {
        const std::vector<char> part(2048, 'x');
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(150ms);
            if (SendSome(peer_, part.data(), part.size()) != static_cast<long>(part.size())) break;
        }
    });
    std::vector<uint8_t> piece(8 * 2048);
    EXPECT_TRUE(reader_->Read(piece.data(), piece.size()));
    steady.join();
    EXPECT_FALSE(reader_->TimedOut());
}

// Records that arrive whole within the time-out each get a fresh one, however long the stream lives.
TEST_F(LinkStreamDeadline, EachRecordHasATimeoutOfItsOwn) {
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(SendSome(peer_, "ab", 2), 2);
        char record[2];
        EXPECT_TRUE(reader_->Read(record, sizeof record)) << i;
    }
    EXPECT_FALSE(reader_->TimedOut());
}

}  // namespace
