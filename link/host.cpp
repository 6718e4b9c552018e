// The device half of the link.
#include "link/host.h"

#include <cstdio>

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

}  // namespace

LinkHost::LinkHost(ModuleLoader& loader, LogFunction log, HostSettings settings)
    : loader_(loader), log_(std::move(log)), settings_(settings) {}

LinkHost::~LinkHost() { Stop(); }

bool LinkHost::Start(const LinkAddress& address) {
    uint16_t port = 0;
    listener_ = ListenLink(address, &port);
    if (listener_ == NO_LINK_SOCKET) return false;
    listening_ = {address.host, port};
    acceptThread_ = std::thread(&LinkHost::AcceptLoop, this);
    return true;
}

void LinkHost::AcceptLoop() {
    for (;;) {
        LinkSocket socket = AcceptLink(listener_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            if (socket != NO_LINK_SOCKET) CloseLink(socket);
            return;
        }
        if (socket == NO_LINK_SOCKET) continue;
        // A thread per connection: a silent or slow client holds up nobody else.
        open_.insert(socket);
        ++serving_;
        std::thread(&LinkHost::Serve, this, nextId_++, socket).detach();
    }
}

void LinkHost::Serve(uint64_t id, LinkSocket socket) {
    {
        LinkStream stream(socket);
        Log("connection " + std::to_string(id));
        SetReceiveTimeout(socket, settings_.requestTimeoutMs);
        uint8_t hello[LINK_HELLO_SIZE];
        uint16_t kind = stream.Read(hello, sizeof(hello)) ? DecodeHello(hello) : 0;
        if (kind == LINK_KIND_PRESENCE) {
            ServePresence(id, stream);
        } else if (kind == LINK_KIND_INVOKE) {
            ServeInvoke(id, stream);
        } else {
            Log("refused " + std::to_string(id) + " bad hello");
        }
        std::lock_guard<std::mutex> lock(mutex_);
        open_.erase(socket);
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
    SetReceiveTimeout(stream.Socket(), 0);
    // The connection carries nothing; it lasts until either side ends it.
    uint8_t ignored[64];
    while (stream.Read(ignored, sizeof(ignored))) {
    }
}

void LinkHost::ServeInvoke(uint64_t id, LinkStream& stream) {
    std::vector<uint8_t> input;
    std::unique_ptr<ModuleExport> found;
    uint32_t result = LINK_OK;
    if (!ReadInvoke(id, stream, &input, &found, &result)) return;  // the client left mid-request
    std::vector<uint8_t> answer;
    PutU32(&answer, result);
    bool answered = stream.Write(answer.data(), answer.size());
    Log("result " + std::to_string(id) + " " + Hex(result));
    if (result != LINK_OK) return;
    if (answered) {
        SetReceiveTimeout(stream.Socket(), 0);
        const uint64_t before = stream.BytesWritten();
        found->Run(input, stream);
        // What the module sent shows what it was asked for, screen captures above all.
        Log("sent " + std::to_string(id) + " " + std::to_string(stream.BytesWritten() - before));
    }
    found.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    sessionRunning_ = false;
}

bool LinkHost::ReadInvoke(uint64_t id, LinkStream& stream, std::vector<uint8_t>* input,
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
    Log("invoke " + std::to_string(id) + " " + Utf16ToUtf8(dllName) + " " + Utf16ToUtf8(functionName) + " " +
        std::to_string(input->size()));

    std::u16string fileName;
    std::string exportName;
    *result = ModuleFileName(dllName, &fileName);
    if (*result == LINK_OK) *result = ExportName(functionName, &exportName);
    if (*result != LINK_OK) return true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sessionRunning_) {
            *result = LINK_E_BUSY;
            return true;
        }
        sessionRunning_ = true;
    }
    *result = loader_.Find(fileName, exportName, found);
    if (*result != LINK_OK) {
        std::lock_guard<std::mutex> lock(mutex_);
        sessionRunning_ = false;
    }
    return true;
}

void LinkHost::DisconnectAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (LinkSocket socket : open_) ShutdownLink(socket);
}

void LinkHost::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listener_ == NO_LINK_SOCKET || stopping_) return;
        stopping_ = true;
        for (LinkSocket socket : open_) ShutdownLink(socket);
    }
    // Wake the accept call with a connection of our own; closing a listener does not on every system.
    LinkAddress self = listening_;
    if (self.host == "0.0.0.0") self.host = "127.0.0.1";
    LinkSocket wake = ConnectLink(self);
    acceptThread_.join();
    if (wake != NO_LINK_SOCKET) CloseLink(wake);
    CloseLink(listener_);
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return serving_ == 0; });
}

void LinkHost::Log(const std::string& line) {
    if (log_) log_(line);
}
