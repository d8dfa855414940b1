#pragma once

#include "core/foundation/handler_guard.h"
#include "core/platform/prompts.h"
#include "core/platform/timer.h"
#include "core/protocol/answer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tl7r {

// What the engine needs of the line beneath it.
class RequestLine {
public:
    virtual ~RequestLine() = default;
    // Lays out and writes one request. False when nothing went out, e.g. the user
    // chose to leave the unit in its loader.
    virtual bool sendRequest(std::uint8_t address, std::uint8_t command,
                             std::span<const std::uint8_t> data) = 0;
    // Drops what is half-way on the line, so a retry starts from a clean slate.
    virtual void purgeLine() = 0;
    // The address requests go to unless one names its own.
    virtual std::uint8_t unitAddress() const = 0;
    // Bits per second of the open line; 0 when unknown.
    virtual int baudRate() const = 0;
    // What a network gateway adds to every answer's way back, in milliseconds; 0 on a port
    // of this machine.
    virtual int roundTripMs() const { return 0; }
    // A harmless request to send first, once, when the line cannot yet tell a copy of a
    // request of this command from its answer: a converter that echoes what it is sent, and
    // an answer that may repeat its request byte for byte. None when the line knows.
    virtual std::optional<std::uint8_t> echoProbeFor(std::uint8_t /*command*/) const {
        return std::nullopt;
    }
    // The probe has ended, answered or not: what came back of it is all the line will learn.
    virtual void echoProbeEnded() {}
};

enum class StopReason {
    NoAnswer,    // silence after every try
    ErrorAnswer, // the unit refused (answer byte with bit 7 set)
    WrongAnswer, // answers came, but none for this request (page, table, channel, address)
    ShortAnswer, // the answer came without the data it must carry
    Cancelled,   // by the user, or by the owner giving up
    NotSent,     // the request never went out (the user kept the unit in its loader)
    PortLost,    // the port went away under it; the loss is told once, apart from requests
};

struct ExchangeStop {
    StopReason reason = StopReason::NoAnswer;
    std::uint8_t command = 0;
    // The refusal's answer byte when reason is ErrorAnswer.
    std::uint8_t answerByte = 0;
};

// The one place stop reasons become words.
std::string StopReasonText(StopReason reason);
// Added where a request whose repeat changes the unit got no answer: it went out once.
inline constexpr const char* kMayHaveBeenApplied =
    "Команда отправлена один раз и не повторялась: блок КРТ мог её выполнить, а мог и не "
    "получить.";
// "КРТ не отвечает" and what was asked, as the user sees it when a request of theirs fails.
std::string ExchangeFailureText(const ExchangeStop& stop, const std::string& what);

struct ExchangeRequest {
    std::uint8_t command = 0;
    std::vector<std::uint8_t> data;
    // The address to send to; by default the unit address of the moment of sending.
    std::optional<std::uint8_t> address;
    // Made when the request goes on the line, in place of data: a clock setting carries the
    // time it is sent at, not the time it was queued at.
    std::function<std::vector<std::uint8_t>()> dataAtSending;
    // The address the answer comes from when it is not the one asked (CMD82).
    std::optional<std::uint8_t> answerFrom;
    // A normal answer with fewer data bytes is no answer to this request.
    std::size_t minAnswerData = 0;
    // Where the answer carries it: the same page, table or channel as the request.
    std::function<bool(const Answer&)> matches;
    // For the time-out: the longest answer this request may get.
    std::size_t longestAnswerData = 0;
    // 0: derived from the line speed. Either way the link's round trip comes on top.
    int timeoutMs = 0;
    // -1: the engine's. A command whose repeat changes the unit again is never resent,
    // whatever is set here (cmd::RepeatIsHarmless).
    int retries = -1;
    // Background traffic (query mode) fails quietly, and a newer background request of the
    // same command replaces one still queued.
    bool background = false;
    // How the user would name the request, e.g. "Запрос состояния БО".
    std::string what;

    std::function<void(const Answer&)> onAnswer;
    // Absent: a request of the user's that stops is reported by the engine.
    std::function<void(const ExchangeStop&)> onStop;
    // For commands whose refusal carries a reason in its data (CMD53, CMD98): takes the
    // error answer itself, in place of onStop.
    std::function<void(const Answer&)> onRefusal;
};

// What a window or a transfer needs of the line: requests in, each ending in its answer or
// its stop.
class Exchanges {
public:
    using Id = std::uint64_t;

    virtual ~Exchanges() = default;
    // Queues the request behind the one waiting, or sends it at once when the line is free.
    virtual Id submit(ExchangeRequest request) = 0;
    // Stops the exchange, waiting or queued, with StopReason::Cancelled.
    virtual void cancel(Id id) = 0;
    // The request has gone out and waits for its answer (or for its resend): the unit may
    // already have acted on it.
    virtual bool onLine(Id id) const = 0;
    // Shows the engine's own message for a stop the owner wants told as usual.
    virtual void report(const ExchangeStop& stop, const std::string& what) = 0;
};

// Every request that waits for its answer goes through here: one on the half-duplex
// line at a time, each answer matched to the request waiting, time-outs and retries,
// cancel, and late answers dropped instead of being taken for the next request's.
class ExchangeEngine final : public Exchanges {
public:
    static constexpr int kDefaultRetries = 2;
    static constexpr int kMarginMs = 500;
    // Before a resend the line stays quiet at least this long, or for the line time of the
    // longest answer when that is longer: an answer that was only late arrives in the gap and
    // is taken, instead of arriving after the resend and passing for the next request's.
    static constexpr int kMinQuietGapMs = 50;
    static constexpr int kBitsPerChar = 10;
    // The speed assumed when none is known: slow, so the wait errs on the long side.
    static constexpr int kSlowestBaud = 1200;

    struct Parts {
        RequestLine& line;
        TimerFactory& timers;
        Prompts& prompts;
        const HandlerGuard& guard;
        // An answer that was dropped as unfit: the CRC light.
        std::function<void()> badAnswer;
    };

    explicit ExchangeEngine(Parts parts);
    ~ExchangeEngine() override;
    ExchangeEngine(const ExchangeEngine&) = delete;
    ExchangeEngine& operator=(const ExchangeEngine&) = delete;

    Id submit(ExchangeRequest request) override;
    void cancel(Id id) override;
    void cancelAll();
    // The program is ending: every exchange stops as cancelled without a word, and what is
    // submitted from now on is dropped. Called while everything the callbacks reach exists.
    void close();
    // The port is gone: what waits or is queued stops with StopReason::PortLost.
    void lineLost();
    // Offered every valid frame first; true when it was the answer of the waiting exchange
    // (or a misfit for it that has been dropped).
    bool offer(const Answer& answer);

    bool busy() const { return current_ != nullptr; }
    std::size_t queued() const { return queue_.size(); }
    bool pending(Id id) const;
    bool onLine(Id id) const override { return current_ && current_->id == id; }
    void setRetries(int retries) { retries_ = retries; }
    int retries() const { return retries_; }

    // Line time of a request with requestData bytes and an answer with answerData bytes
    // at the given speed, plus the margin.
    static int TimeoutMs(int baudRate, std::size_t requestData, std::size_t answerData);
    // The quiet gap before a resend of a request whose answer has up to answerData bytes.
    static int QuietGapMs(int baudRate, std::size_t answerData);
    // Characters of a frame with this many data bytes on the line.
    static constexpr std::size_t FrameChars(std::size_t dataBytes) {
        return 1 + 2 * (dataBytes + 3) + 2;
    }
    // The longest answer of the protocol: a settings page with its number.
    static constexpr std::size_t kLongestAnswerData = 129;

    void report(const ExchangeStop& stop, const std::string& what) override;

private:
    struct Exchange {
        Id id = 0;
        ExchangeRequest request;
        std::uint8_t address = 0;
        int attempt = 0;
        // Timed out, the line purged: waiting out the quiet gap before the resend.
        bool inQuietGap = false;
        // Sent first to learn whether the line echoes; the request behind it waits for it.
        bool echoProbe = false;
        // What arrived for this request without fitting it, for the stop reason.
        std::optional<StopReason> misfit;
    };

    void stopOne(Id id, StopReason reason);
    void stopAll(StopReason reason);
    void startNext();
    void send();
    void timedOut();
    void finishWith(const Answer& answer);
    void stop(std::unique_ptr<Exchange> exchange, ExchangeStop stop);
    int timeoutFor(const Exchange& exchange) const;
    int quietGapFor(const Exchange& exchange) const;
    std::size_t longestAnswerOf(const Exchange& exchange) const;
    int retriesOf(const Exchange& exchange) const;
    void resend();
    std::unique_ptr<Exchange> echoProbeBefore(const Exchange& next);
    bool fromExpectedUnit(const Exchange& exchange, const Answer& answer) const;

    Parts parts_;
    std::unique_ptr<Timer> timer_;
    std::unique_ptr<Exchange> current_;
    std::deque<std::unique_ptr<Exchange>> queue_;
    Id nextId_ = 1;
    int retries_ = kDefaultRetries;
    // Set while a finished exchange's callback runs, so what it submits queues up
    // behind what was already waiting.
    int inCallback_ = 0;
    bool closed_ = false;
};

} // namespace tl7r
