#pragma once

#include "core/settings/settings_layout.h"

#include <array>
#include <cstdint>

namespace tl7r {

using SettingsImage = std::array<std::uint8_t, layout::kImageSize>;
using SettingsTable = std::array<std::uint8_t, layout::kTableSize>;
using SettingsPage = std::array<std::uint8_t, layout::kPageSize>;

struct CalibrationRow {
    std::uint16_t level;  // mm
    std::uint16_t volume; // in units of the table's scale code
};

// Rows a unit's factory table is known to hold; the default table must pass
// through each of them so a fresh file matches what engineers expect to see.
inline constexpr std::array<CalibrationRow, 17> kDefaultCalibrationAnchors{{
    {10, 5},
    {20, 15},
    {30, 27},
    {40, 42},
    {50, 59},
    {100, 166},
    {200, 467},
    {500, 1816},
    {1000, 4931},
    {1500, 8594},
    {1700, 10120},
    {2000, 12402},
    {2500, 15992},
    {3000, 18933},
    {3300, 20075},
    {3390, 20235},
    {3400, 20241},
}};

// The blocks of a new settings file. Every one is the same for all channels.
SettingsTable DefaultCalibrationTable();
SettingsPage DefaultRelayOutputs();
SettingsPage DefaultCommonSettings();
SettingsPage DefaultChannelConstants();
SettingsTable DefaultExtendedTable();
SettingsPage DefaultInstrumentalErrorTable();

// The whole image, every region in its place.
SettingsImage DefaultSettingsImage();

} // namespace tl7r
