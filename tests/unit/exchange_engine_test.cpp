/*
 * Tests ExchangeEngine, which sends one request at a time, waits for its answer, repeats it or
 * gives up, and then takes the next from the queue. FakeLine sits below the engine and records
 * what goes out; the tests play the unit through offer() and let time pass by advancing simulated
 * timers. Requests made by the fixture write their end into a shared log, so the order and number
 * of outcomes can be compared as text. Requests without an onStop are judged by the fake prompts
 * instead.
 */
#include "core/foundation/conversions.h"
#include "core/foundation/handler_error.h"
#include "core/foundation/handler_guard.h"
#include "core/protocol/exchange_engine.h"
#include "fake_prompts.h"
#include "sim_timers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tl7r {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct SentRequest {
    std::uint8_t address = 0;
    std::uint8_t command = 0;
    Bytes data;
    bool operator==(const SentRequest&) const = default;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// SentRequest. The int casts keep the bytes from being printed as characters.
void PrintTo(const SentRequest& sent, std::ostream* out) {
    *out << "to " << int{sent.address} << " CMD" << int{sent.command} << " "
         << ::testing::PrintToString(sent.data);
}

// Takes the place of the real line below the engine, steered through its public fields. A refused
// command is not added to sent, so that list holds just what went out.
class FakeLine : public RequestLine {
public:
    bool sendRequest(std::uint8_t address, std::uint8_t command,
                     std::span<const std::uint8_t> data) override {
        // Laid out first, as the real line does; then the modal box about the loader runs its
        // event loop before anything is written.
        SentRequest request{address, command, Bytes(data.begin(), data.end())};
        // The hook is moved out and cleared before it runs, so it fires once even if its loop
        // leads to another sendRequest. The data span is not read after this point, since the loop
        // may end the exchange the bytes came from.
        if (whileAsking) {
            auto loop = std::move(whileAsking);
            whileAsking = nullptr;
            loop();
        }
        // Looked at after the loop, because the loop itself may decide that the command is kept
        // back.
        if (refused.contains(command)) {
            return false;
        }
        sent.push_back(std::move(request));
        return true;
    }
    void purgeLine() override { ++purges; }
    std::uint8_t unitAddress() const override {
        // Plays an address field that holds text instead of a number; the engine has to get over
        // the exception and stay usable.
        if (addressIsNoNumber) {
            throw ConversionError(ConversionErrorText("1x"));
        }
        return unit;
    }
    int baudRate() const override { return baud; }
    int roundTripMs() const override { return roundTrip; }
    std::optional<std::uint8_t> echoProbeFor(std::uint8_t command) const override {
        // A probe is offered while the echo is unknown, and then just for commands whose answer
        // may look like the request. With nullopt the request goes out directly.
        if (!echoUnknown || !answerMayRepeat.contains(command)) {
            return std::nullopt;
        }
        return kProbe;
    }
    void echoProbeEnded() override {
        // The end of a probe settles the question whatever became of it, so the requests after it
        // get no second probe.
        echoUnknown = false;
        ++probesEnded;
    }

    static constexpr std::uint8_t kProbe = 50;
    std::vector<SentRequest> sent;
    bool echoUnknown = false;
    std::set<std::uint8_t> answerMayRepeat;
    int probesEnded = 0;
    std::set<std::uint8_t> refused;
    std::function<void()> whileAsking;
    int purges = 0;
    std::uint8_t unit = 1;
    bool addressIsNoNumber = false;
    int baud = 19200;
    int roundTrip = 0;
};

constexpr std::uint8_t kStatus = 50;
constexpr std::uint8_t kInfo = 81;
constexpr std::uint8_t kNewAddress = 82;
constexpr std::uint8_t kReadPage = 87;
constexpr std::uint8_t kReset = 72;
constexpr std::uint8_t kMinHumidity = 98;
constexpr int kWaitMs = 1000;
// The first sending is a try too, so a request goes out once more than it is retried.
constexpr int kTries = 1 + ExchangeEngine::kDefaultRetries;
// The fake line runs at 19200 Bd; the requests here wait for the longest answer.
const int kGapMs = ExchangeEngine::QuietGapMs(19200, ExchangeEngine::kLongestAnswerData);

// A page answer: its number and 128 bytes.
Bytes pageData(int page) {
    Bytes data(129, static_cast<std::uint8_t>(page));
    data[0] = static_cast<std::uint8_t>(page);
    return data;
}

std::string reasonName(StopReason reason) {
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a reason is added. The return after the switch covers values outside the enumeration.
    switch (reason) {
    case StopReason::NoAnswer:
        return "NoAnswer";
    case StopReason::ErrorAnswer:
        return "ErrorAnswer";
    case StopReason::WrongAnswer:
        return "WrongAnswer";
    case StopReason::ShortAnswer:
        return "ShortAnswer";
    case StopReason::Cancelled:
        return "Cancelled";
    case StopReason::NotSent:
        return "NotSent";
    case StopReason::PortLost:
        return "PortLost";
    }
    return "?";
}

class ExchangeEngineTest : public ::testing::Test {
protected:
    // A request that writes what becomes of it into the log under its name.
    ExchangeRequest request(const std::string& name, std::uint8_t command, Bytes data = {}) {
        ExchangeRequest made;
        made.command = command;
        made.data = std::move(data);
        made.timeoutMs = kWaitMs;
        // The callbacks run after request() has returned, so the name is captured by value. An
        // answer to "status" with one data byte is logged as "status answered 1".
        made.onAnswer = [this, name](const Answer& answer) {
            log.push_back(name + " answered " + std::to_string(answer.data.size()));
        };
        made.onStop = [this, name](const ExchangeStop& stop) {
            log.push_back(name + " " + reasonName(stop.reason));
            stops.push_back(stop);
        };
        return made;
    }
    ExchangeRequest pageRead(int page) {
        auto made =
            request("page " + std::to_string(page), kReadPage, {static_cast<std::uint8_t>(page)});
        // The page number and its 128 bytes are all required, so a page cut off on the way counts
        // as short. The matches check below reads the first data byte and therefore needs an
        // answer that has one.
        made.minAnswerData = 129;
        made.matches = [page](const Answer& answer) { return answer.data[0] == page; };
        return made;
    }
    // Unit 1 is the default sender because it is the address FakeLine reports.
    bool offer(std::uint8_t answerByte, const Bytes& data = {}, std::uint8_t address = 1) {
        return engine.offer(Answer{address, answerByte, data});
    }
    std::vector<std::uint8_t> sentCommands() const {
        std::vector<std::uint8_t> commands;
        for (const auto& sent : line.sent) {
            commands.push_back(sent.command);
        }
        return commands;
    }

    // The engine is given the line, the timers, the prompts, the guard and a callback on
    // badAnswers, so these are declared before it and outlive it.
    test::SimTimers timers;
    test::FakePrompts prompts;
    HandlerGuard guard{prompts};
    FakeLine line;
    int badAnswers = 0;
    ExchangeEngine engine{
        ExchangeEngine::Parts{line, timers, prompts, guard, [this] { ++badAnswers; }}};
    std::vector<std::string> log;
    std::vector<ExchangeStop> stops;
};

TEST_F(ExchangeEngineTest, AQueuedRequestWaitsUntilTheOneBeforeIsAnsweredOrGivenUp) {
    engine.submit(request("status", kStatus));
    auto info = request("info", kInfo);
    // One retry makes two sendings. Info goes out, 1000 ms pass, the line is purged, the quiet gap
    // runs, info goes out again, and after another 1000 ms the new address gets its turn.
    info.retries = 1;
    engine.submit(std::move(info));
    engine.submit(request("new address", kNewAddress, {5}));
    EXPECT_EQ(sentCommands(), Bytes{kStatus});
    // queued() leaves out the request that is waiting for its answer: three were submitted, one is
    // out.
    EXPECT_EQ(engine.queued(), 2u);

    EXPECT_TRUE(offer(kStatus, {0x12}));
    EXPECT_EQ(sentCommands(), (Bytes{kStatus, kInfo}));

    // The retry of the waiting request goes before anything queued, after a quiet gap.
    timers.advance(kWaitMs);
    EXPECT_EQ(line.purges, 1);
    EXPECT_EQ(sentCommands(), (Bytes{kStatus, kInfo}));
    timers.advance(kGapMs);
    EXPECT_EQ(sentCommands(), (Bytes{kStatus, kInfo, kInfo}));
    timers.advance(kWaitMs - 1);
    EXPECT_EQ(line.sent.size(), 3u);
    timers.advance(1);
    EXPECT_EQ(sentCommands(), (Bytes{kStatus, kInfo, kInfo, kNewAddress}));
    EXPECT_EQ(line.sent.back(), (SentRequest{1, kNewAddress, {5}}));
    EXPECT_EQ(log, (std::vector<std::string>{"status answered 1", "info NoAnswer"}));
    EXPECT_TRUE(engine.busy());
    EXPECT_EQ(engine.queued(), 0u);
}

TEST_F(ExchangeEngineTest, TheSecondAnswerToARetriedPageIsNotTakenForTheNextPage) {
    auto five = pageRead(5);
    five.onAnswer = [this](const Answer&) {
        log.push_back("page 5 answered");
        // Submitted from inside the answer callback, so page 5 has to be finished by then; page 6
        // goes out before offer() returns.
        engine.submit(pageRead(6));
    };
    engine.submit(std::move(five));
    timers.advance(kWaitMs + kGapMs);
    ASSERT_EQ(line.sent.size(), 2u) << "page 5 asked again";

    EXPECT_TRUE(offer(kReadPage, pageData(5)));
    EXPECT_EQ(line.sent.back(), (SentRequest{1, kReadPage, {6}}));
    // Command, unit and length all fit, but matches finds page 5 where 6 is awaited. The engine
    // hands the frame back, goes on waiting and does not count it as a bad answer.
    EXPECT_FALSE(offer(kReadPage, pageData(5)));
    EXPECT_EQ(log, std::vector<std::string>{"page 5 answered"});
    EXPECT_TRUE(engine.busy());

    EXPECT_TRUE(offer(kReadPage, pageData(6)));
    EXPECT_EQ(log, (std::vector<std::string>{"page 5 answered", "page 6 answered 129"}));
    EXPECT_EQ(line.sent.size(), 3u);
    EXPECT_EQ(badAnswers, 0);
}

// What arrives after each of the tries decides what the stop is called.
TEST_F(ExchangeEngineTest, AnExchangeThatNeverGetsItsAnswerStopsWithWhatCameInstead) {
    struct Case {
        const char* name;
        Bytes data;           // empty: nothing arrives
        std::uint8_t address; // the answer's
        bool taken;           // offer's result: kept from the routing table
        StopReason reason;
        int badAnswers;
    };
    // Each case uses up all tries and differs in what the stop is called. A short answer is taken
    // and counted as bad once per try, so badAnswers reaches kTries; another page or another
    // unit's frame is handed back uncounted.
    const Case cases[] = {
        {"silence", {}, 1, false, StopReason::NoAnswer, 0},
        {"the next page", pageData(6), 1, false, StopReason::WrongAnswer, 0},
        {"only the page number", {5}, 1, true, StopReason::ShortAnswer, kTries},
        {"page 5 from unit 2", pageData(5), 2, false, StopReason::WrongAnswer, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line.sent.clear();
        log.clear();
        badAnswers = 0;
        engine.submit(pageRead(5));
        for (int attempt = 0; attempt < kTries; ++attempt) {
            if (!c.data.empty()) {
                EXPECT_EQ(offer(kReadPage, c.data, c.address), c.taken);
            }
            EXPECT_TRUE(log.empty());
            // A quiet gap follows each wait but the last, since no resend comes after it and the
            // exchange stops as soon as that wait is over.
            timers.advance(kWaitMs + (attempt + 1 < kTries ? kGapMs : 0));
        }
        EXPECT_EQ(line.sent, std::vector<SentRequest>(kTries, SentRequest{1, kReadPage, {5}}));
        EXPECT_EQ(log, std::vector<std::string>{"page 5 " + reasonName(c.reason)});
        EXPECT_EQ(badAnswers, c.badAnswers);
        EXPECT_FALSE(engine.busy());
    }
}

TEST_F(ExchangeEngineTest, AnErrorAnswerStopsAtOnceWithItsAnswerByte) {
    engine.submit(pageRead(5));
    engine.submit(request("status", kStatus));
    // D7 is command 87, 57 hex, with the top bit set, the form of an error answer. Coming from
    // unit 2 it does not concern the exchange with unit 1.
    EXPECT_FALSE(offer(0xD7, {}, 2)) << "another unit's refusal";
    EXPECT_TRUE(offer(0xD7));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].reason, StopReason::ErrorAnswer);
    EXPECT_EQ(stops[0].command, kReadPage);
    EXPECT_EQ(stops[0].answerByte, 0xD7);
    EXPECT_EQ(sentCommands(), (Bytes{kReadPage, kStatus})) << "no retry of a refusal";
}

TEST_F(ExchangeEngineTest, AnAnswerCountsOnlyFromTheUnitItIsExpectedFrom) {
    struct Case {
        const char* name;
        std::optional<std::uint8_t> address;
        std::optional<std::uint8_t> answerFrom;
        std::uint8_t sentTo;
        std::uint8_t wrongUnit;
        std::uint8_t rightUnit;
    };
    // Without an address of its own a request goes to the line's unit, 1, and is answered from
    // there. An explicit address replaces it for both directions, answerFrom for the answer alone:
    // the address change is sent to 1 and confirmed by 5, while an answer from 1 is turned away.
    const Case cases[] = {
        {"the unit address", std::nullopt, std::nullopt, 1, 5, 1},
        {"an address of its own", 7, std::nullopt, 7, 1, 7},
        {"the new address of a CMD82", std::nullopt, 5, 1, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto made = request("change", kNewAddress, {5});
        made.address = c.address;
        made.answerFrom = c.answerFrom;
        engine.submit(std::move(made));
        EXPECT_EQ(line.sent.back().address, c.sentTo);
        EXPECT_FALSE(offer(kNewAddress, {}, c.wrongUnit));
        EXPECT_TRUE(log.empty());
        EXPECT_TRUE(offer(kNewAddress, {}, c.rightUnit));
        EXPECT_EQ(log, std::vector<std::string>{"change answered 0"});
    }
}

TEST_F(ExchangeEngineTest, CancelStopsTheWaitingOrAQueuedExchange) {
    // Status goes out at once and waits for its answer; info, quiet and page 7 queue behind it in
    // this order.
    const auto status = engine.submit(request("status", kStatus));
    const auto info = engine.submit(request("info", kInfo));
    auto quiet = request("quiet", kNewAddress);
    quiet.onStop = nullptr;
    engine.submit(std::move(quiet));
    engine.submit(pageRead(7));

    // Taking a request out of the queue sends nothing. Cancelling the waiting one further down
    // frees the line, and as info is gone by then, quiet is the next to go out.
    engine.cancel(info);
    EXPECT_EQ(log, std::vector<std::string>{"info Cancelled"});
    EXPECT_EQ(sentCommands(), Bytes{kStatus});
    EXPECT_TRUE(engine.pending(status));
    EXPECT_FALSE(engine.pending(info));

    engine.cancel(status);
    EXPECT_EQ(log, (std::vector<std::string>{"info Cancelled", "status Cancelled"}));
    EXPECT_EQ(sentCommands(), (Bytes{kStatus, kNewAddress}));
    EXPECT_FALSE(offer(kStatus, {0x12})) << "the cancelled one's answer";

    // A request of the user's without onStop: cancelling is no failure to report.
    engine.cancelAll();
    EXPECT_EQ(log.back(), "page 7 Cancelled");
    EXPECT_FALSE(engine.busy());
    EXPECT_EQ(engine.queued(), 0u);
    timers.advance(10 * kWaitMs);
    EXPECT_EQ(sentCommands(), (Bytes{kStatus, kNewAddress})) << "no time-out runs on";
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ExchangeEngineTest, AFailedUserRequestIsToldOnceAndABackgroundOneNotAtAll) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "user");
        prompts.shown.clear();
        ExchangeRequest status;
        status.command = kStatus;
        status.what = "Запрос состояния БО";
        status.background = background;
        engine.submit(std::move(status));
        // Far more than the tries and the gaps between them need, so the exchange is over whatever
        // wait was derived for it.
        timers.advance(10 * kWaitMs * kTries);
        EXPECT_FALSE(engine.busy());
        if (background) {
            EXPECT_TRUE(prompts.shown.empty());
            continue;
        }
        // The text is checked against ExchangeFailureText and also word for word, so that a change
        // inside that function shows up here.
        const ExchangeStop stop{StopReason::NoAnswer, kStatus, 0};
        ASSERT_EQ(prompts.texts(),
                  std::vector<std::string>{ExchangeFailureText(stop, "Запрос состояния БО")});
        EXPECT_EQ(prompts.texts()[0], "КРТ не отвечает: Запрос состояния БО (CMD50).");
        EXPECT_EQ(prompts.shown[0].caption, kMessageCaption);
        EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Error);
        EXPECT_FALSE(prompts.shown[0].question);
    }
}

TEST_F(ExchangeEngineTest, TheWaitIsTheLineTimeOfRequestAndLongestAnswerPlusAMargin) {
    struct Case {
        int baud;
        std::size_t requestData;
        std::size_t answerData;
        int timeoutMs;
    };
    // The values work out as ten bits per character, rounded up to a millisecond, plus 500 ms. A
    // frame has 9 + 2n characters for n data bytes, so 1 and 129 give 11 + 267 = 278 characters or
    // 2780 bits: 144.8 ms at 19200 Bd, hence 145 + 500 = 645. A speed of 0 is reckoned like 1200.
    // The last two rows differ by one byte, 50 ms against 52.1 ms, giving 550 and 553.
    const Case cases[] = {
        {115200, 1, 129, 525}, {19200, 1, 129, 645}, {9600, 1, 129, 790},
        {2400, 1, 129, 1659},  {1200, 1, 129, 2817}, {0, 1, 129, 2817},
        {115200, 129, 1, 525}, {9600, 0, 15, 550},   {9600, 0, 16, 553},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExchangeEngine::TimeoutMs(c.baud, c.requestData, c.answerData), c.timeoutMs)
            << c.baud << " " << c.requestData << " " << c.answerData;
    }

    // Without a wait of its own a request waits that long at the line's speed, for the
    // protocol's longest answer unless it names its own.
    const Case engineCases[] = {{115200, 1, 0, 525}, {1200, 1, 2, 700}};
    for (const auto& c : engineCases) {
        line.baud = c.baud;
        line.sent.clear();
        auto made = request("status", kStatus, Bytes(c.requestData, 0));
        // Zero means that no wait is given, and a zero answer length stands for the longest
        // answer, hence the same 525 as with 129 above. With 2 data bytes at 1200 Bd it is 11 + 13
        // = 24 characters, 200 ms, plus 500.
        made.timeoutMs = 0;
        made.longestAnswerData = c.answerData;
        engine.submit(std::move(made));
        timers.advance(c.timeoutMs);
        EXPECT_EQ(line.sent.size(), 1u) << c.baud << ": the quiet gap first";
        timers.advance(ExchangeEngine::QuietGapMs(c.baud, c.answerData));
        EXPECT_EQ(line.sent.size(), 2u) << c.baud;
        engine.cancelAll();
    }
}

// Behind a network gateway every answer comes the link's round trip later: the wait derived
// from the line, one given explicitly and the quiet gap before a resend each grow by it.
TEST_F(ExchangeEngineTest, ALinkWithARoundTripLengthensEveryWaitByIt) {
    constexpr int kRoundTrip = 120;
    line.roundTrip = kRoundTrip;
    // Reckoned for one request data byte, the {0} that each request below carries.
    const int derived = ExchangeEngine::TimeoutMs(19200, 1, ExchangeEngine::kLongestAnswerData);
    const struct Case {
        const char* name;
        int timeoutMs; // of the request; 0: derived
        int waitMs;    // before the first resend is due
    } cases[] = {{"derived", 0, derived}, {"explicit", kWaitMs, kWaitMs}};
    for (const auto& c : cases) {
        line.sent.clear();
        auto made = request(c.name, kStatus, {0});
        made.timeoutMs = c.timeoutMs;
        engine.submit(std::move(made));
        // For the explicit wait nothing happens up to 1119 ms; the purge at 1120 marks its end,
        // and the resend follows kGapMs + 120 ms later. Looking one millisecond before each point
        // and again on it fixes the time from both sides.
        timers.advance(c.waitMs + kRoundTrip - 1);
        EXPECT_EQ(line.purges, 0) << c.name << ": still waiting for the answer";
        timers.advance(1);
        EXPECT_EQ(line.purges, 1) << c.name;
        timers.advance(kGapMs + kRoundTrip - 1);
        EXPECT_EQ(line.sent.size(), 1u) << c.name << ": still in the quiet gap";
        timers.advance(1);
        EXPECT_EQ(line.sent.size(), 2u) << c.name;
        engine.cancelAll();
        line.purges = 0;
    }
}

// The line asks the user before a retry goes out, and in that box's event loop the exchange
// ends: its late answer arrives, or the user cancels. The user may then keep the loader.
TEST_F(ExchangeEngineTest, AnExchangeThatEndsWhileTheLineAsksTheUserStaysEnded) {
    struct Case {
        const char* name;
        bool answered; // else cancelled
        bool keepLoader;
        std::string outcome;
    };
    const Case cases[] = {
        {"answered", true, false, "page 5 answered 129"},
        {"cancelled", false, false, "page 5 Cancelled"},
        {"cancelled, loader kept", false, true, "page 5 Cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line.sent.clear();
        log.clear();
        // The first sending happens inside submit(), before the hook is set, so the box opens at
        // the retry, and the id needed for cancelling is known by then.
        const auto id = engine.submit(pageRead(5));
        line.whileAsking = [&] {
            if (c.answered) {
                EXPECT_TRUE(offer(kReadPage, pageData(5)));
            } else {
                engine.cancel(id);
            }
            // Keeping the loader makes the line refuse the retry after the exchange has already
            // ended; this must not add a NotSent to the outcome in the log.
            line.refused =
                c.keepLoader ? std::set<std::uint8_t>{kReadPage} : std::set<std::uint8_t>{};
        };
        timers.advance(kWaitMs + kGapMs);
        EXPECT_EQ(log, std::vector<std::string>{c.outcome});
        EXPECT_FALSE(engine.busy());
        timers.advance(10 * kWaitMs);
        // The frame that was in hand when the box opened still goes out unless it is refused,
        // which makes two sendings or one. After that the ended exchange sends nothing more.
        EXPECT_EQ(line.sent.size(), c.keepLoader ? 1u : 2u) << "no retry after the box";
        EXPECT_EQ(log.size(), 1u);
        line.refused.clear();
    }
}

TEST_F(ExchangeEngineTest, ARequestThatCannotGoOutStopsQuietlyAndTheNextOneGoesOut) {
    engine.submit(request("status", kStatus));
    ExchangeRequest refused;
    refused.command = kInfo;
    refused.what = "Информация о блоке КРТ";
    engine.submit(std::move(refused));
    engine.submit(request("page", kReadPage, {0}));
    // Set while status is still waiting, so the refusal meets info when its turn in the queue
    // comes and not at submit().
    line.refused = {kInfo};

    // One answer moves the queue on by two: info is refused and dropped without a box, and the
    // page goes out within the same call.
    EXPECT_TRUE(offer(kStatus));
    EXPECT_EQ(sentCommands(), (Bytes{kStatus, kReadPage}));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(engine.queued(), 0u);
    EXPECT_TRUE(offer(kReadPage, {0}));
    EXPECT_FALSE(engine.busy());

    // An address that is no number: said once, and the line stays free for the next.
    line.addressIsNoNumber = true;
    // Nothing is waiting, so submit() tries to send at once and reads the address within this
    // call; the flag can be taken back straight after. The exception ends up as a box, and the
    // request ends as NotSent.
    engine.submit(request("info", kInfo));
    line.addressIsNoNumber = false;
    EXPECT_FALSE(engine.busy());
    engine.submit(request("status", kStatus));
    EXPECT_EQ(log,
              (std::vector<std::string>{"status answered 0", "page answered 1", "info NotSent"}));
    EXPECT_EQ(prompts.texts(),
              std::vector<std::string>{"'1x' не является допустимым целым числом"});
    EXPECT_EQ(prompts.shown[0].caption, kApplicationTitle);
    EXPECT_EQ(sentCommands(), (Bytes{kStatus, kReadPage, kStatus}));
}

// A late answer that comes while the engine waits out the gap before its resend is the
// answer; nothing goes out again that could bring a second one.
TEST_F(ExchangeEngineTest, AnAnswerInTheQuietGapIsTakenAndNothingIsResent) {
    engine.submit(pageRead(5));
    timers.advance(kWaitMs);
    EXPECT_EQ(line.purges, 1);
    // One millisecond before the resend the exchange is still open, although its wait has run out
    // and the line has been purged.
    timers.advance(kGapMs - 1);
    EXPECT_TRUE(offer(kReadPage, pageData(5)));
    timers.advance(10 * kWaitMs);
    EXPECT_EQ(line.sent.size(), 1u);
    EXPECT_EQ(log, std::vector<std::string>{"page 5 answered 129"});
}

// Whatever retries a request asks for, one whose repeat changes the unit goes out once, and
// the user hears that it may have been carried out.
TEST_F(ExchangeEngineTest, ARequestThatChangesTheUnitIsNeverResent) {
    for (const std::uint8_t command : {kMinHumidity, kReset, kNewAddress}) {
        SCOPED_TRACE(int{command});
        line.sent.clear();
        prompts.shown.clear();
        ExchangeRequest made;
        made.command = command;
        // Asks for more tries on purpose: the engine goes by the command and ignores the number.
        // As no resend is prepared, the line is not purged either.
        made.retries = 5;
        made.timeoutMs = kWaitMs;
        made.what = "Настройка минимума";
        engine.submit(std::move(made));
        timers.advance(20 * kWaitMs);
        EXPECT_EQ(line.sent.size(), 1u);
        EXPECT_EQ(line.purges, 0);
        ASSERT_EQ(prompts.texts().size(), 1u);
        EXPECT_EQ(prompts.texts()[0], "КРТ не отвечает: Настройка минимума (CMD" +
                                          std::to_string(command) + ").\n" + kMayHaveBeenApplied);
    }
    engine.submit(request("status", kStatus));
    timers.advance(20 * kWaitMs);
    // The sending from the last round of the loop is still in the list, hence the 1 in front of
    // kTries.
    EXPECT_EQ(line.sent.size(), 1u + kTries) << "a read keeps its retries";
}

TEST_F(ExchangeEngineTest, DataMadeAtSendingIsMadeWhenTheRequestGoesOut) {
    int clock = 1;
    engine.submit(request("status", kStatus));
    auto set = request("set clock", 77);
    set.dataAtSending = [&clock] { return Bytes{static_cast<std::uint8_t>(clock)}; };
    engine.submit(std::move(set));
    // Changed after submit() while the request is still queued: data made at submitting would
    // carry 1, data made at sending carries 7.
    clock = 7;
    EXPECT_TRUE(offer(kStatus, {0}));
    ASSERT_EQ(line.sent.size(), 2u);
    EXPECT_EQ(line.sent[1], (SentRequest{1, 77, {7}}));
}

// While the line cannot tell a copy of a request from its answer, a harmless probe goes
// first, to the same unit; what becomes of the probe decides nothing of the request's own end.
TEST_F(ExchangeEngineTest, AnEchoProbeGoesFirstOnceWhileTheLineIsUnsure) {
    enum class Probe { Answered, Silent, Refused, KeptInTheLoader };
    struct Case {
        const char* name;
        Probe probe;
        std::vector<std::uint8_t> sent;
        std::string log;
        int probesEnded;
    };
    const Case cases[] = {
        {"answered", Probe::Answered, Bytes{kStatus, kReset}, "", 1},
        {"silent", Probe::Silent, Bytes{kStatus, kReset}, "", 1},
        {"refused", Probe::Refused, Bytes{kStatus, kReset}, "", 1},
        {"kept in the loader", Probe::KeptInTheLoader, Bytes{}, "reset NotSent", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line.sent.clear();
        line.probesEnded = 0;
        log.clear();
        // Set again for each case, because the end of a probe clears it.
        line.echoUnknown = true;
        line.answerMayRepeat = {kReset};
        line.refused = c.probe == Probe::KeptInTheLoader ? std::set<std::uint8_t>{kStatus}
                                                         : std::set<std::uint8_t>{};
        auto reset = request("reset", kReset);
        // An address other than the line's 1 shows that the probe follows the request it precedes
        // and not the default unit.
        reset.address = 9;
        engine.submit(std::move(reset));
        if (c.probe != Probe::KeptInTheLoader) {
            ASSERT_EQ(line.sent.size(), 1u);
            EXPECT_EQ(line.sent[0], (SentRequest{9, kStatus, {}}));
        }
        switch (c.probe) {
        case Probe::Answered:
            EXPECT_TRUE(offer(kStatus, {1}, 9));
            break;
        case Probe::Silent:
            // A single wait for a request without data is enough to get the reset out, so a silent
            // probe is given up without a retry.
            timers.advance(ExchangeEngine::TimeoutMs(line.baud, 0, 129));
            break;
        case Probe::Refused:
            // B2 is command 50, 32 hex, with the top bit set. This refusal ends the probe just as
            // an answer does.
            EXPECT_TRUE(offer(0xB2, {}, 9));
            break;
        case Probe::KeptInTheLoader:
            break;
        }
        EXPECT_EQ(sentCommands(), c.sent);
        EXPECT_EQ(line.probesEnded, c.probesEnded);
        // With the reset out and unanswered the log is still empty. When the line refuses the
        // probe, the reset is not tried either and ends as NotSent, and the probe is not reported
        // as ended.
        EXPECT_EQ(log.empty() ? "" : log.back(), c.log);
        engine.cancelAll();
        line.refused.clear();
        line.echoUnknown = false;
    }
    EXPECT_TRUE(prompts.shown.empty()) << "the probe is quiet";

    // Once the line knows, or for a request whose answer never repeats it, no probe.
    line.sent.clear();
    line.echoUnknown = true;
    // The echo is unknown again, but this command is not in answerMayRepeat, so it goes out
    // directly.
    engine.submit(request("info", kInfo));
    EXPECT_EQ(sentCommands(), Bytes{kInfo});
}

} // namespace
} // namespace tl7r
