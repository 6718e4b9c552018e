// A thin layer over the platform's TCP sockets (POSIX or Winsock), enough for the link's two ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using LinkSocket = intptr_t;
constexpr LinkSocket NO_LINK_SOCKET = -1;

struct LinkAddress {
    std::string host;  // numeric IPv4 address or a host name
    uint16_t port = 0;
};

// Parses "host:port"; false when either part is missing or the port is not a number up to 65535.
bool ParseLinkAddress(const std::string& text, LinkAddress* address);
std::string FormatLinkAddress(const LinkAddress& address);

// Starts the socket library (Winsock needs it once per process); true when usable.
bool StartLinkSockets();

// Connects with TCP_NODELAY set. NO_LINK_SOCKET when nobody listens or the address is unusable.
LinkSocket ConnectLink(const LinkAddress& address);
// Starts a connection and returns at once, without waiting for the peer to accept it: a connect
// that waits can wait minutes while a flood keeps the peer's queue of new connections full.
LinkSocket StartConnectLink(const LinkAddress& address);
// Listens on the address; *boundPort receives the port actually bound (for port 0).
LinkSocket ListenLink(const LinkAddress& address, uint16_t* boundPort);
// Waits for the next connection and sets TCP_NODELAY on it. NO_LINK_SOCKET on failure.
LinkSocket AcceptLink(LinkSocket listener);

// One send or receive call. Send: bytes moved, or <= 0 on failure. Receive: bytes moved, 0 at the
// end of the stream, < 0 on failure.
long SendSome(LinkSocket socket, const void* bytes, size_t count);
long ReceiveSome(LinkSocket socket, void* bytes, size_t count);
// True when a receive would return at once: bytes, the peer's end or a failure have arrived.
bool ReceiveReady(LinkSocket socket);

// Ends both directions: a receive blocked on another thread returns, the peer sees the end.
void ShutdownLink(LinkSocket socket);
void CloseLink(LinkSocket socket);
