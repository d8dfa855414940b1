// The configuration blocks from a shell: signatures of the blocks against a settings file,
// one block read into or written from it, the unit's clock and the minimum humidity
// auto-setting.
#pragma once

#include "cli/cli_commands.h"

#include <string>
#include <vector>

namespace tl7r::cli {

CommandAction verifyBlocks(const std::vector<std::string>& args);
CommandAction readBlock(const std::vector<std::string>& args);
CommandAction writeBlock(const std::vector<std::string>& args);
CommandAction readClock(const std::vector<std::string>& args);
CommandAction syncClock(const std::vector<std::string>& args);
CommandAction minHumidity(const std::vector<std::string>& args);

} // namespace tl7r::cli
