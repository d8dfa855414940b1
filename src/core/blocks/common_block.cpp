/*
 * Packs the unit-wide option flags into a stored block and takes them out again, dropping bits
 * outside kKnownOptions both ways.
 */
#include "core/blocks/common_block.h"

#include "core/settings/settings_layout.h"

#include <algorithm>

namespace tl7r::common_block {

std::vector<std::uint8_t> Region(std::uint8_t flags) {
    std::vector<std::uint8_t> region(layout::kCommonSettingsSize, 0xFF);
    std::fill_n(region.begin(), layout::kCommonSettingsDataSize, std::uint8_t{0});
    region[0] = static_cast<std::uint8_t>(flags & kKnownOptions);
    return region;
}

std::uint8_t Flags(std::span<const std::uint8_t> region) {
    // An empty region reads as all switches off.
    return region.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(region[0] & kKnownOptions);
}

} // namespace tl7r::common_block
