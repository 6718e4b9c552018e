// The buffered link stream.
#include "link/stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {

constexpr size_t READ_AHEAD_BYTES = 64 * 1024;
// The read time-out bounds each this many bytes of a Read: a whole record of the session protocol
// (the largest, a capture chunk, is 1920 bytes), and a piece of a larger read, which a slow cable
// takes many seconds for, but not all of it at once.
constexpr size_t DEADLINE_BYTES = 2048;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The read-ahead is allocated by the first read, the hello's: every connection a host holds costs
// 64 KiB from its first byte on, which the host's bound on connections keeps in check.
LinkStream::LinkStream(LinkSocket socket) : socket_(socket) {}

LinkStream::~LinkStream() {
    {
        std::lock_guard<std::mutex> lock(watchMutex_);
        watchEnds_ = true;
    }
    watchWake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    cabled_.reset();  // what is still on the cable arrives before the connection closes
    CloseLink(socket_);
}

bool LinkStream::UseCable(Cable& cable) {
    try {
        cabled_ = std::make_unique<CabledSocket>(socket_, cable);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

long LinkStream::Receive(void* bytes, size_t count) {
    return cabled_ ? cabled_->Receive(bytes, count) : ReceiveSome(socket_, bytes, count);
}

long LinkStream::Send(const void* bytes, size_t count) {
    return cabled_ ? cabled_->Send(bytes, count) : SendSome(socket_, bytes, count);
}

bool LinkStream::Arrived() { return cabled_ ? cabled_->ReceiveReady() : ReceiveReady(socket_); }

bool LinkStream::Read(void* bytes, size_t count, size_t* moved) {
    std::lock_guard<std::mutex> lock(readMutex_);
    uint8_t* out = static_cast<uint8_t*>(bytes);
    size_t done = 0;
    bool watched = false;
    size_t deadlineFrom = 0;  // where the bytes the deadline now runs for begin
    while (done < count) {
        if (bufferStart_ < bufferEnd_) {
            size_t take = std::min(count - done, bufferEnd_ - bufferStart_);
            std::memcpy(out + done, buffer_.data() + bufferStart_, take);
            bufferStart_ += take;
            done += take;
            continue;
        }
        if (failed_) break;
        // Large reads go straight to the caller; small ones take whatever else has arrived too.
        size_t wanted = count - done;
        bool direct = wanted >= READ_AHEAD_BYTES;
        if (!direct && buffer_.empty()) buffer_.resize(READ_AHEAD_BYTES);
        // The deadline runs from the first wait to the whole record, not from each receive.
        if (readTimeoutMs_ != 0 && (!watched || done - deadlineFrom >= DEADLINE_BYTES)) {
            watched = true;
            deadlineFrom = done;
            waitingStretch_ = ++stretches_;
        }
        long got = direct ? Receive(out + done, wanted) : Receive(buffer_.data(), buffer_.size());
        if (got <= 0) {
            failed_ = true;
            break;
        }
        if (direct) {
            done += static_cast<size_t>(got);
        } else {
            bufferStart_ = 0;
            bufferEnd_ = static_cast<size_t>(got);
        }
    }
    if (watched) waitingStretch_ = 0;
    if (moved) *moved = done;
    return done == count;
}

bool LinkStream::Write(const void* bytes, size_t count, size_t* moved) {
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < count) {
        long sent = Send(in + done, count - done);
        if (sent <= 0) break;
        done += static_cast<size_t>(sent);
    }
    written_ += done;
    if (moved) *moved = done;
    return done == count;
}

void LinkStream::SetReadTimeout(uint32_t ms) {
    readTimeoutMs_ = ms;
    if (ms != 0 && !watchdog_.joinable()) watchdog_ = std::thread(&LinkStream::WatchReads, this);
}

// A Read that has waited the whole time-out for its record is ended as a dropped link would end
// it; the stream then fails, for good. Looked at twenty times per time-out: a stretch is timed from
// when it is first seen, never before it began, so a Read ends between 100% and 110% of it.
void LinkStream::WatchReads() {
    std::unique_lock<std::mutex> lock(watchMutex_);
    uint64_t seen = 0;
    int64_t seenSinceMs = 0;
    while (!watchEnds_) {
        const uint32_t timeoutMs = readTimeoutMs_;
        const uint32_t periodMs = timeoutMs ? std::max<uint32_t>(timeoutMs / 20, 10) : 1000;
        watchWake_.wait_for(lock, std::chrono::milliseconds(periodMs));
        const uint64_t stretch = waitingStretch_;
        const int64_t now = NowMs();
        if (stretch != seen) {
            seen = stretch;
            seenSinceMs = now;
            continue;
        }
        const uint32_t limitMs = readTimeoutMs_;
        if (!watchEnds_ && stretch != 0 && limitMs != 0 && now - seenSinceMs >= limitMs) {
            timedOut_ = true;
            ShutdownLink(socket_);
        }
    }
}

void LinkStream::Shutdown() { ShutdownLink(socket_); }

bool LinkStream::TakeWhatArrived() {
    std::unique_lock<std::mutex> lock(readMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return true;
    if (failed_) return false;
    if (buffer_.empty()) buffer_.resize(READ_AHEAD_BYTES);
    if (bufferStart_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + bufferStart_, bufferEnd_ - bufferStart_);
        bufferEnd_ -= bufferStart_;
        bufferStart_ = 0;
    }
    // A full read-ahead hides whether the end has come after it; the reader finds out.
    while (bufferEnd_ < buffer_.size() && Arrived()) {
        long got = Receive(buffer_.data() + bufferEnd_, buffer_.size() - bufferEnd_);
        if (got <= 0) {
            failed_ = true;
            return false;
        }
        bufferEnd_ += static_cast<size_t>(got);
    }
    return true;
}
