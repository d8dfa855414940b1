// The line served on a TCP socket, raw bytes both ways, for a demo without a serial gateway:
// the configurator connects to tcp://HOST:PORT where it would open a port.
#pragma once

#include "line_endpoint.h"
#include "options.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tl7r::sim {

// One client's connection.
class TcpConnection : public LineEndpoint {
public:
    explicit TcpConnection(int fd);
    ~TcpConnection() override;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    int fd() const override { return fd_; }
    std::size_t write(std::string_view bytes) override;
    std::string readAvailable() override;
    bool closed() const override { return closed_; }
    // The client has closed its end, whether or not readAvailable() has come to see it.
    bool hasLeft() const;

private:
    int fd_;
    bool closed_ = false;
};

class TcpListener {
public:
    // Port 0 takes a free port. Throws std::system_error when the address cannot be had.
    explicit TcpListener(const ListenAddress& address);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    int fd() const { return fd_; }
    // The port actually listened on, also when 0 was asked for.
    std::uint16_t port() const { return port_; }
    // As the configurator takes it: tcp://HOST:PORT.
    std::string url() const;

    // The client waiting to be let in; null when none is.
    std::unique_ptr<TcpConnection> accept();

private:
    int fd_ = -1;
    std::string host_;
    std::uint16_t port_ = 0;
};

} // namespace tl7r::sim
