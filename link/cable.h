// A slow cable under the session stream: each direction carries its bytes no faster than the
// cable's rate, each queued behind the bytes before it, and hands them over its one-way delay after
// they have left, as a serial line or a USB pipe does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/socket.h"

struct CableProfile {
    uint32_t bytesPerSecond = 0;  // 0: no cable, loopback speed
    uint32_t delayMs = 0;         // one way
};

// "usb1", "serial115", "serial19", or "RATE:DELAY_MS" (bytes a second from 1 to 1,000,000,000, a
// delay from 0 to 60,000 ms). False for anything else.
bool ParseCableProfile(const std::string& text, CableProfile* profile);

using CableClock = std::chrono::steady_clock;

// One direction of the cable, shared by every connection that crosses it: a byte waits for the
// bytes handed over before it, whichever connection they belong to.
class CableLine {
public:
    explicit CableLine(const CableProfile& profile) : profile_(profile) {}
    // When `bytes` bytes handed over at `ready` arrive at the far end: they leave once the line is
    // free, take their time on it, then travel the delay.
    CableClock::time_point Schedule(CableClock::time_point ready, size_t bytes);

private:
    const CableProfile profile_;
    std::mutex mutex_;
    CableClock::time_point freeAt_{};
};

// The cable between the desktop and the device: a line each way.
struct Cable {
    explicit Cable(const CableProfile& cableProfile)
        : profile(cableProfile), toDesktop(cableProfile), toDevice(cableProfile) {}
    const CableProfile profile;
    CableLine toDesktop;
    CableLine toDevice;
};

// One connection's socket, seen from the device's end, carried over the cable: Send puts bytes on
// the line to the desktop, and a thread of its own hands each piece to the socket when it would
// arrive; another thread takes the desktop's bytes from the socket as they come and Receive gives
// them out only once they would have arrived. The socket stays the caller's.
class CabledSocket {
public:
    CabledSocket(LinkSocket socket, Cable& cable);
    // Lets what is on the line to the desktop arrive (unless the socket has failed), then stops.
    ~CabledSocket();
    CabledSocket(const CabledSocket&) = delete;
    CabledSocket& operator=(const CabledSocket&) = delete;

    // As SendSome and ReceiveSome: bytes moved, or < 0 once the connection has failed; Receive
    // returns 0 once the desktop's end has come and every byte before it has been given out.
    long Send(const void* bytes, size_t count);
    long Receive(void* bytes, size_t count);
    // True when Receive would not wait: bytes have arrived, or the desktop's end has come.
    bool ReceiveReady();

private:
    struct Piece {
        std::vector<uint8_t> bytes;
        CableClock::time_point arrival;
    };
    // Cuts bytes into pieces of a few milliseconds of line time, scheduled one after another.
    void Queue(CableLine& line, const uint8_t* bytes, size_t count, std::deque<Piece>* queue);
    void DeliverToDesktop();
    void TakeFromDesktop();

    LinkSocket socket_;
    Cable& cable_;
    const size_t pieceBytes_;
    // Bytes held each way before the writer (or the socket's reader) waits.
    const size_t heldLimit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> toDesktop_, toDevice_;
    size_t toDesktopBytes_ = 0, toDeviceBytes_ = 0;
    size_t firstPieceTaken_ = 0;  // bytes of toDevice_.front() already given out
    bool failed_ = false;          // the socket failed while sending: nothing more goes out
    bool desktopEnded_ = false;    // the socket's receiving end came
    bool stopping_ = false;
    std::thread deliverer_, taker_;
};
