// The unit's settings image kept in a file between runs of the simulator.
#pragma once

#include "core/settings/default_settings_image.h"

#include <string>

namespace tl7r::sim {

// Throws std::runtime_error unless the file holds exactly one image.
SettingsImage loadImageFile(const std::string& path);

// Writes a neighbour file and renames it over the path, so a reader never sees half an image.
// Throws std::runtime_error when either step fails.
void saveImageFile(const std::string& path, const SettingsImage& image);

} // namespace tl7r::sim
