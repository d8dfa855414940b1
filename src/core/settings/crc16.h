#pragma once

#include <cstdint>
#include <span>

namespace tl7r {

// CRC-16/ARC, the signature the unit computes over a block: reflected
// polynomial 0xA001, initial value 0, no final inversion.
std::uint16_t CalcCrc16(std::span<const std::uint8_t> data);

} // namespace tl7r
