// Measures what a connection's opening costs, between two threads of one process: the time from
// connecting to a session stream that is ready (hello, request and the host's answer), and a block
// invoke's round trip, each without a cable and on usb1. Built natively and for Windows (run under
// Wine).
//   hello_bench [runs]   prints one line per cable and measure: the median of the runs (default 20).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/link/figures.h"
#include "link/client.h"
#include "link/host.h"
#include "link/wire.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Stream mode ends at once; block mode answers its input back, as a small query of the desktop's.
class HelloExport : public ModuleExport {
public:
    void Run(std::vector<uint8_t>&, LinkStream&) override {}
    uint32_t RunBlock(std::vector<uint8_t>& input, BlockOutput* output) override {
        output->bytes = input.data();
        output->size = input.size();
        return LINK_OK;
    }
};

class HelloLoader : public ModuleLoader {
public:
    uint32_t Find(const std::u16string&, const std::string&, std::unique_ptr<ModuleExport>* found) override {
        *found = std::make_unique<HelloExport>();
        return LINK_OK;
    }
};

const LinkKey BENCH_KEY = {'h', 'e', 'l', 'l', 'o'};
const InvokeRequest REQUEST{u"Bench", u"Hello", {1, 2, 3, 4, 5, 6, 7, 8}};

void Fail(const char* what, uint32_t result) {
    std::fprintf(stderr, "hello_bench: %s failed: 0x%08X\n", what, static_cast<unsigned>(result));
    std::exit(1);
}

// Milliseconds until the session stream is ready. The previous session's export may still be
// returning: its slot is free a moment later, and a busy answer is not timed.
double ConnectToSession(LinkHost& host) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::unique_ptr<LinkStream> stream;
        auto start = Clock::now();
        uint32_t result = InvokeOverLink(host.Listening(), BENCH_KEY, REQUEST, &stream);
        double ms = MsSince(start);
        if (result == LINK_OK) return ms;
        if (result != LINK_E_BUSY) Fail("invoke", result);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Fail("invoke", LINK_E_BUSY);
    return 0;
}

double BlockRoundTrip(LinkHost& host) {
    std::vector<uint8_t> output;
    auto start = Clock::now();
    uint32_t result = BlockInvokeOverLink(host.Listening(), BENCH_KEY, REQUEST, &output);
    double ms = MsSince(start);
    if (result != LINK_OK || output != REQUEST.input) Fail("block invoke", result);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    StartLinkSockets();
    const char* where = BENCH_WHERE;
    std::printf("%-7s %-6s %-28s %10s\n", "where", "cable", "measure", "median");
    HelloLoader loader;
    HostSettings settings;
    settings.hasKey = true;
    settings.key = BENCH_KEY;
    for (const char* cable : {"none", "usb1"}) {
        settings.cable = {};
        if (std::string(cable) != "none") ParseCableProfile(cable, &settings.cable);
        LinkHost host(loader, nullptr, settings);
        if (!host.Start({"127.0.0.1", 0})) return 1;
        std::vector<double> connect, block;
        for (int run = 0; run < runs; ++run) {
            connect.push_back(ConnectToSession(host));
            block.push_back(BlockRoundTrip(host));
        }
        std::printf("%-7s %-6s %-28s %10.3f ms (median of %d)\n", where, cable, "connect to session", Median(connect),
                    runs);
        std::printf("%-7s %-6s %-28s %10.3f ms (median of %d)\n", where, cable, "block invoke round trip",
                    Median(block), runs);
        std::fflush(stdout);
        host.Stop();
    }
    return 0;
}
