#pragma once

#include <cstddef>
#include <cstdint>

namespace tl7r {

inline constexpr std::uint8_t kFrameStart = ':';
inline constexpr std::uint8_t kCR = 0x0D;
inline constexpr std::uint8_t kLF = 0x0A;

// The byte of two hex characters, with the unit's unchecked digit arithmetic.
std::uint8_t HexPairValue(std::uint8_t high, std::uint8_t low);

// Two's complement of the 8-bit sum, so that a whole frame sums to 0.
std::uint8_t CalcLrc(const std::uint8_t* bytes, std::size_t count);

// Writes ':' + two upper-case hex digits per byte + CR LF and returns its length
// (2 * count + 3). The caller has already put the LRC among the bytes.
// Returns 0 and writes nothing when the text would not fit.
std::size_t EncodeFrame(const std::uint8_t* bytes, std::size_t count, char* text,
                        std::size_t textCapacity);

enum class DecodeResult {
    Ok,
    BadLrc,
    // No digits, or an odd number of them, between ':' and CR LF.
    Malformed,
};

// Decodes the frame text buffer[0 .. textLength) (':' through CR LF) in place:
// buffer[0..n) become the bytes address through LRC, followed by CR LF.
// Reads nothing at or past textLength. The digits are not validated: a character
// that is no hex digit only surfaces as a failed check, as the unit expects.
DecodeResult DecodeFrame(std::uint8_t* buffer, std::size_t textLength, int& decodedLength);

} // namespace tl7r
