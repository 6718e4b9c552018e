// Sends an arbitrary byte sequence to a device host over loopback as one client connection, then
// reads until the host closes. The hello, the invoke request and the names in it are the host's
// to check; whatever arrives, the host must answer or close without crashing, never read past what
// it buffered, and end the connection once the client has sent its last byte.
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "link/host.h"
#include "link/wire.h"

namespace {

// The one export: reads 4-byte records until the stream ends and writes each back.
class EchoExport : public ModuleExport {
public:
    void Run(std::vector<uint8_t>&, LinkStream& stream) override {
        uint8_t record[4];
        while (stream.Read(record, sizeof record) && stream.Write(record, sizeof record)) {
        }
    }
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

LinkHost& Host() {
    static EchoLoader loader;
    // Short request timeout: an input that stops mid-request is ended by the client's shutdown
    // anyway, but a lost wake must not stall the run.
    static LinkHost host(loader, nullptr, HostSettings{2000});
    static bool started = StartLinkSockets() && host.Start({"127.0.0.1", 0});
    if (!started) abort();
    return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LinkHost& host = Host();
    LinkSocket socket = ConnectLink(host.Listening());
    if (socket == NO_LINK_SOCKET) abort();
    LinkStream stream(socket);
    // The host may close early (a bad hello): a failed write is then expected.
    stream.Write(data, size);
    // Only the client's sending half ends; the host's answers still arrive.
    shutdown(static_cast<int>(socket), SHUT_WR);
    uint8_t answer[4096];
    size_t moved = 0;
    while (stream.Read(answer, sizeof answer, &moved) || moved > 0) {
    }
    return 0;
}
