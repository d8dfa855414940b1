// One request and its answer over the line: frames in and out, waiting with a deadline,
// and asking again when the unit stays silent.
#pragma once

#include "cli/serial_line.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tl7r::cli {

using Bytes = std::vector<std::uint8_t>;

struct Answer {
    std::uint8_t address = 0;
    std::uint8_t command = 0; // the answer byte: the request's command, bit 7 set on refusal
    Bytes data;

    bool refused() const { return (command & 0x80U) != 0; }
};

constexpr std::uint8_t errorFlag = 0x80;

// Characters of a frame with this many data bytes on the line.
constexpr std::size_t frameChars(std::size_t dataBytes) {
    return 1 + 2 * (dataBytes + 3) + 2;
}

class Exchange {
public:
    using Clock = SerialLine::Clock;
    // Tells the answer to this request from a late one to an earlier request of the same
    // command, e.g. by its page number. Error answers carry nothing to tell them apart by
    // and are always taken.
    using Accept = std::function<bool(const Answer&)>;

    Exchange(SerialLine& line, std::chrono::milliseconds timeout, unsigned retries);

    // Sends the request and returns the first answer with its answer byte (or the error
    // form of it), whichever unit address it comes from. Throws a no-answer CliError
    // once every try has met silence.
    Answer request(std::uint8_t address, std::uint8_t command, const Bytes& data = {},
                   const Accept& accept = {});

    // A further answer to `command` arriving before the deadline, e.g. search progress.
    std::optional<Answer> awaitAnswer(std::uint8_t command, Clock::time_point deadline,
                                      const Accept& accept = {});

    // Bytes that are no frame, such as the loader's.
    void sendRaw(const std::string& bytes);

    std::chrono::milliseconds timeout() const { return timeout_; }

private:
    std::optional<Answer> nextFrame(Clock::time_point deadline);
    std::optional<Answer> takeFrame(char c);

    SerialLine& line_;
    std::chrono::milliseconds timeout_;
    unsigned retries_;
    std::string pending_; // what has been read but not yet looked at
    std::string frame_;   // the frame text being collected, from its ':'
};

} // namespace tl7r::cli
