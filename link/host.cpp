// The device half of the link.
#include "link/host.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "link/wire.h"

namespace {

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
    return text;
}

bool ReadName(LinkStream& stream, std::u16string* name, bool* tooLong) {
    uint8_t count[2];
    if (!stream.Read(count, 2)) return false;
    size_t units = GetU16(count);
    // Refuse before reading: an overlong name is never buffered.
    if (units > LINK_NAME_MAX_UNITS) {
        *tooLong = true;
        return true;
    }
    std::vector<uint8_t> bytes(units * 2);
    if (!stream.Read(bytes.data(), bytes.size())) return false;
    name->clear();
    for (size_t i = 0; i < units; ++i) name->push_back(static_cast<char16_t>(GetU16(&bytes[i * 2])));
    return true;
}

using Clock = std::chrono::steady_clock;

// How often a running session's stream is looked at for its end, and how many such looks find it
// gone before the host ends what holds the export: a session that ends by itself does so at once.
const auto SESSION_WATCH_PERIOD = std::chrono::milliseconds(250);
const int SESSION_WATCHES_BEFORE_INTERRUPT = 2;
// How long an invoke waits for a session whose stream has gone to end before it is busy.
const auto GONE_SESSION_END_WAIT = std::chrono::milliseconds(2000);

}  // namespace

LinkHost::LinkHost(ModuleLoader& loader, LogFunction log, HostSettings settings)
    : loader_(loader), log_(std::move(log)), settings_(settings),
      cable_(settings.cable.bytesPerSecond > 0 ? std::make_unique<Cable>(settings.cable) : nullptr) {}

LinkHost::~LinkHost() { Stop(); }

bool LinkHost::Start(const LinkAddress& address) {
    uint16_t port = 0;
    listener_ = ListenLink(address, &port);
    if (listener_ == NO_LINK_SOCKET) return false;
    listening_ = {address.host, port};
    acceptThread_ = std::thread(&LinkHost::AcceptLoop, this);
    deadlineThread_ = std::thread(&LinkHost::WatchConnections, this);
    return true;
}

void LinkHost::AcceptLoop() {
    // Accept fails when the process is out of descriptors or memory: retrying at once would spin.
    const auto firstPause = std::chrono::milliseconds(10), longestPause = std::chrono::milliseconds(1000);
    auto pause = firstPause;
    for (;;) {
        LinkSocket socket = AcceptLink(listener_);
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopping_) {
            if (socket != NO_LINK_SOCKET) CloseLink(socket);
            return;
        }
        if (socket == NO_LINK_SOCKET) {
            idle_.wait_for(lock, pause, [this] { return stopping_; });
            pause = std::min(pause * 2, longestPause);
            continue;
        }
        pause = firstPause;
        lock.unlock();
        Admit(socket);
    }
}

void LinkHost::Admit(LinkSocket socket) {
    std::vector<std::string> lines;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The threads of cut connections end at once, but a flood must not pile them up meanwhile.
        idle_.wait(lock, [this] { return stopping_ || open_.size() < 2 * settings_.maxConnections; });
        if (stopping_) {
            CloseLink(socket);
            return;
        }
        uint64_t id = nextId_++;
        bool room = true;
        Clock::duration wait{};
        while (open_.size() - cut_.size() >= settings_.maxConnections && !CutOldestUnpaired(&lines, &wait)) {
            if (wait == Clock::duration::zero()) {
                room = false;
                break;
            }
            // The one to cut may be a desktop whose client has not run yet: it gets its moment.
            lock.unlock();
            std::this_thread::sleep_for(wait);
            lock.lock();
            if (stopping_) {
                CloseLink(socket);
                return;
            }
        }
        if (!room) {
            CloseLink(socket);
            lines.push_back("refused " + std::to_string(id) + ": too many connections");
        } else {
            open_.insert(socket);
            ++serving_;
            auto now = Clock::now();
            auto spoke = std::make_shared<std::atomic<bool>>(false);
            requestDeadlines_[socket] = {id, now, now + std::chrono::milliseconds(settings_.helloTimeoutMs),
                                         now + std::chrono::milliseconds(settings_.requestTimeoutMs), false, spoke};
            deadlinesChanged_.notify_all();
            try {
                // A thread per connection: a silent or slow client holds up nobody else.
                std::thread(&LinkHost::Serve, this, id, socket, spoke).detach();
            } catch (const std::system_error&) {
                requestDeadlines_.erase(socket);
                open_.erase(socket);
                --serving_;
                CloseLink(socket);
                lines.push_back("refused " + std::to_string(id) + ": no thread for it");
            }
        }
    }
    // Logged outside the lock: a slow reader of the log must not hold up the host.
    for (const std::string& line : lines) Log(line);
}

bool LinkHost::CutOldestUnpaired(std::vector<std::string>* lines, Clock::duration* wait) {
    *wait = Clock::duration::zero();
    std::vector<std::map<LinkSocket, RequestDeadline>::iterator> unpaired;
    for (auto entry = requestDeadlines_.begin(); entry != requestDeadlines_.end(); ++entry)
        if (!entry->second.helloProved) unpaired.push_back(entry);
    if (unpaired.empty()) return false;
    std::sort(unpaired.begin(), unpaired.end(), [](auto a, auto b) { return a->second.id < b->second.id; });
    auto oldest = unpaired.front();
    for (auto entry : unpaired) {
        if (*entry->second.spoke || ReceiveReady(entry->first)) continue;
        const auto judgedAt = entry->second.admitted + std::chrono::milliseconds(settings_.silenceGraceMs);
        if (judgedAt > Clock::now()) {
            *wait = judgedAt - Clock::now();
            return false;
        }
        oldest = entry;
        break;
    }
    ShutdownLink(oldest->first);
    cut_.insert(oldest->first);
    lines->push_back("refused " + std::to_string(oldest->second.id) + ": no hello yet, closed to make room");
    requestDeadlines_.erase(oldest);
    return true;
}

void LinkHost::WatchConnections() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        std::vector<std::string> lines;
        auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (auto entry = requestDeadlines_.begin(); entry != requestDeadlines_.end();) {
            const RequestDeadline& deadline = entry->second;
            bool helloLate = !deadline.helloProved && deadline.helloBy < deadline.at;
            auto due = helloLate ? deadline.helloBy : deadline.at;
            if (due > now) {
                next = std::min(next, due);
                ++entry;
                continue;
            }
            ShutdownLink(entry->first);
            cut_.insert(entry->first);
            lines.push_back("refused " + std::to_string(deadline.id) + ": " +
                            (helloLate ? "hello not in within " + std::to_string(settings_.helloTimeoutMs)
                                       : "hello and request not in within " + std::to_string(settings_.requestTimeoutMs)) +
                            " ms");
            entry = requestDeadlines_.erase(entry);
        }
        // On a clock of its own: the loop also wakes for every connection a flood brings.
        if (session_.stream && session_.watchAt <= now) {
            if (session_.watchesSinceGone > 0 || !session_.stream->TakeWhatArrived()) InterruptGoneSession(&lines);
            session_.watchAt = now + SESSION_WATCH_PERIOD;
        }
        if (session_.stream) next = std::min(next, session_.watchAt);
        if (!lines.empty()) {
            lock.unlock();
            for (const std::string& line : lines) Log(line);
            lock.lock();
            continue;
        }
        if (next == Clock::time_point::max())
            deadlinesChanged_.wait(lock);
        else
            deadlinesChanged_.wait_until(lock, next);
    }
}

void LinkHost::InterruptGoneSession(std::vector<std::string>* lines) {
    if (++session_.watchesSinceGone < SESSION_WATCHES_BEFORE_INTERRUPT) return;
    // Once is not enough: the export may still open a box for a record it had already been sent.
    if (session_.watchesSinceGone == SESSION_WATCHES_BEFORE_INTERRUPT)
        lines->push_back("interrupt " + std::to_string(session_.id) + ": its stream has gone");
    session_.exported->Interrupt();
}

bool LinkHost::WasCut(LinkSocket socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    return cut_.count(socket) > 0;
}

bool LinkHost::HelloProved(LinkSocket socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = requestDeadlines_.find(socket);
    if (entry == requestDeadlines_.end()) return false;
    entry->second.helloProved = true;
    return true;
}

void LinkHost::RequestComplete(LinkSocket socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestDeadlines_.erase(socket);
}

bool LinkHost::OntoCable(uint64_t id, LinkStream& stream) {
    if (!cable_ || stream.UseCable(*cable_)) return true;
    Log("refused " + std::to_string(id) + ": no thread for its cable");
    return false;
}

uint16_t LinkHost::ReadHello(uint64_t id, LinkStream& stream, std::atomic<bool>& spoke) {
    uint8_t hello[LINK_HELLO_SIZE];
    uint16_t kind = 0;
    const char* refusal = nullptr;
    if (!stream.Read(hello, LINK_HELLO_HEADER_SIZE)) {
        refusal = "no hello";
    } else {
        spoke = true;
        HelloHeader header = CheckHelloHeader(hello, &kind);
        if (header != HelloHeader::Good)
            refusal = HelloRefusal(header);
        else if (!settings_.hasKey)
            refusal = "this host has no pairing key";
        else if (!stream.Read(hello + LINK_HELLO_HEADER_SIZE, LINK_KEY_SIZE))
            refusal = "hello without its whole key";
        else if (!LinkKeysEqual(hello + LINK_HELLO_HEADER_SIZE, settings_.key.data()))
            refusal = "wrong pairing key";
    }
    if (refusal == nullptr && HelloProved(stream.Socket())) return kind;
    // A connection the host cut, whatever it sent, had its refusal logged then.
    if (refusal != nullptr && !WasCut(stream.Socket())) Log("refused " + std::to_string(id) + ": " + refusal);
    return 0;
}

void LinkHost::Serve(uint64_t id, LinkSocket socket, std::shared_ptr<std::atomic<bool>> spoke) {
    {
        LinkStream stream(socket);
        Log("connection " + std::to_string(id));
        uint16_t kind = ReadHello(id, stream, *spoke);
        if (kind == LINK_KIND_PRESENCE) ServePresence(id, stream);
        if (kind == LINK_KIND_INVOKE) ServeInvoke(id, stream);
        if (kind == LINK_KIND_BLOCK_INVOKE) ServeBlockInvoke(id, stream);
        std::lock_guard<std::mutex> lock(mutex_);
        requestDeadlines_.erase(socket);
        open_.erase(socket);
        cut_.erase(socket);
    }
    Log("end " + std::to_string(id));
    std::lock_guard<std::mutex> lock(mutex_);
    --serving_;
    idle_.notify_all();
}

void LinkHost::ServePresence(uint64_t id, LinkStream& stream) {
    std::vector<uint8_t> status;
    PutU32(&status, LINK_STATUS_CONNECTED);
    if (!stream.Write(status.data(), status.size())) return;
    Log("presence " + std::to_string(id));
    RequestComplete(stream.Socket());
    // The connection carries nothing; it lasts until either side ends it.
    uint8_t ignored[64];
    while (stream.Read(ignored, sizeof(ignored))) {
    }
}

void LinkHost::ServeInvoke(uint64_t id, LinkStream& stream) {
    std::vector<uint8_t> input;
    std::unique_ptr<ModuleExport> found;
    uint32_t result = LINK_OK;
    if (!ReadInvoke(id, stream, true, &input, &found, &result)) return;  // the client left mid-request
    RequestComplete(stream.Socket());
    bool onCable = OntoCable(id, stream);
    std::vector<uint8_t> answer;
    PutU32(&answer, result);
    bool answered = onCable && stream.Write(answer.data(), answer.size());
    Log("result " + std::to_string(id) + " " + Hex(result));
    if (result != LINK_OK) return;
    if (answered) {
        const uint64_t before = stream.BytesWritten();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            session_ = {id, &stream, found.get(), 0, Clock::now() + SESSION_WATCH_PERIOD};
            deadlinesChanged_.notify_all();  // the watch takes the session in
        }
        found->Run(input, stream);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            session_ = {};
        }
        // What the module sent shows what it was asked for, screen captures above all.
        Log("sent " + std::to_string(id) + " " + std::to_string(stream.BytesWritten() - before));
    }
    found.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    sessionRunning_ = false;
    idle_.notify_all();
}

// No session slot: a block invoke runs beside the session, as the desktop asks for what it needs
// before or during one.
void LinkHost::ServeBlockInvoke(uint64_t id, LinkStream& stream) {
    std::vector<uint8_t> input;
    std::unique_ptr<ModuleExport> found;
    uint32_t result = LINK_OK;
    if (!ReadInvoke(id, stream, false, &input, &found, &result)) return;
    RequestComplete(stream.Socket());
    if (!OntoCable(id, stream)) return;
    BlockOutput output;
    if (result == LINK_OK) result = found->RunBlock(input, &output);
    std::vector<uint8_t> answer = EncodeBlockAnswer(result, output.bytes, output.size);
    stream.Write(answer.data(), answer.size());
    Log("result " + std::to_string(id) + " " + Hex(GetU32(answer.data())) + " " +
        std::to_string(answer.size() - 8));
}

bool LinkHost::ReadInvoke(uint64_t id, LinkStream& stream, bool session, std::vector<uint8_t>* input,
                          std::unique_ptr<ModuleExport>* found, uint32_t* result) {
    std::u16string dllName, functionName;
    bool tooLong = false;
    if (!ReadName(stream, &dllName, &tooLong)) return false;
    if (!tooLong && !ReadName(stream, &functionName, &tooLong)) return false;
    uint8_t size[4] = {};
    if (!tooLong && !stream.Read(size, sizeof(size))) return false;
    if (tooLong || GetU32(size) > LINK_INPUT_MAX_BYTES) {
        Log("invoke " + std::to_string(id) + " refused: name or input too long");
        *result = LINK_E_INVALIDARG;
        return true;
    }
    input->resize(GetU32(size));
    if (!stream.Read(input->data(), input->size())) return false;
    Log(std::string(session ? "invoke " : "block invoke ") + std::to_string(id) + " " + EscapeForLog(dllName) + " " +
        EscapeForLog(functionName) + " " + std::to_string(input->size()));

    std::u16string fileName;
    std::string exportName;
    *result = ModuleFileName(dllName, &fileName);
    if (*result == LINK_OK) *result = ExportName(functionName, &exportName);
    if (*result != LINK_OK) return true;
    if (session && !TakeSessionSlot()) {
        *result = LINK_E_BUSY;
        return true;
    }
    *result = loader_.Find(fileName, exportName, found);
    if (session && *result != LINK_OK) {
        std::lock_guard<std::mutex> lock(mutex_);
        sessionRunning_ = false;
    }
    return true;
}

bool LinkHost::TakeSessionSlot() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (sessionRunning_ && session_.stream && (session_.watchesSinceGone > 0 || !session_.stream->TakeWhatArrived())) {
        // The desktop has gone while a box held its session: the watch closes the box, and this
        // desktop gets the session as soon as the export has returned.
        session_.watchesSinceGone = std::max(session_.watchesSinceGone, SESSION_WATCHES_BEFORE_INTERRUPT - 1);
        session_.watchAt = Clock::now();
        deadlinesChanged_.notify_all();
        idle_.wait_for(lock, GONE_SESSION_END_WAIT, [this] { return !sessionRunning_ || stopping_; });
    }
    if (sessionRunning_ || stopping_) return false;
    sessionRunning_ = true;
    return true;
}

void LinkHost::DisconnectAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (LinkSocket socket : open_) ShutdownLink(socket);
    // The streams are gone on purpose: the sessions' boxes wait for nobody.
    if (session_.stream) {
        session_.watchesSinceGone = SESSION_WATCHES_BEFORE_INTERRUPT;
        session_.exported->Interrupt();
    }
}

bool LinkHost::Stop(std::chrono::milliseconds limit) {
    const bool forever = limit == std::chrono::milliseconds::max();
    const auto until = forever ? Clock::time_point::max() : Clock::now() + limit;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listener_ == NO_LINK_SOCKET) return true;
        if (!stopping_) {
            stopping_ = true;
            idle_.notify_all();
            deadlinesChanged_.notify_all();
        }
    }
    // The same as a disconnection: every stream ends and no session's box waits for anybody.
    DisconnectAll();
    if (deadlineThread_.joinable()) deadlineThread_.join();
    if (acceptThread_.joinable()) {
        // Wake the accept call with a connection of our own; closing a listener does not on every
        // system. Not waited for: under a flood it would queue behind the flood for minutes, and
        // the flood's next connection wakes the accept call just as well.
        LinkAddress self = listening_;
        if (self.host == "0.0.0.0") self.host = "127.0.0.1";
        LinkSocket wake = StartConnectLink(self);
        acceptThread_.join();
        if (wake != NO_LINK_SOCKET) CloseLink(wake);
        CloseLink(listener_);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (serving_ > 0) {
        // The export may open a box after the last interrupt, for a record it had already read.
        if (session_.exported) session_.exported->Interrupt();
        auto now = Clock::now();
        if (now >= until) return false;
        idle_.wait_until(lock, forever || until - now > SESSION_WATCH_PERIOD ? now + SESSION_WATCH_PERIOD : until);
    }
    return true;
}

void LinkHost::Log(const std::string& line) {
    if (log_) log_(line);
}
