#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tl7r {

// Told by the port when something happens on the line; the core never polls.
class SerialPortListener {
public:
    virtual ~SerialPortListener() = default;
    virtual void onBytesAvailable() = 0;
    // The device is gone or broken (an unplugged USB adapter): the port must be
    // closed and reopened by the user, so this is reported apart from data.
    virtual void onPortFault(const std::string& reason) = 0;
};

// Why a port did not open: each asks the user for something else (another port, the
// adapter plugged in, the right to use it). Unreachable is a port behind a network gateway
// that did not take the connection: like an adapter not plugged in, it may come back.
enum class PortOpenFailure { None, Busy, NotFound, NoAccess, Unreachable, Other };

struct PortOpenResult {
    PortOpenFailure failure = PortOpenFailure::None;
    // The system's words, for a failure none of the others describes.
    std::string reason;

    bool ok() const { return failure == PortOpenFailure::None; }
    explicit operator bool() const { return ok(); }
};

// One serial line: 8 data bits, no parity, 1 stop bit, no handshake, not shared.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual PortOpenResult open(const std::string& name, int baudRate) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Copies at most maxBytes of what has arrived; never waits.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t maxBytes) = 0;
    virtual bool write(const std::uint8_t* bytes, std::size_t count) = 0;
    // Drops what is queued in both directions.
    virtual void purge() = 0;
    virtual void setListener(SerialPortListener* listener) = 0;
    // Milliseconds a byte takes to the far end of the link and back on top of the line
    // itself: a network gateway's round trip; 0 for a port on this machine.
    virtual int roundTripMs() const { return 0; }
};

} // namespace tl7r
