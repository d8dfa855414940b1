// Commands that work on the PC's own files, and touch the line only when told to use the unit.
#pragma once

#include "cli/cli_commands.h"

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tl7r::cli {

struct OfflineCommand {
    std::string_view name;
    std::string_view arguments;
    std::string_view help;
    // Throws a CliError; writes its result to out unless it names a file of its own. A form
    // that reads or writes the unit calls openUnit, after its arguments were found right.
    std::function<void(const std::vector<std::string>& args, std::ostream& out,
                       const OpenUnit& openUnit)>
        run;
};

const std::vector<OfflineCommand>& offlineCommands();

// Nothing when the name is not one of them.
const OfflineCommand* findOfflineCommand(const std::string& name);

} // namespace tl7r::cli
