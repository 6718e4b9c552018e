// link_bound_soak: hits a device host's connection bound again and again and prints the host's
// memory (VmRSS of its process) as it goes; the figure must stay flat.
//   link_bound_soak ADDR:PORT KEY_FILE HOST_PID BOUND ROUNDS
// Each round opens twice the bound of connections (the first quarter send a paired presence hello,
// the rest say nothing), so the host closes the oldest silent ones to make room for the newer;
// then all close, and the round ends once a paired presence connection is served again.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/hello.h"
#include "link/socket.h"
#include "link/stream.h"

namespace {

long VmRssKb(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// A paired presence connection: true when the host answers "connected".
bool Presence(LinkStream& stream, const LinkKey& key) {
    uint8_t status[4];
    return SendHello(stream, LINK_KIND_PRESENCE, key) == HelloOutcome::Proved && stream.Read(status, sizeof(status)) &&
           GetU32(status) == LINK_STATUS_CONNECTED;
}

}  // namespace

int main(int argc, char** argv) {
    LinkAddress address;
    LinkKey key;
    std::stringstream keyText;
    keyText << std::ifstream(argc > 2 ? argv[2] : "").rdbuf();
    if (argc != 6 || !ParseLinkAddress(argv[1], &address) || !ParseLinkKey(keyText.str(), &key)) {
        std::fprintf(stderr, "usage: link_bound_soak ADDR:PORT KEY_FILE HOST_PID BOUND ROUNDS\n");
        return 2;
    }
    std::string pid = argv[3];
    size_t bound = std::strtoul(argv[4], nullptr, 10);
    long rounds = std::strtol(argv[5], nullptr, 10);
    StartLinkSockets();
    auto started = std::chrono::steady_clock::now();
    std::printf("round 0: host VmRSS %ld kB\n", VmRssKb(pid));
    for (long round = 1; round <= rounds; ++round) {
        std::vector<std::unique_ptr<LinkStream>> crowd;
        for (size_t i = 0; i < 2 * bound; ++i) {
            LinkSocket socket = ConnectLink(address);
            if (socket == NO_LINK_SOCKET) continue;
            crowd.push_back(std::make_unique<LinkStream>(socket));
            if (i < bound / 2) Presence(*crowd.back(), key);
        }
        crowd.clear();
        // The host has let go of the round's connections once it serves a new one.
        for (;;) {
            LinkSocket socket = ConnectLink(address);
            if (socket != NO_LINK_SOCKET) {
                LinkStream stream(socket);
                if (Presence(stream, key)) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (round % (rounds / 10 > 0 ? rounds / 10 : 1) == 0)
            std::printf("round %ld: host VmRSS %ld kB\n", round, VmRssKb(pid));
        std::fflush(stdout);
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    std::printf("%ld rounds of %zu connections in %lld ms\n", rounds, 2 * bound, static_cast<long long>(ms));
    return 0;
}
