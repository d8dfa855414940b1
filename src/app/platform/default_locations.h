#pragma once

#include <QSettings>
#include <QString>

namespace tl7r::app {

// Where the application settings live when nothing else is asked for:
// $XDG_CONFIG_HOME/ConfigTL7R_VL.ini (else ~/.config/ConfigTL7R_VL.ini); on
// Windows the registry key HKEY_CURRENT_USER\ConfigTL7R_VL, as always.
QString defaultSettingsFilePath();
QSettings::Format defaultSettingsFormat();

// The folder a fresh install keeps its settings files and archive in:
// $XDG_DATA_HOME/ConfigTL7R_VL (else ~/.local/share/ConfigTL7R_VL).
QString defaultUserDataFolder();

} // namespace tl7r::app
