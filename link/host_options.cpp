// DeviceHost.exe's command line.
#include "link/host_options.h"

const char HOST_USAGE[] =
    "usage: DeviceHost.exe [--listen ADDR:PORT] [--modules DIR] [--platform-type TEXT] [--ce-version X.Y]\n"
    "                      [--key-file PATH] [--cable PROFILE]\n"
    "  --listen         address to listen on (default 127.0.0.1:5024; port 0 picks a free port)\n"
    "  --modules        folder of device modules, the only ones served (default: \"modules\" beside the host)\n"
    "  --key-file       the pairing key (64 hex digits) that clients must send; without it nobody is served\n"
    "  --platform-type  platform type the device reports (default \"Palm PC\")\n"
    "  --ce-version     Windows CE version the device reports (default 2.11)\n"
    "  --cable          carry each session both ways as a cable would: usb1 (273,000 bytes/s), serial115\n"
    "                   (11,520 bytes/s), serial19 (1,920 bytes/s), each 1 ms one way, or RATE:DELAY_MS\n"
    "                   (bytes a second, milliseconds one way); default: none, loopback speed\n"
    "standard input: \"disconnect\" ends every connection; \"quit\" does so, waits for the sessions' ends and exits\n";

namespace {

bool IsVersion(const std::string& text) {
    size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size() || text.size() > 11) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != dot && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

}  // namespace

bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions* options, std::string* error) {
    for (size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        if (name != "--listen" && name != "--modules" && name != "--platform-type" && name != "--ce-version" &&
            name != "--key-file" && name != "--cable") {
            *error = "unknown option " + name;
            return false;
        }
        if (i + 1 == arguments.size()) {
            *error = name + " needs a value";
            return false;
        }
        const std::string& value = arguments[i + 1];
        if (name == "--listen" && !ParseLinkAddress(value, &options->listen)) {
            *error = "--listen takes ADDR:PORT, not " + value;
            return false;
        }
        if (name == "--ce-version" && !IsVersion(value)) {
            *error = "--ce-version takes X.Y, not " + value;
            return false;
        }
        if (name == "--cable" && !ParseCableProfile(value, &options->cable)) {
            *error = "--cable takes usb1, serial115, serial19 or RATE:DELAY_MS, not " + value;
            return false;
        }
        if (name == "--modules") options->modules = value;
        if (name == "--platform-type") options->platformType = value;
        if (name == "--ce-version") options->ceVersion = value;
        if (name == "--key-file") options->keyFile = value;
    }
    return true;
}

HostCommand ParseHostCommand(const std::string& line) {
    size_t first = line.find_first_not_of(" \t\r\n");
    size_t last = line.find_last_not_of(" \t\r\n");
    std::string word = first == std::string::npos ? "" : line.substr(first, last - first + 1);
    if (word == "disconnect") return HostCommand::Disconnect;
    if (word == "quit") return HostCommand::Quit;
    return HostCommand::None;
}
