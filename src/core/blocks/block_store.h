#pragma once

#include "core/blocks/block_catalogue.h"
#include "core/settings/settings_file.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tl7r {

// One block's stored copy in a settings file. A file that does not exist yet is first
// made the default image, for a write as well as for a read: a block written into an
// empty file would leave zeros in front of it, which a later whole-image write would send
// to the unit as tables and constants.

// Writes the region at the block's place, the rest of the file as it was. The folder is
// created as needed; fileWasMissing tells that the default image was made first.
SettingsFileResult SaveBlock(const std::filesystem::path& file, BlockId id,
                             std::span<const std::uint8_t> region);

// Reads the block's region; a missing file (and its folder) is created with the default
// image first.
SettingsFileResult LoadBlock(const std::filesystem::path& file, BlockId id,
                             std::vector<std::uint8_t>& region);

} // namespace tl7r
