// Measures the host's cable (DeviceHost.exe --cable) against its profile, between two threads of
// one process: the rate achieved each way over a long transfer, and a 4-byte round trip against
// twice the delay plus its bytes' time. Built natively and for Windows (run under Wine).
//   cable_bench [runs]   prints one line per profile and measure: the median of the runs, what
//                        the profile allows, and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "link/cable.h"
#include "bench/link/figures.h"
#include "link/client.h"
#include "link/host.h"
#include "link/wire.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t RECORD_BYTES = 4;
constexpr uint32_t PINGS = 30;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// "Send" writes the count its input gives; "Take" reads that many and answers one byte; "Ping"
// writes back each 4-byte record.
class CableExport : public ModuleExport {
public:
    explicit CableExport(std::string name) : name_(std::move(name)) {}
    void Run(std::vector<uint8_t>& input, LinkStream& stream) override {
        std::vector<uint8_t> bytes(GetU32(input.data()));
        if (name_ == "Send") {
            stream.Write(bytes.data(), bytes.size());
        } else if (name_ == "Take") {
            if (stream.Read(bytes.data(), bytes.size())) stream.Write(bytes.data(), 1);
        } else {
            uint8_t record[RECORD_BYTES];
            while (stream.Read(record, sizeof(record)) && stream.Write(record, sizeof(record))) {
            }
        }
    }
    // Written for stream mode: without a stream it fails at once, as the device module does.
    uint32_t RunBlock(std::vector<uint8_t>&, BlockOutput*) override { return LINK_E_INVALIDARG; }

private:
    std::string name_;
};

class CableLoader : public ModuleLoader {
public:
    uint32_t Find(const std::u16string&, const std::string& exportName, std::unique_ptr<ModuleExport>* found) override {
        *found = std::make_unique<CableExport>(exportName);
        return LINK_OK;
    }
};

const LinkKey BENCH_KEY = {'c', 'a', 'b', 'l', 'e'};

std::unique_ptr<LinkStream> Open(LinkHost& host, const char16_t* function, uint32_t count) {
    InvokeRequest request{u"Bench", function, {}};
    PutU32(&request.input, count);
    std::unique_ptr<LinkStream> stream;
    uint32_t result = LINK_E_BUSY;
    // The previous session's export may still be returning: its slot is free a moment later.
    for (int attempt = 0; attempt < 100 && result == LINK_E_BUSY; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = InvokeOverLink(host.Listening(), BENCH_KEY, request, &stream);
    }
    if (result != LINK_OK) {
        std::fprintf(stderr, "cable_bench: invoke failed: 0x%08X\n", static_cast<unsigned>(result));
        std::exit(1);
    }
    return stream;
}

// Bytes a second from the device, from the first byte's arrival to the last's.
double RateToDesktop(LinkHost& host, uint32_t bytes) {
    auto stream = Open(host, u"Send", bytes);
    std::vector<uint8_t> buffer(bytes);
    stream->Read(buffer.data(), 1);
    auto start = Clock::now();
    stream->Read(buffer.data() + 1, bytes - 1);
    return (bytes - 1) / Since(start);
}

// Bytes a second to the device: the whole exchange less the delay each way.
double RateToDevice(LinkHost& host, uint32_t bytes, const CableProfile& profile) {
    auto stream = Open(host, u"Take", bytes);
    std::vector<uint8_t> buffer(bytes);
    auto start = Clock::now();
    stream->Write(buffer.data(), bytes);
    stream->Read(buffer.data(), 1);
    return bytes / (Since(start) - 2 * profile.delayMs / 1000.0);
}

// Milliseconds, the median of PINGS round trips.
double RoundTrip(LinkHost& host) {
    auto stream = Open(host, u"Ping", 0);
    std::vector<double> times;
    uint8_t record[RECORD_BYTES] = {};
    for (uint32_t i = 0; i < PINGS; ++i) {
        auto start = Clock::now();
        stream->Write(record, sizeof(record));
        stream->Read(record, sizeof(record));
        times.push_back(Since(start) * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    StartLinkSockets();
    const char* where = BENCH_WHERE;
    struct Profile {
        const char* name;
        uint32_t transferBytes;  // about ten seconds' worth at most
    };
    const Profile profiles[] = {{"usb1", 512 * 1024}, {"serial115", 96 * 1024}};
    std::printf("%-7s %-10s %-34s %12s %12s %7s\n", "where", "cable", "measure", "measured", "profile", "ratio");
    CableLoader loader;
    HostSettings settings;
    settings.hasKey = true;
    settings.key = BENCH_KEY;
    {
        // What the threads and sockets cost by themselves.
        LinkHost host(loader, nullptr, settings);
        if (!host.Start({"127.0.0.1", 0})) return 1;
        std::vector<double> roundTrip;
        for (int run = 0; run < runs; ++run) roundTrip.push_back(RoundTrip(host));
        std::printf("%-7s %-10s %-34s %12.2f %12s %7s ms (medians of %d)\n", where, "none", "4-byte round trip",
                    Median(roundTrip), "-", "-", runs);
    }
    for (const Profile& p : profiles) {
        CableProfile profile;
        ParseCableProfile(p.name, &profile);
        settings.cable = profile;
        LinkHost host(loader, nullptr, settings);
        if (!host.Start({"127.0.0.1", 0})) return 1;
        std::vector<double> toDesktop, toDevice, roundTrip;
        for (int run = 0; run < runs; ++run) {
            toDesktop.push_back(RateToDesktop(host, p.transferBytes));
            toDevice.push_back(RateToDevice(host, p.transferBytes, profile));
            roundTrip.push_back(RoundTrip(host));
        }
        const double rate = profile.bytesPerSecond;
        const double expectedTrip = 2.0 * profile.delayMs + 2.0 * RECORD_BYTES * 1000 / rate;
        const std::string bytes = std::to_string(p.transferBytes / 1024) + " KiB";
        const struct {
            std::string label;
            double measured, expected;
            const char* unit;
        } lines[] = {
            {"rate to the desktop, " + bytes, Median(toDesktop), rate, "bytes/s"},
            {"rate to the device, " + bytes, Median(toDevice), rate, "bytes/s"},
            {"4-byte round trip", Median(roundTrip), expectedTrip, "ms"},
        };
        for (const auto& line : lines)
            std::printf("%-7s %-10s %-34s %12.2f %12.2f %7.3f %s (medians of %d)\n", where, p.name, line.label.c_str(),
                        line.measured, line.expected, line.measured / line.expected, line.unit, runs);
        std::fflush(stdout);
        host.Stop();
    }
    return 0;
}
