/*
 * Folds a block into a 16-bit signature one bit at a time, lowest bit of each byte first, without
 * a lookup table; an empty block gives 0.
 */
#include "core/settings/crc16.h"

namespace tl7r {

std::uint16_t CalcCrc16(std::span<const std::uint8_t> data) {
    constexpr std::uint16_t kPolynomial = 0xA001;
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : data) {
        unsigned value = byte;
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = ((crc ^ value) & 1U) != 0;
            crc = static_cast<std::uint16_t>(crc >> 1);
            if (carry) {
                crc ^= kPolynomial;
            }
            value >>= 1;
        }
    }
    return crc;
}

} // namespace tl7r
