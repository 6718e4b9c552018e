// DeviceHost.exe's command line and the commands it takes on its standard input.
#pragma once

#include <string>
#include <vector>

#include "link/cable.h"
#include "link/socket.h"

struct HostOptions {
    LinkAddress listen{"127.0.0.1", 5024};
    std::string modules;  // empty: the folder "modules" beside the host
    std::string keyFile;  // the pairing key; empty: none, and the host serves nobody
    std::string platformType = "Palm PC";
    std::string ceVersion = "2.11";
    CableProfile cable;  // a rate of 0: no cable, loopback speed
};

extern const char HOST_USAGE[];

// False with *error set when an option is unknown, lacks its value or has a malformed one.
bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions* options, std::string* error);

enum class HostCommand { None, Disconnect, Quit };
// A line of standard input; surrounding blanks and a carriage return are ignored.
HostCommand ParseHostCommand(const std::string& line);
