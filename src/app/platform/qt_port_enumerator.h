#pragma once

#include "core/platform/port_enumerator.h"

#include <QString>

namespace tl7r::app {

// The serial ports QSerialPortInfo knows of: COM names on Windows, device paths elsewhere,
// with a USB adapter's serial number and, on Linux, its link under /dev/serial/by-id.
class QtPortEnumerator final : public PortEnumerator {
public:
#ifdef Q_OS_LINUX
    static constexpr const char* kStableNameFolder = "/dev/serial/by-id";
#else
    static constexpr const char* kStableNameFolder = "";
#endif

    // The folder of stable names; another one for tests, an empty one for none.
    explicit QtPortEnumerator(QString stableNameFolder = QString::fromUtf8(kStableNameFolder));

    std::vector<PortDescription> availablePorts() const override;

private:
    QString stableNameFolder_;
};

} // namespace tl7r::app
