// Finding the units on a line: every address asked at every chosen speed.
#pragma once

#include "cli/cli_commands.h"

#include <string>
#include <vector>

namespace tl7r::cli {

CommandAction scan(const std::vector<std::string>& args);

} // namespace tl7r::cli
