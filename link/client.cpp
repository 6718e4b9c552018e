// The desktop half of the link.
#include "link/client.h"

#include <chrono>

#include "link/hello.h"

namespace {

// The fallback when the environment value is absent or does not parse.
const char DEFAULT_LINK_ADDRESS[] = "127.0.0.1:5024";

// The hello, what follows it, and the host's u32 answer, which must come within answerTimeoutMs;
// LINK_OK with *answer, or the link's failure. The stream's reads have no deadline afterwards.
uint32_t Exchange(LinkStream& stream, uint16_t kind, const LinkKey& key, const std::vector<uint8_t>& body,
                  unsigned answerTimeoutMs, uint32_t* answer) {
    // Only a proved hello goes on to the answer; a link failure and an unproved host map to
    // distinct link codes.
    switch (SendHello(stream, kind, key, body)) {
    case HelloOutcome::Proved: break;
    case HelloOutcome::LinkFailed: return LINK_E_FAIL;
    case HelloOutcome::HostUnproved: return LINK_E_HOST_UNPROVED;
    }
    uint8_t bytes[4];
    // The timeout is cleared whether or not the read succeeds, so a failed answer leaves no
    // deadline on the stream either.
    stream.SetReadTimeout(answerTimeoutMs);
    bool answered = stream.Read(bytes, sizeof(bytes));
    stream.SetReadTimeout(0);
    if (!answered) return LINK_E_FAIL;
    *answer = GetU32(bytes);
    return LINK_OK;
}

// Connects and sends an invoke of either kind; LINK_OK with *stream holding the connection and
// *answer the host's u32 answer, or the link's failure.
uint32_t SendInvoke(const LinkAddress& address, const LinkKey& key, uint16_t kind, const InvokeRequest& request,
                    unsigned answerTimeoutMs, std::unique_ptr<LinkStream>* stream, uint32_t* answer) {
    std::vector<uint8_t> body = EncodeInvokeRequest(request);
    // An empty encoding is refused before any connection is opened.
    if (body.empty()) return LINK_E_INVALIDARG;
    LinkSocket socket = ConnectLink(address);
    if (socket == NO_LINK_SOCKET) return LINK_E_NOT_CONNECTED;
    auto opened = std::make_unique<LinkStream>(socket);
    uint32_t exchanged = Exchange(*opened, kind, key, body, answerTimeoutMs, answer);
    // On failure the opened stream is destroyed here and *stream is left as it was.
    if (exchanged != LINK_OK) return exchanged;
    *stream = std::move(opened);
    return LINK_OK;
}

}  // namespace

// A null or unparsable value falls back to the default address, which parses by construction.
LinkAddress DesktopLinkAddress(const char* environmentValue) {
    LinkAddress address;
    if (environmentValue == nullptr || !ParseLinkAddress(environmentValue, &address))
        ParseLinkAddress(DEFAULT_LINK_ADDRESS, &address);
    return address;
}

uint32_t InvokeOverLink(const LinkAddress& address, const LinkKey& key, const InvokeRequest& request,
                        std::unique_ptr<LinkStream>* stream, unsigned answerTimeoutMs) {
    std::unique_ptr<LinkStream> opened;
    uint32_t answer = LINK_E_FAIL;
    uint32_t sent = SendInvoke(address, key, LINK_KIND_INVOKE, request, answerTimeoutMs, &opened, &answer);
    if (sent != LINK_OK) return sent;
    // A host answer other than LINK_OK is returned as the result, and the connection closes with
    // the local stream.
    if (answer != LINK_OK) return answer;
    *stream = std::move(opened);
    return LINK_OK;
}

uint32_t BlockInvokeOverLink(const LinkAddress& address, const LinkKey& key, const InvokeRequest& request,
                             std::vector<uint8_t>* output, unsigned answerTimeoutMs) {
    output->clear();
    std::unique_ptr<LinkStream> stream;
    uint32_t result = LINK_E_FAIL;
    uint32_t sent = SendInvoke(address, key, LINK_KIND_BLOCK_INVOKE, request, answerTimeoutMs, &stream, &result);
    if (sent != LINK_OK) return sent;
    // The rest of the answer is under the same deadline as its start.
    stream->SetReadTimeout(answerTimeoutMs);
    uint8_t size[4];
    // The length is checked against LINK_OUTPUT_MAX_BYTES before the vector is sized, so a stray
    // length cannot force a huge allocation.
    if (!stream->Read(size, sizeof(size)) || GetU32(size) > LINK_OUTPUT_MAX_BYTES) return LINK_E_FAIL;
    std::vector<uint8_t> bytes(GetU32(size));
    if (!stream->Read(bytes.data(), bytes.size())) return LINK_E_FAIL;
    *output = std::move(bytes);
    // The host's answer is returned after its output has been read, even when that answer is a
    // failure code.
    return result;
}

void PresenceWatch::Start(const LinkAddress& address, const LinkKey& key, ResultFunction onResult, EndFunction onEnd) {
    // Stop joins any earlier watch thread first, so at most one Watch runs per object.
    Stop();
    stopping_ = false;
    thread_ = std::thread(&PresenceWatch::Watch, this, address, key, std::move(onResult), std::move(onEnd));
}

void PresenceWatch::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Shutting the socket down wakes a Watch blocked in its read, so the join below can
        // return.
        if (socket_ != NO_LINK_SOCKET) ShutdownLink(socket_);
        wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

bool PresenceWatch::WaitBeforeRetry() {
    std::unique_lock<std::mutex> lock(mutex_);
    // False once Stop is asked during the wait; true after retryMs_ passes without it.
    return !wake_.wait_for(lock, std::chrono::milliseconds(retryMs_), [this] { return stopping_; });
}

void PresenceWatch::Watch(LinkAddress address, LinkKey key, ResultFunction onResult, EndFunction onEnd) {
    LinkSocket socket = NO_LINK_SOCKET;
    // Connection attempts repeat every retryMs_ until one succeeds or Stop is asked.
    while ((socket = ConnectLink(address)) == NO_LINK_SOCKET)
        if (!WaitBeforeRetry()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stop may have run between the connect and here, before socket_ was set, so it could not
        // shut this socket down.
        if (stopping_) {
            CloseLink(socket);
            return;
        }
        socket_ = socket;
    }
    LinkStream stream(socket);
    uint32_t status = LINK_E_FAIL;
    uint32_t exchanged = Exchange(stream, LINK_KIND_PRESENCE, key, {}, answerTimeoutMs_, &status);
    bool connected = exchanged == LINK_OK && status == LINK_STATUS_CONNECTED;
    bool stopped = false;
    if (connected) {
        onResult(LINK_OK);
        uint8_t ignored[64];
        // Any bytes are discarded; the loop ends when the host closes or Stop shuts the socket.
        while (stream.Read(ignored, sizeof(ignored))) {
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = NO_LINK_SOCKET;
        stopped = stopping_;
    }
    // After Stop, neither callback is called.
    if (stopped) return;
    // A failed exchange reports its own code; a status with its top bit set passes through, and
    // any other status becomes LINK_E_FAIL.
    if (!connected) {
        // A refusal or an answer that is no status of ours: a failure, never "connected".
        onResult(exchanged != LINK_OK ? exchanged : (status & 0x80000000u) ? status : LINK_E_FAIL);
    } else {
        // Called only after a connected watch ends without Stop.
        onEnd();
    }
}
