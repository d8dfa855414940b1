#include "bus_line.h"
#include "line_frames.h"
#include "unit_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tl7r::sim {
namespace {

// What a PC's receiver makes of the bytes, as leniently as the configurator's: NUL bytes
// are skipped, ':' starts a frame and CR LF ends it, and each pair of characters counts as
// the byte the unit's own digit arithmetic gives, hex digit or not. A frame passes when it
// holds whole pairs and they sum to 0.
struct PcReading {
    std::size_t frames = 0;
    std::size_t accepted = 0;
};

std::uint8_t lenientDigit(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return static_cast<std::uint8_t>(byte < 0x3A ? byte - 0x30 : byte - 0x37);
}

bool passesLeniently(const std::string& digits) {
    if (digits.empty() || digits.size() % 2 != 0) {
        return false;
    }
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        sum =
            static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(lenientDigit(digits[i]) * 16 |
                                                                      lenientDigit(digits[i + 1])));
    }
    return sum == 0;
}

PcReading readAsThePcDoes(const std::string& line) {
    PcReading reading;
    std::string text;
    bool inFrame = false;
    for (const char c : line) {
        if (c == '\0') {
            continue;
        }
        if (c == ':') {
            text.clear();
            inFrame = true;
            continue;
        }
        if (!inFrame) {
            continue;
        }
        text += c;
        if (text.ends_with("\r\n")) {
            ++reading.frames;
            if (passesLeniently(text.substr(0, text.size() - 2))) {
                ++reading.accepted;
            }
            inFrame = false;
        }
    }
    return reading;
}

// The answers a bus scan and a whole-image read bring from every address, sent by two or
// three units at once: the PC sees one frame each time, and never one that passes.
TEST(BusLine, UnitsAnsweringTogetherGiveOneFrameThatNeverPasses) {
    // Sized first: a braced list grown by insert draws a false overflow warning from GCC 12.
    Bytes info(4 + firmware::identifier.size() + 1, 0);
    info[0] = firmware::day;
    info[1] = firmware::month;
    info[2] = firmware::year;
    info[3] = firmware::version;
    std::copy(firmware::identifier.begin(), firmware::identifier.end(), info.begin() + 4);
    Bytes page(1 + 128, 0xFF);
    page[0] = 3;
    for (unsigned address = 0; address <= 255; ++address) {
        const auto a = static_cast<std::uint8_t>(address);
        for (const Frame& answer :
             {Frame{a, command::status, {0xFF}}, Frame{a, command::status, {0x00}},
              Frame{a, command::unitInfo, info}, Frame{a, command::readPage, page}}) {
            const std::string text = encodeFrame(answer);
            for (const std::size_t units : {2U, 3U}) {
                const std::string line = collide(std::vector<std::string>(units, text));
                const PcReading reading = readAsThePcDoes(line);
                EXPECT_EQ(reading.frames, 1U) << units << " units: " << text;
                EXPECT_EQ(reading.accepted, 0U) << units << " units: " << text;
            }
        }
    }
}

TEST(BusLine, DifferentAnswersCollideToo) {
    const std::string first = encodeFrame(Frame{5, command::status, {0xFF}});
    const std::string second = encodeFrame(Frame{5, command::status, {0x0F}});
    const std::string line = collide({first, second});
    EXPECT_EQ(line.size(), first.size() + collisionLagChars);
    EXPECT_TRUE(line.starts_with(':'));
    EXPECT_TRUE(line.ends_with("\r\n"));
    EXPECT_EQ(readAsThePcDoes(line).accepted, 0U);
}

TEST(BusLine, ALoneTransmissionPassesUntouched) {
    const std::string text = encodeFrame(Frame{17, command::status, {0xFF}});
    EXPECT_EQ(collide({text}), text);
    EXPECT_EQ(readAsThePcDoes(text).accepted, 1U) << "the reading above passes a clean frame";
    EXPECT_EQ(collide({}), "");
}

TEST(BusLine, BytesAtAnotherSpeedNeverFormAFrame) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
    }
    const std::string received =
        atWrongSpeed(everyByte + encodeFrame(Frame{1, command::status, {0xFF}}));
    EXPECT_EQ(received.size(), everyByte.size() + 11);
    EXPECT_TRUE(std::all_of(received.begin(), received.end(),
                            [](char c) { return (static_cast<unsigned char>(c) & 0x80U) != 0; }));
    EXPECT_EQ(readAsThePcDoes(received).frames, 0U);
}

} // namespace
} // namespace tl7r::sim
