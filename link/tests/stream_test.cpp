// The link stream's read deadline, against a peer on a plain socket.
#include "link/stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A peer that trickles a record, each byte well within the time-out, fails the Read all the same
// once the record has taken the time-out: the deadline bounds a record, not the gaps in it.
TEST(LinkStreamDeadline, ATrickledRecordFailsAfterItsTimeout) {
    ASSERT_TRUE(StartLinkSockets());
    uint16_t port = 0;
    const LinkSocket listener = ListenLink({"127.0.0.1", 0}, &port);
    ASSERT_NE(listener, NO_LINK_SOCKET);
    LinkStream reader(ConnectLink({"127.0.0.1", port}));
    const LinkSocket peer = AcceptLink(listener);
    ASSERT_NE(peer, NO_LINK_SOCKET);
    reader.SetReadTimeout(300);

    // 200 bytes, one every 50 ms: 10 s for the whole record.
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            if (SendSome(peer, "x", 1) != 1) break;
            std::this_thread::sleep_for(50ms);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    uint8_t record[200];
    size_t moved = 0;
    EXPECT_FALSE(reader.Read(record, sizeof record, &moved));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    stop = true;
    trickle.join();
    EXPECT_LT(moved, sizeof record);
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 5s);
    CloseLink(peer);
    CloseLink(listener);
}

// Records that arrive whole within the time-out each get a fresh one, however long the stream lives.
TEST(LinkStreamDeadline, EachRecordHasATimeoutOfItsOwn) {
    ASSERT_TRUE(StartLinkSockets());
    uint16_t port = 0;
    const LinkSocket listener = ListenLink({"127.0.0.1", 0}, &port);
    ASSERT_NE(listener, NO_LINK_SOCKET);
    LinkStream reader(ConnectLink({"127.0.0.1", port}));
    const LinkSocket peer = AcceptLink(listener);
    ASSERT_NE(peer, NO_LINK_SOCKET);
    reader.SetReadTimeout(300);
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(SendSome(peer, "ab", 2), 2);
        char record[2];
        EXPECT_TRUE(reader.Read(record, sizeof record)) << i;
    }
    CloseLink(peer);
    CloseLink(listener);
}

}  // namespace
