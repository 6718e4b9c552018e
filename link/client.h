// The desktop half of the link: the invoke that opens a session stream, the block invoke that
// brings back an export's output, and the presence watch that reports whether the device is
// connected and when it goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "link/socket.h"
#include "link/stream.h"
#include "link/wire.h"

// The address in MORVEL_LINK, or 127.0.0.1:5024 when it is unset or unusable.
LinkAddress DesktopLinkAddress(const char* environmentValue);

// How long the desktop half waits for any answer of the host's once its hello is through: a host
// frozen mid-answer must not freeze the program waiting for it.
constexpr unsigned LINK_ANSWER_TIMEOUT_MS = 10000;

// Asks the host to run an export with this connection as its stream. LINK_OK and *stream, or the
// host's failure (LINK_E_NOT_CONNECTED when nobody listens, LINK_E_HOST_UNPROVED when the host
// did not prove the pairing key and nothing more was sent, LINK_E_FAIL when the answer is missing
// or late). The stream's reads have no deadline of their own.
uint32_t InvokeOverLink(const LinkAddress& address, const LinkKey& key, const InvokeRequest& request,
                        std::unique_ptr<LinkStream>* stream, unsigned answerTimeoutMs = LINK_ANSWER_TIMEOUT_MS);

// Runs an export in block mode: its result (or the link's failure, as for InvokeOverLink) and
// *output, the export's output block (empty when there is none or the answer was cut short).
uint32_t BlockInvokeOverLink(const LinkAddress& address, const LinkKey& key, const InvokeRequest& request,
                             std::vector<uint8_t>* output, unsigned answerTimeoutMs = LINK_ANSWER_TIMEOUT_MS);

// Keeps trying to open the presence connection on a thread of its own. Reports the attempt's end
// once (LINK_OK: connected; a failure: refused, a host that did not prove the key, a bad or late
// answer), and then, when a connection that was open ends by the host's doing, reports that once.
// Nothing is reported after Stop.
class PresenceWatch {
public:
    using ResultFunction = std::function<void(uint32_t result)>;
    using EndFunction = std::function<void()>;
    explicit PresenceWatch(unsigned retryMs = 200, unsigned answerTimeoutMs = LINK_ANSWER_TIMEOUT_MS)
        : retryMs_(retryMs), answerTimeoutMs_(answerTimeoutMs) {}
    ~PresenceWatch() { Stop(); }

    void Start(const LinkAddress& address, const LinkKey& key, ResultFunction onResult, EndFunction onEnd);
    // Stops trying and closes the connection; waits for the thread.
    void Stop();

private:
    void Watch(LinkAddress address, LinkKey key, ResultFunction onResult, EndFunction onEnd);
    bool WaitBeforeRetry();

    unsigned retryMs_;
    unsigned answerTimeoutMs_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    LinkSocket socket_ = NO_LINK_SOCKET;
};
