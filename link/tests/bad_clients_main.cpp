// link_bad_clients: the bad-client table against a running device host (DeviceHost.exe under
// Wine), which must serve LinkEcho's Echo.
//   link_bad_clients ADDR:PORT KEY_FILE BOUND TIMEOUT_MS [MODULE/EXPORT...]
// MODULE/EXPORT pairs name what is no device module's session export; each must be refused.
// Prints one line per case and "N passed, N failed".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "link/tests/bad_clients.h"

namespace {

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

int main(int argc, char** argv) {
    BadClientTarget target;
    std::stringstream keyText;
    keyText << std::ifstream(argc > 2 ? argv[2] : "").rdbuf();
    if (argc < 5 || !ParseLinkAddress(argv[1], &target.address) || !ParseLinkKey(keyText.str(), &target.key)) {
        std::fprintf(stderr, "usage: link_bad_clients ADDR:PORT KEY_FILE BOUND TIMEOUT_MS [MODULE/EXPORT...]\n");
        return 2;
    }
    target.maxConnections = std::strtoul(argv[3], nullptr, 10);
    target.requestTimeoutMs = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
    for (int i = 5; i < argc; ++i) {
        std::string pair = argv[i];
        size_t slash = pair.find('/');
        target.notDeviceExports.emplace_back(Widen(pair.substr(0, slash)),
                                             Widen(slash == std::string::npos ? "" : pair.substr(slash + 1)));
    }
    int passed = 0, failed = 0;
    RunBadClients(target, [&](const BadClientResult& result) {
        if (result.failure.empty()) {
            std::printf("PASS %s\n", result.name.c_str());
            ++passed;
        } else {
            std::printf("FAIL %s: %s\n", result.name.c_str(), result.failure.c_str());
            ++failed;
        }
        std::fflush(stdout);
    });
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
