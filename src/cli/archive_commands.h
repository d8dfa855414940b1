// Commands that work on the PC's own files and never touch the line.
#pragma once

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
    // Throws a CliError; writes its result to out unless it names a file of its own.
    std::function<void(const std::vector<std::string>& args, std::ostream& out)> run;
};

const std::vector<OfflineCommand>& offlineCommands();

// Nothing when the name is not one of them.
const OfflineCommand* findOfflineCommand(const std::string& name);

} // namespace tl7r::cli
