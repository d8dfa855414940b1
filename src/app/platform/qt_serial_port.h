#pragma once

#include "core/platform/serial_port.h"

#include <QSerialPort>

#include <cstdint>

namespace tl7r::app {

// The serial line through QSerialPort. A broken device (an unplugged adapter, a
// vanished pseudo-terminal) is reported once and the port is closed, so the event
// loop does not spin on a dead descriptor until the user opens a port again.
class QtSerialPort final : public SerialPort {
public:
    QtSerialPort();
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    // name: "ttyUSB0" or a full path such as "/dev/pts/3".
    PortOpenResult open(const std::string& name, int baudRate) override;
    void close() override;
    bool isOpen() const override;
    std::size_t read(std::uint8_t* buffer, std::size_t maxBytes) override;
    bool write(const std::uint8_t* bytes, std::size_t count) override;
    void purge() override;
    void setListener(SerialPortListener* listener) override;

private:
    void handleError(QSerialPort::SerialPortError error);
    void reportFault(std::uint64_t session, const std::string& reason);

    QSerialPort port_;
    // Where the open port's device lives, to see whether it is gone after an error.
    QString location_;
    SerialPortListener* listener_ = nullptr;
    // Set at the first fault of an open port; further errors of that port are echoes.
    bool faulted_ = false;
    // Tells a fault of an earlier opening from one of the port open now.
    std::uint64_t session_ = 0;
};

} // namespace tl7r::app
