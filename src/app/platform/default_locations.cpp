/*
 * Turns the core's choice of settings store into Qt types and finds the user data folder. Path and
 * format both come from defaultStore(), so they describe the same store.
 */
#include "app/platform/default_locations.h"

#include "core/platform/settings_store_location.h"

#include <QDir>
#include <QStandardPaths>

namespace tl7r::app {
namespace {

SettingsStoreLocation defaultStore() {
    const QString configFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return DefaultSettingsStore(ThisHostSystem(), configFolder.toStdString());
}

} // namespace

QString defaultSettingsFilePath() {
    return QString::fromStdString(defaultStore().location);
}

QSettings::Format defaultSettingsFormat() {
    // A registry store needs the native format; a file store is read as INI.
    return defaultStore().registry ? QSettings::NativeFormat : QSettings::IniFormat;
}

QString defaultUserDataFolder() {
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dataFolder).filePath(QLatin1StringView(kSettingsStoreName));
}

} // namespace tl7r::app
