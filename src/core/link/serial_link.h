#pragma once

#include "core/link/link_buffers.h"
#include "core/platform/serial_port.h"
#include "core/util/signal.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tl7r {

inline constexpr std::uint8_t kLoaderExitByte = 'E';
inline constexpr std::uint8_t kLoaderSignalByte = 'Y';
inline constexpr std::uint8_t kLoaderAcknowledgeByte = 0x40;

// What the user is told when a port does not open.
std::string PortOpenFailureText(const PortOpenResult& result);

// The port and the transmit path: opening, closing and sending a laid-out request. It
// reports what happened and leaves it to its owner what to show, ask or remember.
class SerialLink : public SerialPortListener {
public:
    SerialLink(SerialPort& port, LinkBuffers& buffers);
    ~SerialLink() override;
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // A speed that is no positive number fails as the port would, naming it.
    PortOpenResult OpenPort(const std::string& port, const std::string& baud);
    // Closes the port on purpose, unlike a loss: portClosed hears of it.
    void ClosePort();
    // Opens the port last opened again, at its speed. A name given takes the place of the
    // old one: the same adapter under the name the system gave it this time.
    bool ReopenPort(const std::string& newName = {});
    // The port last opened, open or not.
    const std::string& portName() const { return openName_; }
    bool isOpen() const { return port_.isOpen(); }

    // count: positions of the layout from ':' through LF, i.e. data length + 6.
    void SendFrame(int count);
    // Bytes that are no frame: no TX light, no frame notification. False when none went.
    bool writeRaw(std::span<const std::uint8_t> bytes);
    void Purge();
    // The speed of the open port; 0 while none is open.
    int baudRate() const { return port_.isOpen() ? baudRate_ : 0; }
    // The link's own round trip beyond the line time; 0 while no port is open.
    int roundTripMs() const { return port_.isOpen() ? port_.roundTripMs() : 0; }

    Signal<> bytesAvailable;
    // Every frame the port took, ':' through CR LF.
    Signal<std::span<const std::uint8_t>> frameSent;
    Signal<> portOpened;
    Signal<> portClosed;
    // The port failed and has been closed; told once per opening, however often the dead
    // port complains. The reason is the system's.
    Signal<const std::string&> portLost;

    void onBytesAvailable() override { bytesAvailable.notify(); }
    void onPortFault(const std::string& reason) override;

private:
    void closeHandle();
    bool writeToPort(const std::uint8_t* bytes, std::size_t count);

    SerialPort& port_;
    LinkBuffers& buffers_;
    std::string openName_;
    int baudRate_ = 0;
    bool faultReported_ = false;
};

} // namespace tl7r
