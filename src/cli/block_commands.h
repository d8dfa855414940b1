// The configuration blocks from a shell: signatures of the blocks against a settings file,
// one block read into or written from it, the unit's clock and the minimum humidity
// auto-setting.
#pragma once

#include "cli/cli_commands.h"
#include "core/settings/default_settings_image.h"

#include <string>
#include <vector>

namespace tl7r::cli {

CommandAction verifyBlocks(const std::vector<std::string>& args);
CommandAction readBlock(const std::vector<std::string>& args);
CommandAction writeBlock(const std::vector<std::string>& args);
CommandAction readClock(const std::vector<std::string>& args);
CommandAction syncClock(const std::vector<std::string>& args);
CommandAction minHumidity(const std::vector<std::string>& args);

// Each signed block the unit carries whose signature differs from image's is written and
// checked, one line per block; source names image in the errors. Throws as write-block does.
void writeDifferentBlocks(CommandContext& c, const SettingsImage& image, const std::string& source);

} // namespace tl7r::cli
