#pragma once

#include "core/foundation/line_constants.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The eight relay outputs: one code byte each. Bits 0..3 the channel 1..8 of the kinds that
// watch one channel, bits 4..6 the kind of purpose, bit 7 the active state ("Лог 1").
namespace tl7r::relay_codes {

inline constexpr std::size_t kPurposeCount = 29;
inline constexpr std::uint8_t kActiveHigh = 0x80;
inline constexpr const char* kLow = "Лог 0";
inline constexpr const char* kHigh = "Лог 1";
inline constexpr const char* kUnused = "Не используется.";

// The purposes in the order the dialog offers them; entry i has Code(i).
const std::array<std::string, kPurposeCount>& Purposes();
std::uint8_t PurposeCode(std::size_t index);
inline constexpr std::array<const char*, 2> kStates{kLow, kHigh};

// What the purpose cell shows for a code. A code that no entry gives exactly (a one-channel
// kind whose channel is 0 or above 8, a channel nibble on any other kind) is shown as its
// hexadecimal value ("0x19", "0x47") and written back as it came.
std::string PurposeText(std::uint8_t code);
std::string StateText(std::uint8_t code);

// The code of a row. A purpose text that is no entry and no hexadecimal value (an empty
// cell) is "Не используется.".
std::uint8_t Code(const std::string& purpose, const std::string& state);

// The 128 bytes of the block in the image: the codes, 0xFF after them.
std::vector<std::uint8_t> Region(std::span<const std::uint8_t> codes);

} // namespace tl7r::relay_codes
