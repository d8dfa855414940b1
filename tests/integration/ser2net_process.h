#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tl7r::test {

// ser2net on 127.0.0.1, a free port, in front of one serial device, with a configuration of
// its own: the gateway a site puts before its RS-485 bus.
class Ser2NetProcess {
public:
    enum class Mode { Raw, Rfc2217 };

    // device: the pty; line: ser2net's own setting of it, e.g. "115200n81".
    Ser2NetProcess(const QString& device, Mode mode, const QString& line = "115200n81");
    ~Ser2NetProcess();
    Ser2NetProcess(const Ser2NetProcess&) = delete;
    Ser2NetProcess& operator=(const Ser2NetProcess&) = delete;

    // Empty when the gateway is up; else why not, for the test to say as it skips.
    const QString& failure() const { return failure_; }
    // "tcp://127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT".
    QString url() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    Mode mode_;
    quint16 port_ = 0;
    QString failure_;
};

} // namespace tl7r::test
