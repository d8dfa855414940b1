#pragma once

#include "core/link/link_buffers.h"
#include "core/protocol/answer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tl7r::test {

// A frame as the decoder leaves it: address, answer byte, data, LRC, and how many of them.
struct DecodedFrame {
    std::array<std::uint8_t, kReceiveBufferSize> receive{};
    int decodedLength = 0;
};

// The answer as the dispatcher hands it on: bounded by the decoded length.
inline Answer decodedAnswer(const DecodedFrame& frame) {
    return Answer{frame.receive[kAnswerAddressIndex], frame.receive[kAnswerByteIndex],
                  std::span<const std::uint8_t>(&frame.receive[kAnswerDataIndex],
                                                static_cast<std::size_t>(frame.decodedLength - 3))};
}

} // namespace tl7r::test
