// The unit on its serial line, as one command of tl7r-cli talks to it: the configurator's own
// line on the Qt port, with the caller waiting in an event loop for what it asked.
#pragma once

#include "app/platform/qt_clock.h"
#include "app/platform/qt_port_by_name.h"
#include "app/platform/qt_timer_factory.h"
#include "cli/console_prompts.h"
#include "cli/exit_status.h"
#include "core/foundation/handler_guard.h"
#include "core/protocol/answer.h"
#include "core/protocol/exchange_engine.h"
#include "core/protocol/unit_line.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

class QEventLoop;

namespace tl7r::cli {

struct LineOptions {
    std::string device; // a path, e.g. /dev/ttyUSB0, or a gateway, e.g. tcp://host:4001
    unsigned baud = 0;
    std::uint8_t address = 0;
    // Per try; none: the engine's, from the line time of the request and the longest answer.
    std::optional<std::chrono::milliseconds> timeout;
    unsigned retries = ExchangeEngine::kDefaultRetries;
    // Drop the copy of each request an echoing RS-485 converter hands back.
    bool dropEcho = true;
};

// How an exchange ended: the answer, or why there is none.
using ExchangeOutcome = std::variant<OwnedAnswer, ExchangeStop>;

// The error a command ends with when its request stopped; `what` says which request, e.g.
// "page 5", and `tries` how often it went out.
CliError stopError(const ExchangeStop& stop, const std::string& what, int tries);

class Line final {
public:
    // Opens the port; throws a port-unavailable CliError when it cannot.
    Line(const LineOptions& options, std::ostream& messages);
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    std::uint8_t address() const { return options_.address; }
    // The --timeout given, if any.
    std::optional<std::chrono::milliseconds> givenTimeout() const { return options_.timeout; }

    // Sends the request through the engine and waits until it is answered or has stopped.
    // The request's callbacks are the line's own; a request with onRefusal set ends with the
    // error answer as its outcome instead of a stop. Throws a port-unavailable CliError when
    // the port is lost meanwhile.
    ExchangeOutcome exchange(ExchangeRequest request);

    // The answer to command, or a CliError for a request that stopped without one.
    OwnedAnswer request(std::uint8_t command, std::vector<std::uint8_t> data = {},
                        std::size_t minAnswerData = 0,
                        std::function<bool(const Answer&)> matches = {},
                        const std::string& what = {});

    // The answer of an outcome; stopError for one without.
    OwnedAnswer answerOf(ExchangeOutcome outcome, const std::string& what) const;

    // Keeps the answers to command (and its refusals) that no exchange waits for, such as
    // records of active mode, for awaitUnasked. Call before the answers can arrive.
    void keepUnasked(std::uint8_t command);
    // The next kept answer to command, waiting up to patience for one.
    std::optional<OwnedAnswer> awaitUnasked(std::uint8_t command,
                                            std::chrono::milliseconds patience);

    // A bare byte that is no frame, such as the one that takes the unit out of its loader.
    void sendRaw(std::uint8_t byte);

    // The line itself, for a command that drives many exchanges of its own (the bus scan).
    UnitLine& unit() { return line_; }
    // Runs the event loop until done() holds, looked at after each wake(); throws a
    // port-unavailable CliError when the port is lost meanwhile.
    void waitUntil(const std::function<bool()>& done);
    void wake();

private:
    // Runs the event loop until done() holds, the time is up or the port is lost.
    void runUntil(const std::function<bool()>& done,
                  std::optional<std::chrono::milliseconds> limit);
    void portLost(const std::string& reason);
    void throwIfPortLost() const;

    LineOptions options_;
    ConsolePrompts prompts_;
    app::QtPortByName port_;
    app::QtTimerFactory timers_;
    app::QtClock clock_;
    UnitLine line_;
    std::map<std::uint8_t, std::deque<OwnedAnswer>> unasked_;
    QEventLoop* waiting_ = nullptr;
    bool portLost_ = false;
};

} // namespace tl7r::cli
