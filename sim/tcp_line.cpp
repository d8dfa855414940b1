#include "tcp_line.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace tl7r::sim {

namespace {

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

TcpConnection::TcpConnection(int fd) : fd_(fd) {
    // Paced output leaves a byte at a time; each must go when written, as on a serial line,
    // not wait for the client's acknowledgement of the one before.
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

TcpConnection::~TcpConnection() {
    ::close(fd_);
}

std::size_t TcpConnection::write(std::string_view bytes) {
    if (closed_) {
        return bytes.size();
    }
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
        return static_cast<std::size_t>(n);
    }
    if (errno == EINTR) {
        return 0;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        closed_ = true;
    }
    // A client that does not read loses what does not fit, as a serial receiver overruns,
    // rather than holding up the unit.
    return bytes.size();
}

std::string TcpConnection::readAvailable() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        closed_ = true;
    }
    if (n <= 0) {
        return {};
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

bool TcpConnection::hasLeft() const {
    if (closed_) {
        return true;
    }
    char next = 0;
    const ssize_t n = ::recv(fd_, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

TcpListener::TcpListener(const ListenAddress& address) : host_(address.host) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        throwErrno("socket");
    }
    try {
        // Listening again on the same port after an unplug must not wait out TIME_WAIT.
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(address.port);
        if (inet_pton(AF_INET, address.host.c_str(), &local.sin_addr) != 1) {
            errno = EINVAL;
            throwErrno("listen address");
        }
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            throwErrno("bind");
        }
        // A backlog of one: the next client waits in the kernel until it is let in or refused.
        if (::listen(fd_, 1) != 0) {
            throwErrno("listen");
        }
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
            throwErrno("getsockname");
        }
        port_ = ntohs(bound.sin_port);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

TcpListener::~TcpListener() {
    ::close(fd_);
}

std::string TcpListener::url() const {
    return "tcp://" + host_ + ":" + std::to_string(port_);
}

std::unique_ptr<TcpConnection> TcpListener::accept() {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) {
        return nullptr;
    }
    return std::make_unique<TcpConnection>(client);
}

} // namespace tl7r::sim
