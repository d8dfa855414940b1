#include "app/platform/default_locations.h"

#include <QDir>
#include <QStandardPaths>

namespace tl7r::app {
namespace {

constexpr QLatin1StringView kStoreName("ConfigTL7R_VL");

} // namespace

QString defaultSettingsFilePath() {
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_CURRENT_USER\\") + kStoreName;
#else
    const QString configFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configFolder).filePath(kStoreName + QLatin1StringView(".ini"));
#endif
}

QSettings::Format defaultSettingsFormat() {
#ifdef Q_OS_WIN
    return QSettings::NativeFormat;
#else
    return QSettings::IniFormat;
#endif
}

QString defaultUserDataFolder() {
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dataFolder).filePath(kStoreName);
}

} // namespace tl7r::app
