// Fills in port, baud rate and address the command line left out, from the configurator's
// own settings, so a script talks to the unit the configurator was last set up for.
#pragma once

#include "cli/cli_options.h"

#include <string>

namespace tl7r::cli {

struct LineSetup {
    std::string port;
    unsigned baud = 0;
    std::uint8_t address = 0;
    bool dropEcho = true;
};

// The settings file is the one named by TL7R_SETTINGS_FILE, else the configurator's.
// Throws a CliError: file error for an unreadable file or a saved value that makes no
// sense, usage error when no port is known at all.
LineSetup resolveLineSetup(const CliOptions& options);

// The "SettingsPath" setting, or the configurator's default folder when it is not set.
// Throws a file error CliError when the settings file cannot be read.
std::string savedSettingsFolder();

// The "DataPath" setting (the measurement archive), or the configurator's default folder.
// Throws a file error CliError when the settings file cannot be read.
std::string savedDataFolder();

} // namespace tl7r::cli
