// The service commands tl7r-cli knows: their names, arguments and what each does on the line.
#pragma once

#include "cli/line.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tl7r::cli {

struct CommandContext {
    Line& line;
    std::ostream& out;      // results, one fact per line
    std::ostream& progress; // what a person watching wants to see meanwhile
    // A bar redrawn in place only makes sense to a person at a terminal.
    bool progressOnTerminal = false;
    // The folder of the unit's settings files; read from the saved settings only when asked.
    std::function<std::filesystem::path()> settingsFolder;
    // The line as a person names it: "/dev/ttyUSB0, 9600 бит/с".
    std::string lineText;
};

using CommandAction = std::function<void(CommandContext&)>;

// The line of a command that needs it only for some of its forms: opened on the first call,
// so a usage error found before it touches no port.
using OpenUnit = std::function<CommandContext&()>;

struct CommandEntry {
    std::string_view name;
    std::string_view arguments;
    std::string_view help;
    // Checks the arguments before the port is touched; throws a usage CliError.
    std::function<CommandAction(const std::vector<std::string>& args)> prepare;
};

const std::vector<CommandEntry>& commandTable();

// Throws a usage CliError for a name not in the table.
const CommandEntry& findCommand(const std::string& name);

} // namespace tl7r::cli
