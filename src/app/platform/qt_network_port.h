#pragma once

#include "core/link/port_address.h"
#include "core/link/rfc2217_client.h"
#include "core/platform/serial_port.h"

#include <QTcpSocket>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tl7r::app {

// The serial line behind a serial-to-Ethernet gateway: "tcp://host:port" passes the bytes as
// they are, "rfc2217://host:port" also sets the gateway's line (speed, 8 data bits, no
// parity, 1 stop bit) through the Telnet com port option. To everything above it the link is
// a port like any other: a dropped connection is a lost port, told once, and opening again
// reconnects.
class QtNetworkPort final : public SerialPort {
public:
    // An unreachable gateway fails the open after this long rather than after the system's
    // own minutes; a gateway on any network a unit is worked over answers far sooner.
    static constexpr int kConnectWaitMs = 3000;
    // For the gateway's answers to the option and to the line settings.
    static constexpr int kNegotiationWaitMs = 2000;

    QtNetworkPort();
    ~QtNetworkPort() override;
    QtNetworkPort(const QtNetworkPort&) = delete;
    QtNetworkPort& operator=(const QtNetworkPort&) = delete;

    PortOpenResult open(const std::string& name, int baudRate) override;
    void close() override;
    bool isOpen() const override { return open_; }
    std::size_t read(std::uint8_t* buffer, std::size_t maxBytes) override;
    bool write(const std::uint8_t* bytes, std::size_t count) override;
    void purge() override;
    void setListener(SerialPortListener* listener) override { listener_ = listener; }
    int roundTripMs() const override { return roundTripMs_; }

private:
    std::unique_ptr<QTcpSocket> newSocket();
    std::optional<PortOpenResult> fromKnock(const std::string& name);
    void dropKnock();
    void retire(std::unique_ptr<QTcpSocket> socket);
    void closeConnection();
    PortOpenResult connectTo(const PortAddress& address, const std::string& name);
    PortOpenResult negotiate(int baudRate);
    // Waits for the server's next bytes and takes them; false when none came in time.
    bool awaitServer(int remainingMs);
    // Socket to codec: the unit's bytes into received_, our answers back to the server.
    void takeServerBytes();
    bool send(const std::vector<std::uint8_t>& bytes);
    void bytesArrived();
    void tuneAfterRead();
    void faulted(const std::string& reason);
    void reportFault(std::uint64_t session, const std::string& reason);

    std::unique_ptr<QTcpSocket> socket_;
    // A connect that outlasted the open's wait, going on in the background, and its name.
    std::unique_ptr<QTcpSocket> knock_;
    std::string knockName_;
    std::vector<std::unique_ptr<QTcpSocket>> retired_;
    PortKind kind_ = PortKind::Tcp;
    std::unique_ptr<Rfc2217Client> telnet_;
    // The unit's bytes taken out of the Telnet stream, not yet read.
    std::vector<std::uint8_t> received_;
    std::size_t readFrom_ = 0;
    std::vector<std::uint8_t> outgoing_;
    SerialPortListener* listener_ = nullptr;
    bool open_ = false;
    // Set at the first fault of an open link; what the dying socket says after is an echo.
    bool faulted_ = false;
    // Tells a fault of an earlier connection from one of the connection open now.
    std::uint64_t session_ = 0;
    int roundTripMs_ = 0;
};

} // namespace tl7r::app
