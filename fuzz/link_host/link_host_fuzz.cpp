// Sends an arbitrary byte sequence to a device host over loopback as one client connection, then
// reads until the host closes. The hello, the invoke request and the names in it are the host's
// to check; whatever arrives, the host must answer or close without crashing, never read past what
// it buffered, and end the connection once the client has sent its last byte.
// The first byte of an input chooses how the rest goes out: odd, the next two bytes are a kind
// (u16, little-endian) that a paired client's hello asks for, through the link's own hello, and
// the rest follows it, so runs get past the proofs that no fuzzer could make; 2 modulo 4, a good
// version 3 hello for that kind goes out, the host's nonce and proof are read, and the rest goes
// out in place of the client's proof and what follows it; otherwise the rest goes out as it is
// (old and broken hellos).
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/hello.h"
#include "link/host.h"
#include "link/wire.h"

namespace {

// The one export: reads 4-byte records until the stream ends and writes each back; in block mode
// it answers its input.
class EchoExport : public ModuleExport {
public:
    void Run(std::vector<uint8_t>&, LinkStream& stream) override {
        uint8_t record[4];
        while (stream.Read(record, sizeof record) && stream.Write(record, sizeof record)) {
        }
    }
    uint32_t RunBlock(std::vector<uint8_t>& input, BlockOutput* output) override {
        output_ = input;
        *output = {output_.data(), output_.size()};
        return LINK_OK;
    }

private:
    std::vector<uint8_t> output_;
};

// The module folder holds echo.dll with its export Echo.
class EchoLoader : public ModuleLoader {
public:
    uint32_t Find(const std::u16string& fileName, const std::string& exportName,
                  std::unique_ptr<ModuleExport>* found) override {
        if (fileName != u"echo.dll") return LINK_E_MOD_NOT_FOUND;
        if (exportName != "Echo") return LINK_E_PROC_NOT_FOUND;
        *found = std::make_unique<EchoExport>();
        return LINK_OK;
    }
};

// Connections the host has finished with: each run waits for its own, so no connection of one run
// is still being served (its buffers alive on another thread) when the next run or a leak check
// begins.
struct Ended {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t count = 0;
} ended;

void HostSaid(const std::string& line) {
    if (line.rfind("end ", 0) != 0) return;
    std::lock_guard<std::mutex> lock(ended.mutex);
    ++ended.count;
    ended.changed.notify_all();
}

const LinkKey FUZZ_KEY = {'f', 'u', 'z', 'z'};

HostSettings FuzzSettings() {
    HostSettings settings;
    // Short request timeout: an input that stops mid-request is ended by the client's shutdown
    // anyway, but a lost wake must not stall the run.
    settings.requestTimeoutMs = 2000;
    settings.hasKey = true;
    settings.key = FUZZ_KEY;
    return settings;
}

LinkHost& Host() {
    static EchoLoader loader;
    static LinkHost host(loader, HostSaid, FuzzSettings());
    static bool started = StartLinkSockets() && host.Start({"127.0.0.1", 0});
    if (!started) abort();
    return host;
}

enum class Opening { Raw, Paired, HelloOnly };

// One client connection: sends the bytes (behind a paired hello for kind, or the hello's first
// half), ends its sending half and reads until the host closes.
void Exchange(LinkSocket socket, Opening opening, uint16_t kind, const std::vector<uint8_t>& bytes) {
    // Closed with a reset rather than left in TIME_WAIT: at over a thousand runs a second, waiting
    // connections would use up the machine's ephemeral ports within a bounded run and fail the
    // next connect.
    const linger reset = {1, 0};
    setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    LinkStream stream(socket);
    // The host may close early (a bad hello): a failed write is then expected.
    if (opening == Opening::Paired) {
        SendHello(stream, kind, FUZZ_KEY, bytes);
    } else {
        if (opening == Opening::HelloOnly) {
            std::vector<uint8_t> hello = EncodeHello(kind, {});
            uint8_t answer[LINK_HOST_ANSWER_SIZE];
            stream.Write(hello.data(), hello.size());
            stream.Read(answer, sizeof answer);
        }
        stream.Write(bytes.data(), bytes.size());
    }
    // Only the client's sending half ends; the host's answers still arrive.
    shutdown(static_cast<int>(socket), SHUT_WR);
    uint8_t answer[4096];
    size_t moved = 0;
    while (stream.Read(answer, sizeof answer, &moved) || moved > 0) {
    }
}

// On a loaded machine a loopback connect now and then fails at once; only a host that stays out
// of reach is the target's fault.
LinkSocket ConnectToHost() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        LinkSocket socket = ConnectLink(Host().Listening());
        if (socket != NO_LINK_SOCKET) return socket;
        std::fprintf(stderr, "connect to the host failed: %s\n", std::strerror(errno));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint64_t connections = 0;
    LinkSocket socket = ConnectToHost();
    ++connections;
    Opening opening = Opening::Raw;
    if (size >= 3 && (data[0] & 1)) opening = Opening::Paired;
    if (size >= 3 && (data[0] & 3) == 2) opening = Opening::HelloOnly;
    const size_t rest = std::min<size_t>(size, opening == Opening::Raw ? 1 : 3);
    Exchange(socket, opening, opening == Opening::Raw ? 0 : GetU16(data + 1), std::vector<uint8_t>(data + rest, data + size));
    std::unique_lock<std::mutex> lock(ended.mutex);
    ended.changed.wait(lock, [] { return ended.count == connections; });
    return 0;
}
