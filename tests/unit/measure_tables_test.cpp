#include "measure_fixture.h"

#include <numeric>

namespace tl7r::test {
namespace {

using MeasureTables = MeasureFixture;

// Cuts the answer to kStatusOnlyLength, so it carries a status but no measured values. The channel
// keeps its default, index 2, which lands in row 3; a caller that wants another row sets the
// channel itself.
Cmd52 statusAnswer(std::uint8_t status, std::uint8_t address = 7) {
    Cmd52 answer;
    answer.length = kStatusOnlyLength;
    answer.status = status;
    answer.address = address;
    return answer;
}

// The steps share one row and nothing is reset between them, so their order is part of the test.
// Status 1 turns the sand clock on, and it is still on when the next measurement restores text and
// colours. The last step shows that status 8 leaves what the measurement before it wrote.
TEST_F(MeasureTables, AddressCellThroughAStatusSequence) {
    struct Step {
        const char* what;
        Cmd52 answer;
        const char* address;
        CellColour colour;
        bool italic;
        bool sandClock;
        const char* time;
    };
    const Step steps[] = {
        {"measurement", Cmd52{}, "7", CellColour::WindowText, false, false, "08:05:09"},
        {"waiting draws the sand clock", statusAnswer(1), "7", CellColour::WindowText, false, true,
         "08:05:09"},
        {"no signal", statusAnswer(2), "Нет сигнала (7)", CellColour::Red, false, true, "-"},
        {"same no signal again", statusAnswer(2), "Нет сигнала (7)", CellColour::Red, false, true,
         "-"},
        {"not connected", statusAnswer(4), "не подключен", CellColour::ScrollBar, true, true, "-"},
        {"measurement shows its address in plain colours, the picture stays", Cmd52{}, "7",
         CellColour::WindowText, false, true, "08:05:09"},
        {"unknown status touches nothing", statusAnswer(8), "7", CellColour::WindowText, false,
         true, "08:05:09"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        receive(step.answer);
        const GridCell& address = systemCell(10, 3);
        EXPECT_EQ(address.text, step.address);
        EXPECT_EQ(address.colour, step.colour);
        EXPECT_EQ(address.italic, step.italic);
        EXPECT_EQ(address.sandClock, step.sandClock);
        EXPECT_EQ(systemText(1, 3), step.time);
        EXPECT_EQ(systemText(0, 3), "Канал 3");
    }
}

// When several of the three low bits are set, the highest one decides: 0x03 shows the text of
// 0x02, and both 0x05 and 0x06 show that of 0x04. 0xF8 has none of the three, so after a red cell
// it must bring back the dash and the normal colour.
TEST_F(MeasureTables, LastAlarmFlagWinsAndNoFlagShowsAPlainDash) {
    struct Case {
        std::uint8_t flags;
        const char* text;
        CellColour colour;
    };
    const Case sequence[] = {
        {0x00, "-", CellColour::WindowText},       {0x01, "Минимум", CellColour::Green},
        {0x02, "Максимум", CellColour::Violet},    {0x03, "Максимум", CellColour::Violet},
        {0x05, "Авар. максимум", CellColour::Red}, {0x06, "Авар. максимум", CellColour::Red},
        {0xF8, "-", CellColour::WindowText},       {0x01, "Минимум", CellColour::Green},
    };
    for (const auto& c : sequence) {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(static_cast<int>(c.flags));
        Cmd52 answer;
        answer.alarms = c.flags;
        receive(answer);
        EXPECT_EQ(systemCell(9, 3).text, c.text);
        EXPECT_EQ(systemCell(9, 3).colour, c.colour);
    }
}

// Four answers arrive, but only two are of the selected channel and of today. The row count of 3
// is therefore the header plus two records, and the answers for channel index 4 and for day 4
// leave no row.
TEST_F(MeasureTables, ChannelTableTakesTodaysRecordsOfTheSelectedChannelOnly) {
    fake.clock.time = {2012, 3, 5, 9, 0, 0, 0};
    live().Start();
    fake.timers.advance(1000); // the day watch learns today
    ASSERT_EQ(live().currentDay(), 5);
    // Selects channel index 2, the one a default Cmd52 belongs to.
    live().cbChannelSwitchChange(2);

    Cmd52 first;
    receive(first);
    // Taken before the second answer overwrites system row 3, because the channel table must keep
    // the first record as it was shown then.
    const auto firstRow = systemRow(3);
    Cmd52 second;
    second.stamp[0] = 10;
    receive(second);
    Cmd52 otherChannel = Cmd52{}.on(4);
    receive(otherChannel);
    Cmd52 otherDay;
    otherDay.stamp[3] = 4;
    receive(otherDay);

    EXPECT_EQ(live().channelTable().rowCount(), 3);
    EXPECT_EQ(channelRow(1), firstRow);
    EXPECT_EQ(live().channelTable().text(1, 2), "08:05:10");
}

// The first request goes out with the click. With waitLimit 3 a silent channel is marked 4000 ms
// later, one second of pause plus three of waiting, and the same tick sends the request for the
// next channel.
TEST_F(MeasureTables, QueryModeMarksASilentUnitChannelAfterChannel) {
    waitLimit = 3;
    live().MMQerryRegClick();
    EXPECT_TRUE(menu.item("MMQerryReg").checked);
    EXPECT_FALSE(menu.item("MMBOActive").checked);
    EXPECT_EQ(sentChannels(), std::vector<int>{0});

    // Round 8 wraps to row 1, which still carries its mark from round 0, so the check that the row
    // is unmarked covers the first eight rounds only.
    for (int round = 0; round < 9; ++round) {
        const int row = round % 8 + 1;
        SCOPED_TRACE(round);
        fake.timers.advance(3999);
        if (round < 8) {
            EXPECT_NE(systemText(9, row), kNoAnswerText);
        }
        fake.timers.advance(1);
        EXPECT_EQ(systemCell(9, row).text, kNoAnswerText);
        EXPECT_EQ(systemCell(9, row).colour, CellColour::Red);
        EXPECT_EQ(systemText(1, row), "-");
        EXPECT_EQ(systemText(8, row), "-");
    }
    // Ten requests: one from the click and one per round, with the index returning to 0 after 7.
    EXPECT_EQ(sentChannels(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));

    // Going back to active mode must stop the timer, or requests would go on; ten seconds later
    // the count is still ten.
    live().MMBOActiveClick();
    EXPECT_TRUE(menu.item("MMBOActive").checked);
    EXPECT_FALSE(live().QerryTimer().isActive());
    fake.timers.advance(10000);
    EXPECT_EQ(sent.size(), 10u);
}

// An answer shortens the wait. It comes 2000 ms after the click, so channel 1 is asked at 3000 ms
// and not at the 4000 ms of a silent channel.
TEST_F(MeasureTables, QueryModeAsksTheNextChannelASecondAfterAnAnswer) {
    waitLimit = 3;
    live().MMQerryRegClick();
    fake.timers.advance(2000);
    receive(Cmd52{}.on(0));
    fake.timers.advance(999);
    EXPECT_EQ(sentChannels(), std::vector<int>{0});
    fake.timers.advance(1);
    EXPECT_EQ(sentChannels(), (std::vector<int>{0, 1}));

    // An implausible answer leaves the next request to the time-out, counted
    // from the last plausible answer.
    Cmd52 garbled = Cmd52{}.on(1);
    // An hour of 24 spoils the time stamp. The answer neither restarts the wait nor counts as a
    // sign of life: the last good answer came at 2000 ms, so channel 1 is marked at 6000 ms, three
    // seconds after its request.
    garbled.stamp[2] = 24;
    receive(garbled);
    fake.timers.advance(2999);
    EXPECT_EQ(sentChannels(), (std::vector<int>{0, 1}));
    fake.timers.advance(1);
    EXPECT_EQ(sentChannels(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(systemText(9, 2), kNoAnswerText);
}

// A mark says the channel is silent; any answer from it says otherwise at once.
TEST_F(MeasureTables, AMarkedChannelThatAnswersAgainLosesItsMark) {
    // Valid status but no values, so the mark must go while the time column still shows a dash.
    Cmd52 statusOnlyValid = statusAnswer(0);
    struct Case {
        const char* what;
        Cmd52 answer;
        const char* time;
    };
    const Case cases[] = {
        {"not connected", statusAnswer(4), "-"},
        {"status only, valid", statusOnlyValid, "-"},
        {"measurement", Cmd52{}, "08:05:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        waitLimit = 3;
        live().MMBOActiveClick();
        live().MMQerryRegClick();
        // Poll round to channel index 2, then let it stay silent.
        while (live().channelCounter() != 2) {
            fake.timers.advance(1000);
        }
        fake.timers.advance(4000);
        // Asserted because the checks below would prove nothing about a row that had no mark.
        ASSERT_EQ(systemText(9, 3), kNoAnswerText);
        receive(c.answer);
        EXPECT_EQ(systemCell(9, 3).text, "-");
        EXPECT_EQ(systemCell(9, 3).colour, CellColour::WindowText);
        EXPECT_EQ(systemText(1, 3), c.time);
    }
    // The values of a channel measuring again come back in their normal colours.
    for (int column = 0; column < kTableColumns; ++column) {
        EXPECT_EQ(systemCell(column, 3).colour, CellColour::WindowText) << column;
    }
}

TEST_F(MeasureTables, RequestThatCannotBeSentLeavesPollingStopped) {
    // A separate object that hides the fixture's live() and whose send callback throws.
    LiveMeasurements live{LiveMeasurements::Parts{
        fake.timers, fake.clock, fake.textMeasurer, fake.prompts, settings, menu,
        [](std::uint8_t, std::uint8_t) { throw std::runtime_error("not a number"); },
        dataFolder.string(), ',', 60, 3}};
    // The exception passes out of the click after the menu item is checked but with the timer not
    // running, so a failing request is not repeated on each tick.
    EXPECT_THROW(live.MMQerryRegClick(), std::runtime_error);
    EXPECT_TRUE(menu.item("MMQerryReg").checked);
    EXPECT_FALSE(live.QerryTimer().isActive());
}

// Each row has its own countdown. Row 1 is last fed at 0 ms and empties at 5000 ms, although row 2
// received data at 3000 ms. Row 8, which got nothing, counts from the start and shows no data as
// well.
TEST_F(MeasureTables, RowWithoutDataForTheClearTimeOutShowsNoData) {
    clearTimeout = 5;
    live().Start();
    Cmd52 alarm = Cmd52{}.on(0);
    alarm.alarms = 0x04;
    receive(alarm);
    // Turns the sand clock on, so that the clearing has a picture to remove.
    Cmd52 waiting = statusAnswer(1);
    waiting.channel = 0;
    receive(waiting);
    fake.timers.advance(3000);
    receive(Cmd52{}.on(1)); // re-arms only its own countdown
    fake.timers.advance(1999);
    EXPECT_EQ(systemText(1, 1), "08:05:09");
    fake.timers.advance(1);
    // The channel keeps its name; the stale values go, and with them their look.
    EXPECT_EQ(systemText(0, 1), "Канал 1");
    for (int column = 1; column < 10; ++column) {
        EXPECT_EQ(systemText(column, 1), "") << column;
    }
    const GridCell& noData = systemCell(10, 1);
    EXPECT_EQ(noData.text, kNoDataText);
    EXPECT_EQ(noData.colour, CellColour::WindowText);
    EXPECT_FALSE(noData.sandClock);
    EXPECT_FALSE(noData.italic);
    EXPECT_EQ(systemText(0, 2), "Канал 2");
    EXPECT_EQ(systemText(0, 8), "Канал 8"); // never answered at all
    EXPECT_EQ(systemText(10, 8), kNoDataText);

    // The new limit is saved as text and also replaces countdowns already running. Row 2 was fed
    // at 3000 ms and would have emptied at 8000 ms under the old limit; it shows no data at 7000
    // ms, two seconds after the change.
    live().SetClearTimeout(2);
    EXPECT_EQ(fake.store.values["MainTableClearTimeOut"], "2");
    fake.timers.advance(1000);
    EXPECT_EQ(systemText(0, 2), "Канал 2");
    fake.timers.advance(1000);
    EXPECT_EQ(systemText(10, 2), kNoDataText);
}

TEST_F(MeasureTables, LayoutSharesTheWidthAndTheFontFitsEveryColumn) {
    fake.textMeasurer.desktopPointSize = 1; // the channel table's texts fit their shares
    live().LayoutTables({858, 500, 0}, {858, 460, 17});
    const auto& system = live().systemTable();
    // W = 855: 86 + 10 x 77 = 856, so column 9 gives back the difference and one more.
    EXPECT_EQ(system.columnWidth(0), 86);
    EXPECT_EQ(system.columnWidth(1), 77);
    EXPECT_EQ(system.columnWidth(9), 75);
    EXPECT_EQ(live().channelTable().columnWidth(0), 84);
    // H = 497: 20 + 8 x 60 = 500.
    EXPECT_EQ(system.rowHeight(0), 16);
    EXPECT_EQ(system.rowHeight(1), 60);

    receive(Cmd52{});
    const auto fits = [&](int size, int firstRow, int lastRow) {
        for (int column = 0; column < 10; ++column) {
            for (int row = firstRow; row <= lastRow; ++row) {
                const int width = fake.textMeasurer.textWidth(system.text(column, row),
                                                              FontSpec{kTableFontFamily, size});
                if (system.columnWidth(column) < width + 5) {
                    return false;
                }
            }
        }
        return true;
    };
    // The values fit their largest size; the header, whose texts are the longest, its own,
    // so it does not shrink the values with it.
    const int size = system.fontSize();
    EXPECT_TRUE(fits(size, 1, 8));
    EXPECT_FALSE(fits(size + 1, 1, 8));
    const int headerSize = system.headerFontSize();
    EXPECT_LT(headerSize, size);
    EXPECT_TRUE(fits(headerSize, 0, 0));
    EXPECT_FALSE(fits(headerSize + 1, 0, 0));

    live().LayoutTables({40, 100, 0}, {40, 100, 17}); // too narrow for any text
    EXPECT_EQ(system.fontSize(), 1);
}

// A record refits the font by its own row, but the size stays the one every row fits: a long
// text in one row holds it down while other rows change, and the size comes back once it goes.
TEST_F(MeasureTables, TheFontFitsEveryRowAsRecordsChangeOneRowAtATime) {
    fake.textMeasurer.desktopPointSize = 1;
    live().LayoutTables({858, 500, 0}, {858, 460, 17});
    const auto& system = live().systemTable();
    receive(Cmd52{}.on(2));
    const int plain = system.fontSize();
    Cmd52 alarm;
    alarm.alarms = alarm::kEmergencyMaximum; // "Авар. максимум": the longest word of a value
    receive(alarm.on(2));
    const int held = system.fontSize();
    EXPECT_LT(held, plain);
    receive(Cmd52{}.on(4));
    EXPECT_EQ(system.fontSize(), held) << "row 3 still holds its long word";
    receive(Cmd52{}.on(2));
    EXPECT_EQ(system.fontSize(), plain);
}

// A font larger than the design's: a channel column as wide as its header and values need,
// taken from the columns with room to spare, and only where that is not enough does the
// table grow wider than its share and scroll. A longer value widens its column once.
TEST_F(MeasureTables, ChannelColumnsWidenToTheirTextsTakingFromColumnsWithRoom) {
    const auto widths = [this] {
        std::vector<int> result;
        for (int column = 0; column < kTableColumns; ++column) {
            result.push_back(live().channelTable().columnWidth(column));
        }
        return result;
    };
    const auto need = [this](int column, int row, int pointSize) {
        const StringGrid& channel = live().channelTable();
        return fake.textMeasurer.textWidth(channel.displayText(column, row),
                                           FontSpec{kTableFontFamily, pointSize}) +
               5;
    };
    // The designed shares: column 9 gives back the rounding and one pixel more.
    const int target = 858 - 3 - 18 - 1;

    fake.textMeasurer.desktopPointSize = 4;
    live().SetCellPadding(5);
    live().LayoutTables({858, 500, 0}, {858, 460, 17});
    auto shown = widths();
    EXPECT_EQ(std::accumulate(shown.begin(), shown.end(), 0), target);
    for (int column = 0; column < kTableColumns; ++column) {
        EXPECT_GE(shown[static_cast<std::size_t>(column)], need(column, 0, 4)) << column;
    }
    // "Плотность, кг/м3" needs more than a share, "CS1" much less.
    EXPECT_GT(shown[3], 77);
    EXPECT_LT(shown[7], 77);

    fake.clock.time = {2012, 3, 5, 9, 0, 0, 0};
    live().Start();
    fake.timers.advance(1000);
    live().cbChannelSwitchChange(2);
    int told = 0;
    live().channelTable().geometryChanged.connect([&told] { ++told; });
    Cmd52 longer;
    longer.density = 65535; // "6553,5"
    receive(longer);
    receive(longer);
    EXPECT_LE(told, 1) << "the same width again is no new geometry";
    shown = widths();
    EXPECT_EQ(std::accumulate(shown.begin(), shown.end(), 0), target);

    fake.textMeasurer.desktopPointSize = 8; // too large for the width: the table scrolls
    live().SetCellPadding(5);
    shown = widths();
    EXPECT_GT(std::accumulate(shown.begin(), shown.end(), 0), target);
    for (int column = 0; column < kTableColumns; ++column) {
        EXPECT_GE(shown[static_cast<std::size_t>(column)], need(column, 0, 8)) << column;
        EXPECT_GE(shown[static_cast<std::size_t>(column)], need(column, 1, 8)) << column;
    }
}

} // namespace
} // namespace tl7r::test

namespace tl7r::test {
namespace {

// Sets the clock by hand, since a value's age is read from the clock. The vector from staleRows()
// is indexed by channel, from 0, unlike the table rows, which start at 1 below the header.
class MeasureStaleness : public MeasureFixture {
protected:
    void at(int minute, int second) { fake.clock.time = {2012, 3, 5, 9, minute, second, 0}; }
    std::vector<bool> staleRows() {
        std::vector<bool> rows;
        for (int channel = 0; channel < kChannelCount; ++channel) {
            rows.push_back(live().RowStale(channel));
        }
        return rows;
    }
};

// The period is the gap between the last two arrivals, and the age must exceed twice that gap.
// Arrivals at 0 and 1 s give a limit of 2 s: fresh at 3 s, old at 4 s. Arrivals at 4 and 9 s give
// 10 s: fresh at 19 s, old at 20 s.
TEST_F(MeasureStaleness, AValueGrowsOldAfterTwiceItsPeriodAndIsFreshAgainWithTheNext) {
    at(0, 0);
    receive(Cmd52{}.on(2));
    EXPECT_EQ(live().ArrivalText(2), "получено 09:00:00");
    EXPECT_EQ(live().ArrivalText(3), "") << "a row that shows nothing has no time";
    at(0, 1);
    receive(Cmd52{}.on(2));
    // Active mode: about a second per channel, so old after two.
    at(0, 3);
    EXPECT_FALSE(live().RowStale(2));
    at(0, 4);
    EXPECT_TRUE(live().RowStale(2));
    EXPECT_FALSE(live().RowStale(3)) << "nothing shown, nothing old";
    receive(Cmd52{}.on(2));
    EXPECT_FALSE(live().RowStale(2));
    EXPECT_EQ(live().ArrivalText(2), "получено 09:00:04");

    // A unit that tells the channel every 5 s is measured: old only after 10 s.
    at(0, 9);
    receive(Cmd52{}.on(2));
    at(0, 19);
    EXPECT_FALSE(live().RowStale(2));
    at(0, 20);
    EXPECT_TRUE(live().RowStale(2));
}

// One arrival gives no gap to measure, so the polling round sets the limit: 8 channels at one
// second each, doubled, is 16 s. At exactly 16 s the value is still fresh.
TEST_F(MeasureStaleness, QueryModeWaitsForTheRoundOfTheChannels) {
    at(0, 0);
    live().MMQerryRegClick();
    receive(Cmd52{}.on(0));
    at(0, 16);
    EXPECT_FALSE(live().RowStale(0));
    at(0, 17);
    EXPECT_TRUE(live().RowStale(0));
}

TEST_F(MeasureStaleness, EveryValueIsOldWhileTheLineIsNotLiveAndAClearedRowIsNot) {
    clearTimeout = 30;
    live().Start();
    at(0, 0);
    receive(Cmd52{}.on(0));
    receive(Cmd52{}.on(5));
    Cmd52 waiting;
    waiting.length = kStatusOnlyLength;
    waiting.status = 1;
    waiting.channel = 7;
    receive(waiting);
    // Channels 0 and 5 hold measurements. Channel 7 has only a waiting status, yet that counts as
    // something shown and can grow old.
    const std::vector<bool> shown{true, false, false, false, false, true, false, true};
    // The port closed or lost, or the unit in its loader: no value is current, however new.
    live().SetLineLive(false);
    EXPECT_EQ(staleRows(), shown);
    live().SetLineLive(true);
    EXPECT_EQ(staleRows(), std::vector<bool>(kChannelCount, false));

    // Emptied by the clear time-out, a row has nothing left to grey.
    at(0, 40);
    // The line is live again, so this time it is the age of 40 s that makes the three rows old.
    EXPECT_EQ(staleRows(), shown);
    fake.timers.advance(30000);
    EXPECT_EQ(systemText(10, 1), kNoDataText);
    EXPECT_EQ(staleRows(), std::vector<bool>(kChannelCount, false));
    live().SetLineLive(false);
    EXPECT_EQ(staleRows(), std::vector<bool>(kChannelCount, false));
}

} // namespace
} // namespace tl7r::test
