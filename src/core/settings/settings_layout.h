#pragma once

#include "core/foundation/line_constants.h"

#include <cstddef>

// Where each block lives in the unit's settings image. The settings file is the
// image byte for byte, so these are file offsets too.
namespace tl7r::layout {

inline constexpr std::size_t kPageSize = 128;
inline constexpr std::size_t kPageCount = 220;
inline constexpr std::size_t kImageSize = kPageSize * kPageCount; // 28160

// Calibration and extended tables: 352 entries of two 16-bit numbers, 11 pages.
inline constexpr std::size_t kTableEntryCount = 352;
inline constexpr std::size_t kTableEntrySize = 4;
inline constexpr std::size_t kTableSize = kTableEntryCount * kTableEntrySize; // 1408

inline constexpr std::size_t kCalibrationTablesOffset = 0;
inline constexpr std::size_t kCalibrationTableSize = kTableSize;

inline constexpr std::size_t kRelayOutputsOffset = 11264;
inline constexpr std::size_t kRelayOutputsSize = kPageSize;

inline constexpr std::size_t kCommonSettingsOffset = 11392;
inline constexpr std::size_t kCommonSettingsSize = kPageSize;
inline constexpr std::size_t kCommonSettingsDataSize = 20;

inline constexpr std::size_t kChannelConstantsOffset = 11520;
inline constexpr std::size_t kChannelConstantsSize = kPageSize;
inline constexpr std::size_t kChannelConstantsDataSize = 27;

// Nothing on the PC edits this region; it only travels with the whole image.
inline constexpr std::size_t kUnusedOffset = 12544;
inline constexpr std::size_t kUnusedSize = 3328;

inline constexpr std::size_t kExtendedTablesOffset = 15872;
inline constexpr std::size_t kExtendedTableSize = kTableSize;

inline constexpr std::size_t kInstrumentalErrorOffset = 27136;
inline constexpr std::size_t kInstrumentalErrorSize = kPageSize;
// A row count byte, then three bytes per row.
inline constexpr std::size_t kInstrumentalErrorRowSize = 3;

// Per-channel regions, by channel index c = 0..7 (channel c + 1 in the dialogs).
constexpr std::size_t calibrationTableOffset(std::size_t c) {
    return kCalibrationTablesOffset + kCalibrationTableSize * c;
}
constexpr std::size_t channelConstantsOffset(std::size_t c) {
    return kChannelConstantsOffset + kChannelConstantsSize * c;
}
constexpr std::size_t extendedTableOffset(std::size_t c) {
    return kExtendedTablesOffset + kExtendedTableSize * c;
}
constexpr std::size_t instrumentalErrorOffset(std::size_t c) {
    return kInstrumentalErrorOffset + kInstrumentalErrorSize * c;
}

// The regions tile the image without gaps; a wrong constant breaks the build.
static_assert(calibrationTableOffset(kChannelCount) == kRelayOutputsOffset);
static_assert(kRelayOutputsOffset + kRelayOutputsSize == kCommonSettingsOffset);
static_assert(kCommonSettingsOffset + kCommonSettingsSize == kChannelConstantsOffset);
static_assert(channelConstantsOffset(kChannelCount) == kUnusedOffset);
static_assert(kUnusedOffset + kUnusedSize == kExtendedTablesOffset);
static_assert(extendedTableOffset(kChannelCount) == kInstrumentalErrorOffset);
static_assert(instrumentalErrorOffset(kChannelCount) == kImageSize);

// The unit's own numbering on the line gives the same places: channel number
// n = 1..8 for constants, table number t = 11..18 for extended tables.
static_assert(kCommonSettingsOffset + kPageSize * 1 == channelConstantsOffset(0));
static_assert(kTableSize * 11 + 384 == extendedTableOffset(0));
static_assert(kTableSize * 18 + 384 == extendedTableOffset(7));

} // namespace tl7r::layout
