#include "cli/line.h"

#include "core/protocol/commands.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <array>
#include <cstdio>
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

std::vector<std::string> Line::MemoryStore::names() const {
    std::vector<std::string> names;
    for (const auto& entry : values_) {
        names.push_back(entry.first);
    }
    return names;
}

std::optional<std::string> Line::MemoryStore::value(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? std::nullopt : std::optional{found->second};
}

bool Line::MemoryStore::setValue(const std::string& name, const std::string& text) {
    values_[name] = text;
    return true;
}

Line::Line(const LineOptions& options, std::ostream& messages)
    : options_(options), prompts_(messages), guard_(prompts_), settings_(store_), lights_(timers_),
      buffers_(std::make_unique<LinkBuffers>()),
      link_(SerialLink::Parts{port_, prompts_, settings_, statusBar_, loaderMode_, lights_,
                              *buffers_, timers_}),
      receiveLoop_(port_, timers_, *buffers_, loaderMode_, *this),
      requests_(*buffers_, unitAddress_, link_, receiveLoop_.echoFilter()),
      engine_(ExchangeEngine::Parts{requests_, timers_, prompts_, guard_, {}}),
      dispatcher_(*buffers_, lights_, link_.WaitAnsewerTimer(), engine_, guard_) {
    unitAddress_.set(std::to_string(options_.address));
    engine_.setRetries(static_cast<int>(options_.retries));
    link_.onBytesAvailable_ = [this] { receiveLoop_.RSTimerTimer(); };
    link_.onPortLost_ = [this] { portLost(); };
    // The converter's copy of a request must never pass for the unit's answer.
    receiveLoop_.echoFilter().setEnabled(options_.dropEcho);
    link_.onFrameSent_ = [this](const std::uint8_t* text, std::size_t length) {
        receiveLoop_.echoFilter().frameSent(text, length);
    };
    if (!link_.OpenPort(options_.device, std::to_string(options_.baud))) {
        throw CliError(ExitStatus::portUnavailable, "cannot open " + options_.device);
    }
    receiveLoop_.startReceiving();
}

Line::~Line() {
    link_.onBytesAvailable_ = nullptr;
    link_.onPortLost_ = nullptr;
    link_.onFrameSent_ = nullptr;
    receiveLoop_.stopReceiving();
}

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
    engine_.submit(std::move(request));
    runUntil([&outcome] { return outcome->has_value(); }, std::nullopt);
    if (!outcome->has_value()) {
        // Not from inside the engine's own send, which a failed write reports from.
        engine_.cancelAll();
        throwIfPortLost();
    }
    return std::move(**outcome);
}

OwnedAnswer Line::answerOf(ExchangeOutcome outcome, const std::string& what) const {
    if (const auto* stop = std::get_if<ExchangeStop>(&outcome)) {
        throw stopError(*stop, what, engine_.retries() + 1);
    }
    auto answer = std::get<OwnedAnswer>(std::move(outcome));
    if (answer.isError()) {
        const auto command = static_cast<std::uint8_t>(answer.answerByte & ~kErrorAnswerBit);
        throw stopError(ExchangeStop{StopReason::ErrorAnswer, command, answer.answerByte}, what,
                        engine_.retries() + 1);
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
    dispatcher_.route(command, keep);
    dispatcher_.route(static_cast<std::uint8_t>(command | kErrorAnswerBit), keep);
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
    link_.Purge();
    if (!port_.write(&byte, 1)) {
        throw CliError(ExitStatus::portUnavailable, "cannot write to " + options_.device);
    }
    const auto lineTime = std::chrono::milliseconds(
        (ExchangeEngine::kBitsPerChar * 1000 + options_.baud - 1) / options_.baud);
    runUntil([] { return false; }, lineTime + rawByteMargin);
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

void Line::portLost() {
    // The link has closed the port and told why; the waiting command ends with it.
    receiveLoop_.stopReceiving();
    portLost_ = true;
    wake();
}

void Line::throwIfPortLost() const {
    if (portLost_) {
        throw CliError(ExitStatus::portUnavailable, "lost the port " + options_.device);
    }
}

void Line::frameAssembled(std::size_t textLength) {
    dispatcher_.DispatchAnswer(textLength);
}

} // namespace tl7r::cli
