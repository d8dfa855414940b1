#include "app/platform/qt_port_enumerator.h"

#include <QSerialPortInfo>

namespace tl7r::app {

std::vector<PortDescription> QtPortEnumerator::availablePorts() const {
    std::vector<PortDescription> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        const QString name = info.portName();
#else
        const QString name = info.systemLocation();
#endif
        ports.push_back({name.toStdString(), info.description().toStdString()});
    }
    return ports;
}

} // namespace tl7r::app
