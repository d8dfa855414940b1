#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tl7r {

// A few words of Russian for what a command does, e.g. "измерения" for CMD52; empty for a
// number the unit does not know.
std::string_view CommandName(std::uint8_t command);

// How a frame's command byte reads in a log: "CMD52 измерения"; an error answer (bit 7 set)
// "CMD53 отказ: запись констант канала"; an unknown one "CMD12".
std::string CommandTitle(std::uint8_t commandByte);

} // namespace tl7r
