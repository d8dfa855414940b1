#pragma once

#include "core/blocks/block_catalogue.h"
#include "core/platform/clock.h"
#include "core/settings/settings_file.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tl7r {

// One block's stored copy in a settings file. A file that does not exist yet is first
// made the default image, for a write as well as for a read: a block written into an
// empty file would leave zeros in front of it, which a later whole-image write would send
// to the unit as tables and constants. A file that is there must be one whole image (a
// regular file of exactly the image's size, settings_file.h CheckWholeSettingsFile), or it
// is refused unread and unchanged: WrongSize or NotAFile.

// Writes the region at the block's place, the rest of the file as it was, putting the
// whole image in place at once (through a link, into its target: result.written). The
// folder is created as needed; fileWasMissing tells that the default image was made first.
SettingsFileResult SaveBlock(const std::filesystem::path& file, BlockId id,
                             std::span<const std::uint8_t> region);

// The same, keeping a copy of the file as it was in its backup folder at the first block
// write of the day (settings_backup.h). A copy that cannot be made leaves the file alone:
// CannotBackUp.
SettingsFileResult SaveBlock(const std::filesystem::path& file, BlockId id,
                             std::span<const std::uint8_t> region, const LocalDateTime& now);

// Reads the block's region; a missing file (and its folder) is created with the default
// image first.
SettingsFileResult LoadBlock(const std::filesystem::path& file, BlockId id,
                             std::vector<std::uint8_t>& region);

} // namespace tl7r
