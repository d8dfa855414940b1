#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tl7r::common_block {

// The unit-wide switches, one bit each in byte 0 of the block.
struct Option {
    const char* name;
    const char* caption;
    std::uint8_t mask;
};

inline constexpr std::array<Option, 5> kOptions{{
    {"ActiveReg", "Активный режим (КРТ выдает CMD52 без запроса)", 0x01},
    {"ChkUseOBEH", "Выдача информации для ОВЕН СМИ-1", 0x02},
    {"ChkUseCalendar", "Использовать встроенный календарь", 0x04},
    {"ChkUseAdditionalGradTable", "Использовать таблицу коррекции влажности", 0x08},
    {"ChkPlotnostWithVlag", "Расчет плотности с учетом влажности", 0x10},
}};

// Bits 5 to 7 mean nothing to the configurator and are never written.
inline constexpr std::uint8_t kKnownOptions = 0x1F;

// The 128 bytes of the block in the image: the flags, 19 zeros, 0xFF after the 20 bytes
// the unit knows.
std::vector<std::uint8_t> Region(std::uint8_t flags);

// The known flags of a stored block; byte 1 and the rest play no part.
std::uint8_t Flags(std::span<const std::uint8_t> region);

} // namespace tl7r::common_block
