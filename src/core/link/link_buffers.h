#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tl7r {

inline constexpr std::size_t kTransmitBufferSize = 700;
inline constexpr std::size_t kTransmitTextSize = 604;
inline constexpr std::size_t kReceiveBufferSize = 130000;

// Fixed layout of a request: ':' address command data... LRC CR LF.
inline constexpr std::size_t kAddressIndex = 1;
inline constexpr std::size_t kCommandIndex = 2;
inline constexpr std::size_t kFirstDataIndex = 3;
// Overhead of a request layout around its data: ':' address command LRC CR LF.
inline constexpr int kRequestOverhead = 6;

// In a decoded answer: address, answer byte, then data byte k at 2 + k.
inline constexpr std::size_t kAnswerAddressIndex = 0;
inline constexpr std::size_t kAnswerByteIndex = 1;
inline constexpr std::size_t kAnswerDataIndex = 2;

// The byte areas a request is laid out and encoded in, and a frame is assembled in; the
// line decodes a copy, so the text stays as it came.
struct LinkBuffers {
    std::array<std::uint8_t, kTransmitBufferSize> transmit{};
    std::array<char, kTransmitTextSize> transmitText{};
    std::array<std::uint8_t, kReceiveBufferSize> receive{};
};

} // namespace tl7r
