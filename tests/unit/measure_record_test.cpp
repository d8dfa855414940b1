/*
 * Checks how one CMD52 answer turns into a system table row: scaling and separators, where the
 * time comes from, and which answers are dropped. The table-driven tests build a new
 * LiveMeasurements for each case and hand it the laid-out buffers directly, while the others go
 * through the fixture's receive(). Channel index 2, the default, is read back from row 3
 * throughout.
 */
#include "measure_fixture.h"

#include "core/measure/measurement_archive.h"

namespace tl7r::test {
namespace {

using MeasureRecord = MeasureFixture;

// One changed field and the cell it should produce. The adjust member is a plain function pointer,
// so the lambdas in the table can't capture anything.
struct DisplayCase {
    const char* what;
    char separator;
    void (*adjust)(Cmd52&);
    int column;
    const char* expected;
};

TEST_F(MeasureRecord, ShowsEveryFieldInItsColumnUnderTheLocaleSeparator) {
    // Zeros at the end of a fraction are dropped along with a bare separator: 1200 hundredths show
    // as 12 and 50 tenths as 5. The extremes pin down the sign: 0xFFFF is 65535 for humidity and
    // gives 655,35, while 0x8000 is -32768 for T1 and gives -3276,8.
    const DisplayCase cases[] = {
        {"name", ',', [](Cmd52&) {}, 0, "Канал 3"},
        {"unit's time", ',', [](Cmd52&) {}, 1, "08:05:09"},
        {"humidity in hundredths", ',', [](Cmd52&) {}, 2, "12,34"},
        {"humidity, English locale", '.', [](Cmd52&) {}, 2, "12.34"},
        {"whole humidity has no separator", ',', [](Cmd52& a) { a.humidity = 1200; }, 2, "12"},
        {"largest humidity", ',', [](Cmd52& a) { a.humidity = 0xFFFF; }, 2, "655,35"},
        {"density in tenths", ',', [](Cmd52&) {}, 3, "876,5"},
        {"largest density keeps six digits", '.', [](Cmd52& a) { a.density = 0xFFFF; }, 3,
         "6553.5"},
        {"T1 negative", ',', [](Cmd52&) {}, 4, "-5,2"},
        {"T1 most negative", ',', [](Cmd52& a) { a.t1 = 0x8000; }, 4, "-3276,8"},
        {"T2 comes before T1 in the record", ',', [](Cmd52&) {}, 5, "21,5"},
        {"period unscaled", ',', [](Cmd52&) {}, 6, "256"},
        {"CS1", '.', [](Cmd52&) {}, 7, "123.4"},
        {"CS2 whole", ',', [](Cmd52&) {}, 8, "5"},
        {"no alarm", ',', [](Cmd52&) {}, 9, "-"},
        {"sensor address", ',', [](Cmd52& a) { a.address = 201; }, 10, "201"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The separator is fixed when the object is built, so the fixture's live() would keep the
        // first one for all cases.
        LiveMeasurements live{LiveMeasurements::Parts{fake.timers,
                                                      fake.clock,
                                                      fake.textMeasurer,
                                                      fake.prompts,
                                                      settings,
                                                      menu,
                                                      {},
                                                      dataFolder.string(),
                                                      c.separator,
                                                      60,
                                                      3}};
        Cmd52 answer;
        c.adjust(answer);
        layOut(buffers, answer);
        live.HandleCMD52Answer(decodedAnswer(buffers));
        EXPECT_EQ(live.systemTable().text(c.column, 3), c.expected);
    }
}

TEST_F(MeasureRecord, AnswerWithoutStampTakesThePcTime) {
    // The hour, minute and second all differ from the default stamp's 08:05:09, so the time shown
    // can only have come from this clock.
    fake.clock.time = {2012, 3, 5, 14, 7, 3, 0};
    Cmd52 answer;
    answer.length = kUnstampedRecordLength;
    answer.stamp = {59, 59, 23, 31, 12, 99}; // left over from an earlier frame
    receive(answer);
    EXPECT_EQ(systemText(1, 3), "14:07:03");
    // The PC clock also picks the day of the archive file.
    EXPECT_TRUE(
        std::filesystem::exists(ArchiveFile(ArchiveFolder(dataFolder.string(), 2012, 3, 5), 2)));
}

struct StampCase {
    // An index into Cmd52::stamp.
    std::size_t field; // 0 seconds .. 5 year
    std::uint8_t value;
    bool accepted;
};

TEST_F(MeasureRecord, StampOutsideTheClockDropsTheRecord) {
    // Most fields are tried at the last value accepted and the first one refused, such as 59 and
    // 60 seconds. The year counts from 2000, so 100 is 2100 and still passes. Day 0 and month 0
    // pass as well: such a record is shown, though the archive leaves it out.
    const StampCase cases[] = {
        {0, 59, true},  {0, 60, false}, {1, 59, true},  {1, 60, false},  {2, 23, true},
        {2, 24, false}, {3, 0, true},   {3, 31, true},  {3, 32, false},  {4, 0, true},
        {4, 12, true},  {4, 13, false}, {5, 100, true}, {5, 101, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field) + " = " + std::to_string(c.value));
        // A new object starts with an empty table, so a value left by an accepted case can't hide
        // a dropped one.
        LiveMeasurements live{LiveMeasurements::Parts{fake.timers,
                                                      fake.clock,
                                                      fake.textMeasurer,
                                                      fake.prompts,
                                                      settings,
                                                      menu,
                                                      {},
                                                      dataFolder.string(),
                                                      ',',
                                                      60,
                                                      3}};
        Cmd52 answer;
        answer.stamp[c.field] = c.value;
        layOut(buffers, answer);
        live.HandleCMD52Answer(decodedAnswer(buffers));
        // Humidity stands for the whole record: it is never the field changed, so an empty cell
        // means that the record was dropped.
        EXPECT_EQ(live.systemTable().text(2, 3).empty(), !c.accepted);
    }
}

TEST_F(MeasureRecord, ChannelOutsideTheUnitIsDropped) {
    menu.setChecked("MMBOActive", false);
    menu.setChecked("MMQerryReg", true);
    receive(Cmd52{}.on(8));
    receive(Cmd52{}.on(255));
    // Row 0 is skipped because channel rows start at 1. All of them are checked, so a bad index
    // that wrapped round to another channel would show up.
    for (int row = 1; row < kSystemTableRows; ++row) {
        EXPECT_EQ(systemText(0, row), "") << row;
    }
    // A dropped answer must not move the polling on either: the counter stays put and the send
    // timer is not started.
    EXPECT_EQ(live().channelCounter(), 0);
    EXPECT_FALSE(live().TimerSendCMD52().isActive());
}

TEST_F(MeasureRecord, StatusOnlyAnswerSayingValidShowsNothingNew) {
    receive(Cmd52{});
    const auto before = systemRow(3);
    Cmd52 status;
    status.length = kStatusOnlyLength;
    // Differs from the 7 already shown, so the last column would change if this answer were
    // displayed.
    status.address = 9;
    receive(status);
    EXPECT_EQ(systemRow(3), before);
}

TEST_F(MeasureRecord, StatusOnlyAnswerShowsWhateverTheBufferHeldBefore) {
    Cmd52 garbage;
    garbage.stamp = {99, 99, 99, 99, 99, 99};
    // Only laid out, not handed over, so the table knows nothing of this frame. In a full record
    // this stamp would cause a drop; a status-only answer carries no stamp and has to get through
    // in spite of it.
    layOut(buffers, garbage); // an earlier frame left an impossible stamp behind
    Cmd52 status;
    status.length = kStatusOnlyLength;
    status.status = 0xF2; // the high bits are not ours
    receive(status);
    // The number in brackets is the sensor address, 7 by default.
    EXPECT_EQ(systemText(10, 3), "Нет сигнала (7)");
}

} // namespace
} // namespace tl7r::test
