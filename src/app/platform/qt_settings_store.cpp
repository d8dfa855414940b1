/*
 * Reads and writes the application settings as text through a QSettings object built anew inside
 * each call, so nothing but the location and the format outlives a call.
 */
#include "app/platform/qt_settings_store.h"

#include <QStringList>

namespace tl7r::app {

QtSettingsStore::QtSettingsStore(QString location, QSettings::Format format)
    : location_(std::move(location)), format_(format) {}

std::vector<std::string> QtSettingsStore::names() const {
    const QSettings settings(location_, format_);
    std::vector<std::string> result;
    for (const QString& key : settings.allKeys()) {
        result.push_back(key.toStdString());
    }
    return result;
}

std::optional<std::string> QtSettingsStore::value(const std::string& name) const {
    const QSettings settings(location_, format_);
    const QString key = QString::fromStdString(name);
    // A missing key gives nullopt, while a key stored without text gives an empty string, so
    // callers can tell the two apart.
    if (!settings.contains(key)) {
        return std::nullopt;
    }
    const QVariant stored = settings.value(key);
    // An ini value typed by hand with a comma in it reads back as a list.
    if (stored.typeId() == QMetaType::QStringList) {
        return stored.toStringList().join(QStringLiteral(", ")).toStdString();
    }
    return stored.toString().toStdString();
}

bool QtSettingsStore::setValue(const std::string& name, const std::string& text) {
    QSettings settings(location_, format_);
    if (!settings.isWritable()) {
        return false;
    }
    settings.setValue(QString::fromStdString(name), QString::fromStdString(text));
    // setValue changes the copy in memory; syncing here writes it out, so status() can tell the
    // caller whether the store took it.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace tl7r::app
