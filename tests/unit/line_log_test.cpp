/*
 * Checks how line traffic becomes rows of a log and how a pane shows, filters, copies and saves
 * them. Frames built as text go into LineLog, which stamps them from the fake clock and splits
 * them into tab-separated columns. The pane keeps its own list of rows, brought up to date by
 * catchUp, and logIndex leads from a pane row back to the log row. The pane tests start from the
 * same six rows, added by their fixture's constructor.
 */
#include "core/platform/file_paths.h"
#include "core/protocol/command_names.h"
#include "core/protocol/line_log.h"
#include "core/protocol/line_log_pane.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tl7r {
namespace {

using test::frameWithLrc;

class LineLogTest : public ::testing::Test {
protected:
    void add(LineDirection direction, const std::string& frame) {
        log.addFrame(direction, reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    }
    void addNoise(const std::string& bytes) {
        log.addNoise(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        for (std::size_t i = 0; i < log.size(); ++i) {
            result.push_back(log.rowText(i));
        }
        return result;
    }

    // Stands before log because members are built in the order they are declared and log is built
    // from this clock. Tests change the clock's time later, and the rows added after that show it.
    test::FakePlatform fake;
    LineLog log{fake.clock};
};

TEST(CommandNames, NameCommandsRefusalsAndUnknownNumbers) {
    // A refusal carries the command's number with the top bit set: 0xB5 is 181, and 181 - 128 =
    // 53, so the title names command 53. By the same rule 0x99 would refuse command 25, but its
    // title keeps the whole number, 153.
    const std::vector<std::pair<int, std::string>> cases{
        {52, "CMD52 измерения"},
        {50, "CMD50 состояние БО"},
        {87, "CMD87 чтение страницы настроек"},
        {0xB5, "CMD53 отказ: запись констант канала"},
        {12, "CMD12"},
        {0x99, "CMD153"},
    };
    for (const auto& [command, title] : cases) {
        EXPECT_EQ(CommandTitle(static_cast<std::uint8_t>(command)), title) << command;
    }
}

TEST_F(LineLogTest, EachRowTellsTimeDirectionAddressCommandLengthTextAndStatus) {
    fake.clock.time = {2026, 12, 15, 14, 20, 1, 123};
    add(LineDirection::Sent, ":0132CD\r\n");
    fake.clock.time.millisecond = 130;
    add(LineDirection::Echo, ":0132CD\r\n");
    fake.clock.time = {2026, 12, 15, 14, 20, 2, 5};
    // The last byte brings the sum of the bytes to zero: in hex 01 + 32 + 01 = 34, so CC is right.
    // For 0133FF the sum is 133, whose low byte 33 needs CD, so CE draws the LRC remark while the
    // other columns are still filled. ":013" and ":00" leave address, command and length empty.
    add(LineDirection::Received, ":013201CC\r\n");
    add(LineDirection::Received, ":0133FFCE\r\n");
    add(LineDirection::Received, ":013\r\n");
    add(LineDirection::Received, ":00\r\n");
    // Noise shows its unprintable bytes as hex in angle brackets, CR and LF among them, whereas a
    // frame's closing CR LF is left out of its row.
    addNoise(std::string("ab\r\n\xA5", 5));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "2026-12-15 14:20:01.123\t→\t1\tCMD50 состояние БО\t0\t:0132CD",
                           "2026-12-15 14:20:01.130\t← эхо\t1\tCMD50 состояние БО\t0\t:0132CD",
                           "2026-12-15 14:20:02.005\t←\t1\tCMD50 состояние БО\t1\t:013201CC",
                           "2026-12-15 14:20:02.005\t←\t1\tCMD51 пуск/останов "
                           "измерений\t1\t:0133FFCE\tошибка LRC",
                           "2026-12-15 14:20:02.005\t←\t\t\t\t:013\tнечётное число цифр",
                           "2026-12-15 14:20:02.005\t←\t\t\t\t:00\tкороткая посылка",
                           "2026-12-15 14:20:02.005\t←\t\t\t\tab<0D><0A><A5>\tшум",
                       }));
    EXPECT_EQ(LineTimeText(log.row(0).timeMs), "14:20:01.123");
}

TEST_F(LineLogTest, KeepsTheNewestRowsAndLetsTheOldestGoInBatches) {
    const std::size_t total = LineLog::kKeptRows + LineLog::kDropBatch + 10;
    for (std::size_t i = 0; i < total; ++i) {
        const auto value = static_cast<unsigned>(i);
        char hex[16];
        // The frame's number travels as three data bytes, so a row can still be told from its
        // neighbours after a drop: i = 258 gives "0134000102". These ten characters and the
        // closing zero fit into hex.
        std::snprintf(hex, sizeof hex, "0134%02X%02X%02X", value >> 16 & 0xFF, value >> 8 & 0xFF,
                      value & 0xFF);
        add(LineDirection::Received, frameWithLrc(hex));
        ASSERT_LE(log.size(), LineLog::kKeptRows + LineLog::kDropBatch);
    }
    EXPECT_EQ(log.size() + log.dropped(), total);
    EXPECT_GE(log.size(), LineLog::kKeptRows);
    // Row i now is frame i + dropped of all sent.
    const std::size_t first = log.dropped();
    char hex[16];
    std::snprintf(hex, sizeof hex, "0134%02X%02X%02X", static_cast<unsigned>(first >> 16 & 0xFF),
                  static_cast<unsigned>(first >> 8 & 0xFF), static_cast<unsigned>(first & 0xFF));
    EXPECT_EQ(log.row(0).text + "\r\n", frameWithLrc(hex));
    EXPECT_EQ(log.row(log.size() - 1).dataLength, 3);
}

class LineLogPaneTest : public LineLogTest {
protected:
    LineLogPaneTest() {
        add(LineDirection::Sent, frameWithLrc("0132"));
        add(LineDirection::Received, frameWithLrc("013201"));
        add(LineDirection::Sent, frameWithLrc("015700"));
        add(LineDirection::Echo, frameWithLrc("015700"));
        add(LineDirection::Received, frameWithLrc("01B5"));
        add(LineDirection::Received, frameWithLrc("013401"));
        // The pane was built before this body ran, when the log was still empty, so it has to take
        // up the six rows now.
        pane.catchUp();
    }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        for (std::size_t row = 0; row < pane.rowCount(); ++row) {
            texts.push_back(log.row(pane.logIndex(row)).text);
        }
        return texts;
    }

    std::string folder = "/data";
    LineLogPane pane{
        LineLogPane::Parts{log, fake.fileDialogs, fake.prompts, [this] { return folder; }}};
};

TEST_F(LineLogPaneTest, FiltersByDirectionAndByCommandWithItsRefusals) {
    using Filter = LineLogPane::DirectionFilter;
    struct Case {
        Filter direction;
        std::optional<std::uint8_t> command;
        std::vector<std::string> shown;
    };
    // An echo counts as received, so :015700A8 stands once under Sent and once under Received. A
    // command filter also takes the refusals: 53 finds 0xB5.
    const std::vector<Case> cases{
        {Filter::All,
         std::nullopt,
         {":0132CD", ":013201CC", ":015700A8", ":015700A8", ":01B54A", ":013401CA"}},
        {Filter::Sent, std::nullopt, {":0132CD", ":015700A8"}},
        {Filter::Received, std::nullopt, {":013201CC", ":015700A8", ":01B54A", ":013401CA"}},
        {Filter::All, 53, {":01B54A"}},
        {Filter::Received, 50, {":013201CC"}},
        {Filter::Sent, 52, {}},
    };
    // The last case leaves Sent and 52 in force, and the row added after the loop relies on that.
    for (const auto& c : cases) {
        pane.setDirectionFilter(c.direction);
        pane.setCommandFilter(c.command);
        EXPECT_EQ(shownTexts(), c.shown)
            << static_cast<int>(c.direction) << " " << (c.command ? int{*c.command} : -1);
    }
    // A new row takes the filters in force.
    add(LineDirection::Sent, frameWithLrc("0134"));
    pane.catchUp();
    EXPECT_EQ(shownTexts(), std::vector<std::string>{":0134CB"});
}

TEST_F(LineLogPaneTest, PauseHoldsTheRowsStillAndShowsWhatCameOnResume) {
    const std::size_t before = pane.rowCount();
    pane.setPaused(true);
    add(LineDirection::Received, frameWithLrc("013402"));
    add(LineDirection::Received, frameWithLrc("013403"));
    pane.catchUp();
    EXPECT_EQ(pane.rowCount(), before);
    EXPECT_EQ(pane.waiting(), 2u);
    EXPECT_EQ(log.size(), before + 2) << "the log goes on recording";

    // Resuming brings in the waiting rows by itself; no catchUp follows.
    pane.setPaused(false);
    EXPECT_EQ(pane.rowCount(), before + 2);
    EXPECT_EQ(pane.waiting(), 0u);
    EXPECT_EQ(shownTexts().back(), ":013403C8");
}

TEST_F(LineLogPaneTest, ACleanLogStartsTheRowsOver) {
    // The log falls from six rows to one, so the row numbers the pane held no longer fit. A
    // changed resets() tells that its rows began again.
    const std::size_t resets = pane.resets();
    log.clear();
    add(LineDirection::Sent, frameWithLrc("0132"));
    pane.catchUp();
    EXPECT_NE(pane.resets(), resets);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{":0132CD"});
}

TEST_F(LineLogPaneTest, CopiesTheSelectedRowsShownOneLineEach) {
    pane.setDirectionFilter(LineLogPane::DirectionFilter::Received);
    // The numbers are pane rows under the filter, not log rows: 1 and 2 stand here for log rows 3
    // and 4.
    EXPECT_EQ(pane.copyText({1, 2}),
              "2026-12-15 10:30:00.000\t← эхо\t1\tCMD87 чтение страницы настроек\t1\t:015700A8\n"
              "2026-12-15 10:30:00.000\t←\t1\tCMD53 отказ: запись констант канала\t0\t:01B54A\n");
    EXPECT_EQ(pane.copyText({}), "");
}

TEST_F(LineLogPaneTest, SavesTheWholeLogAsUtf8TextOneRowALine) {
    const auto file = std::filesystem::temp_directory_path() / "tl7r-line-log-test.txt";
    fake.fileDialogs.saveAnswer = Utf8OfPath(file);
    pane.setDirectionFilter(LineLogPane::DirectionFilter::Sent);
    pane.SaveLogClick();

    std::string saved;
    {
        // Closed before the file goes: Windows will not remove a file held open.
        std::ifstream in(file, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove(file);
    std::string expected;
    for (std::size_t i = 0; i < log.size(); ++i) {
        expected += log.rowText(i) + "\n";
    }
    EXPECT_EQ(saved, expected) << "filters leave the saved log whole";
    // The expected text above comes from rowText itself, so this check ties one row to a literal.
    EXPECT_NE(saved.find("\t→\t1\tCMD50 состояние БО\t0\t:0132CD\n"), std::string::npos);
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Information);
}

TEST_F(LineLogPaneTest, TellsWhenTheFileCannotBeWrittenAndNothingWhenCancelled) {
    pane.SaveLogClick(); // no file chosen
    EXPECT_TRUE(fake.prompts.shown.empty());

    fake.fileDialogs.saveAnswer = "/no/such/folder/log.txt";
    // The cancelled save left no prompt, so the single one counted next belongs to this failed
    // write.
    pane.SaveLogClick();
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].text,
              "Не удалось записать журнал в файл /no/such/folder/log.txt");
    EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
}

} // namespace
} // namespace tl7r
