#include "cli/exchange.h"

#include "cli/exit_status.h"
#include "core/link/frame_codec.h"

#include <array>

namespace tl7r::cli {

namespace {

// Far longer than any frame of the protocol: a text without its end is given up.
constexpr std::size_t maxFrameText = 1024;

std::string requestText(std::uint8_t address, std::uint8_t command, const Bytes& data) {
    Bytes bytes{address, command};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(CalcLrc(bytes.data(), bytes.size()));
    std::string text(frameChars(data.size()), '\0');
    text.resize(EncodeFrame(bytes.data(), bytes.size(), text.data(), text.size()));
    return text;
}

} // namespace

Exchange::Exchange(SerialLine& line, std::chrono::milliseconds timeout, unsigned retries)
    : line_(line), timeout_(timeout), retries_(retries) {}

Answer Exchange::request(std::uint8_t address, std::uint8_t command, const Bytes& data,
                         const Accept& accept) {
    const std::string text = requestText(address, command, data);
    for (unsigned attempt = 0; attempt <= retries_; ++attempt) {
        // Whatever is still on the way belongs to an earlier try and must not pass for
        // the answer to this one.
        line_.purge();
        pending_.clear();
        frame_.clear();
        line_.write(text);
        if (auto answer = awaitAnswer(command, Clock::now() + timeout_, accept)) {
            return *answer;
        }
    }
    throw CliError(ExitStatus::noAnswer, "no answer to CMD" + std::to_string(command) + " after " +
                                             std::to_string(retries_ + 1) + " tries");
}

std::optional<Answer> Exchange::awaitAnswer(std::uint8_t command, Clock::time_point deadline,
                                            const Accept& accept) {
    while (auto answer = nextFrame(deadline)) {
        if ((answer->command & ~errorFlag) == command &&
            (answer->refused() || !accept || accept(*answer))) {
            return answer;
        }
    }
    return std::nullopt;
}

void Exchange::sendRaw(const std::string& bytes) {
    line_.purge();
    line_.write(bytes);
}

std::optional<Answer> Exchange::nextFrame(Clock::time_point deadline) {
    while (true) {
        while (!pending_.empty()) {
            const char c = pending_.front();
            pending_.erase(0, 1);
            if (auto answer = takeFrame(c)) {
                return answer;
            }
        }
        pending_ = line_.readSome(deadline);
        if (pending_.empty()) {
            return std::nullopt;
        }
    }
}

// ':' starts a frame (again), CR LF ends it; frames that do not check out are dropped.
std::optional<Answer> Exchange::takeFrame(char c) {
    if (c == static_cast<char>(kFrameStart)) {
        frame_.assign(1, c);
        return std::nullopt;
    }
    if (frame_.empty()) {
        return std::nullopt;
    }
    frame_ += c;
    if (frame_.size() > maxFrameText) {
        frame_.clear();
        return std::nullopt;
    }
    if (!frame_.ends_with("\r\n")) {
        return std::nullopt;
    }
    Bytes buffer(frame_.begin(), frame_.end());
    frame_.clear();
    int length = 0;
    if (DecodeFrame(buffer.data(), buffer.size(), length) != DecodeResult::Ok || length < 3) {
        return std::nullopt;
    }
    const auto end = buffer.begin() + (length - 1); // the LRC is not data
    return Answer{buffer[0], buffer[1], Bytes(buffer.begin() + 2, end)};
}

} // namespace tl7r::cli
