/*
 * Feeds simulated CMD52 answers to LiveMeasurements running on fake timers, clock and prompts. A
 * test fills in a Cmd52, receive() lays it into the shared frame buffers as the decoder would, and
 * the decoded answer goes to HandleCMD52Answer; the row helpers then read the tables back as text.
 * The object under test is built on the first call of live(), so a test that wants another
 * separator, timeout or wait limit has to set it before that.
 */
#pragma once

#include "core/measure/live_measurements.h"
#include "core/shell/main_menu.h"
#include "decoded_frame.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tl7r::test {

// One CMD52 answer as the unit sends it; defaults give a valid full record for
// channel index 2 stamped 08:05:09 on 5 March 2012.
struct Cmd52 {
    // Picks the form that layOut writes: a status-only answer, a record without a stamp, or a full
    // record.
    int length = kFullRecordLength;
    std::uint8_t address = 7;
    std::uint8_t status = 0;
    std::uint8_t channel = 2;
    std::uint8_t alarms = 0;
    std::uint16_t humidity = 0x04D2;
    std::uint16_t density = 8765;
    std::uint16_t t2 = 215;
    std::uint16_t t1 = 0xFFCC;
    std::uint16_t period = 0x0100;
    std::uint16_t cs1 = 1234;
    std::uint16_t cs2 = 50;
    // seconds, minutes, hours, day, month, year - 2000
    std::array<std::uint8_t, 6> stamp{9, 5, 8, 5, 3, 12};

    // Returns the object itself, so that a temporary can be adjusted and passed on in one
    // expression, as in receive(Cmd52{}.on(8)).
    Cmd52& on(std::uint8_t index) {
        channel = index;
        return *this;
    }
};

// High byte first: 0x04D2 is stored as 0x04 at k and 0xD2 at k + 1.
inline void put16(DecodedFrame& buffers, std::size_t k, std::uint16_t value) {
    buffers.receive[kAnswerDataIndex + k] = static_cast<std::uint8_t>(value >> 8);
    buffers.receive[kAnswerDataIndex + k + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Lays the answer into buffers the way the decoder leaves it, over what an
// earlier frame left there.
inline void layOut(DecodedFrame& buffers, const Cmd52& answer) {
    buffers.decodedLength = answer.length;
    buffers.receive[kAnswerAddressIndex] = 1;
    // 0x34 is 52, the command being answered.
    buffers.receive[kAnswerByteIndex] = 0x34;
    auto data = [&](std::size_t k) -> std::uint8_t& {
        return buffers.receive[kAnswerDataIndex + k];
    };
    data(0) = answer.address;
    data(1) = answer.status;
    data(2) = answer.channel;
    // Everything past the LRC keeps the bytes of the previous frame, which is what tests of short
    // answers rely on.
    if (answer.length == kStatusOnlyLength) {
        data(3) = 0x5A; // the LRC
        return;
    }
    data(5) = answer.alarms;
    put16(buffers, 12, answer.humidity);
    put16(buffers, 22, answer.density);
    // T2 comes before T1 here, the reverse of the table's columns.
    put16(buffers, 40, answer.t2);
    put16(buffers, 42, answer.t1);
    put16(buffers, 44, answer.period);
    put16(buffers, 50, answer.cs1);
    put16(buffers, 52, answer.cs2);
    // The LRC takes the place where a full record has its seconds, so only the length tells the
    // two apart.
    if (answer.length == kUnstampedRecordLength) {
        data(60) = 0x5A; // the LRC
        return;
    }
    for (std::size_t k = 0; k < 6; ++k) {
        data(60 + k) = answer.stamp[k];
    }
}

// Live measurements on fakes, with a data folder of its own per test.
class MeasureFixture : public ::testing::Test {
protected:
    // Clears what a crashed run may have left. The folder is not created here, and some tests
    // check that it still doesn't exist.
    MeasureFixture() { std::filesystem::remove_all(dataFolder); }
    ~MeasureFixture() override { std::filesystem::remove_all(dataFolder); }

    LiveMeasurements& live() {
        // After closeLive() the next call would build a new object with empty tables on the same
        // fakes and folder.
        if (!live_) {
            live_ = std::make_unique<LiveMeasurements>(LiveMeasurements::Parts{
                fake.timers, fake.clock, fake.textMeasurer, fake.prompts, settings, menu,
                [this](std::uint8_t command, std::uint8_t value) {
                    sent.emplace_back(command, value);
                },
                dataFolder.string(), separator, clearTimeout, waitLimit});
        }
        return *live_;
    }

    // As when the program closes.
    void closeLive() { live_.reset(); }

    void receive(const Cmd52& answer) {
        // The buffers are reused and never cleared between frames.
        layOut(buffers, answer);
        live().HandleCMD52Answer(decodedAnswer(buffers));
    }

    const GridCell& systemCell(int column, int row) {
        return live().systemTable().cell(column, row);
    }
    std::string systemText(int column, int row) { return live().systemTable().text(column, row); }

    std::vector<std::string> systemRow(int row) {
        std::vector<std::string> texts;
        for (int column = 0; column < kTableColumns; ++column) {
            texts.push_back(systemText(column, row));
        }
        return texts;
    }
    std::vector<std::string> channelRow(int row) {
        std::vector<std::string> texts;
        for (int column = 0; column < kTableColumns; ++column) {
            texts.push_back(live().channelTable().text(column, row));
        }
        return texts;
    }

    std::vector<int> sentChannels() const {
        std::vector<int> channels;
        for (const auto& [command, value] : sent) {
            // A wrong command is reported as a failure, but its value still goes into the list.
            EXPECT_EQ(command, 52);
            channels.push_back(value);
        }
        return channels;
    }

    // The process id keeps parallel runs apart, and the suite and test names keep tests apart. It
    // needs a running test, because GoogleTest has no current test info outside one.
    static std::filesystem::path uniqueFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::filesystem::temp_directory_path() /
               ("tl7r_measure_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                info->name());
    }

    FakePlatform fake;
    AppSettings settings{fake.store};
    MenuModel menu{BuildMainMenu()};
    DecodedFrame buffers;
    std::filesystem::path dataFolder = uniqueFolder();
    char separator = ',';
    int clearTimeout = 60;
    int waitLimit = 3;
    std::vector<std::pair<int, int>> sent;

private:
    // Declared last so that it is destroyed first, while the fakes, settings and menu it was built
    // on still exist.
    std::unique_ptr<LiveMeasurements> live_;
};

} // namespace tl7r::test
