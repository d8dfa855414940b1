#pragma once

#include "core/platform/app_settings_store.h"

#include <QSettings>
#include <QString>

namespace tl7r::app {

// The application settings as top-level values of a QSettings store: an ini file
// (they land in its [General] section) or, on Windows, a registry key. Each call
// opens the store afresh, so a value edited by hand while the program runs is seen.
class QtSettingsStore final : public AppSettingsStore {
public:
    explicit QtSettingsStore(QString location, QSettings::Format format = QSettings::IniFormat);

    std::vector<std::string> names() const override;
    std::optional<std::string> value(const std::string& name) const override;
    bool setValue(const std::string& name, const std::string& text) override;

    const QString& location() const { return location_; }

private:
    QString location_;
    QSettings::Format format_;
};

} // namespace tl7r::app
