// Measures the link against plain sockets between two threads of one process: the one-way latency
// of a 4-byte write, 4-byte records per second one way, and stop-and-wait chunk transfers with
// 2-byte acknowledgements. Built natively and for Windows (run under Wine).
//   link_bench [runs]   prints one line per measure: median of the runs for each, and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/link/figures.h"
#include "link/client.h"
#include "link/host.h"
#include "link/wire.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t RECORD_BYTES = 4;
constexpr size_t CHUNK_BYTES = 1920;
constexpr size_t ACK_BYTES = 2;

// A plain socket read and written the way a naive peer does: one call per record.
struct RawChannel {
    LinkSocket socket;
    bool Read(void* bytes, size_t count) {
        uint8_t* out = static_cast<uint8_t*>(bytes);
        for (size_t done = 0; done < count;) {
            long got = ReceiveSome(socket, out + done, count - done);
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }
    bool Write(const void* bytes, size_t count) {
        const uint8_t* in = static_cast<const uint8_t*>(bytes);
        for (size_t done = 0; done < count;) {
            long sent = SendSome(socket, in + done, count - done);
            if (sent <= 0) return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }
};

// The device side of each measure; count comes from the invoke input.
template <typename Channel>
void DeviceSide(const std::string& measure, uint32_t count, Channel& channel) {
    uint8_t bytes[CHUNK_BYTES] = {};
    if (measure == "ping") {
        for (uint32_t i = 0; i < count; ++i)
            if (!channel.Read(bytes, RECORD_BYTES) || !channel.Write(bytes, RECORD_BYTES)) return;
    } else if (measure == "records" || measure == "batched") {
        for (uint32_t i = 0; i < count; ++i)
            if (!channel.Read(bytes, RECORD_BYTES)) return;
        channel.Write(bytes, 1);
    } else if (measure == "chunks") {
        for (uint32_t i = 0; i < count; ++i)
            if (!channel.Write(bytes, CHUNK_BYTES) || !channel.Read(bytes, ACK_BYTES)) return;
    }
}

// The desktop side: returns the elapsed time and, for chunks, the slowest single exchange.
template <typename Channel>
double DesktopSide(const std::string& measure, uint32_t count, Channel& channel, double* slowestMs) {
    uint8_t bytes[CHUNK_BYTES] = {};
    auto start = Clock::now();
    *slowestMs = 0;
    if (measure == "ping") {
        for (uint32_t i = 0; i < count; ++i) {
            channel.Write(bytes, RECORD_BYTES);
            channel.Read(bytes, RECORD_BYTES);
        }
    } else if (measure == "records") {
        for (uint32_t i = 0; i < count; ++i) channel.Write(bytes, RECORD_BYTES);
        channel.Read(bytes, 1);
    } else if (measure == "batched") {
        // The records leave in bursts, so the reader's calls per record decide the rate.
        constexpr uint32_t perBurst = CHUNK_BYTES / RECORD_BYTES;
        for (uint32_t i = 0; i < count; i += perBurst) channel.Write(bytes, CHUNK_BYTES);
        channel.Read(bytes, 1);
    } else if (measure == "chunks") {
        for (uint32_t i = 0; i < count; ++i) {
            auto chunkStart = Clock::now();
            channel.Read(bytes, CHUNK_BYTES);
            channel.Write(bytes, ACK_BYTES);
            *slowestMs = std::max(*slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - chunkStart).count());
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class BenchExport : public ModuleExport {
public:
    explicit BenchExport(std::string measure) : measure_(std::move(measure)) {}
    void Run(std::vector<uint8_t>& input, LinkStream& stream) override {
        DeviceSide(measure_, GetU32(input.data()), stream);
    }
    // Written for stream mode: without a stream it fails at once, as the device module does.
    uint32_t RunBlock(std::vector<uint8_t>&, BlockOutput*) override { return LINK_E_INVALIDARG; }

private:
    std::string measure_;
};

class BenchLoader : public ModuleLoader {
public:
    uint32_t Find(const std::u16string&, const std::string& exportName, std::unique_ptr<ModuleExport>* found) override {
        *found = std::make_unique<BenchExport>(exportName);
        return LINK_OK;
    }
};

// The host and the desktop side pair with a key of their own.
const LinkKey BENCH_KEY = {1, 2, 3, 4};

// One run through the stand-in: an invoke, then the measure over the session stream.
double ThroughLink(LinkHost& host, const std::string& measure, uint32_t count, double* slowestMs) {
    InvokeRequest request{u"Bench", std::u16string(measure.begin(), measure.end()), {}};
    PutU32(&request.input, count);
    std::unique_ptr<LinkStream> stream;
    if (InvokeOverLink(host.Listening(), BENCH_KEY, request, &stream) != LINK_OK) {
        std::fprintf(stderr, "link_bench: invoke failed\n");
        std::exit(1);
    }
    return DesktopSide(measure, count, *stream, slowestMs);
}

const char* const MEASURE_NAMES[] = {"ping", "records", "batched", "chunks"};

// Plain sockets served the way the host serves: a long-lived accept thread starts a thread per
// connection, which first reads the measure's number and count. Both variants then place their
// threads alike, and only what each does on the wire differs.
class RawServer {
public:
    RawServer() {
        listener_ = ListenLink({"127.0.0.1", 0}, &port_);
        acceptor_ = std::thread([this] {
            for (;;) {
                RawChannel channel{AcceptLink(listener_)};
                uint8_t request[8];
                if (!channel.Read(request, sizeof(request)) || GetU32(request) >= 4) {
                    CloseLink(channel.socket);
                    return;
                }
                std::thread([channel, request]() mutable {
                    DeviceSide(MEASURE_NAMES[GetU32(request)], GetU32(request + 4), channel);
                    CloseLink(channel.socket);
                }).detach();
            }
        });
    }
    ~RawServer() {
        RawChannel stop{ConnectLink({"127.0.0.1", port_})};
        uint8_t request[8] = {0xFF, 0xFF, 0xFF, 0xFF};
        stop.Write(request, sizeof(request));
        acceptor_.join();
        CloseLink(stop.socket);
        CloseLink(listener_);
    }

    // One run over plain sockets.
    double Run(const std::string& measure, uint32_t count, double* slowestMs) {
        std::vector<uint8_t> request;
        uint32_t number = 0;
        while (MEASURE_NAMES[number] != measure) ++number;
        PutU32(&request, number);
        PutU32(&request, count);
        RawChannel channel{ConnectLink({"127.0.0.1", port_})};
        channel.Write(request.data(), request.size());
        double seconds = DesktopSide(measure, count, channel, slowestMs);
        CloseLink(channel.socket);
        return seconds;
    }

private:
    LinkSocket listener_ = NO_LINK_SOCKET;
    uint16_t port_ = 0;
    std::thread acceptor_;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    StartLinkSockets();
    BenchLoader loader;
    HostSettings settings;
    settings.hasKey = true;
    settings.key = BENCH_KEY;
    LinkHost host(loader, nullptr, settings);
    if (!host.Start({"127.0.0.1", 0})) return 1;
    RawServer rawServer;
#ifdef _WIN32
    const char* where = "wine";
    const uint32_t pings = 500, records = 9600;  // records: a whole number of bursts
#else
    const char* where = "native";
    const uint32_t pings = 5000, records = 192000;
#endif
    struct Measure {
        const char* label;
        const char* name;
        uint32_t count;
        std::function<double(double seconds, uint32_t count)> figure;
        const char* unit;
    };
    const Measure measures[] = {
        {"one-way latency, 4-byte write", "ping", pings, [](double s, uint32_t n) { return s / n / 2 * 1e6; }, "us"},
        {"4-byte records one way", "records", records, [](double s, uint32_t n) { return n / s; }, "records/s"},
        {"4-byte records, sent in bursts", "batched", records, [](double s, uint32_t n) { return n / s; },
         "records/s"},
        {"stop-and-wait, 80 chunks", "chunks", 80, [](double s, uint32_t) { return s * 1e3; }, "ms"},
        {"stop-and-wait, 160 chunks", "chunks", 160, [](double s, uint32_t) { return s * 1e3; }, "ms"},
        {"stop-and-wait, 500 chunks", "chunks", 500, [](double s, uint32_t) { return s * 1e3; }, "ms"},
    };
    std::printf("%-7s %-30s %14s %14s %7s %s\n", "where", "measure", "stand-in", "raw", "ratio", "(medians of runs)");
    for (const Measure& m : measures) {
        std::vector<double> link, raw;
        double slowest = 0, slowestLink = 0, slowestRaw = 0;
        for (int run = 0; run < runs; ++run) {
            link.push_back(m.figure(ThroughLink(host, m.name, m.count, &slowest), m.count));
            slowestLink = std::max(slowestLink, slowest);
            raw.push_back(m.figure(rawServer.Run(m.name, m.count, &slowest), m.count));
            slowestRaw = std::max(slowestRaw, slowest);
        }
        double linkMedian = Median(link), rawMedian = Median(raw);
        std::printf("%-7s %-30s %14.2f %14.2f %7.2f %s", where, m.label, linkMedian, rawMedian, linkMedian / rawMedian,
                    m.unit);
        if (std::string(m.name) == "chunks")
            std::printf("  slowest chunk %.2f ms (raw %.2f ms)", slowestLink, slowestRaw);
        std::printf("\n");
        std::fflush(stdout);
    }
    host.Stop();
    return 0;
}
