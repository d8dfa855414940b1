#include "fake_appending_files.h"
#include "file_size_limit.h"
#include "measure_fixture.h"

#include "core/measure/cp1251.h"
#include "core/measure/measurement_archive.h"

#include <fstream>
#include <iterator>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tl7r::test {
namespace {

// A file that is missing or can't be opened also reads as an empty string, so a test that expects
// "" has to check separately that the file exists.
std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of its statement, so the bytes are in the file
// by the time this returns. A failed write goes unreported.
void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(MeasureCp1251, ConvertsBothWays) {
    struct Case {
        const char* utf8;
        const char* cp1251;
    };
    // Each pair is checked in both directions, so only text that survives the round trip belongs
    // here; lossy input is checked after the loop.
    const Case cases[] = {
        {"Канал 1", "\xCA\xE0\xED\xE0\xEB 1"},
        {"Имя канала", "\xC8\xEC\xFF \xEA\xE0\xED\xE0\xEB\xE0"},
        {"АЯая", "\xC0\xDF\xE0\xFF"},
        {"Ёё№°", "\xA8\xB8\xB9\xB0"},
        {"12,34\t-\r\n", "12,34\t-\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
        EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8) << c.utf8;
    }
    // One question mark stands for one character that has no CP1251 code, however many UTF-8 bytes
    // it takes, and the second for a lead byte with nothing after it.
    EXPECT_EQ(Utf8ToCp1251("漢\xD0"), "??");
    // 0x98 is the one byte that CP1251 leaves unassigned.
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "?");
}

using MeasureArchive = MeasureFixture;

TEST_F(MeasureArchive, FirstMeasurementOfTheDayStartsTheFileWithTheHeader) {
    receive(Cmd52{});
    // Channel index 2 is shown in row 3, since row 0 holds no channel. The row has to be copied
    // now, because the next record of the same channel overwrites it.
    const auto firstLine = systemRow(3);
    Cmd52 second;
    second.stamp[0] = 10;
    second.alarms = 0x04;
    receive(second);

    // Built by hand rather than with ArchiveFile, so that the layout itself is tested: the month
    // by name, the day without a leading zero, and channel index 2 written as 3.
    const auto file = dataFolder / "2012" / PathFromUtf8("Март") / "5" /
                      PathFromUtf8("Измерения по каналу 3.mes");
    // A hex escape in C++ takes in every hex digit that follows it, so a literal is closed and
    // reopened wherever a digit comes right after an escape.
    const std::string header = "\xC8\xEC\xFF \xEA\xE0\xED\xE0\xEB\xE0\t\xC2\xF0\xE5\xEC\xFF\t"
                               "\xC2\xEB\xE0\xE6\xED\xEE\xF1\xF2\xFC, %\t"
                               "\xCF\xEB\xEE\xF2\xED\xEE\xF1\xF2\xFC, \xEA\xE3/\xEC"
                               "3\t"
                               "\xD2"
                               "1, \xE3\xF0\xE0\xE4 \xD1\t\xD2"
                               "2, \xE3\xF0\xE0\xE4 \xD1\t"
                               "\xCF\xE5\xF0\xE8\xEE\xE4\tCS1\tCS2\t"
                               "\xD1\xE8\xE3\xED\xE0\xEB\xE8\xE7\xE0\xF6\xE8\xFF\t"
                               "\xC0\xE4\xF0\xE5\xF1 \xE4\xE0\xF2\xF7\xE8\xEA\xE0\t\r\n";
    // The Cmd52 defaults as text: 0x04D2 is 1234 and gives 12,34, and 0xFFCC read as signed is -52
    // and gives -5,2. Every cell, the last one too, ends with a tab, and the line ends with CR LF.
    const std::string line1 = "\xCA\xE0\xED\xE0\xEB 3\t08:05:09\t12,34\t876,5\t-5,2\t21,5\t256\t"
                              "123,4\t5\t-\t7\t\r\n";
    const std::string line2 =
        "\xCA\xE0\xED\xE0\xEB 3\t08:05:10\t12,34\t876,5\t-5,2\t21,5\t256\t"
        "123,4\t5\t\xC0\xE2\xE0\xF0. \xEC\xE0\xEA\xF1\xE8\xEC\xF3\xEC\t7\t\r\n";
    EXPECT_EQ(readBytes(file), header + line1 + line2);

    // Read back through the channel table as it is on that day.
    fake.clock.time = {2012, 3, 5, 12, 0, 0, 0};
    live().cbChannelSwitchChange(2);
    // The header row and the two records.
    EXPECT_EQ(live().channelTable().rowCount(), 3);
    EXPECT_EQ(channelRow(1), firstLine);
    EXPECT_EQ(channelRow(2), systemRow(3));
    EXPECT_TRUE(fake.prompts.shown.empty());
}

TEST_F(MeasureArchive, LoaderCases) {
    const std::string header = ArchiveLine(MeasurementHeaders());
    // Eleven cells, a to k, each closed by a tab. The line end is left off so that the cases can
    // add it or leave it out.
    const std::string full = "a\tb\tc\td\te\tf\tg\th\ti\tj\tk\t";
    struct Case {
        const char* what;
        std::string bytes;
        int rows;
        int row;
        int column;
        std::string text;
    };
    // The first line that isn't blank is taken as the header whatever it says, which is why
    // "x\ty\t" alone yields no record. A grid without records still has two rows, the header and
    // one empty row.
    const Case cases[] = {
        {"header and two lines", header + full + "\r\n" + full + "\r\n", 3, 2, 10, "k"},
        {"only the header", header, 2, 1, 0, ""},
        {"header without line end", "x\ty\t", 2, 1, 0, ""},
        {"empty file", "", 2, 1, 0, ""},
        {"last line without CR LF", header + full + "\r\n" + "p\tq\t", 3, 2, 1, "q"},
        {"empty cell stays empty", header + "a\t\tc\t\r\n", 2, 1, 1, ""},
        {"cell after an empty one", header + "a\t\tc\t\r\n", 2, 1, 2, "c"},
        {"long cell is cut", header + std::string(600, 'z') + "\t\r\n", 2, 1, 0,
         std::string(kArchiveCellLimit, 'z')},
        {"twelfth cell is not taken", header + full + "l\t\r\n", 2, 1, 10, "k"},
        {"lone CR is text", header + "a\rb\t\r\n", 2, 1, 0, "a\rb"},
        {"Cyrillic comes back as UTF-8", header + "\xCA\xE0\xED\xE0\xEB 5\t\r\n", 2, 1, 0,
         "Канал 5"},
        {"blank lines cost no row",
         "\r\n" + header + "\r\n\r\n" + full + "\r\n\r\n" + full + "\r\n\r\n", 3, 2, 10, "k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StringGrid grid{kTableColumns, 2};
        ParseArchiveText(c.bytes, grid);
        // Fatal on a mismatch, so that the next check can't ask for a row that the grid doesn't
        // have.
        ASSERT_EQ(grid.rowCount(), c.rows);
        EXPECT_EQ(grid.text(c.column, c.row), c.text);
    }
}

TEST_F(MeasureArchive, ChannelWithoutAFileTodayShowsOneEmptyRow) {
    fake.clock.time = {2012, 3, 5, 12, 0, 0, 0};
    receive(Cmd52{});
    live().cbChannelSwitchChange(2);
    // One record and one empty row both make two rows, so the count is the same before and after
    // the switch; only the cells of row 1 show that the old channel's record is gone.
    ASSERT_EQ(live().channelTable().rowCount(), 2);
    live().cbChannelSwitchChange(4);
    EXPECT_EQ(live().channelTable().rowCount(), 2);
    EXPECT_EQ(channelRow(1), std::vector<std::string>(kTableColumns));
    EXPECT_EQ(live().channelTable().text(0, 0), "Имя канала");
}

#ifndef _WIN32
// A pipe in place of today's file would hold the channel table's loader until someone wrote
// to it; it is refused unopened and the table stays empty.
TEST_F(MeasureArchive, APipeAsTodaysFileLeavesTheChannelTableEmpty) {
    fake.clock.time = {2012, 3, 5, 12, 0, 0, 0};
    const auto file = ArchiveFile(ArchiveFolder(Utf8OfPath(dataFolder), 2012, 3, 5), 4);
    // mkfifo makes no parent folders, so they have to be there first.
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    StringGrid grid(kTableColumns, 2);
    // The refusal is checked in both loading functions called directly, and then through the
    // channel switch that a user would make.
    EXPECT_FALSE(LoadArchiveFile(file, grid));
    EXPECT_FALSE(ReadArchiveLines(file, [](int, ArchiveCells&, std::size_t) {}));
    live().cbChannelSwitchChange(4);
    EXPECT_EQ(live().channelTable().rowCount(), 2);
    EXPECT_EQ(channelRow(1), std::vector<std::string>(kTableColumns));
}
#endif

TEST_F(MeasureArchive, DayChangeReloadsTheChannelTable) {
    // Two seconds before midnight. The clock is set by hand, while advancing the timers is what
    // makes the program look at it.
    fake.clock.time = {2012, 3, 5, 23, 59, 58, 0};
    live().Start();
    live().cbChannelSwitchChange(2);
    receive(Cmd52{});
    EXPECT_EQ(live().channelTable().rowCount(), 2); // the day is not known yet
    fake.timers.advance(1000);
    EXPECT_EQ(live().channelTable().text(1, 1), "08:05:09");

    // The first tick after midnight has to notice the new date and load the file of 6 March. There
    // is none yet, so yesterday's 08:05:09 must give way to an empty row.
    fake.clock.time = {2012, 3, 6, 0, 0, 0, 0};
    fake.timers.advance(1000);
    EXPECT_EQ(live().currentDay(), 6);
    EXPECT_EQ(live().channelTable().rowCount(), 2);
    EXPECT_EQ(live().channelTable().text(1, 1), "");

    Cmd52 nextDay;
    // Without a stamp the record takes the PC time, 00:00:00 on 6 March, so it lands in the new
    // day's file and shows in the channel table without waiting for another tick.
    nextDay.length = kUnstampedRecordLength;
    receive(nextDay);
    EXPECT_EQ(live().channelTable().text(1, 1), "00:00:00");
    EXPECT_TRUE(
        std::filesystem::exists(ArchiveFile(ArchiveFolder(dataFolder.string(), 2012, 3, 6), 2)));
}

// The channel page's first row stays empty while values come in when the unit's clock shows
// another date than the computer's: its values are filed under the unit's date, the page
// shows the computer's today. The page says so, and what a right date brings fills row 1.
TEST_F(MeasureArchive, AUnitClockOnAnotherDateIsToldOnTheChannelPage) {
    fake.clock.time = {2012, 3, 6, 9, 0, 0, 0};
    live().Start();
    fake.timers.advance(1000);
    live().cbChannelSwitchChange(2);
    int told = 0;
    live().channelNoteChanged.connect([&told] { ++told; });

    receive(Cmd52{}); // stamped 5 March 2012 by the unit
    receive(Cmd52{});
    EXPECT_EQ(channelRow(1), std::vector<std::string>(kTableColumns));
    EXPECT_EQ(live().channelNote().rfind("Часы БО: 05.03.2012, компьютер: 06.03.2012", 0), 0U)
        << live().channelNote();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(
        std::filesystem::exists(ArchiveFile(ArchiveFolder(dataFolder.string(), 2012, 3, 5), 2)));

    // The same day of another month reaches the table, but not today's archive.
    Cmd52 otherMonth;
    otherMonth.stamp = {9, 5, 8, 6, 2, 12};
    receive(otherMonth);
    EXPECT_EQ(live().channelTable().text(1, 1), "08:05:09");
    EXPECT_NE(live().channelNote().find("06.02.2012"), std::string::npos);

    Cmd52 today;
    today.stamp = {9, 5, 8, 6, 3, 12};
    receive(today);
    EXPECT_EQ(live().channelNote(), "");
    // Another channel's clock says nothing about the selected one.
    receive(Cmd52{}.on(4));
    EXPECT_EQ(live().channelNote(), "");
}

TEST_F(MeasureArchive, StampWithoutMonthOrDayStaysOutOfTheArchive) {
    // Fields 3 and 4 of the stamp are the day and the month. Zero is accepted for display, but it
    // names no day to file the record under.
    for (const std::size_t field : {std::size_t{3}, std::size_t{4}}) {
        Cmd52 answer;
        answer.stamp[field] = 0;
        receive(answer);
        EXPECT_EQ(systemText(2, 3), "12,34");
    }
    // The fixture removes the folder before the test, so its absence shows that neither record got
    // as far as creating a path.
    EXPECT_FALSE(std::filesystem::exists(dataFolder));
    EXPECT_TRUE(fake.prompts.shown.empty());
}

// A day file of nothing but line ends once took hundreds of bytes of memory per byte of file.
TEST_F(MeasureArchive, ALoadedFileCostsRowsOnlyForItsLinesAcrossReadPieces) {
    const std::string header = ArchiveLine(MeasurementHeaders());
    const std::string full = "a\tb\tc\td\te\tf\tg\th\ti\tj\tk\t\r\n";
    // The first line's CR ends the first 64 KiB piece of the read and its LF starts the next.
    const std::size_t piece = 64 * 1024;
    // The header and this cell fill 65534 bytes, which puts the tab at offset 65534, the CR at
    // 65535 and the LF at 65536, the first byte of the second piece.
    const std::string longCell(piece - header.size() - 2, 'z');
    std::string bytes = header + longCell + "\t\r\n";
    // A million bytes of line ends that must not add a single row.
    for (int line = 0; line < 500'000; ++line) {
        bytes += "\r\n";
    }
    bytes += full;
    // These two checks guard the test's own layout: if the header changed in a way that moved the
    // CR off the edge, the test would no longer cover the split.
    ASSERT_EQ(bytes[header.size() + longCell.size() + 1], '\r');
    ASSERT_EQ(header.size() + longCell.size() + 1, piece - 1);
    const auto file = dataFolder / "day.mes";
    writeBytes(file, bytes);
    StringGrid grid{kTableColumns, 2};
    ASSERT_TRUE(LoadArchiveFile(file, grid));
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.text(0, 1), std::string(kArchiveCellLimit, 'z'));
    EXPECT_EQ(grid.text(10, 2), "k");
}

// Every record of an unwritable folder would bring its own box; one says it, and the
// status says it while it lasts.
TEST_F(MeasureArchive, AnUnwritableDataFolderIsToldOnceUntilWritingWorksAgain) {
    int stateChanges = 0;
    live().archiveStateChanged.connect([&] { ++stateChanges; });
    // A regular file in the folder's place makes creating the folder fail for any user, whereas
    // permission bits wouldn't stop root.
    writeBytes(dataFolder, "a file where the data folder should be");
    for (int record = 0; record < 3; ++record) {
        receive(Cmd52{});
    }
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].caption, "ТЛ7Р");
    EXPECT_EQ(fake.prompts.shown[0].text, "Невозможно создать каталог хранения архива");
    EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
    EXPECT_FALSE(live().archiveWriting());
    EXPECT_EQ(systemText(1, 3), "08:05:09") << "the table goes on regardless";

    std::filesystem::remove(dataFolder);
    // Counting starts afresh, so that the 1 below stands for the recovery alone.
    stateChanges = 0;
    receive(Cmd52{});
    EXPECT_TRUE(live().archiveWriting());
    EXPECT_EQ(stateChanges, 1);

    // By now this is a real folder with an archive inside, so remove() would not do.
    std::filesystem::remove_all(dataFolder);
    writeBytes(dataFolder, "in the way again");
    receive(Cmd52{});
    receive(Cmd52{});
    // Five records failed in two spells, which makes two boxes: a successful write in between arms
    // the message again.
    EXPECT_EQ(fake.prompts.texts(),
              (std::vector<std::string>(2, "Невозможно создать каталог хранения архива")));
}

// With the disk full a line goes in whole or not at all, the loss is told once, and a file
// left without its header gets it before its first line.
TEST_F(MeasureArchive, AFullDiskLosesLinesWholeAndSaysSoOnce) {
    if (!kFileSizeLimits) {
        GTEST_SKIP() << "no file size limit to stand for a full disk here";
    }
    const auto file = ArchiveFile(ArchiveFolder(dataFolder.string(), 2012, 3, 5), 2);
    const std::string header = ArchiveLine(MeasurementHeaders());
    std::string line;
    {
        // The limit lasts until the end of this block, so both records below meet a disk with no
        // room at all.
        const FileSizeLimit full(0);
        receive(Cmd52{});
        // The system table shows the record even though the archive lost it, so the expected line
        // can be taken from there. Every default record gives this same line.
        line = ArchiveLine(systemRow(3));
        receive(Cmd52{});
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << "made, but the disk took none of it";
    EXPECT_EQ(readBytes(file), "");
    EXPECT_EQ(fake.prompts.texts(), std::vector<std::string>{"Невозможно записать файл архива"});
    EXPECT_FALSE(live().archiveWriting());

    receive(Cmd52{});
    // One line only: the two lost records are not kept back and written later.
    EXPECT_EQ(readBytes(file), header + line);
    EXPECT_TRUE(live().archiveWriting());

    {
        // Room for half a line: the half that went in is taken back out.
        const FileSizeLimit almostFull(header.size() + line.size() + line.size() / 2);
        receive(Cmd52{});
    }
    EXPECT_EQ(readBytes(file), header + line);
    EXPECT_EQ(fake.prompts.shown.size(), 2u);
    // Shows that the next line starts right where the last whole one ended, with no remains of the
    // half line between them.
    receive(Cmd52{});
    EXPECT_EQ(readBytes(file), header + line + line);
}

TEST_F(MeasureArchive, FileThatCannotBeCreatedShowsAnErrorBox) {
    const auto folder = ArchiveFolder(dataFolder.string(), 2012, 3, 5);
    // The folder is made beforehand so that the folder step succeeds and the failure comes from
    // the file, which has a message of its own.
    std::filesystem::create_directories(folder);
    writeBytes(dataFolder / "blocker", "x");
    // The file's name leads through a regular file, which no one can create under.
    std::error_code linked;
    std::filesystem::create_symlink(dataFolder / "blocker" / "archive", ArchiveFile(folder, 2),
                                    linked);
    if (linked) {
        GTEST_SKIP() << "no symbolic link can be made here: " << linked.message();
    }
    receive(Cmd52{});
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].caption, "ТЛ7Р");
    EXPECT_EQ(fake.prompts.shown[0].text, "Невозможно создать файл архива");
    EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
}

// A record a second all day would open and close the file 86400 times: it stays open for
// its day and channel, and is opened again only when it has to be.
TEST_F(MeasureArchive, AFileIsOpenedOncePerDayAndChannel) {
    FakeAppendingFiles files;
    // Has to come before the first record, or that record would go to a real file. The fake
    // belongs to this test body, which ends before the fixture does, so closeLive() below must run
    // while it still exists.
    live().UseArchiveFiles(files);
    const auto dayFile = [&](int day, int channel) {
        return ArchiveFile(ArchiveFolder(dataFolder.string(), 2012, 3, day), channel);
    };
    const std::string header = ArchiveLine(MeasurementHeaders());
    std::string lines;
    for (int record = 0; record < 5; ++record) {
        receive(Cmd52{});
        lines += ArchiveLine(systemRow(3));
    }
    Cmd52 otherChannel;
    otherChannel.channel = 4;
    receive(otherChannel);
    // Six records, two opens. The first channel's file also stays open while the second one is in
    // use.
    EXPECT_EQ(files.opened, (std::vector<std::filesystem::path>{dayFile(5, 2), dayFile(5, 4)}));
    EXPECT_EQ(files.files[dayFile(5, 2)].bytes, header + lines);
    EXPECT_TRUE(files.files[dayFile(5, 2)].open);

    Cmd52 nextDay;
    // Only the day changes, and the channel is 2 again. Two records for the new day add one open,
    // making three.
    nextDay.stamp[3] = 6;
    receive(nextDay);
    receive(nextDay);
    EXPECT_EQ(files.openCount(), 3);
    EXPECT_EQ(files.opened.back(), dayFile(6, 2));
    EXPECT_FALSE(files.files[dayFile(5, 2)].open) << "yesterday's file is let go";

    // A failed line is told as ever and costs the file: the next line opens it again.
    files.failingWrites = 1;
    receive(nextDay);
    EXPECT_EQ(fake.prompts.texts(), std::vector<std::string>{"Невозможно записать файл архива"});
    EXPECT_FALSE(files.files[dayFile(6, 2)].open);
    receive(nextDay);
    EXPECT_EQ(files.openCount(), 4);
    EXPECT_TRUE(live().archiveWriting());

    // Removed while open: its lines would go nowhere, so it is made again by its name.
    files.files[dayFile(6, 2)].named = false;
    receive(nextDay);
    EXPECT_EQ(files.openCount(), 5);

    closeLive();
    for (const auto& [file, state] : files.files) {
        EXPECT_FALSE(state.open) << file << " is closed with the program";
    }
}

} // namespace
} // namespace tl7r::test
