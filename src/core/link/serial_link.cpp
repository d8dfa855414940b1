#include "core/link/serial_link.h"

#include "core/foundation/conversions.h"
#include "core/foundation/handler_guard.h"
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
    case PortOpenFailure::Other:
    case PortOpenFailure::None:
        break;
    }
    return "Не удалось открыть порт" + (result.reason.empty() ? "" : " (" + result.reason + ")");
}

SerialLink::SerialLink(Parts parts) : parts_(parts), port_(parts.port) {
    port_.setListener(this);
}

SerialLink::~SerialLink() {
    port_.setListener(nullptr);
}

bool SerialLink::OpenPort(const std::string& port, const std::string& baud) {
    closeHandle();
    int baudRate = 0;
    PortOpenResult opened{PortOpenFailure::Other, "скорость " + baud};
    if (TryStrToInt(baud, baudRate) && baudRate > 0) {
        opened = port_.open(port, baudRate);
    }
    if (!opened) {
        parts_.prompts.message(kMessageCaption, PortOpenFailureText(opened), PromptIcon::Error);
        parts_.statusBar.setText(panel::kPortName, kNoPort);
        // An adapter not plugged in yet is still the port the user chose: the next start
        // tries it again instead of asking for one.
        if (opened.failure != PortOpenFailure::NotFound) {
            parts_.settings.WriteAppSetting(setting::kCurrCOMM, kNoPort);
        }
        return false;
    }
    openName_ = port;
    baudRate_ = baudRate;
    faultReported_ = false;
    parts_.settings.WriteAppSetting(setting::kCurrCOMM, port);
    parts_.settings.WriteAppSetting(setting::kBaudRate, baud);
    parts_.statusBar.setText(panel::kPortName, port);
    if (onPortOpened_) {
        onPortOpened_();
    }
    return true;
}

void SerialLink::ClosePort() {
    closeHandle();
    if (onPortClosed_) {
        onPortClosed_();
    }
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
        parts_.statusBar.setText(panel::kPortName, kNoPort);
        return false;
    }
    if (name != openName_) {
        openName_ = name;
        parts_.settings.WriteAppSetting(setting::kCurrCOMM, openName_);
    }
    faultReported_ = false;
    parts_.statusBar.setText(panel::kPortName, openName_);
    if (onPortOpened_) {
        onPortOpened_();
    }
    return true;
}

void SerialLink::Purge() {
    if (port_.isOpen()) {
        port_.purge();
    }
}

bool SerialLink::SendFrame(int count) {
    if (count < kRequestOverhead || static_cast<std::size_t>(count) > kTransmitBufferSize) {
        throw std::logic_error("request layout of " + std::to_string(count) + " positions");
    }
    return send(parts_.buffers.transmit.data() + kAddressIndex,
                static_cast<std::size_t>(count - 3));
}

bool SerialLink::send(const std::uint8_t* bytes, std::size_t count) {
    parts_.lights.lightTx();
    auto& text = parts_.buffers.transmitText;
    const std::size_t length = EncodeFrame(bytes, count, text.data(), text.size());
    if (!passLoaderGuard()) {
        return false;
    }
    const auto* frame = reinterpret_cast<const std::uint8_t*>(text.data());
    if (writeToPort(frame, length) && onFrameSent_) {
        onFrameSent_(frame, length);
    }
    return true;
}

bool SerialLink::passLoaderGuard() {
    if (!parts_.loaderMode.isOn()) {
        return true;
    }
    if (!parts_.prompts.question(kMessageCaption,
                                 "Блок КРТ находится в режиме загрузчика программ.\n"
                                 "Перейте в рабочий режим?",
                                 PromptIcon::None)) {
        return false;
    }
    // Only an 'E' that went out takes the unit back to work.
    if (writeToPort(&kLoaderExitByte, 1)) {
        parts_.loaderMode.set(false);
    }
    return true;
}

void SerialLink::AcknowledgeLoaderSignal() {
    port_.purge();
    writeToPort(&kLoaderAcknowledgeByte, 1);
    parts_.loaderMode.set(true);
}

bool SerialLink::writeToPort(const std::uint8_t* bytes, std::size_t count) {
    // Without an open port the request simply gets no answer, as on a dead line.
    if (!port_.isOpen()) {
        return false;
    }
    if (!port_.write(bytes, count)) {
        onPortFault("запись в порт не выполнена");
        return false;
    }
    return true;
}

void SerialLink::onBytesAvailable() {
    if (onBytesAvailable_) {
        onBytesAvailable_();
    }
}

void SerialLink::onPortFault(const std::string& reason) {
    closeHandle();
    parts_.statusBar.setText(panel::kPortName, kNoPort);
    // The loss is told before what it broke, and once however often the dead port complains.
    if (!faultReported_) {
        faultReported_ = true;
        parts_.prompts.inform(kMessageCaption,
                              lossText_ ? lossText_(openName_, reason)
                                        : "Связь через порт " + openName_ + " потеряна (" + reason +
                                              "). Порт закрыт.\nПодключите адаптер и выберите "
                                              "порт снова: Настройка - Терминал.",
                              PromptIcon::Error);
    }
    if (onPortLost_) {
        onPortLost_();
    }
}

} // namespace tl7r
