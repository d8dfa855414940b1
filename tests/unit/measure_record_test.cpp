/*
 * Checks how one measurement answer becomes table text, and which answers are dropped before they
 * get that far. Apart from the padding test, the tests take a default Cmd52, change only the
 * fields they are about and pass it on, either with receive() or, where a fresh LiveMeasurements
 * is needed, with layOut(), decodedAnswer() and HandleCMD52Answer(). Results are mostly read from
 * row 3 of the system table: row 0 holds the headings, so the default channel 2 lands there. The
 * frame buffers are shared, so bytes of an earlier answer can still matter to a shorter one after
 * it.
 */
#include "measure_fixture.h"

#include "core/measure/measurement_archive.h"

namespace tl7r::test {
namespace {

using MeasureRecord = MeasureFixture;

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// adjust.
struct DisplayCase {
    const char* what;
    char separator;
    void (*adjust)(Cmd52&);
    int column;
    const char* expected;
};

TEST_F(MeasureRecord, ShowsEveryFieldInItsColumnUnderTheLocaleSeparator) {
    // Raw fields are scaled integers. Humidity 0xFFFF is 65535 hundredths, so 655,35; T1 is
    // signed, so 0x8000 is -32768 tenths, shown as -3276,8.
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
        // The separator is fixed at construction, so every case needs its own object instead of
        // the fixture's live().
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
        // The answer is decoded from the buffers, so adjust has to run before the record is laid
        // out.
        layOut(buffers, answer);
        live.HandleCMD52Answer(decodedAnswer(buffers));
        EXPECT_EQ(live.systemTable().text(c.column, 3), c.expected);
    }
}

// "12" under "12.1" jumps as the last digit comes and goes: a column shows every value with
// the decimals its field carries, while the texts the archive stores stay shortest.
TEST_F(MeasureRecord, AColumnShowsTheDecimalsItsFieldCarriesAndStoresTheShortestText) {
    // Both texts come from the same cell: text() gives the stored one, displayText() the padded
    // one.
    struct Case {
        const char* what;
        void (*adjust)(Cmd52&);
        int column;
        const char* stored;
        const char* shown;
    };
    // The padding depends on the column, not the value: humidity 1200 is stored as 12 and shown as
    // 12,00, while density 7760 is 776 and 776,0. A T2 of -50 travels as the unsigned 65486 and
    // must still come back as -5,0.
    const Case cases[] = {
        {"whole humidity", [](Cmd52& a) { a.humidity = 1200; }, 2, "12", "12,00"},
        {"humidity in tenths", [](Cmd52& a) { a.humidity = 1210; }, 2, "12,1", "12,10"},
        {"humidity in hundredths", [](Cmd52&) {}, 2, "12,34", "12,34"},
        {"whole density", [](Cmd52& a) { a.density = 7760; }, 3, "776", "776,0"},
        {"density in tenths", [](Cmd52& a) { a.density = 7757; }, 3, "775,7", "775,7"},
        {"whole T1", [](Cmd52& a) { a.t1 = 120; }, 4, "12", "12,0"},
        {"T1 in tenths", [](Cmd52& a) { a.t1 = 121; }, 4, "12,1", "12,1"},
        {"negative whole T2", [](Cmd52& a) { a.t2 = static_cast<std::uint16_t>(-50); }, 5, "-5",
         "-5,0"},
        {"period stays whole", [](Cmd52&) {}, 6, "256", "256"},
        {"whole CS1", [](Cmd52& a) { a.cs1 = 6830; }, 7, "683", "683,0"},
        {"whole CS2", [](Cmd52&) {}, 8, "5", "5,0"},
        {"a dash is no number", [](Cmd52&) {}, 9, "-", "-"},
        {"the time keeps its form", [](Cmd52&) {}, 1, "08:05:09", "08:05:09"},
    };
    // The channel table takes records only for the selected channel and for today, so the clock is
    // put on 5 March 2012, the date in the default stamp. On another date row 1 would stay empty
    // and the last check below would fail.
    live().cbChannelSwitchChange(2);
    fake.clock.time = {2012, 3, 5, 9, 0, 0, 0};
    live().Start();
    fake.timers.advance(1000); // the day watch learns today
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cmd52 answer;
        c.adjust(answer);
        receive(answer);
        const StringGrid& system = live().systemTable();
        EXPECT_EQ(system.text(c.column, 3), c.stored);
        EXPECT_EQ(system.displayText(c.column, 3), c.shown);
        const StringGrid& channel = live().channelTable();
        // Records add up in the channel table from case to case, so the newest one is in the last
        // row.
        EXPECT_EQ(channel.displayText(c.column, channel.rowCount() - 1), c.shown);
    }
    // The header's texts are not numbers to pad.
    EXPECT_EQ(live().systemTable().displayText(3, 0), "Плотность, кг/м3");
}

TEST(PadDecimals, AddsZerosToPlainNumbersOnlyAndNeverCutsDigits) {
    // Padding applies only to an optional minus and digits, with decimals after the given
    // separator. Text that doesn't fit, such as 12.1 under a comma or 12 with a bare comma, comes
    // back unchanged, and 12,345 keeps its extra digits.
    const std::pair<std::string, std::string> cases[] = {
        {"12", "12,0"},
        {"12,1", "12,1"},
        {"12.1", "12.1"},
        {"-5", "-5,0"},
        {"12,345", "12,345"},
        {"-", "-"},
        {"", ""},
        {"не подключен", "не подключен"},
        {"12,", "12,"},
        {"1e5", "1e5"},
        {"--5", "--5"},
        {"Нет сигнала (7)", "Нет сигнала (7)"},
    };
    for (const auto& [text, padded] : cases) {
        EXPECT_EQ(PadDecimals(text, 1, ','), padded) << text;
    }
    // With zero decimals no separator is added either.
    EXPECT_EQ(PadDecimals("12", 0, ','), "12");
    EXPECT_EQ(PadDecimals("7", 2, '.'), "7.00");
}

TEST_F(MeasureRecord, AnswerWithoutStampTakesThePcTime) {
    fake.clock.time = {2012, 3, 5, 14, 7, 3, 0};
    Cmd52 answer;
    answer.length = kUnstampedRecordLength;
    // These values are all in range, so if they were read the row would show 23:59:59. The
    // record's length alone must decide that the stamp is ignored.
    answer.stamp = {59, 59, 23, 31, 12, 99}; // left over from an earlier frame
    receive(answer);
    EXPECT_EQ(systemText(1, 3), "14:07:03");
    // The computer's date also picks the archive folder, not just the time shown.
    EXPECT_TRUE(
        std::filesystem::exists(ArchiveFile(ArchiveFolder(dataFolder.string(), 2012, 3, 5), 2)));
}

struct StampCase {
    std::size_t field; // 0 seconds .. 5 year
    std::uint8_t value;
    bool accepted;
};

// Tries the values on both sides of each upper limit, one field at a time, so a drop can only come
// from that field. Day 0 and month 0 are accepted here: such a record still reaches the table.
TEST_F(MeasureRecord, StampOutsideTheClockDropsTheRecord) {
    const StampCase cases[] = {
        {0, 59, true},  {0, 60, false}, {1, 59, true},  {1, 60, false},  {2, 23, true},
        {2, 24, false}, {3, 0, true},   {3, 31, true},  {3, 32, false},  {4, 0, true},
        {4, 12, true},  {4, 13, false}, {5, 100, true}, {5, 101, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field) + " = " + std::to_string(c.value));
        // A fresh object starts with an empty row. With a shared one, the text of an accepted case
        // would remain and make the next dropped record look accepted.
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
        // Humidity is the witness: it is 12,34 in every case, so an empty cell means the whole
        // record was dropped.
        EXPECT_EQ(live.systemTable().text(2, 3).empty(), !c.accepted);
    }
}

TEST_F(MeasureRecord, ChannelOutsideTheUnitIsDropped) {
    menu.setChecked("MMBOActive", false);
    menu.setChecked("MMQerryReg", true);
    receive(Cmd52{}.on(8));
    receive(Cmd52{}.on(255));
    for (int row = 1; row < kSystemTableRows; ++row) {
        EXPECT_EQ(systemText(0, row), "") << row;
    }
    // A dropped answer must leave the polling state alone too: the counter doesn't move and the
    // send timer isn't started.
    EXPECT_EQ(live().channelCounter(), 0);
    EXPECT_FALSE(live().TimerSendCMD52().isActive());
}

TEST_F(MeasureRecord, StatusOnlyAnswerSayingValidShowsNothingNew) {
    receive(Cmd52{});
    const auto before = systemRow(3);
    Cmd52 status;
    status.length = kStatusOnlyLength;
    // Differs from the 7 already in the row, so the comparison would catch an address taken from
    // this short answer.
    status.address = 9;
    receive(status);
    EXPECT_EQ(systemRow(3), before);
}

TEST_F(MeasureRecord, StatusOnlyAnswerShowsWhateverTheBufferHeldBefore) {
    Cmd52 garbage;
    garbage.stamp = {99, 99, 99, 99, 99, 99};
    // Only laid out, never handled: the impossible stamp would get a full record dropped, but a
    // status-only answer has to be shown despite it.
    layOut(buffers, garbage); // an earlier frame left an impossible stamp behind
    Cmd52 status;
    status.length = kStatusOnlyLength;
    status.status = 0xF2; // the high bits are not ours
    receive(status);
    EXPECT_EQ(systemText(10, 3), "Нет сигнала (7)");
}

} // namespace
} // namespace tl7r::test
