/*
 * Exercises a bus scan over a simulated serial line, with fake port and fake timers, so that
 * timing can be checked to the millisecond. Frames the scan sends reach the fixture through the
 * line's frameSent signal; the fixture logs them and, when a simulated unit matches address and
 * speed, queues an answer for a later moment. Advancing the fake clock feeds due answers back into
 * the port, which lets the scan go on. A test therefore sets up its units first, starts the scan,
 * runs the clock, and then compares the log, the found units and the port openings. A separate
 * table checks the parsing of number lists.
 */
#include "core/shell/bus_scan.h"

#include "core/protocol/commands.h"

#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tl7r {
namespace {

// One frame as it left the line: the port speed at that moment, the address, the command and the
// fake clock's time in milliseconds.
struct Asked {
    int baud = 0;
    int address = 0;
    int command = 0;
    std::int64_t at = 0;
    bool operator==(const Asked&) const = default;
};

// How one unit on the simulated bus answers.
struct BusUnit {
    int baud = 19200;
    int delayMs = 2;
    // Answers to the status request that come garbled, the first ones first.
    int garbledAnswers = 0;
    // When false, the information request is met with silence, though the status request is still
    // answered.
    bool answersInformation = true;
    int informationDelayMs = 2;
};

const std::string kIdentifierHex = "4142432D4445462D4748492D4A4B4C2D4D4E4F"; // ABC-DEF-GHI-JKL-MNO

// The line on fakes, opened at 19200, with units that answer when the port's speed is theirs.
class BusScanTest : public ::testing::Test {
protected:
    // The opening made here is the first entry in openCalls, which portBaud() needs, since it
    // reads the last entry without checking that there is one.
    BusScanTest() {
        EXPECT_TRUE(line.open("/dev/ttyUSB0", "19200"));
        line.frameSent.connect([this](const LineFrame& frame) { sent(frame); });
    }

    // Takes the speed from the last opening, recorded as device@speed: "/dev/ttyUSB0@9600" gives
    // 9600. A speed change thus shows up as a new opening.
    int portBaud() const {
        const std::string& last = fake.port.openCalls.back();
        return std::stoi(last.substr(last.find('@') + 1));
    }

    void sent(const LineFrame& frame) {
        // Logged before any unit is looked up, so requests to silent addresses or at the wrong
        // speed are counted too.
        asked.push_back({portBaud(), frame.address, frame.command, fake.timers.now()});
        const auto found = units.find(frame.address);
        if (found == units.end() || found->second.baud != portBaud()) {
            return;
        }
        BusUnit& unit = found->second;
        const std::string address = test::byteHex(frame.address);
        std::string answer;
        int delay = unit.delayMs;
        if (frame.command == cmd::CMD50) {
            // The garbled form ends in a fixed 00 passed through frameText instead of the ending
            // frameWithLrc supplies. The counter drops with each status request and stays at 0, so
            // with 2 the first two answers are garbled and the third is good.
            answer = unit.garbledAnswers > 0 ? test::frameText(address + "32FF00")
                                             : test::frameWithLrc(address + "32FF");
            unit.garbledAnswers = std::max(unit.garbledAnswers - 1, 0);
        } else if (frame.command == cmd::CMD81 && unit.answersInformation) {
            // Hex 51 is command 81. The bytes 05 03 0C 02 are what the description shows as
            // 05.03.12, version 2, with 0C being 12.
            answer = test::frameWithLrc(address + "51" + "05030C02" + kIdentifierHex + "00");
            delay = unit.informationDelayMs;
        }
        if (!answer.empty()) {
            // Keyed by due time, so the earliest answer is at the front; a multimap lets two
            // answers fall on the same millisecond.
            pendingAnswers.emplace(fake.timers.now() + delay, answer);
        }
    }

    // Simulated time passes a millisecond at a time; the units answer when their time comes.
    void run(std::int64_t milliseconds) {
        for (std::int64_t t = 0; t < milliseconds; ++t) {
            fake.timers.advance(1);
            while (!pendingAnswers.empty() && pendingAnswers.begin()->first <= fake.timers.now()) {
                // Copied and erased before feeding, because the port's reaction may send the next
                // frame and so add to this same map through sent().
                const std::string answer = pendingAnswers.begin()->second;
                pendingAnswers.erase(pendingAnswers.begin());
                fake.port.feed(answer);
                fake.timers.runPending();
            }
        }
    }
    void runToEnd() {
        // The limit of 100000 simulated milliseconds turns a scan that never ends into a failed
        // assertion instead of a hang.
        for (int i = 0; i < 100000 && scan.running(); ++i) {
            run(1);
        }
        ASSERT_FALSE(scan.running());
    }

    // The margin keeps the plan's own default unless the test sets marginMs afterwards.
    BusScanPlan plan(std::vector<int> bauds, std::vector<std::uint8_t> addresses) const {
        BusScanPlan result;
        result.bauds = std::move(bauds);
        result.addresses = std::move(addresses);
        return result;
    }

    std::vector<std::pair<int, int>> statusRequests() const {
        std::vector<std::pair<int, int>> result;
        for (const Asked& a : asked) {
            if (a.command == cmd::CMD50) {
                result.emplace_back(a.baud, a.address);
            }
        }
        return result;
    }

    // Declaration order matters: the line is built from the fake platform's parts and the scan
    // from the line, so each must exist before the next.
    test::FakePlatform fake;
    UnitLine line{fake.lineParts()};
    BusScan scan{BusScan::Parts{line, fake.timers}};
    std::map<int, BusUnit> units;
    std::multimap<std::int64_t, std::string> pendingAnswers;
    std::vector<Asked> asked;
};

TEST_F(BusScanTest, AsksEveryAddressAtEachSpeedInTurnAndPutsTheUserSpeedBack) {
    ASSERT_TRUE(scan.start(plan({9600, 4800}, {3, 1, 2})));
    runToEnd();
    const std::vector<std::pair<int, int>> expected{{9600, 3}, {9600, 1}, {9600, 2},
                                                    {4800, 3}, {4800, 1}, {4800, 2}};
    EXPECT_EQ(statusRequests(), expected);
    // Four openings: the user's speed from the fixture, one for each scanned speed rather than for
    // each address, and the user's speed again at the end.
    EXPECT_EQ(fake.port.openCalls,
              (std::vector<std::string>{"/dev/ttyUSB0@19200", "/dev/ttyUSB0@9600",
                                        "/dev/ttyUSB0@4800", "/dev/ttyUSB0@19200"}));
    EXPECT_EQ(scan.outcome(), BusScan::Outcome::Done);
    EXPECT_TRUE(scan.found().empty());
    EXPECT_TRUE(fake.prompts.shown.empty()) << "a silent address is no failure to tell";
}

TEST_F(BusScanTest, ASilentAddressCostsExactlyTheShortWait) {
    // 20 characters at 19200 take 10.4 ms; the wait is that rounded up plus the margin.
    EXPECT_EQ(BusScan::StatusLineTimeMs(19200), 11);
    EXPECT_EQ(BusScan::StatusLineTimeMs(115200), 2);
    struct Case {
        int marginMs;
        int roundTripMs;
        int waitMs;
    };
    // The wait is line time plus margin plus the port's round trip: 11 + 15 + 0 = 26, 11 + 40 + 0
    // = 51, 11 + 15 + 30 = 56.
    for (const Case c : {Case{15, 0, 26}, Case{40, 0, 51}, Case{15, 30, 56}}) {
        SCOPED_TRACE(c.marginMs);
        asked.clear();
        fake.port.roundTrip = c.roundTripMs;
        BusScanPlan silent = plan({19200}, {1, 2, 3});
        silent.marginMs = c.marginMs;
        const std::int64_t t0 = fake.timers.now();
        ASSERT_TRUE(scan.start(silent));
        runToEnd();
        ASSERT_EQ(asked.size(), 3U);
        for (std::size_t i = 0; i < asked.size(); ++i) {
            // The first request goes out within start() itself, at t0; with a 26 ms wait the
            // others follow at t0 + 26 and t0 + 52.
            EXPECT_EQ(asked[i].at, t0 + static_cast<std::int64_t>(i) * c.waitMs);
        }
        EXPECT_EQ(scan.waitMs(19200), c.waitMs);
    }
}

TEST_F(BusScanTest, AUnitFoundIsAskedWhoItIsBeforeTheNextAddress) {
    units[5] = BusUnit{19200};
    std::vector<FoundUnit> told;
    scan.unitFound.connect([&told](const FoundUnit& unit) { told.push_back(unit); });
    ASSERT_TRUE(scan.start(plan({19200}, {4, 5, 6})));
    runToEnd();
    std::vector<std::pair<int, int>> order;
    for (const Asked& a : asked) {
        order.emplace_back(a.command, a.address);
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{50, 4}, {50, 5}, {81, 5}, {50, 6}}));
    ASSERT_EQ(scan.found().size(), 1U);
    const FoundUnit& unit = scan.found()[0];
    EXPECT_EQ(unit.address, 5);
    EXPECT_EQ(unit.baud, 19200);
    ASSERT_TRUE(unit.identity);
    EXPECT_EQ(unit.identity->identifier, "ABC-DEF-GHI-JKL-MNO");
    EXPECT_EQ(unit.description(), "прошивка ABC-DEF-GHI-JKL-MNO, версия 2 от 05.03.12");
    // Subscribers must be told the same units, in the same order, as found() holds at the end.
    EXPECT_EQ(told, scan.found());
    EXPECT_EQ(scan.progress().found, 1U);
}

TEST_F(BusScanTest, OnlyTheSpeedAUnitListensAtFindsIt) {
    units[1] = BusUnit{9600};
    units[2] = BusUnit{19200};
    units[2].answersInformation = false;
    ASSERT_TRUE(scan.start(plan({19200, 9600}, {1, 2})));
    runToEnd();
    ASSERT_EQ(scan.found().size(), 2U);
    // Finds are listed in the order they were made, so address 2 comes first: it listens at 19200,
    // the first speed scanned. It stays listed although it gives no information.
    EXPECT_EQ(scan.found()[0].address, 2);
    EXPECT_EQ(scan.found()[0].baud, 19200);
    EXPECT_EQ(scan.found()[0].description(), "нет ответа на запрос информации");
    EXPECT_EQ(scan.found()[1].address, 1);
    EXPECT_EQ(scan.found()[1].baud, 9600);
}

TEST_F(BusScanTest, AGarbledAnswerIsAskedOnceMoreBeforeItIsReported) {
    struct Case {
        int garbled;
        bool collision;
        int statusRequests;
    };
    // Garbled twice: reported as two units or noise. Garbled once: the second answer is a find.
    for (const Case c : {Case{2, true, 2}, Case{1, false, 2}, Case{0, false, 1}}) {
        SCOPED_TRACE(c.garbled);
        asked.clear();
        // A fresh unit for each case, since the garbled counter is used up as it answers. The scan
        // object is reused, so the single find expected below also shows that start() drops
        // earlier finds.
        units[7] = BusUnit{19200};
        units[7].garbledAnswers = c.garbled;
        ASSERT_TRUE(scan.start(plan({19200}, {7, 8})));
        runToEnd();
        int toSeven = 0;
        for (const auto& [baud, address] : statusRequests()) {
            toSeven += address == 7 ? 1 : 0;
        }
        EXPECT_EQ(toSeven, c.statusRequests);
        ASSERT_EQ(scan.found().size(), 1U);
        EXPECT_EQ(scan.found()[0].collision, c.collision);
        if (c.collision) {
            EXPECT_EQ(scan.found()[0].description(), kCollisionText);
            EXPECT_FALSE(scan.found()[0].identity);
        } else {
            EXPECT_TRUE(scan.found()[0].identity);
        }
    }
}

TEST_F(BusScanTest, CancelStopsAtOnceAndPutsTheSpeedBack) {
    units[1] = BusUnit{9600};
    ASSERT_TRUE(scan.start(plan({9600}, {1, 2, 3, 4})));
    // Past the unit and its information, into the wait at address 2.
    while (statusRequests().size() < 2) {
        run(1);
    }
    scan.cancel();
    EXPECT_FALSE(scan.running());
    EXPECT_EQ(scan.outcome(), BusScan::Outcome::Cancelled);
    EXPECT_FALSE(line.busy()) << "the request on the line is cancelled";
    const std::size_t sentBefore = asked.size();
    run(1000);
    EXPECT_EQ(asked.size(), sentBefore) << "nothing more goes out";
    EXPECT_EQ(fake.port.openCalls.back(), "/dev/ttyUSB0@19200");
    EXPECT_EQ(line.baudRate(), 19200);
    ASSERT_EQ(scan.found().size(), 1U);
    EXPECT_EQ(scan.found()[0].address, 1);
}

TEST_F(BusScanTest, CancelWhileAUnitIsAskedWhoItIsKeepsTheUnit) {
    units[1] = BusUnit{19200};
    // Long enough that the information request is still open when the scan is cancelled.
    units[1].informationDelayMs = 100;
    ASSERT_TRUE(scan.start(plan({19200}, {1, 2})));
    while (asked.size() < 2) {
        run(1);
    }
    ASSERT_EQ(asked.back().command, cmd::CMD81);
    scan.cancel();
    // Runs past the 100 ms at which the information answer is fed, so the late answer must neither
    // fill in the identity nor wake the scan.
    run(500);
    ASSERT_EQ(scan.found().size(), 1U);
    EXPECT_FALSE(scan.found()[0].identity);
    EXPECT_EQ(asked.size(), 2U);
}

TEST_F(BusScanTest, TimeLeftIsTheWaitsOfWhatIsStillToBeAsked) {
    std::vector<std::uint8_t> ten;
    for (std::uint8_t a = 0; a < 10; ++a) {
        ten.push_back(a);
    }
    // 36 ms a silent address at 9600, 26 ms at 19200.
    std::vector<std::pair<std::size_t, int>> seen;
    scan.progressed.connect(
        [&] { seen.emplace_back(scan.progress().asked, scan.progress().msLeft); });
    ASSERT_TRUE(scan.start(plan({9600, 19200}, ten)));
    EXPECT_EQ(scan.progress().total, 20U);
    runToEnd();
    ASSERT_EQ(seen.size(), 20U);
    // The address being asked still counts in full: at the first report all ten waits at 9600
    // remain, 360 + 260 = 620 ms. At the third, two are over, leaving 288 + 260 = 548 ms.
    EXPECT_EQ(seen[0], (std::pair<std::size_t, int>{1, 10 * 36 + 10 * 26}));
    EXPECT_EQ(seen[2], (std::pair<std::size_t, int>{3, 8 * 36 + 10 * 26}));
    EXPECT_EQ(seen[10], (std::pair<std::size_t, int>{11, 10 * 26}));
    EXPECT_EQ(seen[19], (std::pair<std::size_t, int>{20, 26}));
    EXPECT_EQ(scan.progress().msLeft, 0);
}

TEST_F(BusScanTest, AUnitThatAnswersAfterItsWaitIsFoundAllTheSame) {
    units[1] = BusUnit{19200};
    // Address 2 is asked at 26 ms and the answer comes at 35 ms, so the find must be credited to
    // the address in the answer, not to the one being asked.
    units[1].delayMs = 35; // beyond the 26 ms wait: it answers while address 2 is asked
    ASSERT_TRUE(scan.start(plan({19200}, {1, 2, 3})));
    runToEnd();
    ASSERT_EQ(scan.found().size(), 1U);
    EXPECT_EQ(scan.found()[0].address, 1);
    EXPECT_TRUE(scan.found()[0].identity);
}

TEST_F(BusScanTest, ALostPortEndsTheScanWithoutReopening) {
    ASSERT_TRUE(scan.start(plan({9600}, {1, 2, 3})));
    // Five milliseconds is well inside the first address's wait, so the port goes away with a
    // request open.
    run(5);
    const std::size_t opens = fake.port.openCalls.size();
    fake.port.unplug("device gone");
    fake.timers.runPending();
    EXPECT_FALSE(scan.running());
    EXPECT_EQ(scan.outcome(), BusScan::Outcome::PortLost);
    run(1000);
    // With the port lost, even the usual return to the user's speed must not be tried.
    EXPECT_EQ(fake.port.openCalls.size(), opens);
}

TEST_F(BusScanTest, DoesNotStartWithoutAPortOrAPlan) {
    EXPECT_FALSE(scan.start(plan({}, {1})));
    EXPECT_FALSE(scan.start(plan({19200}, {})));
    line.close();
    EXPECT_FALSE(scan.start(plan({19200}, {1})));
    // A refused start must send nothing, whether the speeds, the addresses or the open port were
    // lacking.
    EXPECT_TRUE(asked.empty());
}

TEST(NumberList, ReadsNumbersAndRangesInTheOrderWritten) {
    struct Case {
        std::string text;
        std::optional<std::vector<int>> numbers;
    };
    const Case cases[] = {
        {"1-3,33", std::vector<int>{1, 2, 3, 33}},
        {" 7 , 2-2,7", std::vector<int>{7, 2}},
        {"0-255", std::nullopt}, // beyond the high end below
        {"", std::nullopt},
        {"5-", std::nullopt},
        {"3-1", std::nullopt},
        {"1,,2", std::nullopt},
        {"x", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseNumberList(c.text, 0, 200), c.numbers);
    }
    // Both bounds are inclusive, so 0 to 255 gives 256 numbers.
    EXPECT_EQ(ParseNumberList("0-255", 0, 255)->size(), 256U);
}

} // namespace
} // namespace tl7r
