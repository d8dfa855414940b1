#pragma once

#include "core/settings/default_settings_image.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tl7r {

// The settings image by what its bytes are for, so two images can be told apart by block
// rather than by offset. Every region starts and ends on a page boundary of the whole-image
// transfer, so a region's pages hold nothing of any other.

struct ImageRegion {
    std::string name; // "Константы канала 3"
    std::size_t offset = 0;
    std::size_t size = 0;
};

// In image order; together they cover the image without gaps or overlaps.
const std::vector<ImageRegion>& ImageRegions();

struct RegionDifference {
    std::size_t region = 0; // index in ImageRegions()
    std::string name;
    std::size_t bytes = 0;          // how many bytes differ
    std::vector<std::size_t> pages; // the pages holding them, rising
};

// The regions in which the images differ, in image order; empty when they are equal.
std::vector<RegionDifference> DiffImages(const SettingsImage& a, const SettingsImage& b);

// The pages to send so the unit holds the chosen differences, rising and each once.
std::vector<std::size_t> PagesOf(const std::vector<RegionDifference>& differences);

// "1 байт", "3 байта", "12 байт".
std::string ByteCountText(std::size_t count);
// "Константы канала 3: 1 байт".
std::string DifferenceLine(const RegionDifference& difference);

} // namespace tl7r
