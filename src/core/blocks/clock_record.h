#pragma once

#include "core/platform/clock.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tl7r::clock_record {

// The unit's calendar clock on the line: seconds, minutes, hours, day, month, year − 2000,
// each a plain byte.
inline constexpr std::size_t kSize = 6;
// What the unit shows before it has answered, and after an answer too short to show.
inline constexpr const char* kUnknown = "________        __:__:__";

// The CMD77 request: the record of the PC's time and two bytes 0.
std::array<std::uint8_t, kSize + 2> SetRequest(const LocalDateTime& time);

// "03.03.2024  14:07:05"; kUnknown for a record shorter than kSize.
std::string UnitText(std::span<const std::uint8_t> record);

// "2024-03-03 14:07:05", as the command-line tool prints it; empty for a short record.
std::string IsoText(std::span<const std::uint8_t> record);

// The PC's time as the dialog shows it: date and time, the date alone at midnight.
std::string PcText(const LocalDateTime& time);

} // namespace tl7r::clock_record
