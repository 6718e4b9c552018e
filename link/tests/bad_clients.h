// Hostile and broken clients of a device host, as a table: each case misbehaves once, then a good
// session must still open and echo. Run against the host core in-process and against the real
// DeviceHost.exe under Wine (link_bad_clients).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "link/socket.h"
#include "link/wire.h"

struct BadClientTarget {
    LinkAddress address;
    LinkKey key{};
    size_t maxConnections = 16;
    unsigned helloTimeoutMs = 1000;
    unsigned requestTimeoutMs = 10000;
    // A device module whose export echoes u32-length-prefixed blocks until a zero length.
    std::u16string echoModule = u"LinkEcho";
    std::u16string echoFunction = u"Echo";
    // Module and export names that are no device module's session export.
    std::vector<std::pair<std::u16string, std::u16string>> notDeviceExports;
};

struct BadClientResult {
    std::string name;
    std::string failure;  // empty when the host refused or survived the case and served the next session
    std::string figures;  // what a case measured, for the log
};

// The names of the hostile names' case, which the host must log escaped.
extern const std::u16string FORGED_MODULE_NAME;
extern const std::u16string FORGED_EXPORT_NAME;

// Keeps count connections to the host open that never say a word, connecting each again as soon
// as the host closes it, until stop is set. Returns how often it connected.
size_t RunReconnectingCrowd(const LinkAddress& address, size_t count, const std::atomic<bool>& stop);
// Starts connections as fast as it can until stop is set, keeping the newest few hundred open.
// Returns how many it started.
size_t RunConnectFlood(const LinkAddress& address, const std::atomic<bool>& stop);

std::vector<BadClientResult> RunBadClients(const BadClientTarget& target,
                                           const std::function<void(const BadClientResult&)>& report = nullptr);
