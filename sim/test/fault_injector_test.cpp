/*
 * Sends frames through fault plans and compares the text that reaches the wire, or the moment a
 * held answer comes out, with expectations listed by hand. Plans are mostly built by feeding
 * option texts to addFault(), so parsing and effect are tested together. The counting tests number
 * their frames, pass them through one injector and read the text back through FrameAssembler to
 * see which numbers survive and which fail the LRC. An injector and a LateAnswers object both keep
 * state from call to call, so the order of calls inside a test is part of what it checks.
 */
#include "faults.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tl7r::sim {
namespace {

// The number is the first data byte and starts at 1, so it equals the position that an every-Nth
// fault counts. One byte holds it, so numbers stay distinct up to 255.
Transmissions numberedFrames(int count) {
    Transmissions frames;
    for (int i = 1; i <= count; ++i) {
        frames.emplace_back(Frame{1, 0x34, {static_cast<std::uint8_t>(i)}});
    }
    return frames;
}

struct LineReading {
    std::vector<int> goodFrames; // numbers of the frames that passed the LRC
    std::vector<int> badFrames;  // numbers of the frames that failed it
    std::string outsideFrames;   // everything a receiver skips
};

LineReading readLine(const std::string& wire) {
    LineReading reading;
    FrameAssembler assembler;
    bool inFrame = false;
    for (const char c : wire) {
        // A frame lasts from its ':' until the assembler hands it over, so its closing CR LF is
        // not counted as outside text.
        inFrame = inFrame || c == ':';
        if (!inFrame) {
            reading.outsideFrames += c;
        }
        if (const auto text = assembler.push(c)) {
            inFrame = false;
            // Decoding without the LRC check lets a damaged frame still tell its number. The bytes
            // are address, command, data, so frame 2 decodes to 01 34 02 plus the LRC and index 2
            // gives 2. A text too broken to decode throws here and fails the test.
            const int number = decodeLineText(*text).value().at(2);
            (parseFrame(*text) ? reading.goodFrames : reading.badFrames).push_back(number);
        }
    }
    return reading;
}

FaultPlan planOf(const std::vector<std::string>& faults) {
    FaultPlan plan;
    for (const auto& faultText : faults) {
        addFault(plan, faultText);
    }
    return plan;
}

TEST(FaultInjector, DamagesExactlyThePlannedFrames) {
    struct Case {
        std::vector<std::string> faults;
        std::vector<int> good;
        std::vector<int> bad;
    };
    // Faults count the frames handed in, not those that survive. With drop-answers:3 and bad-lrc:2
    // together, 3 and 6 vanish and 2 and 4 are damaged; counting survivors 1, 2, 4, 5 instead
    // would damage 2 and 5. Frame 6 matches both faults and is dropped.
    const std::vector<Case> cases{
        {{}, {1, 2, 3, 4, 5, 6}, {}},           {{"bad-lrc"}, {}, {1, 2, 3, 4, 5, 6}},
        {{"bad-lrc:2"}, {1, 3, 5}, {2, 4, 6}},  {{"drop-answers"}, {}, {}},
        {{"drop-answers:3"}, {1, 2, 4, 5}, {}}, {{"drop-answers:3", "bad-lrc:2"}, {1, 5}, {2, 4}},
    };
    for (const auto& c : cases) {
        // A new injector for each case starts the count again at the first frame.
        FaultInjector injector(planOf(c.faults), 1);
        const auto reading = readLine(injector.wireText(numberedFrames(6)));
        EXPECT_EQ(reading.goodFrames, c.good) << ::testing::PrintToString(c.faults);
        EXPECT_EQ(reading.badFrames, c.bad) << ::testing::PrintToString(c.faults);
    }
}

TEST(FaultInjector, NoiseGoesBetweenFramesWithoutHidingThem) {
    FaultInjector injector(planOf({"noise"}), 42);
    const auto reading = readLine(injector.wireText(numberedFrames(20)));
    EXPECT_EQ(reading.goodFrames.size(), 20U);
    EXPECT_FALSE(reading.outsideFrames.empty());
    // The explicit length 3 keeps the NUL in the set, which a plain C string would lose. 'Y' is
    // excluded because a loader signal puts that same byte on the line.
    EXPECT_EQ(reading.outsideFrames.find_first_of(std::string(":Y\0", 3)), std::string::npos);
}

TEST(FaultInjector, LoaderBytesPassUntouched) {
    FaultInjector injector(planOf({"drop-answers", "noise"}), 1);
    EXPECT_EQ(injector.wireText({LoaderSignal{'Y'}}), "Y");
}

// What reaches the line for a page answer of each page and command, in order.
std::vector<std::string> pageAnswers(FaultInjector& injector, std::uint8_t command,
                                     std::vector<std::uint8_t> pages) {
    std::vector<std::string> wire;
    for (const auto page : pages) {
        // One call for each page, so a lost answer leaves an empty string at its place and the
        // positions still match the pages.
        wire.push_back(injector.wireText({Frame{1, command, {page, 0x42}}}));
    }
    return wire;
}

TEST(FaultInjector, PageFaultsHitOnlyTheirPage) {
    FaultPlan plan;
    for (const char* fault : {"drop-page:1", "drop-page-always:2", "wrong-page:3"}) {
        addFault(plan, fault);
    }
    FaultInjector injector(plan, 1);
    const auto text = [](std::uint8_t command, std::uint8_t page) {
        return encodeFrame(Frame{1, command, {page, 0x42}});
    };
    // Both commands share one injector, so 86 must run first: it uses up the single loss of page
    // 1, and 87 then gets page 1 both times. Page 2 is lost on every try, and page 3 comes out as
    // page 4 with an LRC that fits the changed byte.
    for (const std::uint8_t command : {86, 87}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(pageAnswers(injector, command, {0, 1, 1, 2, 2, 3}),
                  (std::vector<std::string>{text(command, 0), command == 86 ? "" : text(command, 1),
                                            text(command, 1), "", "",
                                            encodeFrame(Frame{1, command, {4, 0x42}})}))
            << "page 1 is lost once in all";
    }
    EXPECT_EQ(pageAnswers(injector, 52, {2}), (std::vector<std::string>{text(52, 2)}))
        << "other commands pass";
}

TEST(FaultInjector, ErrorAnswerSetsBit7AndDropsTheData) {
    FaultPlan plan;
    addFault(plan, "error-answer:88");
    FaultInjector injector(plan, 1);
    // 88 is 0x58, and with bit 7 set it becomes 0xD8.
    EXPECT_EQ(injector.wireText({Frame{1, 88, {0x12, 0x34}}}), encodeFrame(Frame{1, 0xD8, {}}));
    EXPECT_EQ(injector.wireText({Frame{1, 87, {0}}}), encodeFrame(Frame{1, 87, {0}}));
}

TEST(FaultInjector, ShortAnswerKeepsOnlyTheFirstDataByteOfItsCommand) {
    FaultPlan plan;
    addFault(plan, "short-answer:87");
    addFault(plan, "error-answer:88");
    addFault(plan, "short-answer:88");
    FaultInjector injector(plan, 1);
    struct Case {
        Frame sent;
        Frame onLine;
    };
    // An answer that already has one data byte stays as it is. With both faults on 88 the refusal
    // wins and carries no data, so shortening does not bring the 0x12 back.
    const std::vector<Case> cases{
        {{1, 87, {5, 0x42, 0x43}}, {1, 87, {5}}},
        {{1, 87, {5}}, {1, 87, {5}}},
        {{1, 86, {5, 0x42}}, {1, 86, {5, 0x42}}},
        {{1, 88, {0x12, 0x34}}, {1, 0xD8, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(injector.wireText({c.sent}), encodeFrame(c.onLine))
            << ::testing::PrintToString(c.sent.data) << " CMD" << int{c.sent.command};
    }
}

// Commands as the frames held back carry them, in the order they come out.
std::vector<unsigned> commandsOf(const Transmissions& transmissions) {
    std::vector<unsigned> commands;
    for (const auto& t : transmissions) {
        const auto* frame = std::get_if<Frame>(&t);
        // A loader signal has no command, so its byte stands in the list: 'Y' shows where it came
        // out among the frames.
        commands.push_back(frame != nullptr ? frame->command : std::get<LoaderSignal>(t).byte);
    }
    return commands;
}

TEST(LateAnswers, HoldOnlyTheirCommandsUntilDueWhileTheRestGoesOut) {
    using namespace std::chrono_literals;
    const FaultPlan plan = planOf({"late:98:2500", "late:77:100", "late:53:100"});
    LateAnswers late(plan.lateAnswers);
    // Times are handed in rather than read from a clock, so the test never sleeps and can probe
    // the last millisecond before an answer is due.
    const LateAnswers::Clock::time_point t0{10s};
    const auto answer = [](std::uint8_t command) { return Frame{1, command, {0}}; };

    EXPECT_EQ(commandsOf(late.hold({answer(50), answer(98), LoaderSignal{'Y'}}, t0)),
              (std::vector<unsigned>{50, 'Y'}));
    EXPECT_EQ(late.nextDue(), t0 + 2500ms);
    // A refusal is as late as the answer; answers due together keep their requests' order.
    EXPECT_EQ(commandsOf(late.hold({answer(0xE2), answer(77), answer(53), answer(52)}, t0 + 100ms)),
              (std::vector<unsigned>{52}));
    // 77 and 53 came in at 100 ms with a delay of 100 ms, so they are now due before 98, which
    // waits until 2500 ms.
    EXPECT_EQ(late.nextDue(), t0 + 200ms);

    struct Step {
        std::chrono::milliseconds at;
        std::vector<unsigned> due;
    };
    // The steps must run in rising time, as takeDue() removes what it returns. An answer is due at
    // its exact millisecond: nothing at 199, both at 200. 0xE2 is 98 with bit 7 set, so it takes
    // the delay of 98 and is due at 100 + 2500 = 2600 ms.
    for (const Step& step : {Step{199ms, {}}, Step{200ms, {77, 53}}, Step{2499ms, {}},
                             Step{2500ms, {98}}, Step{2599ms, {}}, Step{2600ms, {0xE2}}}) {
        EXPECT_EQ(commandsOf(late.takeDue(t0 + step.at)), step.due) << step.at.count() << " ms";
    }
    EXPECT_EQ(late.nextDue(), std::nullopt);
}

TEST(FaultOption, ParsesNamesAndCounts) {
    const auto plan = planOf({"noise", "bad-lrc:4", "drop-answers", "loader-y"});
    // A fault named without a count hits every frame, hence drop-answers gives 1. Comparing the
    // whole plan also shows that the unnamed faults keep their defaults.
    EXPECT_EQ(
        plan,
        (FaultPlan{.noise = true, .badLrcEvery = 4, .dropAnswersEvery = 1, .loaderReady = true}));
    for (const std::string bad :
         {"bad-lrc:0",    "bad-lrc:x",        "bad-lrc:",     "drop-answers:2x",  "noise:2",
          "loader-y:1",   "echo:1",           "bogus",        "drop-page",        "drop-page:220",
          "wrong-page:x", "error-answer:128", "short-answer", "short-answer:128", "late",
          "late:98",      "late:98:",         "late:x:10",    "late:128:10",      "late:98:600001",
          "late:98:-1"}) {
        FaultPlan ignored;
        EXPECT_THROW(addFault(ignored, bad), std::invalid_argument) << bad;
    }
}

} // namespace
} // namespace tl7r::sim
