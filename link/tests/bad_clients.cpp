// The bad-client cases. POSIX sockets where a case needs more than the link's own layer (poll).
#include "link/tests/bad_clients.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <thread>

#include "link/client.h"
#include "link/hello.h"
#include "link/stream.h"

const std::u16string FORGED_MODULE_NAME = u"LinkEcho\nresult 1 0x00000000\nend 1";
const std::u16string FORGED_EXPORT_NAME = u"Echo\r\nresult 2 0x00000000";

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::vector<uint8_t> Request(const std::u16string& module, const std::u16string& function) {
    return EncodeInvokeRequest({module, function, std::vector<uint8_t>(8, 0)});
}

std::vector<uint8_t> Join(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// True once the peer has closed (or reset) the connection; false if it is still open at limit.
bool ClosedWithin(LinkSocket socket, milliseconds limit) {
    pollfd watch{static_cast<int>(socket), POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(limit.count())) <= 0) return false;
    // An answer where none is due counts as still open: the caller's check then fails.
    uint8_t byte;
    return recv(static_cast<int>(socket), &byte, 1, MSG_DONTWAIT) <= 0;
}

milliseconds Left(Clock::time_point until) {
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(until - Clock::now()));
}

// Sends bytes and expects the host to close without a word.
std::string ExpectSilentClose(const BadClientTarget& target, const std::vector<uint8_t>& bytes, bool endSending) {
    LinkStream stream(ConnectLink(target.address));
    if (stream.Socket() == NO_LINK_SOCKET) return "no connection";
    stream.Write(bytes.data(), bytes.size());
    if (endSending) shutdown(static_cast<int>(stream.Socket()), SHUT_WR);
    uint8_t answer[4];
    size_t moved = 0;
    if (stream.Read(answer, sizeof(answer), &moved) || moved > 0) return "the host answered";
    return "";
}

// Says a good hello, takes the host's nonce and proof, answers with the proof that proofOf makes
// and an invoke request, and expects the host to close without answering the request.
std::string ExpectProofRefused(const BadClientTarget& target,
                               LinkProof (*proofOf)(const BadClientTarget&, const LinkNonce&, const uint8_t* hostAnswer)) {
    LinkStream stream(ConnectLink(target.address));
    if (stream.Socket() == NO_LINK_SOCKET) return "no connection";
    const LinkNonce nonce = {'b', 'a', 'd'};
    std::vector<uint8_t> hello = EncodeHello(LINK_KIND_INVOKE, nonce);
    uint8_t answer[LINK_HOST_ANSWER_SIZE];
    if (!stream.Write(hello.data(), hello.size()) || !stream.Read(answer, sizeof(answer)))
        return "no nonce and proof from the host";
    LinkProof proof = proofOf(target, nonce, answer);
    std::vector<uint8_t> rest = Join(std::vector<uint8_t>(proof.begin(), proof.end()),
                                     Request(target.echoModule, target.echoFunction));
    stream.Write(rest.data(), rest.size());
    uint8_t result[4];
    size_t moved = 0;
    if (stream.Read(result, sizeof(result), &moved) || moved > 0) return "the host answered the request";
    return "";
}

// Sends a request and expects a failure answer and the connection closed after it.
std::string ExpectFailure(const BadClientTarget& target, const std::vector<uint8_t>& request, uint32_t wanted) {
    LinkStream stream(ConnectLink(target.address));
    if (stream.Socket() == NO_LINK_SOCKET) return "no connection";
    SendHello(stream, LINK_KIND_INVOKE, target.key, request);
    uint8_t answer[4];
    if (!stream.Read(answer, sizeof(answer))) return "closed without an answer";
    uint32_t got = GetU32(answer);
    if (got == LINK_OK || (wanted != 0 && got != wanted)) {
        char text[64];
        std::snprintf(text, sizeof(text), "answered 0x%08X", static_cast<unsigned>(got));
        return text;
    }
    uint8_t more;
    if (stream.Read(&more, 1)) return "the connection stayed open after the failure";
    return "";
}

std::string GoodSession(const BadClientTarget& target) {
    std::unique_ptr<LinkStream> stream;
    uint32_t result = InvokeOverLink(target.address, target.key,
                                     {target.echoModule, target.echoFunction, std::vector<uint8_t>(8, 0)}, &stream);
    if (result != LINK_OK) {
        char text[64];
        std::snprintf(text, sizeof(text), "the next good session got 0x%08X", static_cast<unsigned>(result));
        return text;
    }
    const std::vector<uint8_t> block = {4, 0, 0, 0, 'p', 'i', 'n', 'g', 0, 0, 0, 0};
    uint8_t echoed[4] = {};
    if (!stream->Write(block.data(), block.size()) || !stream->Read(echoed, 4) || std::string(echoed, echoed + 4) != "ping")
        return "the next good session did not echo";
    uint8_t none;
    if (stream->Read(&none, 1)) return "the next good session did not end";
    return "";
}

std::string WrongKey(const BadClientTarget& target) {
    return ExpectProofRefused(target, [](const BadClientTarget& t, const LinkNonce& nonce, const uint8_t* answer) {
        LinkKey wrong = t.key;
        wrong[LINK_KEY_SIZE - 1] ^= 1;
        LinkNonce hostNonce;
        std::copy(answer, answer + LINK_NONCE_SIZE, hostNonce.begin());
        LinkProof proof{};
        MakeProof(wrong, Prover::Desktop, LINK_KIND_INVOKE, nonce, hostNonce, &proof);
        return proof;
    });
}

// The host's own proof sent back as the client's.
std::string ReflectedProof(const BadClientTarget& target) {
    return ExpectProofRefused(target, [](const BadClientTarget&, const LinkNonce&, const uint8_t* answer) {
        LinkProof proof;
        std::copy(answer + LINK_NONCE_SIZE, answer + LINK_HOST_ANSWER_SIZE, proof.begin());
        return proof;
    });
}

std::string NoNonce(const BadClientTarget& target) {
    std::vector<uint8_t> header = EncodeHello(LINK_KIND_PRESENCE, {});
    header.resize(LINK_HELLO_HEADER_SIZE);
    return ExpectSilentClose(target, header, true);
}

// Old hellos, version 2's with the key itself, whatever follows them.
std::string OldVersions(const BadClientTarget& target) {
    for (uint8_t version : {1, 2}) {
        std::vector<uint8_t> hello = {'M', 'V', 'L', 'K', version, 0, 2, 0};
        if (version == 2) hello.insert(hello.end(), target.key.begin(), target.key.end());
        std::string failure = ExpectSilentClose(target, Join(hello, Request(target.echoModule, target.echoFunction)), false);
        if (!failure.empty()) return "version " + std::to_string(version) + ": " + failure;
    }
    return "";
}

// Sends, when helloFirst, a good invoke hello at once, then bytes a byte at a time, so slowly that
// all of them would take four times limitMs: the host must close once its limit is up, however
// often a byte arrives.
std::string Trickle(const BadClientTarget& target, bool helloFirst, const std::vector<uint8_t>& bytes,
                    unsigned limitMs) {
    LinkStream stream(ConnectLink(target.address));
    const LinkSocket socket = stream.Socket();
    if (socket == NO_LINK_SOCKET) return "no connection";
    auto pause = milliseconds(4 * limitMs / bytes.size());
    auto started = Clock::now();
    if (helloFirst) SendHello(stream, LINK_KIND_INVOKE, target.key);
    size_t sent = 0;
    bool closed = false;
    while (sent < bytes.size() && !closed) {
        if (SendSome(socket, &bytes[sent], 1) != 1) break;
        ++sent;
        closed = ClosedWithin(socket, pause);
    }
    if (!closed) closed = ClosedWithin(socket, milliseconds(limitMs));
    auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
    if (!closed || sent == bytes.size()) return "the host waited for all of the trickle";
    if (took > static_cast<long>(limitMs) + 3000) return "closed only after " + std::to_string(took) + " ms";
    return "";
}

std::string TrickledHello(const BadClientTarget& target) {
    return Trickle(target, false, EncodeHello(LINK_KIND_INVOKE, {}), target.helloTimeoutMs);
}

// A good hello at once, then the request a byte at a time: the request's own, longer limit.
std::string TrickledRequest(const BadClientTarget& target) {
    return Trickle(target, true, Request(target.echoModule, target.echoFunction), target.requestTimeoutMs);
}

std::vector<LinkSocket> SilentClients(const BadClientTarget& target, size_t count, std::string* failure) {
    std::vector<LinkSocket> crowd;
    for (size_t i = 0; i < count; ++i) {
        LinkSocket socket = ConnectLink(target.address);
        if (socket == NO_LINK_SOCKET) break;
        crowd.push_back(socket);
    }
    if (crowd.size() < count) *failure = "only " + std::to_string(crowd.size()) + " connected";
    return crowd;
}

// Twice the bound of clients that connect and say nothing: none of them outlives the hello's
// time limit by much, whether it made room for a newer one or waited in vain.
std::string SilentCrowd(const BadClientTarget& target) {
    std::string failure;
    std::vector<LinkSocket> crowd = SilentClients(target, 2 * target.maxConnections, &failure);
    size_t heldOpen = 0;
    auto cutBy = Clock::now() + milliseconds(target.helloTimeoutMs + 3000);
    for (LinkSocket socket : crowd)
        if (!ClosedWithin(socket, Left(cutBy))) ++heldOpen;
    if (failure.empty() && heldOpen > 0) failure = std::to_string(heldOpen) + " silent clients outlived the hello's limit";
    for (LinkSocket socket : crowd) CloseLink(socket);
    return failure;
}

// The paired desktop gets in at its first try while the bound is full of silent clients.
std::string DesktopPastSilentCrowd(const BadClientTarget& target, std::string* figures) {
    std::string failure;
    std::vector<LinkSocket> crowd = SilentClients(target, target.maxConnections, &failure);
    auto started = Clock::now();
    if (failure.empty()) failure = GoodSession(target);
    *figures = "in after " + std::to_string(std::chrono::duration_cast<milliseconds>(Clock::now() - started).count()) +
               " ms";
    for (LinkSocket socket : crowd) CloseLink(socket);
    return failure;
}

// The paired desktop gets in at every try while a bound of clients say nothing and connect again
// each time the host closes one.
std::string DesktopPastReconnectingCrowd(const BadClientTarget& target, std::string* figures) {
    const int tries = 20;
    std::atomic<bool> stop{false};
    size_t connected = 0;
    std::thread crowd([&] { connected = RunReconnectingCrowd(target.address, target.maxConnections, stop); });
    // Gives the crowd time to fill the bound before the first try.
    std::this_thread::sleep_for(milliseconds(200));
    std::vector<long> took;
    std::string failure;
    int in = 0;
    for (int i = 0; i < tries; ++i) {
        auto started = Clock::now();
        std::string refused = GoodSession(target);
        took.push_back(static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - started).count()));
        if (refused.empty())
            ++in;
        else if (failure.empty())
            failure = refused;
    }
    stop = true;
    crowd.join();
    std::sort(took.begin(), took.end());
    *figures = std::to_string(in) + " of " + std::to_string(tries) + " tries in at the first attempt, median " +
               std::to_string(took[took.size() / 2]) + " ms, longest " + std::to_string(took.back()) +
               " ms; the crowd connected " + std::to_string(connected) + " times";
    return failure;
}

std::string NotDeviceExports(const BadClientTarget& target) {
    for (const auto& entry : target.notDeviceExports) {
        std::string failure = ExpectFailure(target, Request(entry.first, entry.second), 0);
        if (!failure.empty()) return Utf16ToUtf8(entry.first) + " " + Utf16ToUtf8(entry.second) + ": " + failure;
    }
    return "";
}

std::string NamesWithNewlines(const BadClientTarget& target) {
    std::string failure = ExpectFailure(target, Request(FORGED_MODULE_NAME, target.echoFunction), LINK_E_INVALIDARG);
    if (!failure.empty()) return "module name: " + failure;
    failure = ExpectFailure(target, Request(target.echoModule, FORGED_EXPORT_NAME), LINK_E_PROC_NOT_FOUND);
    return failure.empty() ? "" : "export name: " + failure;
}

}  // namespace

std::vector<BadClientResult> RunBadClients(const BadClientTarget& target,
                                           const std::function<void(const BadClientResult&)>& report) {
    const struct {
        const char* name;
        std::string (*run)(const BadClientTarget&);
        std::string (*measure)(const BadClientTarget&, std::string* figures);
    } cases[] = {
        {"wrong key", WrongKey, nullptr},
        {"the host's proof sent back", ReflectedProof, nullptr},
        {"no nonce", NoNonce, nullptr},
        {"version 1 and 2 hellos", OldVersions, nullptr},
        {"trickled hello", TrickledHello, nullptr},
        {"trickled request", TrickledRequest, nullptr},
        {"twice the bound of silent clients", SilentCrowd, nullptr},
        {"the desktop past a bound of silent clients", nullptr, DesktopPastSilentCrowd},
        {"the desktop past a bound of clients that reconnect as they are cut", nullptr, DesktopPastReconnectingCrowd},
        {"invokes of what is no device module", NotDeviceExports, nullptr},
        {"names with newlines", NamesWithNewlines, nullptr},
    };
    std::vector<BadClientResult> results;
    for (const auto& c : cases) {
        BadClientResult result{c.name, "", ""};
        result.failure = c.run ? c.run(target) : c.measure(target, &result.figures);
        if (result.failure.empty()) result.failure = GoodSession(target);
        if (report) report(result);
        results.push_back(result);
    }
    return results;
}

size_t RunReconnectingCrowd(const LinkAddress& address, size_t count, const std::atomic<bool>& stop) {
    std::vector<LinkSocket> crowd(count, NO_LINK_SOCKET);
    size_t connected = 0;
    while (!stop) {
        for (LinkSocket& socket : crowd) {
            if (socket != NO_LINK_SOCKET) continue;
            socket = ConnectLink(address);
            if (socket != NO_LINK_SOCKET) ++connected;
        }
        std::vector<pollfd> watch;
        for (LinkSocket socket : crowd)
            watch.push_back({static_cast<int>(socket), POLLIN, 0});
        if (poll(watch.data(), watch.size(), 20) <= 0) continue;
        for (size_t i = 0; i < crowd.size(); ++i) {
            if (crowd[i] == NO_LINK_SOCKET || watch[i].revents == 0) continue;
            CloseLink(crowd[i]);
            crowd[i] = NO_LINK_SOCKET;
        }
    }
    for (LinkSocket socket : crowd)
        if (socket != NO_LINK_SOCKET) CloseLink(socket);
    return connected;
}

size_t RunConnectFlood(const LinkAddress& address, const std::atomic<bool>& stop) {
    // Enough to keep the host's queue of new connections full, well inside the descriptor limit.
    const size_t kept = 400;
    std::deque<LinkSocket> open;
    size_t started = 0;
    while (!stop) {
        LinkSocket socket = StartConnectLink(address);
        if (socket == NO_LINK_SOCKET) {
            std::this_thread::sleep_for(milliseconds(1));
        } else {
            ++started;
            open.push_back(socket);
        }
        if (open.size() > kept || (socket == NO_LINK_SOCKET && !open.empty())) {
            CloseLink(open.front());
            open.pop_front();
        }
    }
    for (LinkSocket socket : open) CloseLink(socket);
    return started;
}
