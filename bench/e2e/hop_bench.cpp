// The bare Wine hops that a key and a capture make between the two prefixes, for bench/e2e: plain
// sockets with TCP_NODELAY from one prefix to the other, with nothing of the session around them.
// Times are QueryPerformanceCounter readings in microseconds, which under Wine count
// CLOCK_MONOTONIC_RAW: the same clock in every process and prefix, and the one the X side stamps.
//   HopBench.exe serve [--cable PROFILE] [PROBE_LOG]
//                                   (device prefix) prints "READY PORT", then serves connections
//                                   one after another until one asks it to stop, each over the
//                                   cable DeviceHost.exe --cable would use, when one is given:
//     keys N: N stamps of 8 bytes; prints "hop SENT RECEIVED" for each, then presses A on the
//             device (keybd_event), prints "inject T" with the moment just before it, waits until
//             PROBE_LOG has one more KEYDOWN line and answers one byte, so that no key queues
//             behind the one before, as the X side waits too
//     transfer N: the capture's exchange: the header, then N chunks, each acknowledged
//   HopBench.exe keys PORT N GAP_MS (desktop prefix) sends the N stamps, each GAP_MS after the
//                                   answer to the one before
//   HopBench.exe transfer PORT N    (desktop prefix) one transfer of N chunks; prints "transfer MS"
//   HopBench.exe clock              prints "clock T" (the reading, to check it against the X side's)
//   HopBench.exe stop PORT          ends serve
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/cable.h"
#include "link/socket.h"
#include "link/stream.h"
#include "rig/common/capture_exchange.h"

namespace {

constexpr uint32_t MODE_KEYS = 1;
constexpr uint32_t MODE_TRANSFER = 2;
constexpr uint32_t MODE_STOP = 3;
constexpr BYTE KEY_A = 0x41;
constexpr BYTE SCAN_A = 0x1E;

long long Microseconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return now.QuadPart / frequency.QuadPart * 1000000 + now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

void Fail(const char* what) {
    std::fprintf(stderr, "HopBench: %s\n", what);
    std::exit(1);
}

std::unique_ptr<LinkStream> Connect(const char* port, uint32_t mode, uint32_t count) {
    LinkSocket socket = ConnectLink({"127.0.0.1", static_cast<uint16_t>(std::atoi(port))});
    if (socket == NO_LINK_SOCKET) Fail("cannot connect");
    auto stream = std::make_unique<LinkStream>(socket);
    const uint32_t request[2] = {mode, count};
    if (!stream->Write(request, sizeof request)) Fail("cannot send the request");
    return stream;
}

void PressA() {
    keybd_event(KEY_A, SCAN_A, 0, 0);
    keybd_event(KEY_A, SCAN_A, KEYEVENTF_KEYUP, 0);
}

// The KEYDOWN lines in the probe's log so far.
size_t KeyDownLines(const char* log) {
    std::FILE* file = std::fopen(log, "rb");
    if (!file) return 0;
    std::string text;
    char block[65536];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    std::fclose(file);
    size_t count = 0;
    for (size_t at = text.find(" KEYDOWN "); at != std::string::npos; at = text.find(" KEYDOWN ", at + 1)) ++count;
    return count;
}

void ServeKeys(LinkStream& stream, uint32_t count, const char* probeLog) {
    for (uint32_t i = 0; i < count; ++i) {
        long long sent = 0;
        if (!stream.Read(&sent, sizeof sent)) return;
        const long long received = Microseconds();
        std::printf("hop %lld %lld\n", sent, received);
        const size_t seen = KeyDownLines(probeLog);
        const long long injected = Microseconds();
        PressA();
        std::printf("inject %lld\n", injected);
        std::fflush(stdout);
        for (DWORD start = GetTickCount(); KeyDownLines(probeLog) == seen && GetTickCount() - start < 5000;) Sleep(1);
        const uint8_t done = 1;
        if (!stream.Write(&done, sizeof done)) return;
    }
}

void ServeTransfer(LinkStream& stream, uint32_t chunks) {
    const uint8_t header[sizeof(CaptureHeader)] = {};
    const std::vector<uint8_t> bits(size_t{CAPTURE_CHUNK_SIZE} * chunks);
    SendCaptureExchange(stream, header, bits.data(), chunks);
}

int Serve(const char* probeLog, Cable* cable) {
    uint16_t port = 0;
    LinkSocket listener = ListenLink({"127.0.0.1", 0}, &port);
    if (listener == NO_LINK_SOCKET) Fail("cannot listen");
    std::printf("READY %u\n", port);
    std::fflush(stdout);
    for (;;) {
        LinkSocket socket = AcceptLink(listener);
        if (socket == NO_LINK_SOCKET) Fail("no connection");
        LinkStream stream(socket);
        if (cable && !stream.UseCable(*cable)) Fail("no thread for the cable");
        uint32_t request[2];
        if (!stream.Read(request, sizeof request)) Fail("no request");
        if (request[0] == MODE_KEYS) ServeKeys(stream, request[1], probeLog);
        if (request[0] == MODE_TRANSFER) ServeTransfer(stream, request[1]);
        if (request[0] == MODE_STOP) break;
    }
    CloseLink(listener);
    return 0;
}

int SendKeys(const char* port, uint32_t count, DWORD gapMs) {
    auto stream = Connect(port, MODE_KEYS, count);
    for (uint32_t i = 0; i < count; ++i) {
        const long long now = Microseconds();
        uint8_t done;
        if (!stream->Write(&now, sizeof now) || !stream->Read(&done, sizeof done)) Fail("the server went away");
        Sleep(gapMs);
    }
    return 0;
}

// From the request to the last acknowledgement, as the desktop counts a capture.
int Transfer(const char* port, uint32_t chunks) {
    uint8_t header[sizeof(CaptureHeader)];
    std::vector<uint8_t> bits(size_t{CAPTURE_CHUNK_SIZE} * chunks);
    const long long start = Microseconds();
    auto stream = Connect(port, MODE_TRANSFER, chunks);
    if (!ReceiveCaptureHeader(*stream, header)) Fail("no header");
    if (!ReceiveCaptureChunks(*stream, bits.data(), chunks)) Fail("no chunk");
    std::printf("transfer %.3f\n", (Microseconds() - start) / 1000.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartLinkSockets()) Fail("no sockets");
    const char* verb = argc > 1 ? argv[1] : "";
    if (std::strcmp(verb, "serve") == 0) {
        std::unique_ptr<Cable> cable;
        int next = 2;
        if (argc > 3 && std::strcmp(argv[2], "--cable") == 0) {
            CableProfile profile;
            if (!ParseCableProfile(argv[3], &profile)) Fail("--cable takes usb1, serial115, serial19 or RATE:DELAY_MS");
            cable = std::make_unique<Cable>(profile);
            next = 4;
        }
        if (argc <= next + 1) return Serve(argc == next + 1 ? argv[next] : "", cable.get());
    }
    if (std::strcmp(verb, "keys") == 0 && argc == 5)
        return SendKeys(argv[2], static_cast<uint32_t>(std::atoi(argv[3])), static_cast<DWORD>(std::atoi(argv[4])));
    if (std::strcmp(verb, "transfer") == 0 && argc == 4) return Transfer(argv[2], static_cast<uint32_t>(std::atoi(argv[3])));
    if (std::strcmp(verb, "clock") == 0 && argc == 2) return std::printf("clock %lld\n", Microseconds()), 0;
    if (std::strcmp(verb, "stop") == 0 && argc == 3) return Connect(argv[2], MODE_STOP, 0), 0;
    std::fprintf(stderr, "usage: HopBench.exe serve [--cable PROFILE] [PROBE_LOG] | keys PORT N GAP_MS | transfer PORT N |"
                         " clock | stop PORT\n");
    return 2;
}
