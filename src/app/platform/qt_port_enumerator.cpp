/*
 * Lists the serial ports Qt reports and gives each its stable name where a link in the folder
 * leads to it. The links are read afresh on every call into a map keyed by the device they resolve
 * to. Each port is then looked up by its own resolved path, so both sides must be canonical to
 * match.
 */
#include "app/platform/qt_port_enumerator.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>

namespace tl7r::app {
namespace {

// Linux names each USB serial adapter after its maker, model and serial number under
// /dev/serial/by-id; the link survives replugging while ttyUSB0 may become ttyUSB1.
// Keyed by the device each link points at.
QHash<QString, QString> stableNamesByDevice(const QString& folder) {
    QHash<QString, QString> names;
    const QDir dir(folder);
    // QDir::System is needed to let in links to device nodes, which are not regular files.
    const auto links = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& link : links) {
        const QString device = link.canonicalFilePath();
        // A link whose target is gone has no canonical path.
        if (!device.isEmpty()) {
            names.insert(device, link.absoluteFilePath());
        }
    }
    return names;
}

} // namespace

QtPortEnumerator::QtPortEnumerator(QString stableNameFolder)
    : stableNameFolder_(std::move(stableNameFolder)) {}

std::vector<PortDescription> QtPortEnumerator::availablePorts() const {
    // An empty folder must not reach QDir, which would take it for the current directory.
    const QHash<QString, QString> stableNames = stableNameFolder_.isEmpty()
                                                    ? QHash<QString, QString>{}
                                                    : stableNamesByDevice(stableNameFolder_);
    std::vector<PortDescription> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        const QString name = info.portName();
#else
        const QString name = info.systemLocation();
#endif
        PortDescription port;
        port.name = name.toStdString();
        port.description = info.description().toStdString();
        port.manufacturer = info.manufacturer().toStdString();
        port.serialNumber = info.serialNumber().toStdString();
        // Stays empty when no link leads to this device.
        port.stableName =
            stableNames.value(QFileInfo(info.systemLocation()).canonicalFilePath()).toStdString();
        ports.push_back(std::move(port));
    }
    return ports;
}

} // namespace tl7r::app
