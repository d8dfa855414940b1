/*
 * Runs requests one at a time: submit queues them, startNext moves the front one into current_,
 * send writes it and starts the single timer, and offer, timedOut or a cancel ends it. An exchange
 * leaves current_ before its callback runs, so the callback may submit or cancel. Meanwhile
 * inCallback_ holds startNext back, so the code that ended the exchange calls startNext once the
 * callback is over. Sending and callbacks can run a nested event loop, so current_ and queue_ must
 * be looked at afresh after either.
 */
#include "core/protocol/exchange_engine.h"

#include "core/protocol/commands.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace tl7r {

std::string StopReasonText(StopReason reason) {
    switch (reason) {
    case StopReason::NoAnswer:
        return "КРТ не отвечает";
    case StopReason::ErrorAnswer:
        return "КРТ ответил ошибкой";
    case StopReason::WrongAnswer:
        return "КРТ ответил не на тот запрос";
    case StopReason::ShortAnswer:
        return "КРТ прислал неполный ответ";
    case StopReason::Cancelled:
        return "Отменено пользователем";
    case StopReason::NotSent:
        return "Запрос не отправлен";
    case StopReason::PortLost:
        return "Связь с портом потеряна";
    }
    return {};
}

std::string ExchangeFailureText(const ExchangeStop& stop, const std::string& what) {
    // A timed-out CMD52 with an empty what reads "КРТ не отвечает: запрос (CMD52)."; the same stop
    // for CMD72 gets the sentence about a possible effect as well.
    std::string text = StopReasonText(stop.reason) + ": ";
    text += what.empty() ? "запрос" : what;
    text += " (CMD" + std::to_string(stop.command) + ").";
    if (stop.reason == StopReason::NoAnswer && !cmd::RepeatIsHarmless(stop.command)) {
        text += "\n" + std::string(kMayHaveBeenApplied);
    }
    return text;
}

// The timer is made from parts_, which is declared before timer_ and so is ready by then; the
// parameter has already been moved from.
ExchangeEngine::ExchangeEngine(Parts parts)
    : parts_(std::move(parts)), timer_(parts_.timers.createTimer()) {
    timer_->setHandler([this] { timedOut(); });
}

// No callback runs here: an exchange still held is destroyed without its onStop, so close() has to
// come first if owners are to hear of it.
ExchangeEngine::~ExchangeEngine() = default;

// The division rounds up, so the wait is not cut below the line time. At 9600 baud, with no
// request data and a 129-byte answer, 9 + 267 = 276 characters are 2760 bits or 288 ms, and the
// margin makes it 788.
int ExchangeEngine::TimeoutMs(int baudRate, std::size_t requestData, std::size_t answerData) {
    const long long baud = baudRate > 0 ? baudRate : kSlowestBaud;
    const auto chars = static_cast<long long>(FrameChars(requestData) + FrameChars(answerData));
    const long long lineMs = (chars * kBitsPerChar * 1000 + baud - 1) / baud;
    return static_cast<int>(lineMs) + kMarginMs;
}

int ExchangeEngine::QuietGapMs(int baudRate, std::size_t answerData) {
    const long long baud = baudRate > 0 ? baudRate : kSlowestBaud;
    const auto chars = static_cast<long long>(FrameChars(answerData));
    const long long lineMs = (chars * kBitsPerChar * 1000 + baud - 1) / baud;
    // At 9600 baud a 1-byte answer is 11 characters or 12 ms, raised to 50; a 129-byte one is 267
    // characters and gives 279 ms.
    return std::max(kMinQuietGapMs, static_cast<int>(lineMs));
}

std::size_t ExchangeEngine::longestAnswerOf(const Exchange& exchange) const {
    const auto& request = exchange.request;
    // Zero means the request did not state a length; assuming the protocol's longest makes the
    // wait err on the long side.
    return request.longestAnswerData > 0 ? request.longestAnswerData : kLongestAnswerData;
}

// A gateway on a slow network delays every answer by its round trip; without it each
// request there would end as "no answer", however generous the wait chosen for the line.
int ExchangeEngine::timeoutFor(const Exchange& exchange) const {
    const auto& request = exchange.request;
    const int roundTrip = std::max(0, parts_.line.roundTripMs());
    if (request.timeoutMs > 0) {
        return request.timeoutMs + roundTrip;
    }
    return TimeoutMs(parts_.line.baudRate(), request.data.size(), longestAnswerOf(exchange)) +
           roundTrip;
}

int ExchangeEngine::quietGapFor(const Exchange& exchange) const {
    return QuietGapMs(parts_.line.baudRate(), longestAnswerOf(exchange)) +
           std::max(0, parts_.line.roundTripMs());
}

int ExchangeEngine::retriesOf(const Exchange& exchange) const {
    if (!cmd::RepeatIsHarmless(exchange.request.command)) {
        return 0;
    }
    // Zero is a real choice, a single try; only a negative count falls back to the engine's.
    return exchange.request.retries >= 0 ? exchange.request.retries : retries_;
}

ExchangeEngine::Id ExchangeEngine::submit(ExchangeRequest request) {
    // The caller still gets a fresh id, but pending is false for it and none of the request's
    // callbacks will run.
    if (closed_) {
        return nextId_++; // nothing goes on the line once the program is ending
    }
    auto exchange = std::make_unique<Exchange>();
    exchange->id = nextId_++;
    exchange->request = std::move(request);
    const Id id = exchange->id;
    if (exchange->request.background) {
        // Query mode asks again next second anyway; a backlog of stale polls helps no one.
        std::erase_if(queue_, [&](const std::unique_ptr<Exchange>& queued) {
            return queued->request.background &&
                   queued->request.command == exchange->request.command;
        });
    }
    queue_.push_back(std::move(exchange));
    // The request may go out here, and even stop as NotSent with its onStop run, before the caller
    // has the id.
    startNext();
    return id;
}

// Already false while the exchange's own callback runs, since it has left both places by then.
bool ExchangeEngine::pending(Id id) const {
    if (current_ && current_->id == id) {
        return true;
    }
    return std::any_of(queue_.begin(), queue_.end(),
                       [id](const std::unique_ptr<Exchange>& queued) { return queued->id == id; });
}

void ExchangeEngine::startNext() {
    // Loops because send may end the exchange as NotSent and leave current_ empty with more still
    // queued.
    while (!current_ && inCallback_ == 0 && !queue_.empty()) {
        if (auto probe = echoProbeBefore(*queue_.front())) {
            // The probe is what gets popped below; the request behind it is examined again when
            // its own turn comes.
            queue_.push_front(std::move(probe));
        }
        current_ = std::move(queue_.front());
        queue_.pop_front();
        send();
    }
}

std::unique_ptr<ExchangeEngine::Exchange> ExchangeEngine::echoProbeBefore(const Exchange& next) {
    if (next.echoProbe) {
        return nullptr;
    }
    const auto command = parts_.line.echoProbeFor(next.request.command);
    if (!command) {
        return nullptr;
    }
    auto probe = std::make_unique<Exchange>();
    probe->id = nextId_++;
    probe->echoProbe = true;
    auto& request = probe->request;
    request.command = *command;
    // Stays empty when the request names no address, so the probe too goes to the unit address of
    // the moment of sending.
    request.address = next.request.address;
    request.retries = 0;
    request.background = true;
    request.onAnswer = [this](const Answer&) { parts_.line.echoProbeEnded(); };
    // Holds the id rather than the request, which may be cancelled and destroyed before the probe
    // ends; stopOne then finds nothing and returns.
    request.onStop = [this, nextId = next.id](const ExchangeStop& stop) {
        switch (stop.reason) {
        case StopReason::NotSent:
            // The user kept the unit in its loader: the request behind would only ask again.
            stopOne(nextId, StopReason::NotSent);
            return;
        case StopReason::Cancelled:
        case StopReason::PortLost:
            return; // cut short: what came back so far proves nothing
        default:
            parts_.line.echoProbeEnded();
        }
    };
    return probe;
}

void ExchangeEngine::send() {
    // The line may first ask the user whether to take the unit out of its loader. While that
    // box is open the event loop runs on: answers, cancel and other requests may end this
    // exchange, so after the call nothing of it is touched unless it is still the one waiting.
    timer_->stop();
    Exchange& exchange = *current_;
    const Id id = exchange.id;
    const std::uint8_t command = exchange.request.command;
    bool sent = false;
    std::string failure;
    try {
        // Read when the request goes out, not when it was queued: an address changed in
        // between applies. An address that is no number must not leave the engine busy
        // with a request that never went out.
        if (exchange.attempt == 0) {
            // Settled on the first try and kept, so a resend repeats the same address and bytes,
            // and the answer is compared with the address really used.
            exchange.address =
                exchange.request.address ? *exchange.request.address : parts_.line.unitAddress();
            if (exchange.request.dataAtSending) {
                exchange.request.data = exchange.request.dataAtSending();
            }
        }
        sent = parts_.line.sendRequest(exchange.address, command, exchange.request.data);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Ids are not reused, so a newer exchange that took the place meanwhile is not mistaken for
    // this one.
    const bool stillWaiting = current_ && current_->id == id;
    if (!failure.empty()) {
        parts_.prompts.inform(kApplicationTitle, failure, PromptIcon::Error);
    }
    if (!stillWaiting) {
        return;
    }
    // Also reached when an exception was caught. The next request is not started here; the loop in
    // startNext, or resend, does that.
    if (!sent) {
        stop(std::move(current_), ExchangeStop{StopReason::NotSent, command, 0});
        return;
    }
    timer_->setInterval(timeoutFor(*current_));
    timer_->start();
}

void ExchangeEngine::timedOut() {
    if (!current_) {
        timer_->stop();
        return;
    }
    // The exchange stayed in current_ through the gap, so offer could still have taken a late
    // answer.
    if (current_->inQuietGap) {
        resend();
        return;
    }
    // With the default two retries, attempts 0 and 1 lead to a gap and a resend, and attempt 2
    // ends the exchange: three sends in all.
    if (current_->attempt < retriesOf(*current_)) {
        parts_.line.purgeLine();
        current_->inQuietGap = true;
        timer_->stop();
        timer_->setInterval(quietGapFor(*current_));
        timer_->start();
        return;
    }
    timer_->stop();
    auto exchange = std::move(current_);
    // A misfit outlives resends, so a wrong answer to the first try followed by silence is told as
    // WrongAnswer, not NoAnswer.
    const StopReason reason = exchange->misfit.value_or(StopReason::NoAnswer);
    const std::uint8_t command = exchange->request.command;
    stop(std::move(exchange), ExchangeStop{reason, command, 0});
    startNext();
}

void ExchangeEngine::resend() {
    current_->inQuietGap = false;
    ++current_->attempt;
    send();
    // Needed when the send ended the exchange; while it still waits, this does nothing.
    startNext();
}

bool ExchangeEngine::fromExpectedUnit(const Exchange& exchange, const Answer& answer) const {
    return answer.address == exchange.request.answerFrom.value_or(exchange.address);
}

bool ExchangeEngine::offer(const Answer& answer) {
    // Compared without the error flag, so a refusal such as 0xB5 finds its CMD53 request.
    // Returning false lets the dispatcher try its routed reactions.
    if (!current_ || answer.command() != current_->request.command) {
        return false;
    }
    if (!fromExpectedUnit(*current_, answer)) {
        // The exchange goes on waiting with its timer running; the misfit matters only if no
        // fitting answer follows.
        current_->misfit = StopReason::WrongAnswer;
        return false;
    }
    const auto& request = current_->request;
    // A refusal ends the exchange at once, whatever retries are left. It skips the length and
    // match checks below, so onRefusal must check the data it reads.
    if (answer.isError()) {
        timer_->stop();
        auto exchange = std::move(current_);
        if (exchange->request.onRefusal) {
            ++inCallback_;
            parts_.guard.run([&] { exchange->request.onRefusal(answer); });
            --inCallback_;
        } else {
            const std::uint8_t command = exchange->request.command;
            stop(std::move(exchange),
                 ExchangeStop{StopReason::ErrorAnswer, command, answer.answerByte});
        }
        startNext();
        return true;
    }
    // Comes before matches, which may therefore read minAnswerData bytes. Returning true keeps the
    // short answer from the routed reactions.
    if (answer.data.size() < request.minAnswerData) {
        current_->misfit = StopReason::ShortAnswer;
        if (parts_.badAnswer) {
            parts_.badAnswer();
        }
        return true;
    }
    if (request.matches && !request.matches(answer)) {
        // Most likely a late answer to an earlier request; someone else may want it.
        current_->misfit = StopReason::WrongAnswer;
        return false;
    }
    finishWith(answer);
    return true;
}

void ExchangeEngine::finishWith(const Answer& answer) {
    timer_->stop();
    // The local keeps the callback's function object alive while it runs, even if the callback
    // submits or cancels.
    auto exchange = std::move(current_);
    if (exchange->request.onAnswer) {
        // A count rather than a flag, because other exchanges can be stopped while this callback
        // runs. Unless it returns to zero, nothing queued is sent again.
        ++inCallback_;
        parts_.guard.run([&] { exchange->request.onAnswer(answer); });
        --inCallback_;
    }
    startNext();
}

void ExchangeEngine::stop(std::unique_ptr<Exchange> exchange, ExchangeStop how) {
    const auto& request = exchange->request;
    ++inCallback_;
    // An owner with onStop hears every reason. Without one, a box appears only for silence, a
    // refusal, or a wrong or short answer to a request that is not background.
    if (request.onStop) {
        parts_.guard.run([&] { request.onStop(how); });
    } else if (!request.background && how.reason != StopReason::NotSent &&
               how.reason != StopReason::Cancelled && how.reason != StopReason::PortLost) {
        report(how, request.what);
    }
    --inCallback_;
}

void ExchangeEngine::report(const ExchangeStop& stop, const std::string& what) {
    if (closed_) {
        return;
    }
    parts_.prompts.inform(kMessageCaption, ExchangeFailureText(stop, what), PromptIcon::Error);
}

void ExchangeEngine::cancel(Id id) {
    stopOne(id, StopReason::Cancelled);
}

void ExchangeEngine::stopOne(Id id, StopReason reason) {
    if (current_ && current_->id == id) {
        timer_->stop();
        auto exchange = std::move(current_);
        const std::uint8_t command = exchange->request.command;
        stop(std::move(exchange), ExchangeStop{reason, command, 0});
        startNext();
        return;
    }
    const auto found =
        std::find_if(queue_.begin(), queue_.end(),
                     [id](const std::unique_ptr<Exchange>& queued) { return queued->id == id; });
    if (found == queue_.end()) {
        return;
    }
    auto exchange = std::move(*found);
    // Erased before the callback runs, because a submit from there changes the deque and would
    // invalidate the iterator.
    queue_.erase(found);
    const std::uint8_t command = exchange->request.command;
    stop(std::move(exchange), ExchangeStop{reason, command, 0});
    // Its callback may have run a nested event loop in which the waiting exchange ended
    // and could not start the next one.
    startNext();
}

void ExchangeEngine::cancelAll() {
    stopAll(StopReason::Cancelled);
}

void ExchangeEngine::close() {
    // Set first, so that requests submitted by the stop callbacks are dropped and report stays
    // silent.
    closed_ = true;
    stopAll(StopReason::Cancelled);
}

void ExchangeEngine::lineLost() {
    stopAll(StopReason::PortLost);
}

void ExchangeEngine::stopAll(StopReason reason) {
    // The queue is emptied before the waiting exchange is stopped; the other way round, startNext
    // would put the next queued request on the line. Requests that callbacks queue meanwhile are
    // stopped by the same loop.
    while (!queue_.empty()) {
        stopOne(queue_.back()->id, reason);
    }
    if (current_) {
        const Id id = current_->id;
        queue_.clear();
        stopOne(id, reason);
    }
}

} // namespace tl7r
