#pragma once

#include <cstddef>
#include <cstdint>

namespace tl7r {

// What the unit is, as every layer sees it: the configurator, the command-line tool and the
// simulator all take these from here, so that no second copy can drift from the unit.

// The unit measures on eight channels; every per-channel table, block and poll cycle has this
// many entries.
inline constexpr int kChannelCount = 8;

// The unit drives eight relays; their codes open the relay block.
inline constexpr std::size_t kRelayCount = 8;

// The unit refuses a request by answering with bit 7 set on the command number.
inline constexpr std::uint8_t kErrorAnswerBit = 0x80;

} // namespace tl7r
