// Screen capture from request to received picture over the link: the device core's transfer on
// one end, the desktop's receiving order on the other, against the bare stop-and-wait exchange of
// the same bytes on the same kind of connection. Usage: capture_bench [RUNS]; prints medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "desktop/capture.h"
#include "device/device.h"
#include "link/socket.h"
#include "link/stream.h"
#include "rig/common/capture_exchange.h"

namespace {

struct Screen {
    int32_t width;
    int32_t height;
};

Screen benchScreen;
std::vector<uint8_t> screenBits;
LinkStream* deviceEnd = nullptr;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Connect(LinkSocket* device, LinkSocket* desktop) {
    uint16_t port = 0;
    LinkSocket listener = ListenLink({"127.0.0.1", 0}, &port);
    *desktop = ConnectLink({"127.0.0.1", port});
    *device = AcceptLink(listener);
    CloseLink(listener);
    if (*device == NO_LINK_SOCKET || *desktop == NO_LINK_SOCKET) {
        std::fprintf(stderr, "capture_bench: no loopback connection\n");
        std::exit(1);
    }
}

// The desktop's side of one capture: the command, the header, then every chunk into its place.
void ReceiveCapture(LinkStream& stream, std::vector<uint8_t>& bits) {
    const uint8_t command[4] = {0x11, 0x01, CMD_CAPTURE_SCREEN, 0};
    CaptureHeader header;
    stream.Write(command, sizeof command);
    ReceiveCaptureHeader(stream, &header);
    const CapturePlan plan = PlanCapture(header);
    if (plan.verdict != CaptureVerdict::Usable) {
        std::fprintf(stderr, "capture_bench: header refused\n");
        std::exit(1);
    }
    bits.assign(plan.bitsBufferSize, 0);
    ReceiveCaptureChunks(stream, bits.data(), plan.chunkCount);
}

// Moves all count bytes with one socket call after another (SendSome or ReceiveSome).
template <typename Byte>
void MoveAll(long (*call)(LinkSocket, Byte*, size_t), LinkSocket socket, Byte* bytes, size_t count) {
    auto* next = static_cast<uint8_t*>(const_cast<void*>(static_cast<const void*>(bytes)));
    while (count > 0) {
        const long moved = call(socket, next, count);
        if (moved <= 0) std::exit(1);
        next += moved;
        count -= static_cast<size_t>(moved);
    }
}

// Bare sockets for capture_exchange.h: a failure ends the benchmark.
struct BareStream {
    LinkSocket socket;
    bool Read(void* bytes, size_t count) { return MoveAll(ReceiveSome, socket, bytes, count), true; }
    bool Write(const void* bytes, size_t count) { return MoveAll(SendSome, socket, bytes, count), true; }
};

// The same exchange on bare sockets (command, header, ack, then chunk and ack), nothing else done.
void SendBare(LinkSocket socket, uint32_t chunks) {
    static const uint8_t header[sizeof(CaptureHeader)] = {};
    uint8_t command[4];
    BareStream bare{socket};
    bare.Read(command, sizeof command);
    SendCaptureExchange(bare, header, screenBits.data(), chunks);
}

void ReceiveBare(LinkSocket socket, uint32_t chunks, std::vector<uint8_t>& bits) {
    const uint8_t command[4] = {};
    uint8_t header[sizeof(CaptureHeader)];
    BareStream bare{socket};
    bare.Write(command, sizeof command);
    ReceiveCaptureHeader(bare, header);
    ReceiveCaptureChunks(bare, bits.data(), chunks);
}

double Milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Alternates one capture over the link with one bare exchange, so both meet the same load.
void Measure(int runs, double* linkMedian, double* bareMedian) {
    const uint32_t chunks = CaptureChunkCount(static_cast<uint32_t>(screenBits.size()));
    LinkSocket linkDevice, linkDesktop, bareDevice, bareDesktop;
    Connect(&linkDevice, &linkDesktop);
    Connect(&bareDevice, &bareDesktop);
    LinkStream deviceStream(linkDevice), desktopStream(linkDesktop);
    deviceEnd = &deviceStream;
    std::thread linkThread([&] {
        for (int i = 0; i < runs; ++i) {
            uint8_t command[4];
            deviceStream.Read(command, sizeof command);
            SendScreenCapture();
        }
    });
    std::thread bareThread([&] {
        for (int i = 0; i < runs; ++i) SendBare(bareDevice, chunks);
    });
    std::vector<double> linkTimes, bareTimes;
    std::vector<uint8_t> bits, bareBits(screenBits.size() + CAPTURE_CHUNK_SIZE);
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        ReceiveCapture(desktopStream, bits);
        linkTimes.push_back(Milliseconds(start));
        start = Clock::now();
        ReceiveBare(bareDesktop, chunks, bareBits);
        bareTimes.push_back(Milliseconds(start));
    }
    linkThread.join();
    bareThread.join();
    CloseLink(bareDevice);
    CloseLink(bareDesktop);
    if (std::memcmp(bits.data(), screenBits.data(), screenBits.size()) != 0) {
        std::fprintf(stderr, "capture_bench: the received picture differs\n");
        std::exit(1);
    }
    *linkMedian = Median(linkTimes);
    *bareMedian = Median(bareTimes);
}

}  // namespace

// The device core's stream and screen, served by this program.
bool StreamRead(void* buffer, uint32_t size, uint32_t* moved) {
    *moved = size;
    return deviceEnd->Read(buffer, size);
}

bool StreamWrite(const void* buffer, uint32_t size, uint32_t* moved) {
    *moved = size;
    return deviceEnd->Write(buffer, size);
}

struct ScreenCapture {};

ScreenCapture* PlatformOpenScreen(ScreenDescription* description) {
    *description = {};
    description->width = benchScreen.width;
    description->height = benchScreen.height;
    description->bitsPerPixel = 16;
    static ScreenCapture capture;
    return &capture;
}

void PlatformGetVersion(OsVersion* version) { *version = {2, 11, 0, 3}; }

uint32_t PlatformGetSystemPalette(ScreenCapture*, PaletteEntry*, uint32_t) { return 0; }

uint32_t PlatformGetScreenColorTable(ScreenCapture*, ColorEntry*, uint32_t) { return 0; }

const uint8_t* PlatformCaptureScreen(ScreenCapture*, const void*, uint32_t* bitsSize) {
    *bitsSize = static_cast<uint32_t>(screenBits.size());
    return screenBits.data();
}

void PlatformCloseScreen(ScreenCapture*) {}

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    StartLinkSockets();
    const Screen screens[] = {{240, 320}, {800, 600}};
    for (const Screen& screen : screens) {
        benchScreen = screen;
        screenBits.resize(size_t(screen.width) * screen.height * 2);
        for (size_t i = 0; i < screenBits.size(); ++i) screenBits[i] = static_cast<uint8_t>(i * 7);
        double link = 0, bare = 0;
        Measure(runs, &link, &bare);
        std::printf("%dx%dx16: capture over the link %.3f ms, bare stop-and-wait %.3f ms, ratio %.2f "
                    "(medians of %d)\n", screen.width, screen.height, link, bare, link / bare, runs);
    }
    return 0;
}
