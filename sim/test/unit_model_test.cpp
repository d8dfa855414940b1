/*
 * Runs a simulated unit in memory and checks what it puts on the line for given requests and
 * times. Time is passed in by the tests: receive() returns the answers to incoming text, tick()
 * returns what has come due, such as active-mode records, search progress or the loader's 'Y', and
 * nextDeadline() tells when the next tick is needed. Helpers turn either result into wire text or
 * a list of frames. Units are built by makeUnit() at time 0, and requests to one unit build on the
 * state left by earlier ones.
 */
#include "unit_model.h"

#include "core/settings/crc16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tl7r::sim {
namespace {

using namespace std::chrono_literals;
using Millis = UnitModel::Millis;

// Two seconds before the end of a month; a record taken at 100 ms carries it unchanged as 58, 59,
// 23, 30, 6, 24.
const DateTime unitClock{2024, 6, 30, 23, 59, 58};

// Loader signals go out as one bare byte, without address, checksum or line end.
std::string wireOf(const Transmissions& transmissions) {
    std::string wire;
    for (const auto& t : transmissions) {
        if (const auto* frame = std::get_if<Frame>(&t)) {
            wire += encodeFrame(*frame);
        } else {
            wire += static_cast<char>(std::get<LoaderSignal>(t).byte);
        }
    }
    return wire;
}

// Drops loader signals, so checks on 'Y' go through wireOf() instead.
std::vector<Frame> framesOf(const Transmissions& transmissions) {
    std::vector<Frame> frames;
    for (const auto& t : transmissions) {
        if (const auto* frame = std::get_if<Frame>(&t)) {
            frames.push_back(*frame);
        }
    }
    return frames;
}

class UnitModelTest : public ::testing::Test {
protected:
    UnitModel makeUnit(UnitConfig config = {}) {
        return UnitModel(
            config, source, [] { return unitClock; }, 0ms);
    }

    // Timed records collected by ticking the unit every 5 ms over [from, to).
    static std::vector<std::pair<Millis, Frame>> recordsBetween(UnitModel& unit, Millis from,
                                                                Millis to) {
        std::vector<std::pair<Millis, Frame>> records;
        for (Millis t = from; t < to; t += 5ms) {
            for (auto& frame : framesOf(unit.tick(t))) {
                // The time stored is that of the tick, a multiple of 5 ms after from, which may be
                // later than the moment the record fell due.
                records.emplace_back(t, std::move(frame));
            }
        }
        return records;
    }

    static std::string wireBetween(UnitModel& unit, Millis from, Millis to) {
        std::string wire;
        for (Millis t = from; t < to; t += 5ms) {
            wire += wireOf(unit.tick(t));
        }
        return wire;
    }

    MeasurementSource source{7};
};

struct Exchange {
    std::string request;
    std::string answer; // empty: the unit stays silent
};

// Exchanges run in order on one unit, so a later answer may depend on an earlier request, as in
// stop followed by status.
struct Scenario {
    const char* name;
    std::vector<Exchange> exchanges;
};

// Frames are ':', then address, command, data and LRC in upper-case hex, then CR LF. The LRC
// brings the byte sum to 0 modulo 256: for :0132CD, 0x01 + 0x32 is 0x33, and 0x100 - 0x33 is 0xCD.
// Command 0x32 asks for the status, 0x33 sets the channel mask, and the status answer returns that
// mask.
const std::vector<Scenario> scenarios{
    {"status at power-on polls all channels", {{":0132CD\r\n", ":0132FFCE\r\n"}}},
    {"stop is echoed and shows in the status",
     {{":013300CC\r\n", ":013300CC\r\n"}, {":0132CD\r\n", ":013200CD\r\n"}}},
    {"start after stop",
     {{":013300CC\r\n", ":013300CC\r\n"},
      {":0133FFCD\r\n", ":0133FFCD\r\n"},
      {":0132CD\r\n", ":0132FFCE\r\n"}}},
    {"a partial mask is kept as given",
     {{":013305C7\r\n", ":013305C7\r\n"}, {":0132CD\r\n", ":013205C8\r\n"}}},
    {"active mode on and off are echoed",
     {{":014CFFB4\r\n", ":014CFFB4\r\n"}, {":014C00B3\r\n", ":014C00B3\r\n"}}},
    {"reset answers without data and restores power-on state",
     {{":013300CC\r\n", ":013300CC\r\n"},
      {":0148B7\r\n", ":0148B7\r\n"},
      {":0132CD\r\n", ":0132FFCE\r\n"}}},
    {"bad LRC is ignored", {{":0132CE\r\n", ""}}},
    {"lower-case hex is ignored", {{":0133ffcd\r\n", ""}}},
    {"another address is ignored", {{":0232CC\r\n", ""}}},
    {"address 0 is not a broadcast", {{":0032CE\r\n", ""}}},
    {"unknown command gets no answer", {{":01639C\r\n", ""}}},
    {"switch commands without their byte get no answer",
     {{":0133CC\r\n", ""}, {":014CB3\r\n", ""}}},
    {"query for a channel beyond 8 gets no answer", {{":013408C3\r\n", ""}}},
    {"unit information: date, version, identifier and a reserved byte",
     {{":0151AE\r\n", encodeFrame({1, 81,
                                   [] {
                                       Bytes data{14, 3, 24, 7};
                                       for (char c : std::string_view("TL7-RBO-SIM-000-V07")) {
                                           data.push_back(static_cast<std::uint8_t>(c));
                                       }
                                       data.push_back(0);
                                       return data;
                                   }()})}}},
    {"address change answers from the new address, which then holds",
     {{":015205A8\r\n", ":055205A4\r\n"}, {":0132CD\r\n", ""}, {":0532C9\r\n", ":0532FFCA\r\n"}}},
    {"address change without its byte gets no answer", {{":0152AD\r\n", ""}}},
    {"noise and a broken start before a frame", {{"zz\r\n:0132:0132CD\r\n", ":0132FFCE\r\n"}}},
};

TEST_F(UnitModelTest, AnswersRequestsAsOnTheLine) {
    for (const auto& scenario : scenarios) {
        // A fresh unit per scenario, so a changed mask or address cannot reach the next one.
        auto unit = makeUnit();
        for (const auto& [request, answer] : scenario.exchanges) {
            EXPECT_EQ(wireOf(unit.receive(request, 10ms)), answer)
                << scenario.name << ", request " << request;
        }
    }
}

TEST_F(UnitModelTest, AnswersFromItsOwnAddress) {
    auto unit = makeUnit({.address = 0x11});
    EXPECT_EQ(wireOf(unit.receive(":1132BD\r\n", 0ms)), ":1132FFBE\r\n");
    EXPECT_EQ(wireOf(unit.receive(":0132CD\r\n", 0ms)), "");
}

TEST_F(UnitModelTest, AddressChangeSurvivesReset) {
    auto unit = makeUnit();
    unit.receive(":015205A8\r\n", 0ms);
    // Sent to address 5, since the unit has stopped listening to 1; a reset restores the channel
    // mask but keeps the address.
    unit.receive(":0548B3\r\n", 0ms);
    EXPECT_EQ(unit.address(), 5);
}

// Frames of a search, with the time each was sent, ticking only at nextDeadline().
std::vector<std::pair<Millis, Frame>> runSearch(UnitModel& unit, Millis start) {
    std::vector<std::pair<Millis, Frame>> frames;
    // The 0 % frame comes back from receive() itself, not from a tick.
    for (auto& frame : framesOf(unit.receive(":014FB0\r\n", start))) {
        frames.emplace_back(start, std::move(frame));
    }
    while (unit.searching()) {
        const auto deadline = unit.nextDeadline();
        // Without a deadline there is no time to tick at, and a search still running after 60 s is
        // taken as stuck; ADD_FAILURE records this without needing a void function.
        if (!deadline || *deadline > start + 60s) {
            ADD_FAILURE() << "search never ends";
            break;
        }
        // With active mode on, a deadline may belong to a record, so callers can find 0x34 frames
        // among the 0x4F ones.
        for (auto& frame : framesOf(unit.tick(*deadline))) {
            frames.emplace_back(*deadline, std::move(frame));
        }
    }
    return frames;
}

TEST_F(UnitModelTest, SensorSearchReportsProgressThenTheSensorsFound) {
    struct Case {
        const char* name;
        UnitConfig config;
        Bytes report; // data of the frame at 100 %
    };
    // A report is 100, the number of sensors, then three bytes for each, beginning with the
    // channel counted from 1. Mask 0b1111'1010 leaves bits 0 and 2 clear, so channels 1 and 3 are
    // found: count 2, then 1, 2, 1 and 3, 2, 4.
    const std::vector<Case> cases{
        {"all channels answer",
         {.searchDuration = 2000ms},
         {100, 8, 1, 2, 1, 2, 2, 2, 3, 2, 4, 4, 2, 8, 5, 2, 1, 6, 2, 2, 7, 2, 4, 8, 2, 8}},
        {"silent channels are not found",
         {.silentChannels = 0b1111'1010, .searchDuration = 500ms},
         {100, 2, 1, 2, 1, 3, 2, 4}},
        {"nothing found", {.silentChannels = 0xFF, .searchDuration = 0ms}, {100, 0}},
    };
    for (const auto& c : cases) {
        auto unit = makeUnit(c.config);
        const auto frames = runSearch(unit, 1000ms);
        std::vector<std::uint8_t> progress;
        for (const auto& [t, frame] : frames) {
            EXPECT_EQ(frame.command, 0x4F) << c.name;
            progress.push_back(frame.data.at(0));
        }
        // Six steps are expected even when the search takes 0 ms, where the first and last share
        // the same time.
        EXPECT_EQ(progress, (std::vector<std::uint8_t>{0, 20, 40, 60, 80, 100})) << c.name;
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front().first, 1000ms) << c.name << ": first step answers at once";
        EXPECT_EQ(frames.back().first, 1000ms + c.config.searchDuration) << c.name;
        EXPECT_EQ(frames.back().second.data, c.report) << c.name;
        EXPECT_EQ(unit.nextDeadline(), std::nullopt) << c.name;
    }
}

TEST_F(UnitModelTest, SearchRunsAlongsideActiveModeAndEndsOnReset) {
    auto unit = makeUnit({.activeAtPowerOn = true, .searchDuration = 2000ms});
    bool sawRecord = false;
    for (const auto& [t, frame] : runSearch(unit, 0ms)) {
        sawRecord = sawRecord || frame.command == 0x34;
    }
    EXPECT_TRUE(sawRecord);

    unit.receive(":014FB0\r\n", 0ms);
    unit.receive(":0148B7\r\n", 100ms);
    EXPECT_FALSE(unit.searching());
    // Runs past 2000 ms, when the cancelled search would have finished, so leftover progress
    // frames would show.
    for (const auto& [t, frame] : recordsBetween(unit, 100ms, 3000ms)) {
        EXPECT_NE(frame.command, 0x4F);
    }
}

TEST_F(UnitModelTest, MeasurementQueryAnswersFullRecordOfThatChannel) {
    auto unit = makeUnit();
    for (std::uint8_t channel = 0; channel < kChannelCount; ++channel) {
        const auto frames = framesOf(unit.receive(encodeFrame({1, 52, {channel}}), 100ms));
        ASSERT_EQ(frames.size(), 1U) << int{channel};
        const Bytes& record = frames[0].data;
        ASSERT_EQ(record.size(), record_size::full);
        EXPECT_EQ(frames[0].command, 0x34);
        EXPECT_EQ(record[1], 0) << "status valid";
        EXPECT_EQ(record[2], channel);
        // The last 6 of the 66 bytes are the time stamp: seconds, minutes, hours, day, month, year
        // less 2000.
        EXPECT_EQ(Bytes(record.begin() + 60, record.end()), (Bytes{58, 59, 23, 30, 6, 24}));
    }
}

TEST_F(UnitModelTest, RecordFormatSetsTheAnswerLength) {
    // The 60-byte form is the full record less its 6 time-stamp bytes; the 3-byte form ends after
    // the channel number.
    for (const auto& [format, size] : {std::pair{RecordFormat::WithoutTimeStamp, 60U},
                                       std::pair{RecordFormat::StatusOnly, 3U}}) {
        auto unit = makeUnit({.recordFormat = format});
        const auto frames = framesOf(unit.receive(":013402C9\r\n", 0ms));
        ASSERT_EQ(frames.size(), 1U);
        EXPECT_EQ(frames[0].data.size(), size);
    }
}

TEST_F(UnitModelTest, ValuesStayPlausibleAndChangeSlowly) {
    auto unit = makeUnit();
    auto humidityAt = [&](Millis t) {
        // at(0) throws if the unit stays silent, which fails the test instead of reading a missing
        // frame.
        const Bytes record = framesOf(unit.receive(":013400CB\r\n", t)).at(0).data;
        // Hundredths of a percent, high byte first: 0x13, 0x88 is 5000, or 50.00 %.
        return (record[12] << 8 | record[13]) / 100.0;
    };
    const double first = humidityAt(0ms);
    const double later = humidityAt(10s);
    EXPECT_GT(first, 0.0);
    EXPECT_LT(first, 100.0);
    EXPECT_NEAR(later, first, 0.5);
}

TEST_F(UnitModelTest, SilentChannelsNeverAnswer) {
    // Bit n stands for channel n as sent in a frame, so bits 2 and 4 silence requests and records
    // with 2 and 4, while channel 0 still answers.
    auto unit = makeUnit({.silentChannels = 0b0001'0100}); // channels 3 and 5
    EXPECT_EQ(wireOf(unit.receive(":013402C9\r\n", 0ms)), "");
    EXPECT_FALSE(wireOf(unit.receive(":013400CB\r\n", 0ms)).empty());
    unit.receive(":014CFFB4\r\n", 0ms);
    for (const auto& [t, record] : recordsBetween(unit, 0ms, 2000ms)) {
        EXPECT_NE(record.data[2], 2);
        EXPECT_NE(record.data[2], 4);
    }
}

TEST_F(UnitModelTest, ActiveModeCyclesThroughChannelsOncePerSecond) {
    auto unit = makeUnit();
    unit.receive(":014CFFB4\r\n", 0ms);
    const auto records = recordsBetween(unit, 0ms, 3000ms);
    ASSERT_FALSE(records.empty());
    EXPECT_LE(records.front().first, 200ms);
    EXPECT_GE(records.back().first, 2800ms);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& [t, record] = records[i];
        EXPECT_EQ(record.command, 0x34);
        EXPECT_EQ(record.data.size(), record_size::full);
        // Without stopped or silent channels the order is 0 to 7 and round again, so record 9 is
        // channel 1.
        EXPECT_EQ(record.data[2], i % kChannelCount) << "record " << i;
        if (i > 0) {
            // Eight channels share one second, 125 ms each; the margin of 5 ms is one tick of
            // recordsBetween().
            const Millis gap = t - records[i - 1].first;
            EXPECT_TRUE(gap >= 120ms && gap <= 130ms) << "record " << i << ": " << gap.count();
        }
    }
}

TEST_F(UnitModelTest, ActiveRecordsFollowThePolledChannels) {
    struct Case {
        const char* name;
        std::vector<std::string> requests;
        std::vector<std::uint8_t> channels; // channels expected in the second after
    };
    // Unpolled channels keep their slot in the cycle: with mask 0x05 one second holds one record
    // of channel 0 and one of channel 2, not eight records shared between them.
    const std::vector<Case> cases{
        {"stopped measurement sends nothing", {":014CFFB4\r\n", ":013300CC\r\n"}, {}},
        {"active mode off sends nothing", {":014CFFB4\r\n", ":014C00B3\r\n"}, {}},
        {"mask 0x05 sends channels 1 and 3", {":014CFFB4\r\n", ":013305C7\r\n"}, {0, 2}},
    };
    for (const auto& c : cases) {
        auto unit = makeUnit();
        for (const auto& request : c.requests) {
            unit.receive(request, 0ms);
        }
        std::vector<std::uint8_t> channels;
        for (const auto& [t, record] : recordsBetween(unit, 0ms, 1000ms)) {
            channels.push_back(record.data[2]);
        }
        EXPECT_EQ(channels, c.channels) << c.name;
    }
}

TEST_F(UnitModelTest, ActiveAtPowerOnNeedsNoCommand) {
    auto unit = makeUnit({.activeAtPowerOn = true});
    EXPECT_FALSE(recordsBetween(unit, 0ms, 1000ms).empty());
}

// The event loop sleeps until nextDeadline(); ticking only then must not miss anything.
TEST_F(UnitModelTest, DeadlinesAloneDriveActiveMode) {
    auto unit = makeUnit({.activeAtPowerOn = true});
    std::vector<std::uint8_t> channels;
    // Sixteen records are two full cycles, 2 s at 125 ms each, which the 2100 ms bound below
    // allows with little to spare.
    while (channels.size() < 16) {
        const auto deadline = unit.nextDeadline();
        ASSERT_TRUE(deadline.has_value());
        ASSERT_LE(*deadline, 2100ms);
        for (const auto& frame : framesOf(unit.tick(*deadline))) {
            channels.push_back(frame.data[2]);
        }
    }
    EXPECT_EQ(channels,
              (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(UnitModelTest, LoaderIgnoresFramesAndLeavesOnE) {
    auto unit = makeUnit({.activeAtPowerOn = true});
    EXPECT_EQ(wireOf(unit.receive(":0147B8\r\n", 0ms)), ":0147B8\r\n");
    EXPECT_TRUE(unit.inLoader());
    EXPECT_EQ(wireOf(unit.receive(":0132CD\r\n", 10ms)), "");
    // Active mode was on, so up to 3000 ms about 24 records would show if the loader let them
    // through.
    EXPECT_EQ(wireBetween(unit, 10ms, 3000ms), "") << "no records, and no 'Y' unless asked for";
    // 'E' and the next request often arrive together.
    EXPECT_EQ(wireOf(unit.receive("E:0132CD\r\n", 3000ms)), ":0132FFCE\r\n");
    EXPECT_FALSE(unit.inLoader());
}

TEST_F(UnitModelTest, LoaderAnnouncesItselfWithY) {
    auto unit = makeUnit({.announcesLoaderReady = true});
    unit.receive(":0147B8\r\n", 1000ms);
    // 'Y' is due 500 ms after the loader was entered: 1000 + 500 = 1500.
    EXPECT_EQ(unit.nextDeadline(), 1500ms);
    EXPECT_EQ(wireOf(unit.tick(1499ms)), "");
    unit.receive(std::string(1, '\x40'), 1499ms);
    EXPECT_FALSE(unit.programmerReplied()) << "0x40 only counts as the reply to 'Y'";
    EXPECT_EQ(wireOf(unit.tick(1500ms)), "Y");
    EXPECT_EQ(wireOf(unit.tick(5000ms)), "") << "'Y' is sent once";
    unit.receive(std::string(1, '\x40'), 1600ms);
    EXPECT_TRUE(unit.programmerReplied());
    EXPECT_TRUE(unit.inLoader());
}

// Silence comes back as a default Frame; the page test checks for silence with receive() directly.
// Requests go out at 0 ms, so repeated calls do not advance time.
Frame ask(UnitModel& unit, std::uint8_t command, Bytes data) {
    const auto frames =
        framesOf(unit.receive(encodeFrame(Frame{1, command, std::move(data)}), 0ms));
    return frames.empty() ? Frame{} : frames.front();
}

TEST_F(UnitModelTest, SettingsImagePagesAreReadWrittenAndSigned) {
    SettingsImage image{};
    for (std::size_t k = 0; k < image.size(); ++k) {
        // Adding the page number keeps pages apart: 7 * 256 is a multiple of 256, so k * 7 alone
        // would repeat every two pages.
        image[k] = static_cast<std::uint8_t>(k * 7 + k / 128);
    }
    auto unit = makeUnit({.image = image});
    // The answer is the page number and 128 bytes; page 5 starts at 5 * 128 = 640.
    const Frame page5 = ask(unit, command::readPage, {5});
    ASSERT_EQ(page5.data.size(), 129U);
    EXPECT_EQ(page5.data[0], 5);
    EXPECT_TRUE(std::equal(page5.data.begin() + 1, page5.data.end(), image.begin() + 640));
    const auto signature = [&] { return ask(unit, command::imageSignature, {}).data; };
    const std::uint16_t crc = CalcCrc16(image);
    EXPECT_EQ(signature(),
              (Bytes{static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)}));

    // Page 219 is the last one. The braces make one element of value 219, and resize() appends the
    // 128 data bytes.
    Bytes write{219};
    write.resize(129, 0xA5);
    EXPECT_EQ(ask(unit, command::writePage, write).data, Bytes{219});
    // The same change made to the local copy lets one comparison show both the write and that
    // other pages are untouched.
    std::fill(image.end() - 128, image.end(), 0xA5);
    EXPECT_EQ(unit.image(), image);
    EXPECT_NE(signature().at(0) * 256 + signature().at(1), crc);

    for (const auto& [command, data] : {std::pair{command::readPage, Bytes{220}},
                                        std::pair{command::writePage, Bytes{3, 1, 2}}}) {
        EXPECT_TRUE(unit.receive(encodeFrame(Frame{1, command, data}), 0ms).empty())
            << "page out of range or short page: no answer";
    }
}

// Writes a set of blocks in each acknowledgement form, then reads them back. The form may change
// acknowledgements and one byte of certain read answers, but not stored data, refusals or other
// answers; a second unit in the default form gives the expected values.
TEST_F(UnitModelTest, AckFormsShapeOnlyWhatTheConfiguratorLeavesUnread) {
    // 28 bytes are the channel and 27 constants; the 130 below are two leading numbers and 128
    // data bytes.
    Bytes writeConstants(28, 0x11);
    writeConstants[0] = 3;
    Bytes writePage(130, 0x22);
    writePage[0] = 4;
    writePage[1] = 2;
    Bytes writeCommon(20, 0);
    writeCommon[0] = 0x1F;
    // Acknowledgements: full as today, none and page as given, echo the request.
    struct Ack {
        std::uint8_t command;
        Bytes request;
        Bytes full, none, page;
    };
    const std::vector<Ack> acks{
        {command::writeConstants, writeConstants, {3}, {}, {3}},
        {command::writeTablePage, writePage, {4, 2}, {}, {2}},
        {command::writeErrorTable, {5, 1, 0x00, 0x19, 0x05}, {5}, {}, {5}},
        {command::writeCommon, writeCommon, {}, {}, {}},
        {command::writeRelays, {0x95, 0x33, 0x47, 0x05, 0x80, 0x99, 0x22, 0x11}, {}, {}, {}},
        {command::setClock, {5, 7, 14, 3, 3, 24, 0, 0}, {}, {}, {}},
    };
    // Read answers: one byte nobody reads takes the form's value; full and echo keep it.
    struct Read {
        std::uint8_t command;
        Bytes request;
        std::size_t openByte;
        std::uint8_t none, page;
    };
    // In the three signature rows the Page value is the requested number plus one, so 3 gives 4;
    // None puts 0 there.
    const std::vector<Read> reads{
        {command::constantsSignature, {3}, 0, 0, 4},
        {command::readTablePage, {4, 2}, 1, 0, 1},
        {command::tableSignature, {4}, 0, 0, 5},
        {command::errorTableSignature, {5}, 0, 0, 6},
    };
    // Refusals and every other answer are the same in every form.
    const std::vector<std::pair<std::uint8_t, Bytes>> unchanged{
        {command::writeErrorTable, {1, 0xFF}},
        {command::writeConstants, {2, 1, 2}},
        {command::readConstants, {3}},
        {command::readRelays, {}},
        {command::readPage, {0}},
        {command::status, {}},
    };
    for (const AckForm form : {AckForm::Full, AckForm::None, AckForm::Page, AckForm::Echo}) {
        SCOPED_TRACE(static_cast<int>(form));
        auto unit = makeUnit({.ackForm = form});
        // Receives the same requests as unit, so both hold the same data and differ at most in
        // their form.
        auto reference = makeUnit();
        for (const auto& a : acks) {
            const Bytes expected = form == AckForm::Full   ? a.full
                                   : form == AckForm::None ? a.none
                                   : form == AckForm::Page ? a.page
                                                           : a.request;
            const Frame answer = ask(unit, a.command, a.request);
            EXPECT_EQ(answer, (Frame{1, a.command, expected})) << "CMD" << int{a.command};
            ask(reference, a.command, a.request);
            if (form == AckForm::Echo) {
                EXPECT_EQ(encodeFrame(answer), encodeFrame(Frame{1, a.command, a.request}));
            }
        }
        for (const auto& r : reads) {
            Frame expected = ask(reference, r.command, r.request);
            ASSERT_GT(expected.data.size(), r.openByte);
            if (form == AckForm::None || form == AckForm::Page) {
                expected.data[r.openByte] = form == AckForm::None ? r.none : r.page;
            }
            EXPECT_EQ(ask(unit, r.command, r.request), expected)
                << "CMD" << int{r.command} << ": the writes took, the signature is the same";
        }
        for (const auto& [cmd, request] : unchanged) {
            EXPECT_EQ(ask(unit, cmd, request), ask(reference, cmd, request)) << "CMD" << int{cmd};
        }
    }
}

// Counts requests carried out, not requests received: those refused, too short or meant for
// another address are left out.
TEST_F(UnitModelTest, CountsEachCommandCarriedOut) {
    auto unit = makeUnit();
    ask(unit, command::measurement, {0}); // a reading for the auto-setting to work from
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ask(unit, command::minimumAutoSet, {0, 0x04, 0xE2}).command,
                  command::minimumAutoSet);
    }
    EXPECT_EQ(ask(unit, command::minimumAutoSet, {1, 0x04, 0xE2}).command, 0xE2)
        << "no reading on channel 2 yet";
    ask(unit, command::writeErrorTable, {1, 0xFF});
    ask(unit, command::minimumAutoSet, {0}); // too short: ignored
    unit.receive(":0232CC\r\n", 0ms);        // another unit's
    ask(unit, command::status, {});
    EXPECT_EQ(unit.timesApplied(command::minimumAutoSet), 3U);
    EXPECT_EQ(unit.timesApplied(command::writeErrorTable), 0U);
    // Comparing the whole map shows that a refused command has no entry, while timesApplied()
    // gives 0 for it.
    EXPECT_EQ(unit.appliedCounts(),
              (std::map<std::uint8_t, unsigned>{
                  {command::status, 1}, {command::measurement, 1}, {command::minimumAutoSet, 3}}));
}

TEST_F(UnitModelTest, DefaultImageIsTheConfiguratorsDefault) {
    EXPECT_EQ(makeUnit().image(), DefaultSettingsImage());
}

// Statuses and lengths per channel over a few cycles of the mix.
TEST_F(UnitModelTest, RecordMixShowsEveryStatusLengthAndAlarm) {
    for (const bool allConnected : {false, true}) {
        auto unit = makeUnit({.mixedRecords = true, .allConnected = allConnected});
        std::map<int, std::set<std::pair<std::size_t, int>>> seen; // channel: (length, status)
        std::set<int> alarms;
        // Queries are all made at 0 ms, so what changes between rounds comes from repeated asking,
        // not from time; 12 rounds are enough to meet the variants listed below.
        for (int round = 0; round < 12; ++round) {
            for (std::uint8_t channel = 0; channel < kChannelCount; ++channel) {
                const Frame record = ask(unit, command::measurement, {channel});
                seen[channel + 1].insert({record.data.size(), record.data.at(1)});
                // Channel 3 in the numbering from 1 used for seen; its byte 5 carries the alarm.
                if (channel == 2) {
                    alarms.insert(record.data.at(5));
                }
            }
        }
        using Seen = std::set<std::pair<std::size_t, int>>;
        // Sets must match exactly, so an unlisted pair fails as well as a missing one. Status 0
        // comes with 66 or 60 bytes, 1 with 66, and 2 and 4 with 3.
        EXPECT_EQ(seen[1], (Seen{{66, 0}}));
        EXPECT_EQ(seen[2], (Seen{{60, 0}}));
        EXPECT_EQ(seen[6], (Seen{{66, 0}, {66, 1}}));
        // allConnected replaces the 3-byte status 4 of channel 7 with full valid records; the
        // other channels checked here are the same in both runs.
        EXPECT_EQ(seen[7], (allConnected ? Seen{{66, 0}} : Seen{{3, 4}}));
        EXPECT_EQ(seen[8], (Seen{{66, 0}, {3, 2}}));
        EXPECT_EQ(alarms, (std::set<int>{0, 1, 2, 4}));
    }
}

} // namespace
} // namespace tl7r::sim
