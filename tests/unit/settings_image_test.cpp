/*
 * Pins the settings image to fixed numbers: where its regions lie, the checksums of its blocks and
 * the default bytes in them. The default blocks are first checked one by one, and the last test
 * then looks for the same blocks inside the assembled image. Values of two bytes are read with the
 * high byte first, and the space behind a block's data is expected to be 0xFF. Most expected
 * numbers are written out by hand, so a changed constant fails here instead of moving the
 * expectation with it.
 */
#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tl7r {
namespace {

using namespace layout;

// The high byte comes first: 0x1B, 0x58 gives 0x1B58, which is 7000. Two readable bytes are
// required at the address.
std::uint16_t u16At(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

// Views the characters as raw bytes without copying, so the text must outlive the span; string
// literals do. The ending zero of the literal is not included.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// True for an empty span as well, so a region of size zero would pass unnoticed.
bool allFF(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

TEST(SettingsLayout, RegionsLieWhereTheUnitKeepsThem) {
    struct Case {
        const char* region;
        std::size_t actual;
        std::size_t expected;
    };
    // Channels count from 0 in the calls and from 1 in the labels. Tables follow each other every
    // 1408 bytes, so index 7 starts at 7 * 1408 = 9856. Constants and instrumental errors step by
    // 128: 11520 + 7 * 128 = 12416, and 27136 + 7 * 128 = 28032, which leaves 128 bytes to the
    // image's end at 28160.
    const Case cases[] = {
        {"image size", kImageSize, 28160},
        {"calibration table of channel 2", calibrationTableOffset(1), 0x580},
        {"calibration table of channel 8", calibrationTableOffset(7), 9856},
        {"relay outputs", kRelayOutputsOffset, 0x2C00},
        {"common settings", kCommonSettingsOffset, 0x2C80},
        {"constants of channel 1", channelConstantsOffset(0), 11520},
        {"constants of channel 8", channelConstantsOffset(7), 12416},
        {"unused region", kUnusedOffset, 0x3100},
        {"extended table of channel 1", extendedTableOffset(0), 0x3E00},
        {"end of extended table of channel 8", extendedTableOffset(7) + kExtendedTableSize, 27136},
        {"instrumental errors of channel 1", instrumentalErrorOffset(0), 27136},
        {"instrumental errors of channel 8", instrumentalErrorOffset(7), 28032},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.region;
    }
}

TEST(SettingsCrc16, MatchesTheUnitsSignatures) {
    const SettingsPage constants = DefaultChannelConstants();
    const SettingsPage common = DefaultCommonSettings();
    const SettingsPage instrumental = DefaultInstrumentalErrorTable();
    const SettingsTable extended = DefaultExtendedTable();
    struct Case {
        const char* what;
        std::span<const std::uint8_t> bytes;
        std::uint16_t signature;
    };
    // 0xBB3D is the well-known check value of CRC-16/ARC, which starts from zero and shifts right.
    // With 0x80 the set bit needs seven shifts to reach the bottom and the eighth brings in the
    // polynomial, leaving 0xA001. Starting from zero also means that zero bytes give zero, hence
    // 0x0000 for the common settings. The pages are cut to their data, so their 0xFF filling does
    // not count.
    const Case cases[] = {
        {"check value", bytesOf("123456789"), 0xBB3D},
        {"nothing", {}, 0x0000},
        {"top bit reaches the polynomial last", bytesOf("\x80"), 0xA001},
        {"default channel constants",
         std::span<const std::uint8_t>(constants).first(kChannelConstantsDataSize), 0xB520},
        {"default common settings",
         std::span<const std::uint8_t>(common).first(kCommonSettingsDataSize), 0x0000},
        {"default instrumental errors",
         std::span<const std::uint8_t>(instrumental).first(1 + kInstrumentalErrorRowSize), 0xFC01},
        {"default extended table", extended, 0x30C3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalcCrc16(c.bytes), c.signature) << c.what;
    }
}

// After one single byte come thirteen pairs with the high byte first, such as 0x0064 for 100,
// 0x0245 for 581 and 0x003C for 60. A product that falls just below a whole number would lose one
// if it were cut instead of rounded.
TEST(SettingsDefaultImage, ChannelConstantsAreTheScaledPhysicalDefaults) {
    // 0.1, 0.581 and 0.06 scaled by 1000 must come out as 100, 581 and 60.
    const std::vector<std::uint8_t> expected = {
        0x00, 0x1B, 0x58, 0x0D, 0xAC, 0x08, 0x6B, 0x06, 0x40, 0x02, 0xBC, 0x00, 0x64, 0x25,
        0x1B, 0x02, 0x45, 0x00, 0x32, 0x00, 0x3C, 0x00, 0x05, 0x00, 0x14, 0x00, 0x1E};
    const SettingsPage block = DefaultChannelConstants();
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 27), expected);
    EXPECT_TRUE(allFF(std::span<const std::uint8_t>(block).subspan(kChannelConstantsDataSize)));
}

TEST(SettingsDefaultImage, CalibrationTablePassesThroughTheKnownRowsAndRises) {
    const SettingsTable table = DefaultCalibrationTable();
    // Entries count from 1 and take four bytes each, level first and volume second, so entry 2 has
    // its level at byte 4 and its volume at byte 6. Entry 0 would wrap round to a huge index.
    const auto level = [&table](std::size_t entry) { return u16At(&table[(entry - 1) * 4]); };
    const auto volume = [&table](std::size_t entry) { return u16At(&table[(entry - 1) * 4 + 2]); };

    // The first entry holds a scale code in the level's place, which is why the checks of levels
    // below start at entry 2.
    EXPECT_EQ(level(1), 100) << "scale code: tens of litres";
    EXPECT_EQ(volume(1), 0);

    const std::pair<std::uint16_t, std::uint16_t> knownRows[] = {
        {10, 5},       {20, 15},      {30, 27},      {40, 42},      {50, 59},      {100, 166},
        {200, 467},    {500, 1816},   {1000, 4931},  {1500, 8594},  {1700, 10120}, {2000, 12402},
        {2500, 15992}, {3000, 18933}, {3300, 20075}, {3390, 20235}, {3400, 20241},
    };
    for (const auto& [knownLevel, knownVolume] : knownRows) {
        // Level 10 is in entry 2 and level 3400 in entry 341, because the levels rise by 10 from
        // one entry to the next.
        const std::size_t entry = knownLevel / 10u + 1u;
        EXPECT_EQ(level(entry), knownLevel);
        EXPECT_EQ(volume(entry), knownVolume) << "level " << knownLevel;
    }
    for (std::size_t entry = 2; entry <= 341; ++entry) {
        EXPECT_EQ(level(entry), (entry - 1) * 10) << "entry " << entry;
        // Entry 2 has no level row before it to be compared with, so the strict rise is checked
        // from entry 3 on.
        if (entry > 2) {
            EXPECT_GT(volume(entry), volume(entry - 1)) << "entry " << entry;
        }
    }
    // The last row is repeated to fill the table: 352 entries of four bytes make 1408, the
    // distance between two tables.
    for (std::size_t entry = 342; entry <= 352; ++entry) {
        EXPECT_EQ(level(entry), 3400) << "entry " << entry;
        EXPECT_EQ(volume(entry), 20241) << "entry " << entry;
    }
}

TEST(SettingsDefaultImage, EveryRegionHoldsItsDefaultAndTheRestIsFF) {
    const SettingsImage image = DefaultSettingsImage();
    const std::span<const std::uint8_t> all(image);

    const SettingsTable calibration = DefaultCalibrationTable();
    const SettingsPage constants = DefaultChannelConstants();
    const SettingsTable extended = DefaultExtendedTable();
    // Each channel must hold the same defaults, so one copy of a block is compared at every
    // channel's offset.
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        EXPECT_TRUE(
            std::ranges::equal(all.subspan(calibrationTableOffset(c), kTableSize), calibration))
            << "channel " << c;
        EXPECT_TRUE(std::ranges::equal(
            all.subspan(channelConstantsOffset(c), kChannelConstantsSize), constants))
            << "channel " << c;
        EXPECT_TRUE(std::ranges::equal(all.subspan(extendedTableOffset(c), kTableSize), extended))
            << "channel " << c;
        // The first four bytes are the default content and the rest of the region is filling. The
        // parentheses round the expected vector keep the commas in its braces from being taken as
        // separators of macro arguments.
        const auto errors = all.subspan(instrumentalErrorOffset(c), kInstrumentalErrorSize);
        EXPECT_EQ(std::vector<std::uint8_t>(errors.begin(), errors.begin() + 4),
                  (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00}))
            << "channel " << c;
        EXPECT_TRUE(allFF(errors.subspan(4))) << "channel " << c;
    }

    const auto relay = all.subspan(kRelayOutputsOffset, kRelayOutputsSize);
    EXPECT_TRUE(std::all_of(relay.begin(), relay.begin() + 8, [](auto b) { return b == 0x80; }));
    EXPECT_TRUE(allFF(relay.subspan(8)));
    const auto common = all.subspan(kCommonSettingsOffset, kCommonSettingsSize);
    EXPECT_TRUE(std::all_of(common.begin(), common.begin() + 20, [](auto b) { return b == 0; }));
    EXPECT_TRUE(allFF(common.subspan(20)));
    EXPECT_TRUE(allFF(all.subspan(kUnusedOffset, kUnusedSize)));

    // The identity humidity correction: 0.00 % .. 100.00 %, then held at 100 %.
    for (std::size_t entry = 0; entry < kTableEntryCount; ++entry) {
        // Index 37 gives 3700, meaning 37.00 %, and index 100 gives 10000; from there on the value
        // stays at 10000. Input and output are equal in each entry, so the correction changes
        // nothing.
        const std::uint16_t x =
            static_cast<std::uint16_t>(std::min<std::size_t>(entry * 100, 10000));
        EXPECT_EQ(u16At(&extended[entry * 4]), x) << "entry " << entry + 1;
        EXPECT_EQ(u16At(&extended[entry * 4 + 2]), x) << "entry " << entry + 1;
    }
}

} // namespace
} // namespace tl7r
