#include "core/settings/default_settings_image.h"

#include "core/foundation/line_constants.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace tl7r {
namespace {

constexpr std::uint8_t kUnusedByte = 0xFF;

// Volumes in tens of litres.
constexpr std::uint16_t kCalibrationScaleCode = 100;
constexpr std::uint16_t kLevelStep = 10;
// Entries 2..341 carry levels 10..3400; the rest repeat the last one.
constexpr std::size_t kLastRisingEntry = 341;
// The sample table is the one of a horizontal cylindrical tank of this diameter.
constexpr double kTankDiameter = 3400.0;

// Humidity correction identity: 0.00 % to 100.00 % in steps of 1.00 %.
constexpr std::uint16_t kExtendedStep = 100;
constexpr std::uint16_t kExtendedFull = 10000;

constexpr std::uint8_t kRelayOutputDefault = 0x80;

void putU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

void putEntry(SettingsTable& table, std::size_t entry, std::uint16_t first, std::uint16_t second) {
    std::uint8_t* at = table.data() + entry * layout::kTableEntrySize;
    putU16(at, first);
    putU16(at + 2, second);
}

SettingsPage unusedPage() {
    SettingsPage page;
    page.fill(kUnusedByte);
    return page;
}

// Share of a horizontal cylinder's cross-section below the given level.
double cylinderFillFraction(double level) {
    const double cosine = std::clamp(1.0 - 2.0 * level / kTankDiameter, -1.0, 1.0);
    const double angle = 2.0 * std::acos(cosine);
    return (angle - std::sin(angle)) / (2.0 * std::numbers::pi);
}

// Between two known rows the volume follows the cylinder's shape, stretched so
// that both rows are met exactly; the real tank is only nearly a cylinder.
std::uint16_t defaultVolumeAt(std::uint16_t level) {
    const auto& anchors = kDefaultCalibrationAnchors;
    const auto upper =
        std::find_if(anchors.begin(), anchors.end(),
                     [level](const CalibrationRow& row) { return row.level >= level; });
    if (upper == anchors.end()) {
        return anchors.back().volume;
    }
    if (upper->level == level || upper == anchors.begin()) {
        return upper->volume;
    }
    const auto lower = upper - 1;
    const double share = (cylinderFillFraction(level) - cylinderFillFraction(lower->level)) /
                         (cylinderFillFraction(upper->level) - cylinderFillFraction(lower->level));
    const double rise = static_cast<double>(upper->volume - lower->volume);
    return static_cast<std::uint16_t>(lower->volume + std::lround(share * rise));
}

struct ChannelConstantDefault {
    float physical;
    std::int32_t scale;
    std::size_t width; // bytes
};

// In field order of the channel constants block.
constexpr std::array<ChannelConstantDefault, 14> kChannelConstantDefaults{{
    {0.0F, 1, 1},      // sensor network address
    {7000.0F, 1, 2},   // sensor answer time-out, ms
    {3500.0F, 1, 2},   // T01
    {215.5F, 10, 2},   // CK1
    {160.0F, 10, 2},   // CD1, pF
    {70.0F, 10, 2},    // CD2, pF
    {0.1F, 1000, 2},   // K
    {949.9F, 10, 2},   // Do, kg/m3
    {0.581F, 1000, 2}, // Kd, kg/m3
    {0.05F, 1000, 2},  // TCD1
    {0.06F, 1000, 2},  // TCD2
    {5.0F, 1, 2},      // minimum set point, %
    {20.0F, 1, 2},     // maximum set point, %
    {30.0F, 1, 2},     // emergency maximum set point, %
}};

// The unit's firmware scales in single precision and truncates, so 0.06 * 1000
// must land on 60 the way the float product rounds, not on 59.
std::int32_t scaledValue(const ChannelConstantDefault& field) {
    const float product = field.physical * static_cast<float>(field.scale);
    return static_cast<std::int32_t>(product);
}

} // namespace

SettingsTable DefaultCalibrationTable() {
    SettingsTable table;
    putEntry(table, 0, kCalibrationScaleCode, 0);
    std::uint16_t level = 0;
    for (std::size_t entry = 1; entry < kLastRisingEntry; ++entry) {
        level = static_cast<std::uint16_t>(level + kLevelStep);
        putEntry(table, entry, level, defaultVolumeAt(level));
    }
    const std::uint16_t lastVolume = defaultVolumeAt(level);
    for (std::size_t entry = kLastRisingEntry; entry < layout::kTableEntryCount; ++entry) {
        putEntry(table, entry, level, lastVolume);
    }
    return table;
}

SettingsPage DefaultRelayOutputs() {
    SettingsPage page = unusedPage();
    std::fill_n(page.begin(), kRelayCount, kRelayOutputDefault);
    return page;
}

SettingsPage DefaultCommonSettings() {
    SettingsPage page = unusedPage();
    std::fill_n(page.begin(), layout::kCommonSettingsDataSize, std::uint8_t{0});
    return page;
}

SettingsPage DefaultChannelConstants() {
    SettingsPage page = unusedPage();
    std::uint8_t* at = page.data();
    for (const auto& field : kChannelConstantDefaults) {
        const auto value = static_cast<std::uint32_t>(scaledValue(field));
        if (field.width == 1) {
            *at = static_cast<std::uint8_t>(value & 0xFF);
        } else {
            putU16(at, static_cast<std::uint16_t>(value & 0xFFFF));
        }
        at += field.width;
    }
    return page;
}

SettingsTable DefaultExtendedTable() {
    SettingsTable table;
    std::uint16_t x = 0;
    for (std::size_t entry = 0; entry < layout::kTableEntryCount; ++entry) {
        putEntry(table, entry, x, x);
        x = std::min(static_cast<std::uint16_t>(x + kExtendedStep), kExtendedFull);
    }
    return table;
}

SettingsPage DefaultInstrumentalErrorTable() {
    SettingsPage page = unusedPage();
    // One row: at 0 degrees no correction.
    const std::array<std::uint8_t, 1 + layout::kInstrumentalErrorRowSize> row{1, 0, 0, 0};
    std::copy(row.begin(), row.end(), page.begin());
    return page;
}

SettingsImage DefaultSettingsImage() {
    SettingsImage image;
    image.fill(kUnusedByte);
    const auto place = [&image](std::size_t offset, const auto& block) {
        std::copy(block.begin(), block.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    const SettingsTable calibration = DefaultCalibrationTable();
    const SettingsPage constants = DefaultChannelConstants();
    const SettingsTable extended = DefaultExtendedTable();
    const SettingsPage instrumental = DefaultInstrumentalErrorTable();
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        place(layout::calibrationTableOffset(c), calibration);
        place(layout::channelConstantsOffset(c), constants);
        place(layout::extendedTableOffset(c), extended);
        place(layout::instrumentalErrorOffset(c), instrumental);
    }
    place(layout::kRelayOutputsOffset, DefaultRelayOutputs());
    place(layout::kCommonSettingsOffset, DefaultCommonSettings());
    return image;
}

} // namespace tl7r
