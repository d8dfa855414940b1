#include "core/link/echo_filter.h"

#include "core/foundation/line_constants.h"
#include "core/link/frame_codec.h"

#include <string_view>

namespace tl7r {
namespace {

// ':' and the two digits of the address come before the command byte.
constexpr std::size_t kCommandDigit = 3;

std::string_view textOf(const std::uint8_t* text, std::size_t length) {
    return {reinterpret_cast<const char*>(text), length};
}

int commandOf(const std::uint8_t* text, std::size_t length) {
    if (length < kCommandDigit + 2) {
        return -1;
    }
    return HexPairValue(text[kCommandDigit], text[kCommandDigit + 1]);
}

} // namespace

void EchoFilter::setEnabled(bool enabled) {
    enabled_ = enabled;
    awaited_.clear();
    dropped_.clear();
    taken_.clear();
}

void EchoFilter::reset() {
    echoes_ = LineEchoes::Unknown;
    awaited_.clear();
    dropped_.clear();
    taken_.clear();
    sentCommand_ = -1;
}

void EchoFilter::probeEnded() {
    if (enabled_ && echoes_ == LineEchoes::Unknown) {
        echoes_ = LineEchoes::No;
    }
}

void EchoFilter::frameSent(const std::uint8_t* text, std::size_t length) {
    if (!enabled_) {
        return;
    }
    awaited_.assign(textOf(text, length));
    dropped_.clear();
    taken_.clear();
    sentCommand_ = commandOf(text, length);
}

bool EchoFilter::answersSent(const std::uint8_t* text, std::size_t length) const {
    const int command = commandOf(text, length);
    return sentCommand_ >= 0 &&
           (command == sentCommand_ || command == (sentCommand_ | kErrorAnswerBit));
}

bool EchoFilter::takeEcho(const std::uint8_t* text, std::size_t length) {
    if (!enabled_) {
        return false;
    }
    const std::string_view frame = textOf(text, length);
    if (!awaited_.empty() && frame == awaited_) {
        awaited_.clear();
        const bool mayBeAnswer =
            sentCommand_ >= 0 && repeating_.test(static_cast<std::size_t>(sentCommand_));
        if (mayBeAnswer && echoes_ == LineEchoes::No) {
            return false; // the unit's answer, the same bytes as its request
        }
        if (mayBeAnswer && echoes_ == LineEchoes::Unknown) {
            taken_.assign(frame);
            return false;
        }
        if (!mayBeAnswer) {
            echoes_ = LineEchoes::Yes; // only the converter sends such a frame
        }
        dropped_.assign(frame);
        return true;
    }
    if (!taken_.empty() && frame == taken_) {
        // The copy taken was the echo and this is the answer; it has been handled once.
        taken_.clear();
        echoes_ = LineEchoes::Yes;
        return true;
    }
    if (!answersSent(text, length)) {
        return false; // unasked traffic, such as records in active mode, passes by
    }
    if (!dropped_.empty()) {
        echoes_ = LineEchoes::Yes;
    } else if (!awaited_.empty()) {
        echoes_ = LineEchoes::No;
    }
    awaited_.clear();
    dropped_.clear();
    taken_.clear();
    return false;
}

} // namespace tl7r
