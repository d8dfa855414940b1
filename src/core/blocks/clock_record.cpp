/*
 * Turns the unit's six-byte clock record into text and the PC's time into such a record. The enum
 * Byte gives the byte order for reading, and SetRequest lists its values in that same order, so
 * the two must change together.
 */
#include "core/blocks/clock_record.h"

namespace tl7r::clock_record {
namespace {

constexpr int kCentury = 2000;

enum Byte : std::size_t { Second, Minute, Hour, Day, Month, Year };

// Values from the unit are shown whole, 100 and beyond included; below 10 with a 0.
std::string twoDigits(int value) {
    return (value >= 0 && value < 10 ? "0" : "") + std::to_string(value);
}

std::string fourDigits(int value) {
    std::string text = std::to_string(value);
    return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

// Going through unsigned keeps the low eight bits of a negative value as well: -1 becomes 255.
std::uint8_t low8(int value) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFFU);
}

} // namespace

// The year 2024 goes out as 24; UnitText and IsoText add the century back.
std::array<std::uint8_t, kSize + 2> SetRequest(const LocalDateTime& time) {
    return {low8(time.second),
            low8(time.minute),
            low8(time.hour),
            low8(time.day),
            low8(time.month),
            low8(time.year - kCentury),
            0,
            0};
}

std::string UnitText(std::span<const std::uint8_t> record) {
    if (record.size() < kSize) {
        return kUnknown;
    }
    // A year byte gives 2000 to 2255, so it needs no padding.
    return twoDigits(record[Day]) + "." + twoDigits(record[Month]) + "." +
           std::to_string(record[Year] + kCentury) + "  " + twoDigits(record[Hour]) + ":" +
           twoDigits(record[Minute]) + ":" + twoDigits(record[Second]);
}

std::string IsoText(std::span<const std::uint8_t> record) {
    if (record.size() < kSize) {
        return {};
    }
    return fourDigits(record[Year] + kCentury) + "-" + twoDigits(record[Month]) + "-" +
           twoDigits(record[Day]) + " " + twoDigits(record[Hour]) + ":" +
           twoDigits(record[Minute]) + ":" + twoDigits(record[Second]);
}

std::string PcText(const LocalDateTime& time) {
    std::string text =
        twoDigits(time.day) + "." + twoDigits(time.month) + "." + fourDigits(time.year);
    // Midnight is exact to the second: 00:00:01 is shown with its time.
    if (time.hour == 0 && time.minute == 0 && time.second == 0) {
        return text;
    }
    // The hour has no leading zero here, unlike in UnitText: "9:05:00".
    return text + " " + std::to_string(time.hour) + ":" + twoDigits(time.minute) + ":" +
           twoDigits(time.second);
}

} // namespace tl7r::clock_record
