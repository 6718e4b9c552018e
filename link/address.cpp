// "host:port" as the link's command lines and MORVEL_LINK spell an address.
#include "link/socket.h"

// Splits at the last colon, so the host part may itself hold colons, and refuses an empty host, an
// empty port or a port of more than five characters. Each digit is checked before the value;
// "localhost:70000" passes the length test but fails the 65535 bound.
bool ParseLinkAddress(const std::string& text, LinkAddress* address) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || colon + 6 < text.size()) return false;
    unsigned long port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        port = port * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    if (port > 65535) return false;
    address->host = text.substr(0, colon);
    address->port = static_cast<uint16_t>(port);
    return true;
}

std::string FormatLinkAddress(const LinkAddress& address) { return address.host + ":" + std::to_string(address.port); }
