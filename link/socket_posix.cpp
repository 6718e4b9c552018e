// The link's socket layer over POSIX sockets, for the native build and its tests.
#include "link/socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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

void SetNoDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// A signal (a profiler's or a fuzzer's timer) can interrupt connect after the peer has already
// seen the connection; it then completes on its own, and closing the socket here would leave the
// peer serving a connection its caller never knew of. Waits for that outcome instead.
bool FinishInterruptedConnect(int fd) {
    if (errno != EINTR) return false;
    pollfd wait = {fd, POLLOUT, 0};
    int ready;
    do {
        ready = poll(&wait, 1, -1);
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t size = sizeof(error);
    return ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

bool StartLinkSockets() { return true; }

LinkSocket ConnectLink(const LinkAddress& address) {
    sockaddr_in peer{};
    if (!ResolveIpv4(address, &peer)) return NO_LINK_SOCKET;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return NO_LINK_SOCKET;
    SetNoDelay(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0 && !FinishInterruptedConnect(fd)) {
        close(fd);
        return NO_LINK_SOCKET;
    }
    return fd;
}

LinkSocket StartConnectLink(const LinkAddress& address) {
    sockaddr_in peer{};
    if (!ResolveIpv4(address, &peer)) return NO_LINK_SOCKET;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return NO_LINK_SOCKET;
    if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0 && errno != EINPROGRESS) {
        close(fd);
        return NO_LINK_SOCKET;
    }
    return fd;
}

LinkSocket ListenLink(const LinkAddress& address, uint16_t* boundPort) {
    sockaddr_in local{};
    if (!ResolveIpv4(address, &local)) return NO_LINK_SOCKET;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return NO_LINK_SOCKET;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    socklen_t size = sizeof(local);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        close(fd);
        return NO_LINK_SOCKET;
    }
    *boundPort = ntohs(local.sin_port);
    return fd;
}

LinkSocket AcceptLink(LinkSocket listener) {
    int fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return NO_LINK_SOCKET;
    SetNoDelay(fd);
    return fd;
}

long SendSome(LinkSocket socket, const void* bytes, size_t count) {
    return send(static_cast<int>(socket), bytes, count, MSG_NOSIGNAL);
}

long ReceiveSome(LinkSocket socket, void* bytes, size_t count) {
    return recv(static_cast<int>(socket), bytes, count, 0);
}

bool ReceiveReady(LinkSocket socket) {
    pollfd ready = {static_cast<int>(socket), POLLIN, 0};
    return poll(&ready, 1, 0) == 1 && ready.revents != 0;
}

void ShutdownLink(LinkSocket socket) { shutdown(static_cast<int>(socket), SHUT_RDWR); }

void CloseLink(LinkSocket socket) { close(static_cast<int>(socket)); }
