#include "app/platform/qt_serial_port.h"

#include <QFileInfo>
#include <QMetaObject>

#ifndef Q_OS_WIN
#include <cerrno>
#include <unistd.h>
#endif

namespace tl7r::app {
namespace {

// Errors after which the device cannot be used until it is opened again.
bool isDeviceFault(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::PermissionError:
        return true;
    default:
        return false;
    }
}

// The fault as the port reported it. errorString() carries whatever errno last held, which
// after a vanished device can be a stale "File exists".
std::string faultReason(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ResourceError:
        return "устройство отключено";
    case QSerialPort::ReadError:
        return "ошибка чтения из порта";
    case QSerialPort::WriteError:
        return "ошибка записи в порт";
    case QSerialPort::PermissionError:
        return "нет доступа к порту";
    default:
        return "ошибка порта";
    }
}

// Qt folds "in use" and "not allowed" into one PermissionError; the device node tells them
// apart: a user outside the port's group may not open it at all.
bool accessDenied(const QString& name) {
#ifdef Q_OS_WIN
    Q_UNUSED(name);
    return false; // Windows says "access denied" for a port another program holds
#else
    // Where QSerialPort looks for a bare name such as "ttyUSB0".
    const QString location =
        name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    const QByteArray path = location.toLocal8Bit();
    return ::access(path.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
#endif
}

// A pty whose other end hung up, or a USB adapter pulled out mid-read, shows to QSerialPort
// as a plain read (or write) error; the device's name having gone with it tells the truth.
bool deviceGone(const QString& location) {
#ifdef Q_OS_WIN
    Q_UNUSED(location);
    return false;
#else
    return !location.isEmpty() && !QFileInfo::exists(location);
#endif
}

PortOpenResult openFailure(const QSerialPort& port) {
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return {PortOpenFailure::NotFound, {}};
    case QSerialPort::PermissionError:
        if (accessDenied(port.portName())) {
            return {PortOpenFailure::NoAccess, {}};
        }
        return {PortOpenFailure::Busy, {}};
    case QSerialPort::OpenError:
        return {PortOpenFailure::Busy, {}};
    default:
        return {PortOpenFailure::Other, port.errorString().toStdString()};
    }
}

} // namespace

QtSerialPort::QtSerialPort() {
    QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] {
        if (listener_ != nullptr && !faulted_) {
            listener_->onBytesAvailable();
        }
    });
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) { handleError(error); });
}

QtSerialPort::~QtSerialPort() {
    listener_ = nullptr;
    close();
}

PortOpenResult QtSerialPort::open(const std::string& name, int baudRate) {
    close();
    port_.setPortName(QString::fromStdString(name));
    // Set before open: QSerialPort applies them while opening and fails the open
    // when the device refuses one.
    port_.setBaudRate(baudRate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        return openFailure(port_);
    }
    faulted_ = false;
    ++session_;
    location_ = name.empty() || name.front() == '/'
                    ? QString::fromStdString(name)
                    : QStringLiteral("/dev/") + QString::fromStdString(name);
    return {};
}

void QtSerialPort::close() {
    if (port_.isOpen()) {
        port_.close();
    }
}

bool QtSerialPort::isOpen() const {
    return port_.isOpen();
}

std::size_t QtSerialPort::read(std::uint8_t* buffer, std::size_t maxBytes) {
    if (!port_.isOpen() || faulted_ || maxBytes == 0) {
        return 0;
    }
    const qint64 count = port_.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(maxBytes));
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool QtSerialPort::write(const std::uint8_t* bytes, std::size_t count) {
    if (!port_.isOpen() || faulted_) {
        return false;
    }
    // QSerialPort queues the bytes and sends them from the event loop; a failure
    // there arrives later as a WriteError.
    const qint64 written =
        port_.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count));
    // Hand the request to the driver now rather than on the next pass of the event loop:
    // on a half-duplex line every pass between answer and next request is lost time.
    port_.flush();
    return written == static_cast<qint64>(count);
}

void QtSerialPort::purge() {
    if (port_.isOpen()) {
        port_.clear(QSerialPort::AllDirections);
    }
}

void QtSerialPort::setListener(SerialPortListener* listener) {
    listener_ = listener;
}

void QtSerialPort::handleError(QSerialPort::SerialPortError error) {
    // Errors of a failing open are the open's result, not a fault of the line.
    if (!isDeviceFault(error) || !port_.isOpen() || faulted_) {
        return;
    }
    faulted_ = true;
    // Closing inside QSerialPort's own notification would pull its notifier from
    // under it, and the listener may open a modal box: both wait for the event loop.
    QMetaObject::invokeMethod(
        &port_,
        [this, session = session_, error] {
            const bool gone = error != QSerialPort::PermissionError && deviceGone(location_);
            reportFault(session, faultReason(gone ? QSerialPort::ResourceError : error));
        },
        Qt::QueuedConnection);
}

void QtSerialPort::reportFault(std::uint64_t session, const std::string& reason) {
    if (session != session_ || !port_.isOpen()) {
        return; // closed or reopened meanwhile: nothing left to report
    }
    // Closed before the listener hears of it, so no event of the dead device
    // arrives while the listener's message box is open.
    port_.close();
    if (listener_ != nullptr) {
        listener_->onPortFault(reason);
    }
}

} // namespace tl7r::app
