// The cable's pacing: the profiles, each direction's line, and a connection carried over them.
#include "link/cable.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "link/pause.h"

namespace {

// A decimal number of at most ten digits, nothing else.
bool ParseNumber(const std::string& text, uint64_t* value) {
    if (text.empty() || text.size() > 10) return false;
    *value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return false;
        *value = *value * 10 + static_cast<uint64_t>(digit - '0');
    }
    return true;
}

bool SendAll(LinkSocket socket, const std::vector<uint8_t>& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        long sent = SendSome(socket, bytes.data() + done, bytes.size() - done);
        if (sent <= 0) return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

// A piece of a few milliseconds of line time, so a long write reaches the far end as it goes
// rather than all at once, without a socket call per byte.
size_t PieceBytes(const CableProfile& profile) { return std::max<size_t>(16, profile.bytesPerSecond / 500); }

// What the cable holds each way before a writer waits: the bytes in flight over the delay and a
// quarter of a second more, so the line never idles while a loaded machine wakes the writer, yet
// no more than a device's buffer would: a cable that is pulled loses little, however slow.
size_t HeldLimit(const CableProfile& profile) {
    const uint64_t enough = uint64_t{profile.bytesPerSecond} * (profile.delayMs + 250) / 1000;
    return static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(enough, 4 * 1024), 256u << 20));
}

// Larger calls are cut, as a socket call may move fewer bytes than asked.
constexpr size_t LARGEST_CALL = size_t{1} << 30;

// Waits without the lock until a piece is due. Only one thread takes each way's pieces, and
// pieces queued later arrive later still, so nothing can come due before it.
void PauseUntil(CableClock::time_point moment) { PauseFor(moment - CableClock::now()); }

}  // namespace

bool ParseCableProfile(const std::string& text, CableProfile* profile) {
    static const struct {
        const char* name;
        CableProfile profile;
    } NAMED[] = {
        {"usb1", {273000, 1}},     // USB 1.1 as the synchronisation service used it
        {"serial115", {11520, 1}}, // 115,200 bit/s, ten bits a byte
        {"serial19", {1920, 1}},   // 19,200 bit/s
    };
    for (const auto& named : NAMED) {
        if (text == named.name) {
            *profile = named.profile;
            return true;
        }
    }
    size_t colon = text.find(':');
    uint64_t rate = 0, delay = 0;
    if (colon == std::string::npos || !ParseNumber(text.substr(0, colon), &rate) ||
        !ParseNumber(text.substr(colon + 1), &delay) || rate < 1 || rate > 1000000000 || delay > 60000)
        return false;
    *profile = {static_cast<uint32_t>(rate), static_cast<uint32_t>(delay)};
    return true;
}

CableClock::time_point CableLine::Schedule(CableClock::time_point ready, size_t bytes) {
    const auto onLine = std::chrono::nanoseconds(uint64_t{bytes} * 1000000000u / profile_.bytesPerSecond);
    std::lock_guard<std::mutex> lock(mutex_);
    freeAt_ = std::max(ready, freeAt_) + std::chrono::duration_cast<CableClock::duration>(onLine);
    return freeAt_ + std::chrono::milliseconds(profile_.delayMs);
}

CabledSocket::CabledSocket(LinkSocket socket, Cable& cable)
    : socket_(socket), cable_(cable), pieceBytes_(PieceBytes(cable.profile)), heldLimit_(HeldLimit(cable.profile)) {
    deliverer_ = std::thread(&CabledSocket::DeliverToDesktop, this);
    try {
        taker_ = std::thread(&CabledSocket::TakeFromDesktop, this);
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        deliverer_.join();
        throw;
    }
}

CabledSocket::~CabledSocket() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return failed_ || toDesktopBytes_ == 0; });
    }
    // Wakes the taker from its receive; the caller closes the socket next anyway.
    ShutdownLink(socket_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    deliverer_.join();
    taker_.join();
}

void CabledSocket::Queue(CableLine& line, const uint8_t* bytes, size_t count, std::deque<Piece>* queue) {
    const auto now = CableClock::now();
    for (size_t at = 0; at < count; at += pieceBytes_) {
        size_t size = std::min(pieceBytes_, count - at);
        queue->push_back({std::vector<uint8_t>(bytes + at, bytes + at + size), line.Schedule(now, size)});
    }
}

long CabledSocket::Send(const void* bytes, size_t count) {
    count = std::min(count, LARGEST_CALL);
    std::unique_lock<std::mutex> lock(mutex_);
    if (failed_) return -1;
    Queue(cable_.toDesktop, static_cast<const uint8_t*>(bytes), count, &toDesktop_);
    toDesktopBytes_ += count;
    changed_.notify_all();
    // The writer waits, as on a real line, once the cable holds all it can.
    changed_.wait(lock, [this] { return failed_ || toDesktopBytes_ <= heldLimit_; });
    return failed_ ? -1 : static_cast<long>(count);
}

long CabledSocket::Receive(void* bytes, size_t count) {
    count = std::min(count, LARGEST_CALL);
    uint8_t* out = static_cast<uint8_t*>(bytes);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !toDevice_.empty() || desktopEnded_; });
    if (toDevice_.empty()) return 0;
    const auto arrival = toDevice_.front().arrival;
    lock.unlock();
    PauseUntil(arrival);
    lock.lock();
    // Everything that has arrived, as far as it fits.
    const auto now = CableClock::now();
    size_t done = 0;
    while (done < count && !toDevice_.empty() && toDevice_.front().arrival <= now) {
        Piece& first = toDevice_.front();
        size_t take = std::min(count - done, first.bytes.size() - firstPieceTaken_);
        std::memcpy(out + done, first.bytes.data() + firstPieceTaken_, take);
        done += take;
        firstPieceTaken_ += take;
        if (firstPieceTaken_ == first.bytes.size()) {
            toDevice_.pop_front();
            firstPieceTaken_ = 0;
        }
    }
    toDeviceBytes_ -= done;
    changed_.notify_all();
    return static_cast<long>(done);
}

bool CabledSocket::ReceiveReady() {
    std::lock_guard<std::mutex> lock(mutex_);
    return toDevice_.empty() ? desktopEnded_ : toDevice_.front().arrival <= CableClock::now();
}

void CabledSocket::DeliverToDesktop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !toDesktop_.empty(); });
        if (toDesktop_.empty()) return;
        const auto arrival = toDesktop_.front().arrival;
        lock.unlock();
        PauseUntil(arrival);
        lock.lock();
        Piece piece = std::move(toDesktop_.front());
        toDesktop_.pop_front();
        lock.unlock();
        bool sent = SendAll(socket_, piece.bytes);
        lock.lock();
        toDesktopBytes_ -= piece.bytes.size();
        if (!sent) {
            // The desktop is gone: what is still on the line is lost with it.
            failed_ = true;
            toDesktop_.clear();
            toDesktopBytes_ = 0;
        }
        changed_.notify_all();
    }
}

void CabledSocket::TakeFromDesktop() {
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || toDeviceBytes_ < heldLimit_; });
            if (stopping_) return;
        }
        long got = ReceiveSome(socket_, buffer.data(), buffer.size());
        std::lock_guard<std::mutex> lock(mutex_);
        if (got <= 0) {
            desktopEnded_ = true;
            changed_.notify_all();
            return;
        }
        Queue(cable_.toDevice, buffer.data(), static_cast<size_t>(got), &toDevice_);
        toDeviceBytes_ += static_cast<size_t>(got);
        changed_.notify_all();
    }
}
