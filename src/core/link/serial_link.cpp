/*
 * Opens, closes and writes to one serial port and turns what happens to it into signals. Opening
 * and reopening both close the old connection before trying a new one. SendFrame and writeRaw meet
 * in writeToPort, and a failed write ends in onPortFault, where the port's own fault reports
 * arrive too. The name and speed of the last successful opening stay stored, and ReopenPort works
 * from them.
 */
#include "core/link/serial_link.h"

#include "core/foundation/conversions.h"
#include "core/link/frame_codec.h"

#include <stdexcept>

namespace tl7r {

std::string PortOpenFailureText(const PortOpenResult& result) {
    switch (result.failure) {
    case PortOpenFailure::Busy:
        return "Порт занят";
    case PortOpenFailure::NotFound:
        return "Порт не найден";
    case PortOpenFailure::NoAccess:
#ifdef _WIN32
        return "Нет доступа к порту";
#else
        return "Нет доступа к порту\n"
               "Пользователь должен входить в группу dialout: sudo usermod -aG dialout "
               "<имя пользователя>, затем выйти из системы и войти снова.";
#endif
    case PortOpenFailure::Unreachable:
        return "Нет связи с сервером порта" +
               (result.reason.empty() ? "" : " (" + result.reason + ")");
    case PortOpenFailure::Other:
    case PortOpenFailure::None:
        break;
    }
    return "Не удалось открыть порт" + (result.reason.empty() ? "" : " (" + result.reason + ")");
}

// Keeps references only, so port and buffers must outlive the link; the destructor still calls the
// port to unregister.
SerialLink::SerialLink(SerialPort& port, LinkBuffers& buffers) : port_(port), buffers_(buffers) {
    port_.setListener(this);
}

SerialLink::~SerialLink() {
    port_.setListener(nullptr);
}

PortOpenResult SerialLink::OpenPort(const std::string& port, const std::string& baud) {
    closeHandle();
    int baudRate = 0;
    PortOpenResult opened{PortOpenFailure::Other, "скорость " + baud};
    if (TryStrToInt(baud, baudRate) && baudRate > 0) {
        opened = port_.open(port, baudRate);
    }
    if (!opened) {
        return opened;
    }
    // Stored only after success, so a failed attempt leaves ReopenPort the last port that worked.
    // All three are set before portOpened, whose listeners may ask for the name and speed.
    openName_ = port;
    baudRate_ = baudRate;
    faultReported_ = false;
    portOpened.notify();
    return opened;
}

void SerialLink::ClosePort() {
    closeHandle();
    portClosed.notify();
}

void SerialLink::closeHandle() {
    if (port_.isOpen()) {
        port_.close();
    }
}

bool SerialLink::ReopenPort(const std::string& newName) {
    closeHandle();
    const std::string& name = newName.empty() ? openName_ : newName;
    if (name.empty() || baudRate_ <= 0 || !port_.open(name, baudRate_)) {
        return false;
    }
    openName_ = name;
    faultReported_ = false;
    portOpened.notify();
    return true;
}

void SerialLink::Purge() {
    if (port_.isOpen()) {
        port_.purge();
    }
}

void SerialLink::SendFrame(int count) {
    // A smaller count could make count - 3 negative, which as std::size_t would be a huge length.
    // With 4 data bytes count is 10 and EncodeFrame gets 7.
    if (count < kRequestOverhead || static_cast<std::size_t>(count) > kTransmitBufferSize) {
        throw std::logic_error("request layout of " + std::to_string(count) + " positions");
    }
    auto& text = buffers_.transmitText;
    const std::size_t length =
        EncodeFrame(buffers_.transmit.data() + kAddressIndex, static_cast<std::size_t>(count - 3),
                    text.data(), text.size());
    const auto* frame = reinterpret_cast<const std::uint8_t*>(text.data());
    // A port that is closed or fails simply gives no answer, as a dead line would: the
    // request counts as sent and times out.
    if (writeToPort(frame, length)) {
        // The span points into buffers_.transmitText, so a listener that needs the frame after the
        // next one is encoded has to copy it.
        frameSent.notify({frame, length});
    }
}

bool SerialLink::writeRaw(std::span<const std::uint8_t> bytes) {
    return writeToPort(bytes.data(), bytes.size());
}

bool SerialLink::writeToPort(const std::uint8_t* bytes, std::size_t count) {
    // Without an open port the request simply gets no answer, as on a dead line.
    if (!port_.isOpen()) {
        return false;
    }
    if (!port_.write(bytes, count)) {
        // Closes the port and notifies portLost before the caller gets its false.
        onPortFault("запись в порт не выполнена");
        return false;
    }
    return true;
}

void SerialLink::onPortFault(const std::string& reason) {
    closeHandle();
    if (faultReported_) {
        return;
    }
    // Set before the notification: a portLost listener may call ReopenPort, which clears the flag
    // on success, and setting it afterwards would silence the next loss.
    faultReported_ = true;
    portLost.notify(reason);
}

} // namespace tl7r
