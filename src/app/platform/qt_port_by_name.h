#pragma once

#include "app/platform/qt_network_port.h"
#include "app/platform/qt_serial_port.h"
#include "core/platform/serial_port.h"

namespace tl7r::app {

// The port a name means: "tcp://host:port" and "rfc2217://host:port" a gateway on the network,
// any other name a serial device of this machine, opened exactly as before.
class QtPortByName final : public SerialPort {
public:
    QtPortByName() = default;
    QtPortByName(const QtPortByName&) = delete;
    QtPortByName& operator=(const QtPortByName&) = delete;

    PortOpenResult open(const std::string& name, int baudRate) override;
    void close() override { active_->close(); }
    bool isOpen() const override { return active_->isOpen(); }
    std::size_t read(std::uint8_t* buffer, std::size_t maxBytes) override {
        return active_->read(buffer, maxBytes);
    }
    bool write(const std::uint8_t* bytes, std::size_t count) override {
        return active_->write(bytes, count);
    }
    void purge() override { active_->purge(); }
    void setListener(SerialPortListener* listener) override;
    int roundTripMs() const override { return active_->roundTripMs(); }

private:
    QtSerialPort serial_;
    QtNetworkPort network_;
    SerialPort* active_ = &serial_;
};

} // namespace tl7r::app
