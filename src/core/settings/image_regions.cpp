/*
 * Splits the settings image into named regions and tells how two images differ, region by region.
 * The region list is built once, from the block descriptors and the gaps between them, and
 * DiffImages refers to regions by their index in it. PagesOf then merges the pages of the chosen
 * differences, and the text functions word a difference for display.
 */
#include "core/settings/image_regions.h"

#include "core/settings/block_kinds.h"

#include <algorithm>

namespace tl7r {
namespace {

// The blocks' regions in image order; a gap between two blocks is the rest nothing on the
// PC edits, which only travels with the whole image.
std::vector<ImageRegion> buildRegions() {
    std::vector<ImageRegion> blocks;
    for (const BlockDescriptor& block : kBlockDescriptors) {
        if (!block.numbered) {
            blocks.push_back({block.regionName, block.offset, block.size});
            continue;
        }
        // Channels count from 0 here and from 1 in the names: c = 2 is channel 3, two block sizes
        // past the descriptor's offset.
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            blocks.push_back({block.regionName + std::to_string(c + 1),
                              block.offset + block.size * c, block.size});
        }
    }
    // The gap search below compares each block only with the end of the one before it, so the
    // blocks must be in offset order first.
    std::sort(blocks.begin(), blocks.end(),
              [](const ImageRegion& a, const ImageRegion& b) { return a.offset < b.offset; });
    std::vector<ImageRegion> regions;
    std::size_t end = 0;
    for (ImageRegion& block : blocks) {
        if (block.offset > end) {
            regions.push_back({"Прочее", end, block.offset - end});
        }
        end = block.offset + block.size;
        regions.push_back(std::move(block));
    }
    if (end < layout::kImageSize) {
        regions.push_back({"Прочее", end, layout::kImageSize - end});
    }
    return regions;
}

} // namespace

const std::vector<ImageRegion>& ImageRegions() {
    static const std::vector<ImageRegion> regions = buildRegions();
    return regions;
}

std::vector<RegionDifference> DiffImages(const SettingsImage& a, const SettingsImage& b) {
    std::vector<RegionDifference> differences;
    const auto& regions = ImageRegions();
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const ImageRegion& region = regions[r];
        RegionDifference difference{r, region.name, 0, {}};
        for (std::size_t i = region.offset; i < region.offset + region.size; ++i) {
            if (a[i] == b[i]) {
                continue;
            }
            ++difference.bytes;
            const std::size_t page = i / layout::kPageSize;
            // Offsets rise, so a page already listed can only be the last entry; one comparison
            // keeps each page once.
            if (difference.pages.empty() || difference.pages.back() != page) {
                difference.pages.push_back(page);
            }
        }
        if (difference.bytes != 0) {
            differences.push_back(std::move(difference));
        }
    }
    return differences;
}

std::vector<std::size_t> PagesOf(const std::vector<RegionDifference>& differences) {
    std::vector<std::size_t> pages;
    for (const RegionDifference& difference : differences) {
        pages.insert(pages.end(), difference.pages.begin(), difference.pages.end());
    }
    // The differences may come in any order, and std::unique drops only adjacent repeats, so the
    // sort must come first.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

std::string ByteCountText(std::size_t count) {
    const std::size_t lastTwo = count % 100;
    const std::size_t last = count % 10;
    const char* word = "байт";
    // 11 to 14 keep the plural whatever their last digit: 12 gives "12 байт", but 22 gives "22
    // байта".
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1) {
            word = "байт";
        } else if (last >= 2 && last <= 4) {
            word = "байта";
        }
    }
    return std::to_string(count) + " " + word;
}

std::string DifferenceLine(const RegionDifference& difference) {
    return difference.name + ": " + ByteCountText(difference.bytes);
}

} // namespace tl7r
