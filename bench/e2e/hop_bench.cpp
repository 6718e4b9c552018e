// The bare Wine hops that a key and a capture make between the two prefixes, for bench/e2e: plain
// sockets with TCP_NODELAY from one prefix to the other, with nothing of the session around them.
// Times are QueryPerformanceCounter readings in microseconds, which under Wine count
// CLOCK_MONOTONIC_RAW: the same clock in every process and prefix, and the one the X side stamps.
//   HopBench.exe serve [PROBE_LOG]  (device prefix) prints "READY PORT", then serves connections
//                                   one after another until one asks it to stop:
//     keys N: N stamps of 8 bytes; prints "hop SENT RECEIVED" for each, then presses A on the
//             device (keybd_event), prints "inject T" with the moment just before it, waits until
//             PROBE_LOG has one more KEYDOWN line and answers one byte, so that no key queues
//             behind the one before, as the X side waits too
//     transfer N: the capture's exchange: a 1064-byte header, then N chunks of 1920 bytes, each
//             answered with a 2-byte acknowledgement
//   HopBench.exe keys PORT N GAP_MS (desktop prefix) sends the N stamps, each GAP_MS after the
//                                   answer to the one before
//   HopBench.exe transfer PORT N    (desktop prefix) one transfer of N chunks; prints "transfer MS"
//   HopBench.exe clock              prints "clock T" (the reading, to check it against the X side's)
//   HopBench.exe stop PORT          ends serve
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/socket.h"

namespace {

constexpr uint32_t MODE_KEYS = 1;
constexpr uint32_t MODE_TRANSFER = 2;
constexpr uint32_t MODE_STOP = 3;
constexpr size_t HEADER_BYTES = 1064;
constexpr size_t CHUNK_BYTES = 1920;
constexpr size_t ACK_BYTES = 2;
constexpr BYTE KEY_A = 0x41;
constexpr BYTE SCAN_A = 0x1E;

long long Microseconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return now.QuadPart / frequency.QuadPart * 1000000 + now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

// Moves all count bytes with one socket call after another (SendSome or ReceiveSome).
template <typename Byte>
bool MoveAll(long (*call)(LinkSocket, Byte*, size_t), LinkSocket socket, Byte* bytes, size_t count) {
    auto* next = static_cast<uint8_t*>(const_cast<void*>(static_cast<const void*>(bytes)));
    while (count > 0) {
        const long moved = call(socket, next, count);
        if (moved <= 0) return false;
        next += moved;
        count -= static_cast<size_t>(moved);
    }
    return true;
}

bool SendAll(LinkSocket socket, const void* bytes, size_t count) { return MoveAll(SendSome, socket, bytes, count); }
bool ReceiveAll(LinkSocket socket, void* bytes, size_t count) { return MoveAll(ReceiveSome, socket, bytes, count); }

void Fail(const char* what) {
    std::fprintf(stderr, "HopBench: %s\n", what);
    std::exit(1);
}

LinkSocket Connect(const char* port, uint32_t mode, uint32_t count) {
    LinkSocket socket = ConnectLink({"127.0.0.1", static_cast<uint16_t>(std::atoi(port))});
    if (socket == NO_LINK_SOCKET) Fail("cannot connect");
    const uint32_t request[2] = {mode, count};
    if (!SendAll(socket, request, sizeof request)) Fail("cannot send the request");
    return socket;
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

void ServeKeys(LinkSocket socket, uint32_t count, const char* probeLog) {
    for (uint32_t i = 0; i < count; ++i) {
        long long sent = 0;
        if (!ReceiveAll(socket, &sent, sizeof sent)) return;
        const long long received = Microseconds();
        std::printf("hop %lld %lld\n", sent, received);
        const size_t seen = KeyDownLines(probeLog);
        const long long injected = Microseconds();
        PressA();
        std::printf("inject %lld\n", injected);
        std::fflush(stdout);
        for (DWORD start = GetTickCount(); KeyDownLines(probeLog) == seen && GetTickCount() - start < 5000;) Sleep(1);
        const uint8_t done = 1;
        if (!SendAll(socket, &done, sizeof done)) return;
    }
}

void ServeTransfer(LinkSocket socket, uint32_t chunks) {
    static uint8_t bytes[HEADER_BYTES];
    uint8_t ack[ACK_BYTES];
    if (!SendAll(socket, bytes, HEADER_BYTES) || !ReceiveAll(socket, ack, sizeof ack)) return;
    for (uint32_t i = 0; i < chunks; ++i)
        if (!SendAll(socket, bytes, CHUNK_BYTES) || !ReceiveAll(socket, ack, sizeof ack)) return;
}

int Serve(const char* probeLog) {
    uint16_t port = 0;
    LinkSocket listener = ListenLink({"127.0.0.1", 0}, &port);
    if (listener == NO_LINK_SOCKET) Fail("cannot listen");
    std::printf("READY %u\n", port);
    std::fflush(stdout);
    for (;;) {
        LinkSocket socket = AcceptLink(listener);
        uint32_t request[2];
        if (socket == NO_LINK_SOCKET || !ReceiveAll(socket, request, sizeof request)) Fail("no request");
        if (request[0] == MODE_KEYS) ServeKeys(socket, request[1], probeLog);
        if (request[0] == MODE_TRANSFER) ServeTransfer(socket, request[1]);
        CloseLink(socket);
        if (request[0] == MODE_STOP) break;
    }
    CloseLink(listener);
    return 0;
}

int SendKeys(const char* port, uint32_t count, DWORD gapMs) {
    LinkSocket socket = Connect(port, MODE_KEYS, count);
    for (uint32_t i = 0; i < count; ++i) {
        const long long now = Microseconds();
        uint8_t done;
        if (!SendAll(socket, &now, sizeof now) || !ReceiveAll(socket, &done, sizeof done)) Fail("the server went away");
        Sleep(gapMs);
    }
    CloseLink(socket);
    return 0;
}

// From the request to the last acknowledgement, as the desktop counts a capture.
int Transfer(const char* port, uint32_t chunks) {
    static uint8_t bytes[CHUNK_BYTES];
    const uint8_t ack[ACK_BYTES] = {};
    const long long start = Microseconds();
    LinkSocket socket = Connect(port, MODE_TRANSFER, chunks);
    if (!ReceiveAll(socket, bytes, HEADER_BYTES) || !SendAll(socket, ack, sizeof ack)) Fail("no header");
    for (uint32_t i = 0; i < chunks; ++i)
        if (!ReceiveAll(socket, bytes, CHUNK_BYTES) || !SendAll(socket, ack, sizeof ack)) Fail("no chunk");
    std::printf("transfer %.3f\n", (Microseconds() - start) / 1000.0);
    CloseLink(socket);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartLinkSockets()) Fail("no sockets");
    const char* verb = argc > 1 ? argv[1] : "";
    if (std::strcmp(verb, "serve") == 0 && argc <= 3) return Serve(argc == 3 ? argv[2] : "");
    if (std::strcmp(verb, "keys") == 0 && argc == 5)
        return SendKeys(argv[2], static_cast<uint32_t>(std::atoi(argv[3])), static_cast<DWORD>(std::atoi(argv[4])));
    if (std::strcmp(verb, "transfer") == 0 && argc == 4) return Transfer(argv[2], static_cast<uint32_t>(std::atoi(argv[3])));
    if (std::strcmp(verb, "clock") == 0 && argc == 2) return std::printf("clock %lld\n", Microseconds()), 0;
    if (std::strcmp(verb, "stop") == 0 && argc == 3) return CloseLink(Connect(argv[2], MODE_STOP, 0)), 0;
    std::fprintf(stderr, "usage: HopBench.exe serve [PROBE_LOG] | keys PORT N GAP_MS | transfer PORT N | clock | stop PORT\n");
    return 2;
}
