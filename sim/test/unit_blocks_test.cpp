/*
 * Sends encoded requests to a simulated unit and checks its answers for common settings, channel
 * constants, clock and minimum auto-setting, then checks that a fault injector can drop one
 * command's answers. Requests reach the unit as wire text through receive(), so parsing is
 * exercised too. Writes are followed by a read back, a signature or a look into the image, so
 * steps within a test build on earlier ones, while a fresh fixture separates the tests.
 */
#include "faults.h"
#include "unit_model.h"

#include "core/settings/crc16.h"
#include "core/settings/settings_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace tl7r::sim {
namespace {

using namespace std::chrono_literals;

const DateTime calendar{2024, 6, 30, 23, 59, 58};

class UnitBlocksTest : public ::testing::Test {
protected:
    // The one frame the unit answers with, if any.
    std::optional<Frame> ask(std::uint8_t command, Bytes data, UnitModel::Millis at = 10ms) {
        // Calls without a time share the instant 10 ms, so a clock that was just set reads back
        // unchanged.
        const auto out = unit.receive(encodeFrame(Frame{1, command, std::move(data)}), at);
        if (out.empty()) {
            return std::nullopt;
        }
        EXPECT_EQ(out.size(), 1u);
        return std::get<Frame>(out.front());
    }
    static Bytes signatureOf(const Bytes& block) {
        const std::uint16_t crc = CalcCrc16(block);
        return {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)};
    }

    // Declared before unit, whose initialiser uses it; members are built in declaration order.
    MeasurementSource source{3};
    UnitModel unit{{}, source, [] { return calendar; }, 0ms};
};

// 27 bytes without the channel number. Bytes 9 and 10 hold CD2, high byte first: 0x02BC is 700,
// the value the auto-setting test starts from.
Bytes defaultChannel() {
    return {0x00, 0x1B, 0x58, 0x0D, 0xAC, 0x08, 0x6B, 0x06, 0x40, 0x02, 0xBC, 0x00, 0x64, 0x25,
            0x1B, 0x02, 0x45, 0x00, 0x32, 0x00, 0x3C, 0x00, 0x05, 0x00, 0x14, 0x00, 0x1E};
}

TEST_F(UnitBlocksTest, CommonSettingsAreWrittenReadAndSignedInTheImage) {
    EXPECT_EQ(ask(command::commonSignature, {})->data, (Bytes{0x00, 0x00}));
    Bytes block(20, 0);
    block[0] = 0x1F;
    EXPECT_EQ(ask(command::writeCommon, block), (Frame{1, command::writeCommon, {}}));
    EXPECT_EQ(ask(command::readCommon, {})->data, block);
    EXPECT_EQ(ask(command::commonSignature, {})->data, (Bytes{0x6D, 0x96}));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), unit.image().begin() + 11392));
    EXPECT_EQ(unit.image()[11392 + 20], 0xFF) << "the rest of the page stays";
    EXPECT_FALSE(ask(command::writeCommon, Bytes(19, 0))) << "a short block is not taken";
}

TEST_F(UnitBlocksTest, ChannelConstantsAreKeptPerChannel) {
    EXPECT_EQ(ask(command::constantsSignature, {4})->data, (Bytes{4, 0xB5, 0x20}));
    Bytes block = defaultChannel();
    // Differs from the default 0, so channel 2 can be told from channel 3, checked below.
    block[0] = 9;
    Bytes write{2};
    write.insert(write.end(), block.begin(), block.end());
    EXPECT_EQ(ask(command::writeConstants, write), (Frame{1, command::writeConstants, {2}}));
    Bytes expected{2};
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(ask(command::readConstants, {2})->data, expected);
    Bytes signature{2};
    const Bytes crc = signatureOf(block);
    signature.insert(signature.end(), crc.begin(), crc.end());
    EXPECT_EQ(ask(command::constantsSignature, {2})->data, signature);
    EXPECT_EQ(unit.image()[layout::channelConstantsOffset(2)], 9);
    EXPECT_EQ(ask(command::readConstants, {3})->data.at(1), 0) << "other channels keep theirs";

    // The refusal carries 3, the number of bytes after the channel, where 27 are expected.
    EXPECT_EQ(ask(command::writeConstants, {2, 1, 2, 3}), (Frame{1, 0xB5, {0x20, 3}}))
        << "a block of another format is refused with its length";
    // Channel numbers run from 0 to 7, so 8 gets silence, not a refusal, as does a write without a
    // channel.
    EXPECT_FALSE(ask(command::readConstants, {8}));
    EXPECT_FALSE(ask(command::writeConstants, {}));
}

TEST_F(UnitBlocksTest, TheClockRunsFromItsCalendarAndCanBeSet) {
    EXPECT_EQ(ask(command::readClock, {})->data, (Bytes{58, 59, 23, 30, 6, 24}));
    // Eight bytes are sent: seconds, minutes, hours, day, month, year less 2000, and two more that
    // the read does not return.
    EXPECT_EQ(ask(command::setClock, {5, 7, 14, 3, 3, 24, 0, 0}),
              (Frame{1, command::setClock, {}}));
    EXPECT_EQ(ask(command::readClock, {})->data, (Bytes{5, 7, 14, 3, 3, 24}));
    EXPECT_EQ(ask(command::setClock, {0, 0, 0, 29, 2, 24, 0, 0})->command, command::setClock)
        << "a leap day";
    EXPECT_EQ(ask(command::readClock, {})->data, (Bytes{0, 0, 0, 29, 2, 24}));
    EXPECT_EQ(ask(command::setClock, {0, 60, 0, 1, 1, 24, 0, 0}), (Frame{1, 0xCD, {}}));
    EXPECT_EQ(ask(command::setClock, {0, 0, 0, 1, 13, 24, 0, 0}), (Frame{1, 0xCD, {}}));
    EXPECT_FALSE(ask(command::setClock, {0, 0, 0}));
}

TEST_F(UnitBlocksTest, MinimumAutoSettingWorksFromTheLatestReading) {
    // The request holds the channel and the target in hundredths of a percent, high byte first:
    // 0x04E2 is 12.50 %, 0x2710 is 100 %. A refusal names the channel and a reason, 1 or 2.
    EXPECT_EQ(ask(command::minimumAutoSet, {0, 0x04, 0xE2}), (Frame{1, 0xE2, {0, 1}}))
        << "no reading yet";
    ASSERT_TRUE(ask(command::measurement, {0}, 1000ms));
    EXPECT_EQ(ask(command::minimumAutoSet, {0, 0x27, 0x10}), (Frame{1, 0xE2, {0, 2}}))
        << "100 % would need a negative CD2";
    const auto answer = ask(command::minimumAutoSet, {0, 0x00, 0x00});
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->command, command::minimumAutoSet);
    ASSERT_EQ(answer->data.size(), 3u);
    EXPECT_EQ(answer->data[0], 0);
    const int cd2 = answer->data[1] * 256 + answer->data[2];
    EXPECT_GT(cd2, 700) << "a dry laboratory sample raises CD2";
    const auto constants = ask(command::readConstants, {0});
    // Offsets 10 and 11 are bytes 9 and 10 of the block, shifted by the leading channel number.
    EXPECT_EQ(constants->data.at(10) * 256 + constants->data.at(11), cd2)
        << "the unit keeps the new CD2 in the channel's constants";
    EXPECT_EQ(ask(command::minimumAutoSet, {1, 0, 0}), (Frame{1, 0xE2, {1, 1}}))
        << "each channel needs its own reading";
}

TEST(FaultInjectorBlocks, DropCommandLeavesOutEveryAnswerOfThatCommandOnly) {
    FaultPlan plan;
    addFault(plan, "drop-command:55");
    FaultInjector injector(plan, 1);
    EXPECT_EQ(injector.wireText({Frame{1, 55, {0, 1, 2}}}), "");
    // 0xB7 is 55 with the top bit set, which marks a refusal of that command.
    EXPECT_EQ(injector.wireText({Frame{1, 0xB7, {}}}), "") << "its refusals too";
    EXPECT_EQ(injector.wireText({Frame{1, 54, {0}}}), encodeFrame(Frame{1, 54, {0}}));
    EXPECT_THROW(addFault(plan, "drop-command"), std::invalid_argument);
}

} // namespace
} // namespace tl7r::sim
