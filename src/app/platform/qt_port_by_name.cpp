/*
 * Picks the serial or network port by name at each open.
 */
#include "app/platform/qt_port_by_name.h"

#include "core/link/port_address.h"

namespace tl7r::app {

PortOpenResult QtPortByName::open(const std::string& name, int baudRate) {
    SerialPort& wanted =
        ParsePortAddress(name).network() ? static_cast<SerialPort&>(network_) : serial_;
    if (&wanted != active_) {
        // Once active_ moves, close() can no longer reach the old port.
        active_->close();
        active_ = &wanted;
    }
    return active_->open(name, baudRate);
}

void QtPortByName::setListener(SerialPortListener* listener) {
    // Both get it, so switching ports keeps the listener.
    serial_.setListener(listener);
    network_.setListener(listener);
}

} // namespace tl7r::app
