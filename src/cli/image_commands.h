// Copying the unit's whole settings image to and from a settings file, page by page, and
// comparing the unit's signature of it with the file's.
#pragma once

#include "cli/cli_commands.h"
#include "core/settings/default_settings_image.h"

#include <string>
#include <vector>

namespace tl7r::cli {

CommandAction readImage(const std::vector<std::string>& args);
CommandAction writeImage(const std::vector<std::string>& args);
CommandAction compareImage(const std::vector<std::string>& args);
// The regions in which the unit's image and the file differ, one a line.
CommandAction diffImage(const std::vector<std::string>& args);

// The unit's whole image, page by page (CMD87), with a bar on a terminal.
SettingsImage readUnitImage(CommandContext& c);

} // namespace tl7r::cli
