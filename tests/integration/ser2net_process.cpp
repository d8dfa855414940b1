/*
 * Puts a ser2net child process in front of a serial device and waits until it takes TCP
 * connections. The constructor finds the program, picks a port, writes a configuration into a
 * temporary folder, starts the process and probes the port. A step that fails stores its reason in
 * failure_ and ends the construction, so an empty failure_ means that the probe got through. The
 * destructor stops the process.
 */
#include "ser2net_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace tl7r::test {
namespace {

// Debian puts it in /usr/sbin, which a user's PATH may lack.
QString ser2netPath() {
    QString found = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (found.isEmpty()) {
        found = QStandardPaths::findExecutable(
            QStringLiteral("ser2net"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    }
    return found;
}

// Port 0 lets the system choose a free one. The server closes on return, which leaves the number
// for ser2net to bind; 0 means that listening failed.
quint16 freePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return server.serverPort();
}

// The gateway listens once its accepter takes a connection. The probe only connects and does
// not wait for the device, and ser2net lets the line go when the probe leaves.
bool listening(quint16 port, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The clock is read only between attempts, so the wait can pass timeoutMs by about one
    // attempt, 200 ms plus the 50 ms pause. The pause keeps refused connections from spinning the
    // loop.
    while (clock.elapsed() < timeoutMs) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

} // namespace

Ser2NetProcess::Ser2NetProcess(const QString& device, Mode mode, const QString& line)
    : mode_(mode) {
    const QString program = ser2netPath();
    if (program.isEmpty()) {
        failure_ = QStringLiteral("ser2net is not installed (scripts/install-deps.sh installs it)");
        return;
    }
    port_ = freePort();
    if (port_ == 0 || !dir_.isValid()) {
        failure_ = QStringLiteral("no free port or temporary folder for ser2net");
        return;
    }
    const QString accepter = (mode == Mode::Rfc2217 ? QStringLiteral("telnet(rfc2217),") : "") +
                             QStringLiteral("tcp,127.0.0.1,%1").arg(port_);
    const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        failure_ = QStringLiteral("cannot write ") + config;
        return;
    }
    file.write(QStringLiteral("connection: &line\n"
                              "  accepter: %1\n"
                              "  connector: serialdev,%2,%3,local\n")
                   .arg(accepter, device, line)
                   .toUtf8());
    // Flushes the text to disk before ser2net reads it.
    file.close();
    process_.setProgram(program);
    // In the foreground, no lock files in /var/lock, its pid file in our folder.
    process_.setArguments({QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                           QStringLiteral("-c"), config, QStringLiteral("-P"),
                           dir_.filePath(QStringLiteral("ser2net.pid"))});
    // Error output joins standard output, so the readAll() below can quote either in failure_.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start();
    if (!process_.waitForStarted(5000)) {
        failure_ = QStringLiteral("ser2net did not start: ") + process_.errorString();
        return;
    }
    if (!listening(port_, 5000)) {
        // Gives a process that is just exiting a moment to hand over its last output.
        process_.waitForFinished(100);
        failure_ = QStringLiteral("ser2net does not listen on port %1: %2")
                       .arg(port_)
                       .arg(QString::fromLocal8Bit(process_.readAll()).trimmed());
    }
}

Ser2NetProcess::~Ser2NetProcess() {
    // Also covers a constructor that returned before starting anything.
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QString Ser2NetProcess::url() const {
    return (mode_ == Mode::Rfc2217 ? QStringLiteral("rfc2217://127.0.0.1:")
                                   : QStringLiteral("tcp://127.0.0.1:")) +
           QString::number(port_);
}

} // namespace tl7r::test
