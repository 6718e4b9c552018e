// One end of a link connection as a byte stream: reads fill a read-ahead buffer, so a peer that
// reads small records pays one socket call per burst rather than one per record.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/cable.h"
#include "link/socket.h"

class LinkStream {
public:
    explicit LinkStream(LinkSocket socket);
    ~LinkStream();
    LinkStream(const LinkStream&) = delete;
    LinkStream& operator=(const LinkStream&) = delete;

    // Returns true once all count bytes have arrived; false when the link ended or failed first.
    // *moved (when given) receives the bytes delivered either way.
    bool Read(void* bytes, size_t count, size_t* moved = nullptr);
    // Returns true once all count bytes are written; false on failure, with *moved bytes written.
    bool Write(const void* bytes, size_t count, size_t* moved = nullptr);
    // From now on a Read fails, and the link with it, when its bytes have not all arrived ms after
    // it began to wait for them (0: never): a peer that trickles a record stalls as surely as one
    // that sends nothing. A Read of more than 2048 bytes gets that time for each 2048 of them. A
    // thread of the stream's own watches the Read under way and keeps the time, so that reads cost
    // nothing more, not even a clock reading: under Wine a socket call is a round trip to the
    // wineserver, and SO_RCVTIMEO is ignored.
    void SetReadTimeout(uint32_t ms);
    uint32_t ReadTimeout() const { return readTimeoutMs_; }
    // True once the time-out has ended a Read (and the link with it).
    bool TimedOut() const { return timedOut_; }
    // Ends the connection from any thread: a blocked Read returns false, the peer sees the end.
    void Shutdown();
    // From now on the connection's bytes cross the cable, both ways; false when the cable's
    // threads cannot start.
    bool UseCable(Cable& cable);
    // From another thread, while the reader may be busy elsewhere (in a message box): moves what
    // has already arrived into the read-ahead without waiting. False once the peer has ended its
    // side or the connection failed: Read then returns what was buffered, then fails. True when
    // the peer is still there, and whenever a Read is under way (that Read sees any end itself).
    bool TakeWhatArrived();
    LinkSocket Socket() const { return socket_; }
    // Bytes written so far, for the host's log of a session's traffic.
    uint64_t BytesWritten() const { return written_; }

private:
    long Receive(void* bytes, size_t count);
    long Send(const void* bytes, size_t count);
    // True when Receive would not wait.
    bool Arrived();

    LinkSocket socket_;
    std::unique_ptr<CabledSocket> cabled_;
    std::mutex readMutex_;  // one reader of the socket and the read-ahead at a time
    std::vector<uint8_t> buffer_;  // the read-ahead, allocated by the first read that needs it
    size_t bufferStart_ = 0;
    size_t bufferEnd_ = 0;
    uint64_t written_ = 0;
    std::atomic<bool> failed_{false};

    void WatchReads();
    std::atomic<uint32_t> readTimeoutMs_{0};
    // Each stretch of a Read that the time-out bounds gets the next number; 0 while none waits.
    std::atomic<uint64_t> waitingStretch_{0};
    uint64_t stretches_ = 0;  // numbers given so far; the reader's, under readMutex_
    std::atomic<bool> timedOut_{false};
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchEnds_ = false;
    std::thread watchdog_;
};
