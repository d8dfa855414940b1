#include "app/platform/qt_network_port.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace tl7r::app {
namespace {

// The system's words for why the gateway did not take the connection.
PortOpenResult connectFailure(const QTcpSocket& socket, bool timedOut) {
    if (timedOut) {
        return {PortOpenFailure::Unreachable,
                "нет ответа за " + std::to_string(QtNetworkPort::kConnectWaitMs / 1000) + " с"};
    }
    const std::string reason = socket.errorString().toStdString();
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::RemoteHostClosedError:
        return {PortOpenFailure::Unreachable, reason};
    default:
        return {PortOpenFailure::Other, reason};
    }
}

std::string lossReason(const QTcpSocket& socket) {
    if (socket.error() == QAbstractSocket::RemoteHostClosedError) {
        return "сервер порта закрыл соединение";
    }
    return "обрыв связи с сервером порта (" + socket.errorString().toStdString() + ")";
}

int elapsedRoundUp(const QElapsedTimer& clock) {
    return static_cast<int>(std::max<qint64>(1, clock.elapsed()));
}

} // namespace

QtNetworkPort::QtNetworkPort() : socket_(newSocket()) {}

std::unique_ptr<QTcpSocket> QtNetworkPort::newSocket() {
    auto socket = std::make_unique<QTcpSocket>();
    QTcpSocket* self = socket.get();
    // Only the socket of the open link speaks; a knock that fails is no loss of anything.
    QObject::connect(self, &QTcpSocket::readyRead, self, [this, self] {
        if (self == socket_.get()) {
            bytesArrived();
        }
    });
    QObject::connect(self, &QTcpSocket::errorOccurred, self,
                     [this, self](QAbstractSocket::SocketError) {
                         if (self == socket_.get()) {
                             faulted(lossReason(*self));
                         }
                     });
    QObject::connect(self, &QTcpSocket::disconnected, self, [this, self] {
        if (self == socket_.get()) {
            faulted("сервер порта закрыл соединение");
        }
    });
    // Each request is one small write and must leave at once, not wait for the ACK of the
    // last answer.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return socket;
}

QtNetworkPort::~QtNetworkPort() {
    listener_ = nullptr;
    close();
}

PortOpenResult QtNetworkPort::open(const std::string& name, int baudRate) {
    retired_.clear();
    closeConnection();
    const PortAddress address = ParsePortAddress(name);
    if (!address.network() || !address.ok()) {
        dropKnock();
        return {PortOpenFailure::Other, address.ok() ? "не адрес шлюза: " + name : address.error};
    }
    kind_ = address.kind;
    received_.clear();
    readFrom_ = 0;
    PortOpenResult opened = fromKnock(name).value_or(PortOpenResult{});
    if (opened && socket_->state() != QAbstractSocket::ConnectedState) {
        opened = connectTo(address, name);
    }
    if (opened && kind_ == PortKind::Rfc2217) {
        opened = negotiate(baudRate);
    }
    if (!opened) {
        socket_->abort();
        telnet_.reset();
        return opened;
    }
    // What came before the line was set is no answer to anything.
    received_.clear();
    readFrom_ = 0;
    faulted_ = false;
    ++session_;
    open_ = true;
    // Bytes may already wait in the socket; the reader hears of them as of any others.
    if (socket_->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(
            socket_.get(), [this] { bytesArrived(); }, Qt::QueuedConnection);
    }
    return {};
}

// A gateway that went silent (switched off, its cable out) is tried again every few seconds
// after a loss; waiting out the connect each time would freeze the window most of that time.
// So after a connect that outlasted its wait the system goes on knocking in the background,
// and the next opens of the same name only look at how that knock is doing.
std::optional<PortOpenResult> QtNetworkPort::fromKnock(const std::string& name) {
    if (!knock_ || knockName_ != name) {
        dropKnock();
        return std::nullopt;
    }
    switch (knock_->state()) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return PortOpenResult{PortOpenFailure::Unreachable,
                              "нет ответа, попытки соединения продолжаются"};
    case QAbstractSocket::ConnectedState:
        retire(std::exchange(socket_, std::move(knock_)));
        knockName_.clear();
        return std::nullopt;
    default:
        dropKnock(); // the system gave up: the next try starts afresh and waits again
        return std::nullopt;
    }
}

void QtNetworkPort::dropKnock() {
    if (knock_) {
        knock_->abort();
        retire(std::move(knock_));
    }
    knockName_.clear();
}

// Kept until the next open: a socket is not deleted inside one of its own notifications.
void QtNetworkPort::retire(std::unique_ptr<QTcpSocket> socket) {
    if (socket) {
        socket->abort();
        retired_.push_back(std::move(socket));
    }
}

PortOpenResult QtNetworkPort::connectTo(const PortAddress& address, const std::string& name) {
    // The name is looked up first, so the connect alone is timed: its handshake is the one
    // exchange the network answers at once, neither the name service nor a delayed ACK
    // stretching it.
    QHostAddress host;
    if (!host.setAddress(QString::fromStdString(address.host))) {
        const QHostInfo found = QHostInfo::fromName(QString::fromStdString(address.host));
        if (found.error() != QHostInfo::NoError || found.addresses().isEmpty()) {
            return {PortOpenFailure::Unreachable, found.errorString().toStdString()};
        }
        host = found.addresses().constFirst();
    }
    QElapsedTimer clock;
    clock.start();
    socket_->connectToHost(host, address.port);
    if (!socket_->waitForConnected(kConnectWaitMs)) {
        const PortOpenResult failed =
            connectFailure(*socket_, socket_->error() == QAbstractSocket::SocketTimeoutError &&
                                         socket_->state() != QAbstractSocket::UnconnectedState);
        if (socket_->error() == QAbstractSocket::SocketTimeoutError) {
            socket_->abort();
            knock_ = newSocket();
            knock_->connectToHost(host, address.port);
            knockName_ = name;
        }
        return failed;
    }
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    roundTripMs_ = elapsedRoundUp(clock);
    return {};
}

// The line is set before the open counts as done: a gateway that cannot set it must not leave
// the line running at a speed nobody chose.
PortOpenResult QtNetworkPort::negotiate(int baudRate) {
    telnet_ = std::make_unique<Rfc2217Client>();
    QElapsedTimer clock;
    clock.start();
    outgoing_.clear();
    telnet_->start(outgoing_);
    if (!send(outgoing_)) {
        return {PortOpenFailure::Other, socket_->errorString().toStdString()};
    }
    const auto left = [&clock] { return static_cast<int>(kNegotiationWaitMs - clock.elapsed()); };
    while (telnet_->comPort() == Rfc2217Client::Agreement::Asked) {
        if (!awaitServer(left())) {
            break;
        }
    }
    switch (telnet_->comPort()) {
    case Rfc2217Client::Agreement::Refused:
        return {PortOpenFailure::Other,
                "шлюз не управляет линией по RFC 2217, скорость порта не задать"};
    case Rfc2217Client::Agreement::Asked:
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            // Taken and dropped at once: the gateway serves someone else on this line.
            return {PortOpenFailure::Busy, {}};
        }
        return {PortOpenFailure::Other, "шлюз не ответил на согласование RFC 2217"};
    case Rfc2217Client::Agreement::Agreed:
        break;
    }
    outgoing_.clear();
    const auto wanted = static_cast<std::uint32_t>(baudRate);
    Rfc2217Client::setLine(wanted, outgoing_);
    if (!send(outgoing_)) {
        return {PortOpenFailure::Other, socket_->errorString().toStdString()};
    }
    clock.restart();
    while (!telnet_->serverLine().baudRate) {
        if (!awaitServer(left())) {
            return {PortOpenFailure::Other,
                    "шлюз не подтвердил скорость " + std::to_string(baudRate) + " бит/с"};
        }
    }
    const std::uint32_t set = *telnet_->serverLine().baudRate;
    if (set != wanted) {
        return {PortOpenFailure::Other, "шлюз установил скорость " + std::to_string(set) +
                                            " бит/с вместо " + std::to_string(baudRate)};
    }
    return {};
}

bool QtNetworkPort::awaitServer(int remainingMs) {
    if (remainingMs <= 0 || socket_->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(remainingMs)) {
        return false;
    }
    takeServerBytes();
    return true;
}

void QtNetworkPort::takeServerBytes() {
    const QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty()) {
        return;
    }
    if (readFrom_ == received_.size()) {
        received_.clear();
        readFrom_ = 0;
    }
    outgoing_.clear();
    telnet_->receive(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size())),
                     received_, outgoing_);
    if (!outgoing_.empty()) {
        send(outgoing_);
    }
}

bool QtNetworkPort::send(const std::vector<std::uint8_t>& bytes) {
    const auto count = static_cast<qint64>(bytes.size());
    const qint64 written = socket_->write(reinterpret_cast<const char*>(bytes.data()), count);
    // Into the socket now, not on the next pass of the event loop: on a half-duplex line
    // every pass between answer and next request is lost time.
    socket_->flush();
    return written == count;
}

void QtNetworkPort::close() {
    dropKnock();
    closeConnection();
}

void QtNetworkPort::closeConnection() {
    open_ = false;
    telnet_.reset();
    received_.clear();
    readFrom_ = 0;
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        return;
    }
    // What was written goes out before the connection ends, as a serial port's last bytes do.
    socket_->flush();
    socket_->disconnectFromHost();
    if (socket_->state() != QAbstractSocket::UnconnectedState) {
        socket_->waitForDisconnected(kNegotiationWaitMs);
    }
    socket_->abort();
}

std::size_t QtNetworkPort::read(std::uint8_t* buffer, std::size_t maxBytes) {
    if (!open_ || faulted_ || maxBytes == 0) {
        return 0;
    }
    if (kind_ == PortKind::Tcp) {
        const qint64 count =
            socket_->read(reinterpret_cast<char*>(buffer), static_cast<qint64>(maxBytes));
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    const std::size_t count = std::min(maxBytes, received_.size() - readFrom_);
    std::copy_n(received_.begin() + static_cast<std::ptrdiff_t>(readFrom_), count, buffer);
    readFrom_ += count;
    return count;
}

bool QtNetworkPort::write(const std::uint8_t* bytes, std::size_t count) {
    if (!open_ || faulted_) {
        return false;
    }
    if (kind_ == PortKind::Tcp) {
        const qint64 written =
            socket_->write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count));
        socket_->flush();
        return written == static_cast<qint64>(count);
    }
    std::vector<std::uint8_t> encoded;
    encoded.reserve(count + count / 8);
    Rfc2217Client::encodeData(std::span(bytes, count), encoded);
    return send(encoded);
}

// What has arrived is dropped here; an RFC 2217 gateway also drops what it holds for the line.
void QtNetworkPort::purge() {
    if (!open_ || faulted_) {
        return;
    }
    if (kind_ == PortKind::Tcp) {
        socket_->readAll();
        return;
    }
    // Through the codec, so a command cut in two by the purge is not read as data after it.
    takeServerBytes();
    received_.clear();
    readFrom_ = 0;
    std::vector<std::uint8_t> purge;
    Rfc2217Client::purge(purge);
    send(purge);
}

void QtNetworkPort::bytesArrived() {
    if (!open_ || faulted_) {
        return;
    }
    if (kind_ == PortKind::Rfc2217) {
        takeServerBytes();
    }
    tuneAfterRead();
    const bool data =
        kind_ == PortKind::Tcp ? socket_->bytesAvailable() > 0 : readFrom_ < received_.size();
    if (data && listener_ != nullptr) {
        listener_->onBytesAvailable();
    }
}

// A gateway that holds back its small segments until they are acknowledged (Nagle) would
// otherwise wait for our delayed ACK on every answer; the kernel drops quick-ack mode on its
// own, so it is set again after each read. The kernel's own round-trip figure is not taken
// up: it counts the gateway's delayed ACKs of requests nobody answers, which a bus scan
// sends by the hundred.
void QtNetworkPort::tuneAfterRead() {
#ifdef Q_OS_LINUX
    const auto fd = static_cast<int>(socket_->socketDescriptor());
    if (fd < 0) {
        return;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

void QtNetworkPort::faulted(const std::string& reason) {
    if (!open_ || faulted_) {
        return; // a failing open, a close of ours, or an echo of a fault already told
    }
    faulted_ = true;
    // The listener may open a modal box, and the socket is in its own notification: both
    // wait for the event loop.
    QMetaObject::invokeMethod(
        socket_.get(), [this, session = session_, reason] { reportFault(session, reason); },
        Qt::QueuedConnection);
}

void QtNetworkPort::reportFault(std::uint64_t session, const std::string& reason) {
    if (session != session_ || !open_) {
        return; // closed or reopened meanwhile: nothing left to report
    }
    open_ = false;
    telnet_.reset();
    socket_->abort();
    if (listener_ != nullptr) {
        listener_->onPortFault(reason);
    }
}

} // namespace tl7r::app
