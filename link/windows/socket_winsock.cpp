// The link's socket layer over Winsock, for rapi.dll, DeviceHost.exe and the Windows benchmarks.
#include "link/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace {

bool ResolveIpv4(const LinkAddress& address, sockaddr_in* out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    std::memcpy(out, found->ai_addr, sizeof(*out));
    freeaddrinfo(found);
    out->sin_port = htons(address.port);
    return true;
}

void SetNoDelay(SOCKET s) {
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
}

}  // namespace

bool StartLinkSockets() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

LinkSocket ConnectLink(const LinkAddress& address) {
    sockaddr_in peer{};
    if (!ResolveIpv4(address, &peer)) return NO_LINK_SOCKET;
    SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return NO_LINK_SOCKET;
    SetNoDelay(s);
    if (connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0) {
        closesocket(s);
        return NO_LINK_SOCKET;
    }
    return static_cast<LinkSocket>(s);
}

LinkSocket StartConnectLink(const LinkAddress& address) {
    sockaddr_in peer{};
    if (!ResolveIpv4(address, &peer)) return NO_LINK_SOCKET;
    SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return NO_LINK_SOCKET;
    u_long noWait = 1;
    if (ioctlsocket(s, FIONBIO, &noWait) != 0 ||
        (connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
        closesocket(s);
        return NO_LINK_SOCKET;
    }
    return static_cast<LinkSocket>(s);
}

LinkSocket ListenLink(const LinkAddress& address, uint16_t* boundPort) {
    sockaddr_in local{};
    if (!ResolveIpv4(address, &local)) return NO_LINK_SOCKET;
    SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return NO_LINK_SOCKET;
    // Exclusive use: another program must not bind the same port beside us.
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof(on));
    int size = sizeof(local);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        closesocket(s);
        return NO_LINK_SOCKET;
    }
    *boundPort = ntohs(local.sin_port);
    return static_cast<LinkSocket>(s);
}

LinkSocket AcceptLink(LinkSocket listener) {
    SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return NO_LINK_SOCKET;
    SetNoDelay(s);
    return static_cast<LinkSocket>(s);
}

long SendSome(LinkSocket socket, const void* bytes, size_t count) {
    int chunk = count > 0x40000000 ? 0x40000000 : static_cast<int>(count);
    return send(static_cast<SOCKET>(socket), static_cast<const char*>(bytes), chunk, 0);
}

long ReceiveSome(LinkSocket socket, void* bytes, size_t count) {
    int chunk = count > 0x40000000 ? 0x40000000 : static_cast<int>(count);
    return recv(static_cast<SOCKET>(socket), static_cast<char*>(bytes), chunk, 0);
}

bool ReceiveReady(LinkSocket socket) {
    WSAPOLLFD ready = {static_cast<SOCKET>(socket), POLLRDNORM, 0};
    return WSAPoll(&ready, 1, 0) == 1 && ready.revents != 0;
}

void ShutdownLink(LinkSocket socket) {
    // Wine's shutdown only refuses later calls and sends the end to the peer: a receive already
    // blocked on another thread waits on until the peer writes or closes. Cancelling the socket's
    // pending I/O, after the shutdown so no new call can block, wakes it on every system.
    shutdown(static_cast<SOCKET>(socket), SD_BOTH);
    CancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}

void CloseLink(LinkSocket socket) { closesocket(static_cast<SOCKET>(socket)); }
