// The buffered link stream.
#include "link/stream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t READ_AHEAD_BYTES = 64 * 1024;

}  // namespace

// No read-ahead yet: a connection that never gets past its hello costs no 64 KiB.
LinkStream::LinkStream(LinkSocket socket) : socket_(socket) {}

LinkStream::~LinkStream() { CloseLink(socket_); }

bool LinkStream::Read(void* bytes, size_t count, size_t* moved) {
    uint8_t* out = static_cast<uint8_t*>(bytes);
    size_t done = 0;
    while (done < count) {
        if (bufferStart_ < bufferEnd_) {
            size_t take = std::min(count - done, bufferEnd_ - bufferStart_);
            std::memcpy(out + done, buffer_.data() + bufferStart_, take);
            bufferStart_ += take;
            done += take;
            continue;
        }
        if (failed_) break;
        // A peer that says nothing for the whole time-out counts as gone.
        if (readTimeoutMs_ != 0 && !WaitToReceive(socket_, readTimeoutMs_)) {
            failed_ = true;
            break;
        }
        // Large reads go straight to the caller; small ones take whatever else has arrived too.
        size_t wanted = count - done;
        bool direct = wanted >= READ_AHEAD_BYTES;
        if (!direct && buffer_.empty()) buffer_.resize(READ_AHEAD_BYTES);
        long got = direct ? ReceiveSome(socket_, out + done, wanted) : ReceiveSome(socket_, buffer_.data(), buffer_.size());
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
    if (moved) *moved = done;
    return done == count;
}

bool LinkStream::Write(const void* bytes, size_t count, size_t* moved) {
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < count) {
        long sent = SendSome(socket_, in + done, count - done);
        if (sent <= 0) break;
        done += static_cast<size_t>(sent);
    }
    written_ += done;
    if (moved) *moved = done;
    return done == count;
}

void LinkStream::SetReadTimeout(uint32_t ms) { readTimeoutMs_ = ms; }

void LinkStream::Shutdown() { ShutdownLink(socket_); }
