#pragma once

#include "core/foundation/line_constants.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tl7r {

// One decoded answer as its handler sees it. The data view is bounded by what the
// frame carried and lives only as long as the call it is handed to; a handler that
// keeps an answer copies it into an OwnedAnswer.
struct Answer {
    std::uint8_t address = 0;
    std::uint8_t answerByte = 0;
    std::span<const std::uint8_t> data;

    bool isError() const { return (answerByte & kErrorAnswerBit) != 0; }
    // The command this answers, with the error flag taken off.
    std::uint8_t command() const {
        return static_cast<std::uint8_t>(answerByte & ~kErrorAnswerBit);
    }
    bool has(std::size_t count) const { return data.size() >= count; }
};

struct OwnedAnswer {
    std::uint8_t address = 0;
    std::uint8_t answerByte = 0;
    std::vector<std::uint8_t> data;

    OwnedAnswer() = default;
    explicit OwnedAnswer(const Answer& answer)
        : address(answer.address), answerByte(answer.answerByte),
          data(answer.data.begin(), answer.data.end()) {}
    Answer view() const { return Answer{address, answerByte, data}; }
    bool isError() const { return (answerByte & kErrorAnswerBit) != 0; }
};

} // namespace tl7r
