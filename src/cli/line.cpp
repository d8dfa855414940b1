#include "cli/line.h"

#include "core/protocol/commands.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <array>
#include <cstdio>
#include <span>
#include <utility>

namespace tl7r::cli {

namespace {

// QSerialPort writes from the event loop and drops what it still holds when the port
// closes; a bare byte gets this long beyond its own line time to leave.
constexpr std::chrono::milliseconds rawByteMargin{50};

std::string hexByte(unsigned byte) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", byte & 0xFFU);
    return text.data();
}

} // namespace

CliError stopError(const ExchangeStop& stop, const std::string& what, int tries) {
    std::string request = "CMD" + std::to_string(stop.command);
    if (!what.empty()) {
        request += " (" + what + ")";
    }
    switch (stop.reason) {
    case StopReason::NoAnswer:
        if (!cmd::RepeatIsHarmless(stop.command)) {
            return CliError(ExitStatus::noAnswer,
                            "no answer to " + request +
                                "; it was sent once, not repeated, and the unit may or may "
                                "not have carried it out");
        }
        return CliError(ExitStatus::noAnswer, "no answer to " + request + " after " +
                                                  std::to_string(tries) +
                                                  (tries == 1 ? " try" : " tries"));
    case StopReason::WrongAnswer:
        // Answers came, but none for this request: to the script as good as none.
        return CliError(ExitStatus::noAnswer, "wrong answer to " + request);
    case StopReason::ErrorAnswer:
        return CliError(ExitStatus::refused,
                        "unit refused " + request + " (answer " + hexByte(stop.answerByte) + ")");
    case StopReason::ShortAnswer:
        return CliError(ExitStatus::refused, "answer to " + request + " too short");
    case StopReason::Cancelled:
    case StopReason::NotSent:
    case StopReason::PortLost:
        break;
    }
    return CliError(ExitStatus::portUnavailable, request + " was not sent");
}

Line::Line(const LineOptions& options, std::ostream& messages)
    : options_(options), prompts_(messages),
      line_(UnitLine::Parts{port_, timers_, prompts_, clock_}) {
    // A command talks to one address and leaves the loader alone.
    line_.unitAddress().set(std::to_string(options_.address));
    line_.setRetries(static_cast<int>(options_.retries));
    line_.portLost.connect([this](const std::string& reason) { portLost(reason); });
    // The converter's copy of a request must never pass for the unit's answer.
    line_.setDropEcho(options_.dropEcho);
    const PortOpenResult opened = line_.open(options_.device, std::to_string(options_.baud));
    if (!opened) {
        prompts_.message(kMessageCaption, PortOpenFailureText(opened), PromptIcon::Error);
        throw CliError(ExitStatus::portUnavailable, "cannot open " + options_.device);
    }
}

Line::~Line() = default;

ExchangeOutcome Line::exchange(ExchangeRequest request) {
    throwIfPortLost();
    if (request.timeoutMs == 0 && options_.timeout) {
        request.timeoutMs = static_cast<int>(options_.timeout->count());
    }
    // Shared with the callbacks: an exchange the port loss leaves behind may still stop later.
    auto outcome = std::make_shared<std::optional<ExchangeOutcome>>();
    request.onAnswer = [this, outcome](const Answer& answer) {
        *outcome = OwnedAnswer(answer);
        wake();
    };
    request.onStop = [this, outcome](const ExchangeStop& stop) {
        *outcome = stop;
        wake();
    };
    // A caller that wants the refusal's reason gets the error answer itself.
    if (request.onRefusal) {
        request.onRefusal = [this, outcome](const Answer& answer) {
            *outcome = OwnedAnswer(answer);
            wake();
        };
    }
    line_.submit(std::move(request));
    runUntil([&outcome] { return outcome->has_value(); }, std::nullopt);
    // The loss ends the exchange too, but the loss is what the command ends with.
    throwIfPortLost();
    if (!outcome->has_value()) {
        // Not from inside the engine's own send, which a failed write reports from.
        line_.cancelAll();
        throwIfPortLost();
    }
    return std::move(**outcome);
}

OwnedAnswer Line::answerOf(ExchangeOutcome outcome, const std::string& what) const {
    if (const auto* stop = std::get_if<ExchangeStop>(&outcome)) {
        throw stopError(*stop, what, line_.retries() + 1);
    }
    auto answer = std::get<OwnedAnswer>(std::move(outcome));
    if (answer.isError()) {
        const auto command = static_cast<std::uint8_t>(answer.answerByte & ~kErrorAnswerBit);
        throw stopError(ExchangeStop{StopReason::ErrorAnswer, command, answer.answerByte}, what,
                        line_.retries() + 1);
    }
    return answer;
}

OwnedAnswer Line::request(std::uint8_t command, std::vector<std::uint8_t> data,
                          std::size_t minAnswerData, std::function<bool(const Answer&)> matches,
                          const std::string& what) {
    ExchangeRequest request;
    request.command = command;
    request.data = std::move(data);
    request.minAnswerData = minAnswerData;
    request.matches = std::move(matches);
    return answerOf(exchange(std::move(request)), what);
}

void Line::keepUnasked(std::uint8_t command) {
    const auto keep = [this, command](const Answer& answer) {
        unasked_[command].emplace_back(answer);
        wake();
    };
    line_.subscribeUnasked(command, keep);
    line_.subscribeUnasked(static_cast<std::uint8_t>(command | kErrorAnswerBit), keep);
}

std::optional<OwnedAnswer> Line::awaitUnasked(std::uint8_t command,
                                              std::chrono::milliseconds patience) {
    auto& kept = unasked_[command];
    runUntil([&kept] { return !kept.empty(); }, patience);
    throwIfPortLost();
    if (kept.empty()) {
        return std::nullopt;
    }
    OwnedAnswer answer = std::move(kept.front());
    kept.pop_front();
    return answer;
}

void Line::sendRaw(std::uint8_t byte) {
    throwIfPortLost();
    if (!line_.writeRaw(std::span(&byte, 1))) {
        throw CliError(ExitStatus::portUnavailable, "cannot write to " + options_.device);
    }
    const auto lineTime = std::chrono::milliseconds(
        (ExchangeEngine::kBitsPerChar * 1000 + options_.baud - 1) / options_.baud);
    runUntil([] { return false; }, lineTime + rawByteMargin);
    throwIfPortLost();
}

void Line::waitUntil(const std::function<bool()>& done) {
    runUntil(done, std::nullopt);
    throwIfPortLost();
}

void Line::runUntil(const std::function<bool()>& done,
                    std::optional<std::chrono::milliseconds> limit) {
    bool timedOut = false;
    QTimer timer;
    if (limit) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, &timedOut] {
            timedOut = true;
            wake();
        });
        timer.start(*limit);
    }
    QEventLoop loop;
    QEventLoop* const outer = std::exchange(waiting_, &loop);
    // A wake before exec would be lost, so the condition is looked at before each run.
    while (!done() && !portLost_ && !timedOut) {
        loop.exec();
    }
    waiting_ = outer;
}

void Line::wake() {
    if (waiting_ != nullptr) {
        waiting_->quit();
    }
}

void Line::portLost(const std::string& reason) {
    prompts_.inform(kMessageCaption,
                    "Связь через порт " + options_.device + " потеряна (" + reason +
                        "). Порт закрыт.",
                    PromptIcon::Error);
    // The line has closed the port; the waiting command ends with it.
    portLost_ = true;
    wake();
}

void Line::throwIfPortLost() const {
    if (portLost_) {
        throw CliError(ExitStatus::portUnavailable, "lost the port " + options_.device);
    }
}

} // namespace tl7r::cli
