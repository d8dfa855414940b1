// The table windows and the relay window on fakes: the paged table transfer on
// simulated
// time, the settings file, the text files, and the unit's answers as the engine hands them.
#include "core/blocks/relay_codes.h"
#include "core/blocks/table_text.h"
#include "core/blocks/table_transfer.h"
#include "core/platform/file_paths.h"
#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/image_regions.h"
#include "core/shell/configurator_app.h"
#include "frame_text.h"
#include "settings_windows_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace tl7r {
namespace {

namespace fs = std::filesystem;
namespace ie = instrumental_error;
using Bytes = std::vector<std::uint8_t>;
using test::byteHex;
using test::defaultImage;
using test::fileBytes;
using test::frameWithLrc;
using test::hexOf;
using test::imageWith;

// A calibration table takes 1408 bytes, 352 points of 4 bytes, so the third table begins at 2 *
// 1408 = 2816. The factor is the zero-based channel index, while the frames for the same table
// carry 03.
constexpr std::size_t kTable3At = 2 * 1408;
// Index 3 within the extended tables is the fourth channel: 15872 + 4224 = 20096. On the wire this
// table is number 14 (0x0E).
constexpr std::size_t kExtended4At = 15872 + 3 * 1408;
// Error tables take one 128-byte block per channel, so adding 128 picks the block of channel index
// 1.
constexpr std::size_t kErrors2At = 27136 + 128;
constexpr std::size_t kRelaysAt = 11264;
// Longer than any one try at 19200 baud.
constexpr int kOneTry = 1000;

// A table of 352 points (level 10·i, volume 3·i), the scale code in front.
Bytes sampleTable(std::uint16_t scale) {
    // 1408 bytes are 352 entries of two 16-bit numbers, which is also exactly eleven pages of 128
    // bytes.
    Bytes table(1408);
    for (std::size_t i = 0; i < 352; ++i) {
        // Entry 0 has no level of its own here: its first number carries the scale code. The last
        // entry, 351, holds level 3510 and volume 1053, the pair that the tests look for in grid
        // row 352.
        const auto level = static_cast<std::uint16_t>(i == 0 ? scale : 10 * i);
        table_pages::PutEntry(table, i, {level, static_cast<std::uint16_t>(3 * i)});
    }
    return table;
}

// Pages count from 1, as in the frames. Page 2 covers bytes 128 to 255, which are entries 32 to 63
// and so grid rows 33 to 64. The page must lie within 1 to 11 for a full table, since subspan does
// not check its range.
std::string pageOf(const Bytes& table, int page) {
    return hexOf(std::span(table).subspan(static_cast<std::size_t>(page - 1) * 128, 128));
}

// Shared ground for the tests below: it opens the windows on a known settings file and plays the
// unit's side of a paged transfer. The helpers rely on sent() handing over what has gone out since
// the previous call, so a second call with nothing new gives an empty string.
class TableWindowsTest : public test::SettingsWindowsFixture {
protected:
    // The default image is on disk before a test body starts, which is why tests can compare the
    // file with defaultImage() to show that nothing was saved.
    TableWindowsTest() : SettingsWindowsFixture("tl7r_table_windows_") {
        writeFile(defaultImage());
    }

    // The accessors go through app at each call and keep no reference, so they still work after a
    // test replaces the application object.
    TTarTabForm& tar() { return *app->TarTabForm; }
    TSensorConstForm& sensor() { return *app->SensorConstForm; }
    ExtendedTarTableTab& extended() { return sensor().extendedTable(); }
    InstrumentalErrorTab& errors() { return sensor().instrumentalErrors(); }
    TRelaySettingsForm& relays() { return *app->RelaySettingsForm; }
    TableTransfer& transfer() { return app->tableTransfer; }

    // The index is zero-based: openTar(2) leads to frames for table 03. Prompts raised while
    // opening are dropped, so a later texts() holds just what the test itself caused.
    void openTar(int channelIndex) {
        app->MainForm->menu().click("MMTarTab");
        tar().cbTarTabChannelSelectorChange(channelIndex);
        forgetPrompts();
    }
    // The same zero-based index gives two different numbers on the wire: extended tables use index
    // + 11, so index 3 is 0x0E, while the instrumental error commands carry the index itself, so
    // index 1 is 01.
    void openSensor(int channelIndex) {
        app->MainForm->menu().click("MMConstSens");
        sensor().cbChannelSelectorChange(channelIndex);
        forgetPrompts();
    }
    // The unit answers each page request of a read of `table` with its page of `pages`.
    void answerReadPages(std::uint8_t table, const Bytes& pages, int upTo = 11) {
        // Each answer lets the next request out, so request and answer must alternate. A smaller
        // upTo stops the transfer midway, with the request for page upTo + 1 already sent and
        // waiting to be checked.
        for (int page = 1; page <= upTo; ++page) {
            // A failed ASSERT leaves this helper but not the calling test, which goes on and
            // reports its own failures after it.
            ASSERT_EQ(sent(), frameWithLrc("013C" + byteHex(table) + byteHex(page))) << page;
            unitSays("013C" + byteHex(table) + byteHex(page) + pageOf(pages, page));
        }
    }
    // The unit answers the signature request that ends a transfer of `table`.
    void answerSignature(std::uint8_t table, std::span<const std::uint8_t> bytes) {
        ASSERT_EQ(sent(), frameWithLrc("013D" + byteHex(table)));
        // The CRC covers exactly the bytes passed in and travels high byte first, so 0x1234 would
        // go out as 12 34. A caller that passes other bytes than the dialog holds makes the
        // signatures differ.
        const std::uint16_t crc = CalcCrc16(bytes);
        unitSays("013D" + byteHex(table) + byteHex(crc >> 8) + byteHex(crc & 0xFF));
    }
    // Gives the level and volume cells of one row as "level volume". It reaches the form through
    // app because tar() is not a const method.
    std::string tarRow(int row) const {
        return app->TarTabForm->TarTable.text(1, row) + " " +
               app->TarTabForm->TarTable.text(2, row);
    }
};

TEST_F(TableWindowsTest, TheHiddenMenuItemStillOpensTheCalibrationTableOfTheFile) {
    EXPECT_FALSE(app->MainForm->menu().item("MMTarTab").visible);
    // Scale code 1000 means plain litres, so the box stays off for this channel, while the
    // untouched channel 1 keeps the default table, whose code turns it on.
    writeFile(imageWith(kTable3At, sampleTable(1000)));
    openTar(2);
    EXPECT_TRUE(tar().visible());
    EXPECT_FALSE(tar().VolMore65535);
    EXPECT_EQ(tar().TarTable.text(2, 0), "Объем, л");
    // Row 1 shows level 0 although the stored number is 1000: that slot is the scale code and must
    // not appear as a level.
    EXPECT_EQ(tarRow(1), "0 0");
    EXPECT_EQ(tarRow(352), "3510 1053");
    tar().cbTarTabChannelSelectorChange(0);
    EXPECT_TRUE(tar().VolMore65535);
    EXPECT_EQ(tar().TarTable.text(2, 0), "Объем, x10л");
    // The click changes the heading and the scale flag. The numbers in the cells stay, as the
    // check of row 2 below confirms.
    tar().VolMore65535Click(false);
    EXPECT_EQ(tar().TarTable.text(2, 0), "Объем, л");
    tar().VolMore65535Click(true);
    EXPECT_EQ(tar().TarTable.text(2, 0), "Объем, х10л") << "the click writes a Cyrillic х";
    EXPECT_EQ(tarRow(2), "10 5") << "the numbers are never rescaled";
    EXPECT_EQ(sent(), "");
}

TEST_F(TableWindowsTest, AWriteSavesThenSendsElevenPagesFiftyMillisecondsAfterEachAnswer) {
    openTar(2);
    // The level typed in row 1 is lost on encoding, because that slot is taken by the scale code:
    // 100, or 0x0064, in the bytes expected below.
    tar().TarTable.setText(1, 1, "555");
    // Values set straight into the grid skip the cell check and wrap to 16 bits: 70000 - 65536 =
    // 4464 = 0x1170, and -1 becomes 0xFFFF.
    tar().TarTable.setText(1, 2, "70000");
    tar().TarTable.setText(2, 2, "-1");
    tar().btnWriteTarTabClick();
    // Encoded once here and used as the reference for the file, the eleven pages and the
    // signature, so all three are held to the same bytes.
    Bytes table = tar().EncodeTarTable();
    EXPECT_EQ(hexOf(std::span(table).first(8)), "006400001170FFFF");
    EXPECT_EQ(fileBytes(file), imageWith(kTable3At, table)) << "saved before anything is sent";
    EXPECT_FALSE(tar().btnCloseVisible);
    EXPECT_TRUE(tar().actionVisible);
    EXPECT_EQ(tar().ActionName, "Запись");

    // TableSendIndex is zero-based and still names the page on its way, while the progress moves
    // on the acknowledgement. With page 1 sent the index is 0 and the progress becomes 1 once the
    // unit has answered.
    for (int page = 1; page <= 11; ++page) {
        EXPECT_EQ(sent(), frameWithLrc("013B03" + byteHex(page) + pageOf(table, page))) << page;
        EXPECT_EQ(transfer().TableSendIndex, page - 1);
        unitSays("013B03" + byteHex(page));
        EXPECT_EQ(tar().TarTabProgress, page);
        // There is no pause after page 11: the signature request must already be out when
        // answerSignature looks for it, without the clock being moved.
        if (page < 11) {
            // 49 ms and then 1 ms pin the pause from both sides: a page sent early fails the first
            // check, a page sent late fails the check at the top of the next round.
            fake.timers.advance(49);
            EXPECT_EQ(sent(), "") << "the unit gets 50 ms after each page";
            fake.timers.advance(1);
        }
    }
    EXPECT_TRUE(tar().actionVisible) << "the transfer ends with the signature";
    answerSignature(3, table);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(texts(), std::vector<std::string>{"Таблица отправлена в БО, сигнатура совпадает"});
    EXPECT_TRUE(tar().btnCloseVisible);
    EXPECT_FALSE(tar().actionVisible);
    EXPECT_FALSE(transfer().running());
}

TEST_F(TableWindowsTest, AWriteThatCannotBeSavedSendsNothing) {
    openTar(0);
    // A plain file now has the name of the settings folder, so the settings file cannot be created
    // below it and the save fails.
    fs::remove_all(folder);
    fs::create_directories(root);
    std::ofstream(folder) << "a file where the folder should be";
    tar().btnWriteTarTabClick();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(lastText(), "Данные в файле не сохранены. Запись таблицы отменена.");
    EXPECT_TRUE(tar().btnCloseVisible);

    forgetPrompts();
    // The save is still blocked, yet just one message comes. The cell conversion therefore fails
    // first and ends the write before the save is tried.
    tar().TarTable.setText(2, 100, "12,5");
    tar().btnWriteTarTabClick();
    EXPECT_EQ(sent(), "");
    ASSERT_EQ(texts().size(), 1u) << "the conversion error alone";
    EXPECT_NE(texts()[0].find("12,5"), std::string::npos);
}

TEST_F(TableWindowsTest, AReadFillsRowsInArrivalOrderAndYesSavesWhatCame) {
    openTar(2);
    const Bytes table = sampleTable(100);
    // Holding the question open lets the test look at the grid while the table has arrived but the
    // user has not yet answered.
    fake.prompts.holdAsks = true;
    tar().btnReadTarTabClick();
    EXPECT_EQ(tar().ActionName, "Чтение");
    EXPECT_FALSE(tar().btnCloseVisible);
    // Page 2 is answered as if it were page 9: the points go on in the order they came.
    ASSERT_EQ(sent(), frameWithLrc("013C0301"));
    unitSays("013C0301" + pageOf(table, 1));
    EXPECT_EQ(tar().TarTabProgress, 1);
    EXPECT_EQ(tarRow(2), "10 5") << "nothing shows before the last page";
    ASSERT_EQ(sent(), frameWithLrc("013C0302"));
    // The page number in the answer is not used for placing: by the number 9 these 32 points would
    // land in rows 257 to 288, but they must follow page 1 in rows 33 to 64.
    unitSays("013C0309" + pageOf(table, 2));
    for (int page = 3; page <= 11; ++page) {
        ASSERT_EQ(sent(), frameWithLrc("013C03" + byteHex(page))) << page;
        unitSays("013C03" + byteHex(page) + pageOf(table, page));
    }
    // The counter is the next grid row to fill. It starts at 1, below the heading row, and moves
    // one on for each of the 352 points.
    EXPECT_EQ(transfer().TableRowCounter, 1 + 352);
    EXPECT_TRUE(texts().empty()) << "nothing is taken before the signature";
    EXPECT_EQ(tarRow(2), "10 5");
    answerSignature(3, table);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Тарировочная таблица принята из БО",
                                                 "Сохранить таблицу в файле настроек?"}));
    // The scale comes from the unit's table: code 100 in entry 0 turns the ten-litre scale on.
    EXPECT_TRUE(tar().VolMore65535);
    EXPECT_EQ(tar().TarTable.text(2, 0), "Объем, x10л");
    EXPECT_EQ(tarRow(1), "0 0");
    // Row 52 is entry 51, level 510 and volume 153. It lies in the second page, the one that was
    // answered under another number.
    EXPECT_EQ(tarRow(52), "510 153");
    EXPECT_EQ(tarRow(53), "520 156") << "page 2's points, whatever page it named";
    EXPECT_EQ(tarRow(352), "3510 1053");
    EXPECT_TRUE(tar().btnCloseVisible);
    fake.prompts.answerHeld(false);
    EXPECT_EQ(fileBytes(file), defaultImage());
    // Level 510 is the same in both tables, so the volume is what tells the file's table from the
    // one just received. Entry 51 is row 52 because rows count from 1.
    const table_pages::Entry stored = table_pages::EntryAt(DefaultCalibrationTable(), 51);
    EXPECT_EQ(tarRow(52), "510 " + std::to_string(stored.second))
        << "No shows the file's table again";

    // A second read of the same bytes, this time saved. Only the 1408 bytes of table 3 may differ
    // from the default image.
    tar().btnReadTarTabClick();
    answerReadPages(3, table);
    answerSignature(3, table);
    fake.prompts.answerHeld(true);
    EXPECT_EQ(fileBytes(file), imageWith(kTable3At, table));
}

TEST_F(TableWindowsTest, AFailedReadNamesThePageAndChangesNeitherDialogNorFile) {
    openTar(0);
    const Bytes table = sampleTable(1000);
    // A row from the middle of the table, remembered before the first attempt. Each of the three
    // faults must leave it as it is.
    const std::string before = tarRow(200);
    struct Case {
        const char* fault;
        std::string answerToPage5;
        const char* box;
    };
    // A refusal is the command with its high bit set: 0x3C, which is 60, becomes 0xBC. The second
    // case differs from a correct answer in the table number alone, so it shows that the number is
    // compared with the one asked for.
    const Case cases[] = {
        {"silent", "",
         "КРТ не отвечает: Чтение градуировочной таблицы канала 1, страница 5 (CMD60)."},
        {"table 2 in place of 1", "013C0205" + pageOf(table, 5),
         "КРТ ответил не на тот запрос: Чтение градуировочной таблицы канала 1, страница 5 "
         "(CMD60)."},
        {"refused", "01BC",
         "КРТ ответил ошибкой: Чтение градуировочной таблицы канала 1, страница 5 (CMD60)."},
    };
    for (const Case& c : cases) {
        forgetPrompts();
        tar().btnReadTarTabClick();
        answerReadPages(1, table, 4);
        // Works for faults that end the transfer at once and for those that are tried again: the
        // loop stops as soon as a box is up. A silent unit needs the full three rounds, each moved
        // on by one timeout.
        for (int attempt = 0; attempt < 3 && lastText().empty(); ++attempt) {
            EXPECT_EQ(sent(), frameWithLrc("013C0105")) << c.fault;
            if (!c.answerToPage5.empty()) {
                unitSays(c.answerToPage5);
            }
            if (lastText().empty()) {
                fake.timers.advance(kOneTry);
            }
        }
        EXPECT_EQ(texts(), std::vector<std::string>{c.box}) << c.fault;
        EXPECT_FALSE(transfer().running()) << c.fault;
        EXPECT_TRUE(tar().btnCloseVisible) << c.fault;
        EXPECT_FALSE(tar().actionVisible) << c.fault;
        EXPECT_EQ(tarRow(200), before) << c.fault;
        EXPECT_EQ(fileBytes(file), defaultImage()) << c.fault;
        // Empties the record of sent frames, so the check after the next five seconds sees new
        // frames alone.
        sent();
        fake.timers.advance(5 * kOneTry);
        EXPECT_EQ(sent(), "") << c.fault << ": the transfer is over";
    }
}

// Both table dialogs: the text under the bar says the time left at the pace so far, and
// "Отмена" during a read leaves the dialog and the file as they were and asks no further page.
TEST_F(TableWindowsTest, ACancelledReadChangesNothingAndTheBarSaysTheTimeLeft) {
    writeFile(imageWith(kExtended4At, sampleTable(0)));
    // Its scale code differs from the table in the file, and the default calibration table has
    // other volumes, so a partly shown table could be told from the old one.
    const Bytes table = sampleTable(7);
    struct Case {
        const char* dialog;
        std::uint8_t tableNumber;
        std::function<void()> open;
        std::function<void()> read;
        std::function<std::string()> shown;
        std::function<std::string()> progressText;
        std::function<bool()> cancelEnabled;
        std::function<void()> cancel;
    };
    // Both dialogs run through one script by way of these callbacks. The number is what goes on
    // the wire: index 2 gives calibration table 3, and index 3 gives extended table 14.
    const Case cases[] = {
        {"calibration", 3, [&] { openTar(2); }, [&] { tar().btnReadTarTabClick(); },
         [&] { return tarRow(2) + " " + tarRow(352); }, [&] { return tar().TarTabProgressText; },
         [&] { return tar().btnCancelTransferEnabled; }, [&] { tar().btnCancelTransferClick(); }},
        {"extended", 14, [&] { openSensor(3); },
         [&] { extended().btnReadExtendedTarTableFromBOClick(); },
         [&] {
             return extended().ExtendedTarTable.text(1, 2) + " " +
                    extended().ExtendedTarTable.text(2, 352);
         },
         [&] { return extended().progressText; },
         [&] { return extended().btnCancelTransferEnabled; },
         [&] { extended().btnCancelTransferClick(); }},
    };
    for (const Case& c : cases) {
        c.open();
        // Taken after the dialog is open, since opening is what fills the grid from the file.
        const std::string before = c.shown();
        EXPECT_FALSE(c.cancelEnabled()) << c.dialog << ": nothing to stop while idle";
        // The pace is measured on this clock and not on the timers, so the start is set before the
        // read begins.
        fake.clock.time = {2026, 12, 15, 10, 30, 0, 0};
        c.read();
        EXPECT_TRUE(c.cancelEnabled()) << c.dialog;
        // No time is shown yet: with no page received there is no pace to reckon from.
        EXPECT_EQ(c.progressText(), "0 из 11") << c.dialog;
        for (int page = 1; page <= 4; ++page) {
            // 300 ms a page: seven pages left take 2.1 s, said as 3.
            fake.clock.time.millisecond = page * 300 % 1000;
            // The clock moves before the answer goes in, so the answer is counted at its new time.
            // Page 4 gives 1200 ms, which must be split into 1 second and 200 milliseconds.
            fake.clock.time.second = page * 300 / 1000;
            ASSERT_EQ(sent(), frameWithLrc("013C" + byteHex(c.tableNumber) + byteHex(page)))
                << c.dialog;
            unitSays("013C" + byteHex(c.tableNumber) + byteHex(page) + pageOf(table, page));
        }
        EXPECT_EQ(c.progressText(), "4 из 11, осталось около 3 с") << c.dialog;
        ASSERT_EQ(sent(), frameWithLrc("013C" + byteHex(c.tableNumber) + "05")) << c.dialog;

        c.cancel();
        EXPECT_FALSE(transfer().running()) << c.dialog;
        EXPECT_FALSE(c.cancelEnabled()) << c.dialog;
        EXPECT_TRUE(c.progressText().empty()) << c.dialog;
        // The answer to the page asked before the cancel still comes in. It must be dropped,
        // neither shown nor followed by a request for page 6.
        unitSays("013C" + byteHex(c.tableNumber) + "05" + pageOf(table, 5));
        fake.timers.advance(5 * kOneTry);
        EXPECT_EQ(sent(), "") << c.dialog << ": no further page is asked";
        EXPECT_TRUE(texts().empty()) << c.dialog;
        EXPECT_EQ(c.shown(), before) << c.dialog;
        // The file was written once before the loop, so this one image holds for both dialogs.
        EXPECT_EQ(fileBytes(file), imageWith(kExtended4At, sampleTable(0))) << c.dialog;
        // The cancel must bear being called with nothing running, as a click may arrive after the
        // transfer has ended.
        c.cancel();
        EXPECT_TRUE(texts().empty()) << c.dialog << ": a late click stops nothing";
    }
}

TEST_F(TableWindowsTest, ALostPageIsAskedAgainAndTheTransferGoesOn) {
    openTar(0);
    const Bytes table = sampleTable(1000);
    // This answers the question whether to save the received table, which comes after the
    // signature.
    fake.prompts.answers = {true};
    tar().btnReadTarTabClick();
    answerReadPages(1, table, 6);
    EXPECT_EQ(sent(), frameWithLrc("013C0107"));
    // One timeout brings out the same request once more. The later pages then follow as usual, so
    // a single lost answer costs no more than time.
    fake.timers.advance(kOneTry);
    EXPECT_EQ(sent(), frameWithLrc("013C0107")) << "the same page again";
    unitSays("013C0107" + pageOf(table, 7));
    for (int page = 8; page <= 11; ++page) {
        ASSERT_EQ(sent(), frameWithLrc("013C01" + byteHex(page)));
        unitSays("013C01" + byteHex(page) + pageOf(table, page));
    }
    answerSignature(1, table);
    EXPECT_EQ(tarRow(352), "3510 1053");

    // A silent acknowledgement of a write page: the page goes again, then the box.
    forgetPrompts();
    tar().btnWriteTarTabClick();
    // Drops the frame of page 1, so that the next sent() holds page 2 alone.
    sent();
    unitSays("013B0101");
    fake.timers.advance(50);
    // Kept whole so that the repeat can be compared byte for byte: the data must be the same as
    // well as the page number.
    const std::string page2 = sent();
    EXPECT_EQ(page2.substr(0, 7), ":013B01");
    fake.timers.advance(kOneTry);
    EXPECT_EQ(sent(), page2);
    // The first timeout has already passed, and two more end the second and third try, after which
    // the box comes up.
    fake.timers.advance(2 * kOneTry);
    EXPECT_EQ(texts(), std::vector<std::string>{
                           "КРТ не отвечает: Запись градуировочной таблицы канала 1, страница 2 "
                           "(CMD59)."});
    EXPECT_TRUE(tar().btnCloseVisible);
    // Page 1 was acknowledged and page 2 was not, so the progress stays at 1.
    EXPECT_EQ(tar().TarTabProgress, 1) << "the bar is hidden where it stopped";
}

TEST_F(TableWindowsTest, ASecondTableTransferWhileOneRunsIsRefused) {
    openTar(0);
    // Both windows share the one TableTransfer of the application, so a read begun in one must
    // also block the other.
    openSensor(3);
    tar().btnReadTarTabClick();
    EXPECT_EQ(sent(), frameWithLrc("013C0101"));
    for (const auto& second : std::vector<std::function<void()>>{
             [&] { tar().btnWriteTarTabClick(); }, [&] { tar().btnReadTarTabClick(); },
             [&] { extended().btnWriteExtendedTarTableToBOClick(); },
             [&] { extended().btnReadExtendedTarTableFromBOClick(); }}) {
        forgetPrompts();
        // The edit makes the file check meaningful: a write that saved before looking at the
        // running transfer would put 999 into the file.
        tar().TarTable.setText(2, 5, "999");
        second();
        EXPECT_EQ(texts(), std::vector<std::string>{TableTransfer::kBusy});
        EXPECT_EQ(sent(), "");
        EXPECT_EQ(fileBytes(file), defaultImage()) << "a refused write saves nothing";
    }
    // The refused extended transfers must not mark their window as busy, for no end of a transfer
    // would come to clear the mark.
    EXPECT_FALSE(sensor().actionVisible);
    // The first read is untouched by the four refusals and still waits for page 1.
    EXPECT_EQ(transfer().TablePageCounter, 1);
}

TEST_F(TableWindowsTest, TheSignatureIsTakenFromTheDialog) {
    openTar(2);
    tar().btnSignTarTabClick();
    const std::uint16_t crc = CalcCrc16(DefaultCalibrationTable());
    // The dialog's signature is held while the answer is awaited and goes back to 0 after the
    // comparison, so 0 here means that no check is under way.
    EXPECT_EQ(tar().TableSignature(), crc);
    EXPECT_EQ(sent(), frameWithLrc("013D03"));
    unitSays("013D03" + byteHex(crc >> 8) + byteHex(crc & 0xFF));
    EXPECT_EQ(lastText(), "Сигнатура совпадает");
    EXPECT_EQ(tar().TableSignature(), 0);
    // The unit answers with the same CRC as before, so the mismatch can come only from the changed
    // cell. The check signs the grid and not the file.
    tar().TarTable.setText(2, 7, "1");
    tar().btnSignTarTabClick();
    sent();
    unitSays("013D03" + byteHex(crc >> 8) + byteHex(crc & 0xFF));
    EXPECT_EQ(lastText(), "Сигнатура не совпадает") << "edited but unsaved";
}

TEST_F(TableWindowsTest, CalibrationTextFilesRoundTripUnderBothSeparators) {
    const fs::path text = root / "table.txt";
    for (const char separator : {',', '.'}) {
        fake.locale.separator = separator;
        // Resetting first destroys the old application before the new one is built. A plain
        // assignment would construct the new one while the old one still exists.
        app.reset();
        app = std::make_unique<ConfiguratorApp>(fake.platform, StartupEnvironment{root.string()});
        openTar(0);
        fake.fileDialogs.saveAnswer = text.string();
        // In the second round the file from the first is already there, and this answer allows it
        // to be overwritten.
        fake.prompts.answers = {true};
        tar().bntSaveTarTabToTXTClick();
        std::ifstream in(text, std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), {}};
        // On the ten-litre scale a stored volume is written with two decimals: 20241 becomes
        // 202.41, with the separator of the current locale.
        EXPECT_NE(written.find(std::string("3400\t202") + separator + "41\r\n"), std::string::npos);
        EXPECT_EQ(lastText(), "Таблица сохранена в файл " + text.string());

        for (int row = 1; row <= 352; ++row) {
            // Volumes and scale are spoilt before loading, so the comparison with the default
            // table passes only if the file brings both back.
            tar().TarTable.setText(2, row, "0");
        }
        tar().VolMore65535Click(false);
        fake.fileDialogs.openAnswer = text.string();
        tar().btnReatTarTabFromTXTClick();
        EXPECT_EQ(lastText(), "Таблица загружена из файла " + text.string());
        EXPECT_TRUE(tar().VolMore65535);
        const SettingsTable sample = DefaultCalibrationTable();
        EXPECT_EQ(tar().EncodeTarTable(), Bytes(sample.begin(), sample.end())) << separator;
    }
    forgetPrompts();
    // Answering No ends the save with the question as the sole message: no success text follows.
    fake.prompts.answers = {false};
    tar().TarTable.setText(2, 3, "1");
    tar().bntSaveTarTabToTXTClick();
    EXPECT_EQ(texts(), std::vector<std::string>{"Файл уже существует. Перезаписать его?"});
    fake.fileDialogs.openAnswer = (root / "missing.txt").string();
    // Read after the edit above, so it includes the unsaved 1. A file that cannot be opened must
    // not cost the user such an edit.
    const std::string shown = tarRow(3);
    tar().btnReatTarTabFromTXTClick();
    EXPECT_EQ(lastText(), "Невозможно прочитать файл " + (root / "missing.txt").string());
    EXPECT_EQ(tarRow(3), shown);
}

// A file refused at one of its lines leaves every table grid as it was: no row of it is
// shown, and the box names the file, the line and why.
TEST_F(TableWindowsTest, ARefusedTextFileLeavesTheGridAsItWas) {
    openTar(0);
    openSensor(0);
    // In a folder of a Cyrillic name, which the file dialogs hand over as UTF-8.
    const fs::path text = root / u8"Таблицы" / u8"плохая.txt";
    fs::create_directories(text.parent_path());
    // The name as UTF-8 text is what the dialog hands over and what the message must repeat.
    const std::string name = Utf8OfPath(text);
    fake.fileDialogs.openAnswer = name;
    struct Case {
        const char* content;
        std::function<void()> load;
        std::function<Bytes()> encoded;
        TextFault fault;
    };
    // The expected line numbers count from 1, and 0 stands for a fault of the whole file. In the
    // third case the first line, 25 and 1,5, is good, yet it must not be loaded either, because
    // the second one is refused.
    const Case cases[] = {
        {"3400\t20,241\r\n0\t0\r\n100,5\t1,5\r\n-\r\n",
         [&] { tar().btnReatTarTabFromTXTClick(); },
         [&] { return tar().EncodeTarTable(); },
         {3, "100,5\t1,5", "«Уровень, мм»: дробное число, а должно быть целое"}},
        {"0\t0\r\n1;1\r\n-\r\n",
         [&] { extended().btnReadExtendedTarTableFromFileClick(); },
         [&] { return extended().EncodeExtTarTable(); },
         {2, "1;1", "числа должны разделяться знаком табуляции"}},
        {"25\t1,5\r\n-5\t70000\r\n",
         [&] { errors().btnInstrumentalErrorTableLoadFromTXTClick(); },
         [&] { return ie::Encode(errors().tblInstrumentalError, ',').block; },
         {2, "-5\t70000", "«Погрешность, пФ»: число вне пределов от 0 до 655.35"}},
        {"\r\n\r\n",
         [&] { errors().btnInstrumentalErrorTableLoadFromTXTClick(); },
         [&] { return ie::Encode(errors().tblInstrumentalError, ',').block; },
         {0, "", "в файле нет строк таблицы"}},
    };
    for (const Case& c : cases) {
        // The temporary stream is destroyed at the end of this statement, which closes the file,
        // so the load below reads the full content. Opening it also truncates what the previous
        // case wrote.
        std::ofstream(text, std::ios::binary) << c.content;
        const Bytes before = c.encoded();
        forgetPrompts();
        c.load();
        EXPECT_EQ(texts(), std::vector<std::string>{RefusedTextFileText(name, c.fault)})
            << c.content;
        // Compared as encoded bytes, which covers the whole table and not just the rows named in
        // the file.
        EXPECT_EQ(c.encoded(), before) << c.content;
    }
    // The same path with good content loads, so the refusals above came from the content and not
    // from the Cyrillic name.
    std::ofstream(text, std::ios::binary) << "3400\t202,41\r\n0\t0\r\n10\t0,05\r\n-\r\n";
    tar().btnReatTarTabFromTXTClick();
    EXPECT_EQ(lastText(), "Таблица загружена из файла " + name);
    // The line with 3400 is not the first point: points begin with 0 and 0, so 10 and 0,05 land in
    // row 2, where 0,05 is shown as 5.
    EXPECT_EQ(tarRow(2), "10 5");
    EXPECT_EQ(sent(), "");
}

TEST_F(TableWindowsTest, TheExtendedTableTravelsAsTableNumberChannelPlusTen) {
    writeFile(imageWith(kExtended4At, sampleTable(0)));
    openSensor(3);
    // Extended cells show hundredths: the stored 10 appears as 0,10 and 1053 as 10,53.
    EXPECT_EQ(extended().ExtendedTarTable.text(1, 2), "0,10");
    EXPECT_EQ(extended().ExtendedTarTable.text(2, 352), "10,53");
    // Entering through the cell check is what marks the table as edited. In this table the first
    // number of row 1 is a real value, not a scale code, so 0,03 is sent as 0003.
    ASSERT_TRUE(extended().enterCellText(1, 1, "0,03"));
    EXPECT_TRUE(extended().hasUnwrittenEdits());
    // Set directly, past the check that would refuse a third decimal. Encoding then yields 1234,
    // or 0x04D2.
    extended().ExtendedTarTable.setText(2, 1, "12,345");
    const Bytes before = fileBytes(file);
    extended().btnWriteExtendedTarTableToBOClick();
    const Bytes table = extended().EncodeExtTarTable();
    EXPECT_EQ(hexOf(std::span(table).first(4)), "000304D2");
    // This differs from the calibration dialog, where the write stores the table in the file
    // before the first page goes out.
    EXPECT_EQ(fileBytes(file), before) << "the extended write does not save first";
    EXPECT_EQ(sensor().ActionName, "Запись");
    EXPECT_TRUE(sensor().actionVisible);
    for (int page = 1; page <= 11; ++page) {
        EXPECT_EQ(sent(), frameWithLrc("013B0E" + byteHex(page) + pageOf(table, page))) << page;
        unitSays("013B0E" + byteHex(page));
        fake.timers.advance(50);
    }
    answerSignature(14, table);
    EXPECT_EQ(lastText(), "Таблица отправлена в БО, сигнатура совпадает");
    EXPECT_FALSE(sensor().actionVisible);
    EXPECT_FALSE(extended().hasUnwrittenEdits()) << "the unit holds the table now";

    // A read answered while the window shows another channel turns it to channel 4.
    forgetPrompts();
    fake.prompts.answers = {true};
    extended().btnReadExtendedTarTableFromBOClick();
    // The channel is changed while the read is under way. The pages must still be asked for table
    // 14, and the result must not end up under channel 1.
    sensor().cbChannelSelectorChange(0);
    const Bytes fromUnit = sampleTable(7);
    answerReadPages(14, fromUnit);
    answerSignature(14, fromUnit);
    EXPECT_EQ(texts().at(0), "Дополнительная градуировочная таблица принята из БО");
    EXPECT_EQ(sensor().channelIndex(), 3);
    // The 7 that would be a scale code in a calibration table is shown here as a plain value,
    // 0,07.
    EXPECT_EQ(extended().ExtendedTarTable.text(1, 1), "0,07");
    EXPECT_EQ(fileBytes(file), imageWith(kExtended4At, fromUnit));

    extended().btnCheckSignaturesExtebdedTarTableClick();
    const std::uint16_t crc = CalcCrc16(fromUnit);
    EXPECT_EQ(sent(), frameWithLrc("013D0E"));
    unitSays("013D0E" + byteHex(crc >> 8) + byteHex(crc & 0xFF));
    EXPECT_EQ(lastText(), "Сигнатура совпадает");
}

TEST_F(TableWindowsTest, ExtendedTextFilesTakeTheProposedNameAndAComma) {
    openSensor(2);
    // The file name counts channels from 1, so index 2 gives channel_3.
    EXPECT_EQ(extended().proposedFileName(), "ext_tar_tab_krt_1_channel_3.txt");
    const fs::path text = root / "ext";
    // A name without an extension gets .txt added, so the file to look for is ext.txt.
    fake.fileDialogs.saveAnswer = text.string();
    extended().btnSaveExtendedTarTableToFileClick();
    const fs::path written = root / "ext.txt";
    EXPECT_EQ(lastText(), "Таблица сохранена в файл " + written.string());
    std::ifstream in(written, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(content.substr(0, 15), "0\t0\r\n1\t1\r\n2\t2\r\n");
    // The table text ends with a line holding a single dash. The twelve characters are nine for
    // the last point with its line end and three for the dash line.
    EXPECT_EQ(content.substr(content.size() - 12), "100\t100\r\n-\r\n");

    std::ofstream(root / "comma.txt", std::ios::binary) << "0\t0\r\n12,34\t13,5\r\n-\r\n";
    fake.fileDialogs.openAnswer = (root / "comma.txt").string();
    extended().btnReadExtendedTarTableFromFileClick();
    EXPECT_EQ(extended().ExtendedTarTable.text(1, 2), "12,34");
    // The file has two points, and the last one is repeated down to row 352.
    EXPECT_EQ(extended().ExtendedTarTable.text(2, 352), "13,50");
    const Bytes encoded = extended().EncodeExtTarTable();
    // Bytes 4 to 7 are row 2: 12,34 is 1234 = 0x04D2, and 13,5 is 1350 = 0x0546.
    EXPECT_EQ(hexOf(std::span(encoded).subspan(4, 4)), "04D20546");
}

TEST_F(TableWindowsTest, InstrumentalErrorsAreCheckedSavedWrittenAndRefused) {
    openSensor(1);
    EXPECT_EQ(errors().rowCount(), 1) << "the default table: one row";
    EXPECT_EQ(errors().tblInstrumentalError.text(1, 1), "0");
    errors().IstrumentalErrorTableRowCountChange(2);
    EXPECT_EQ(errors().tblInstrumentalError.text(0, 2), "2");
    errors().tblInstrumentalError.setText(1, 1, "-10");
    errors().tblInstrumentalError.setText(2, 1, "1,5");
    // A fraction in the temperature column makes the table invalid as a whole: the write and the
    // signature check both stop at the error, with nothing sent and nothing saved.
    errors().tblInstrumentalError.setText(1, 2, "25,5");
    errors().tblInstrumentalError.setText(2, 2, "0,05");
    errors().btnInstrumentalErrorTableWriteToBOClick();
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].caption, "ТЛ7Р::Ошибка");
    EXPECT_EQ(fake.prompts.shown[0].text, "В качестве значений температуры принимаются только "
                                          "целые значения от -127 до +128");
    EXPECT_FALSE(fake.prompts.shown[0].question);
    errors().btnInstrumentalErrorTableCheckSignClick();
    EXPECT_EQ(fake.prompts.shown.back().caption, "ТЛ7Р::Ошибка");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(fileBytes(file), defaultImage());

    forgetPrompts();
    errors().tblInstrumentalError.setText(1, 2, "25");
    fake.prompts.answers = {true};
    errors().btnInstrumentalErrorTableWriteToBOClick();
    EXPECT_EQ(texts(),
              std::vector<std::string>{"Записать таблицу инструментальных погрешностей в БО?"});
    // The data are a count byte and three bytes per row: 02, then F6 (-10) with 0096 (150
    // hundredths), then 19 (25) with 0005. The number 01 in front is the zero-based channel index.
    EXPECT_EQ(sent(), frameWithLrc("013E01"
                                   "02F6009619"
                                   "0005"));
    // In the file the 7 bytes of the table sit at the front of a 128-byte block filled up with
    // 0xFF, while the frame carries the 7 bytes alone.
    Bytes block(128, 0xFF);
    const Bytes table = test::bytesFromHex("02F60096190005");
    std::copy(table.begin(), table.end(), block.begin());
    // Checked before the unit has answered: the file is saved first and keeps the new table even
    // though the unit refuses the write next.
    EXPECT_EQ(fileBytes(file), imageWith(kErrors2At, block));
    // The write command 0x3E with its high bit set, the unit's refusal.
    unitSays("01BE");
    EXPECT_EQ(lastText(), "Ошибка записи таблицы инструмнтальных погрешностей в БО");
    EXPECT_EQ(fake.prompts.shown.back().icon, PromptIcon::Error);
    fake.prompts.answers = {true};
    errors().btnInstrumentalErrorTableWriteToBOClick();
    sent();
    unitSays("013E01");
    EXPECT_EQ(sent(), frameWithLrc("014001")) << "the write ends with the table's signature";
    // The signature covers the 7 bytes in use and not the 0xFF filling. Signing the whole block
    // would give another CRC.
    unitSays("014001" + byteHex(CalcCrc16(table) >> 8) + byteHex(CalcCrc16(table) & 0xFF));
    EXPECT_EQ(lastText(),
              "Таблица инструмнтальных погрешностей записана в БО, сигнатура совпадает");

    errors().btnInstrumentalErrorTableCheckSignClick();
    EXPECT_EQ(sent(), frameWithLrc("014001"));
    const std::uint16_t crc = CalcCrc16(table);
    unitSays("014001" + byteHex(crc >> 8) + byteHex(crc & 0xFF));
    EXPECT_EQ(lastText(), "Сигнатура совпадает");
    EXPECT_EQ(errors().InstrumentalErrorSignature(), 0);
}

TEST_F(TableWindowsTest, AnInstrumentalErrorReadIsShownUnderItsChannelAndNoReloadsTheFile) {
    openSensor(1);
    errors().btnInstrumentalErrorTableReadFromBOClick();
    EXPECT_EQ(sent(), frameWithLrc("013F01"));
    // The answer comes while channel index 5 is on show, and the window must go back to index 1,
    // the channel that was asked for.
    sensor().cbChannelSelectorChange(5);
    fake.prompts.holdAsks = true;
    // One row: 0xC8 is read as a signed byte, 200 - 256 = -56, and 0x04D2 is 1234, shown as 12,34.
    unitSays("013F01"
             "01C804D2");
    EXPECT_EQ(sensor().channelIndex(), 1);
    EXPECT_EQ(errors().tblInstrumentalError.text(1, 1), "-56");
    EXPECT_EQ(errors().tblInstrumentalError.text(2, 1), "12,34");
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"Таблица инструмнтальных погрешностей принята из БО",
                                        "Сохранить таблицу в файле настроек?"}));
    // With No, the grid returns to the file's single row, whose temperature is 0.
    fake.prompts.answerHeld(false);
    EXPECT_EQ(errors().tblInstrumentalError.text(1, 1), "0");

    // Written back from the grid unchanged, 12.34 stays 1234.
    errors().btnInstrumentalErrorTableReadFromBOClick();
    sent();
    unitSays("013F01"
             "01C804D2");
    fake.prompts.answerHeld(true);
    Bytes block(128, 0xFF);
    const Bytes table = test::bytesFromHex("01C804D2");
    std::copy(table.begin(), table.end(), block.begin());
    EXPECT_EQ(fileBytes(file), imageWith(kErrors2At, block)) << "saved as it came";
    fake.prompts.holdAsks = false;
    fake.prompts.answers = {true};
    errors().btnInstrumentalErrorTableWriteToBOClick();
    EXPECT_EQ(sent(), frameWithLrc("013E01"
                                   "01C804D2"));
}

// The values the old three-digit cells lost (12.34 went back as 12.3, 99.99 as 100): read,
// saved, signed, through a text file and written back, the table keeps the unit's bytes.
TEST_F(TableWindowsTest, AnErrorTableKeepsTheUnitsBytesThroughGridFileAndTextFile) {
    // Four rows chosen for their edges: -20 with 0,01, 0 with 12,34, 25 with 99,99, and 127 with
    // 655,35. The last row holds the highest temperature and the highest value that fit.
    const std::string tableHex = "04EC00010004D219270F7FFFFF";
    const Bytes table = test::bytesFromHex(tableHex);
    openSensor(1);
    errors().btnInstrumentalErrorTableReadFromBOClick();
    EXPECT_EQ(sent(), frameWithLrc("013F01"));
    fake.prompts.holdAsks = true;
    unitSays("013F01" + tableHex);
    fake.prompts.answerHeld(true);
    fake.prompts.holdAsks = false;
    EXPECT_EQ(errors().tblInstrumentalError.text(2, 3), "99,99");
    Bytes block(128, 0xFF);
    std::copy(table.begin(), table.end(), block.begin());
    EXPECT_EQ(fileBytes(file), imageWith(kErrors2At, block));

    // Run once after the read and once after the text file: the unit's CRC stays the same, so a
    // match proves that the grid still encodes to the unit's bytes.
    const auto unitSigns = [&] {
        errors().btnInstrumentalErrorTableCheckSignClick();
        EXPECT_EQ(sent(), frameWithLrc("014001"));
        const std::uint16_t crc = CalcCrc16(table);
        unitSays("014001" + byteHex(crc >> 8) + byteHex(crc & 0xFF));
        EXPECT_EQ(lastText(), "Сигнатура совпадает");
    };
    unitSigns();

    const std::string text = (root / "errors.txt").string();
    ASSERT_TRUE(errors().SaveInstrumentalErrorToTxt(text));
    // Cutting the table to one row first means that rows 2 to 4 can come back only from the text
    // file.
    errors().IstrumentalErrorTableRowCountChange(1);
    ASSERT_TRUE(errors().LoadInstrumentalErrorFromTxt(text));
    EXPECT_EQ(errors().tblInstrumentalError.text(2, 4), "655,35");
    unitSigns();
    fake.prompts.answers = {true};
    errors().btnInstrumentalErrorTableWriteToBOClick();
    EXPECT_EQ(sent(), frameWithLrc("013E01" + tableHex));
}

TEST_F(TableWindowsTest, TableCellsTakeACommaOrAPointAndRefuseWhatTheyDoNotHold) {
    openSensor(0);
    ASSERT_TRUE(errors().enterCellText(1, 1, "-20"));
    ASSERT_TRUE(errors().enterCellText(2, 1, "12.34"));
    // Byte 0 is the row count and byte 1 the temperature, so bytes 2 and 3 are the value of row 1,
    // high byte first: 1234 = 0x04D2.
    EXPECT_EQ(errors().EncodeInstrumentalError()[2], 0x04);
    EXPECT_EQ(errors().EncodeInstrumentalError()[3], 0xD2);
    ASSERT_TRUE(errors().enterCellText(2, 1, "12,34"));
    EXPECT_EQ(errors().EncodeInstrumentalError()[3], 0xD2);

    const std::string temperature = "Допустимо целое число от -128 до 127.";
    const std::string hundredths =
        "Допустимо число от 0 до 655,35, не более 2 знаков после запятой.";
    struct Case {
        int column;
        const char* typed;
        const char* heading;
        const std::string& allowed;
    };
    // The limits come from the storage: a signed byte for the temperature, and 16 bits of
    // hundredths for the value, so 655,36 is one step too far. 1e2 is refused as well, though a
    // general number parser would take it as 100.
    const Case cases[] = {
        {1, "25,5", "Температура, град. С", temperature},
        {1, "128", "Температура, град. С", temperature},
        {1, "", "Температура, град. С", temperature},
        {2, "1,234", "Погрешность, пФ", hundredths},
        {2, "-0,5", "Погрешность, пФ", hundredths},
        {2, "655,36", "Погрешность, пФ", hundredths},
        {2, "1,2,3", "Погрешность, пФ", hundredths},
        {2, "1e2", "Погрешность, пФ", hundredths},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        forgetPrompts();
        EXPECT_FALSE(errors().enterCellText(c.column, 1, c.typed));
        ASSERT_EQ(fake.prompts.shown.size(), 1u);
        EXPECT_EQ(fake.prompts.shown[0].caption, "ТЛ7Р::Ошибка");
        EXPECT_EQ(texts()[0], std::string("Поле \"") + c.heading + "\": значение \"" + c.typed +
                                  "\" не принято. " + c.allowed);
    }
    // The eight refused entries leave the two good ones in place: a refused text never reaches the
    // cell.
    EXPECT_EQ(errors().tblInstrumentalError.text(1, 1), "-20") << "the cells keep their texts";
    EXPECT_EQ(errors().tblInstrumentalError.text(2, 1), "12,34");

    // The extended table holds hundredths of a per cent, the calibration table whole numbers.
    ASSERT_TRUE(extended().enterCellText(1, 2, "12.5"));
    EXPECT_EQ(extended().ExtendedTarTable.text(1, 2), "12,50") << "as the column shows it";
    forgetPrompts();
    EXPECT_FALSE(extended().enterCellText(2, 2, "12,345"));
    EXPECT_NE(lastText().find(hundredths), std::string::npos) << lastText();
    openTar(0);
    for (const char* typed : {"70000", "10,5", "-1"}) {
        forgetPrompts();
        EXPECT_FALSE(tar().enterCellText(1, 3, typed)) << typed;
        EXPECT_NE(lastText().find("Допустимо целое число от 0 до 65535."), std::string::npos)
            << lastText();
    }
    EXPECT_TRUE(tar().enterCellText(1, 3, "105"));
    EXPECT_EQ(tar().TarTable.text(1, 3), "105");
}

// Copies the bytes into the fixed-size image that DiffImages takes. The vector must not be longer
// than the image, as the copy does not check; after a shorter one the rest stays zero.
SettingsImage asImage(const Bytes& bytes) {
    SettingsImage image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

// A table never written (an erased block, or any count above 42) in the unit: the dialog
// shows no rows and signs the count byte the unit holds, a read and a save keep the unit's
// bytes, so the whole-image comparison finds nothing, and no write goes out that the unit
// would refuse until the user gives the table its rows.
TEST_F(TableWindowsTest, AnErrorTableNeverWrittenIsTheUnitsByteForByte) {
    // Two ways to have no valid count: the erased byte, and 43, the first value above the limit.
    // 42 rows need 1 + 42 * 3 = 127 bytes and fit the 128-byte block, while 43 would need 130.
    for (const std::uint8_t count : {std::uint8_t{0xFF}, std::uint8_t{43}}) {
        // As an int the count is printed as a number in failure messages; a uint8_t would go out
        // as a character.
        const int shown = count;
        Bytes block(128, 0xFF);
        block[0] = count;
        const Bytes unit = imageWith(kErrors2At, block);
        // The file starts with a count of 0, which also shows no rows but is a different byte. The
        // single difference asserted below makes sure that the later empty comparison is the work
        // of the read.
        Bytes emptied(128, 0xFF);
        emptied[0] = 0;
        writeFile(imageWith(kErrors2At, emptied));
        ASSERT_EQ(DiffImages(asImage(fileBytes(file)), asImage(unit)).size(), 1u);

        openSensor(1);
        errors().btnInstrumentalErrorTableReadFromBOClick();
        EXPECT_EQ(sent(), frameWithLrc("013F01"));
        fake.prompts.answers = {true};
        unitSays("013F01" + byteHex(count));
        EXPECT_EQ(errors().rowCount(), 0) << shown;
        EXPECT_EQ(fileBytes(file), unit) << shown << ": saved as the unit holds it";
        EXPECT_TRUE(DiffImages(asImage(fileBytes(file)), asImage(unit)).empty()) << shown;

        // Shown again from the file, it is still the unit's table.
        sensor().cbChannelSelectorChange(0);
        sensor().cbChannelSelectorChange(1);
        forgetPrompts();
        errors().btnInstrumentalErrorTableCheckSignClick();
        EXPECT_EQ(sent(), frameWithLrc("014001"));
        // With no valid rows the signature covers the count byte alone.
        const std::uint16_t crc = CalcCrc16(std::span(block).first(1));
        unitSays("014001" + byteHex(crc >> 8) + byteHex(crc & 0xFF));
        EXPECT_EQ(lastText(), "Сигнатура совпадает") << shown;

        forgetPrompts();
        // The Yes is there in case the write question came up. It does not, so the answer is
        // cleared at the end of the round to keep it from serving a later question.
        fake.prompts.answers = {true};
        errors().btnInstrumentalErrorTableWriteToBOClick();
        EXPECT_EQ(texts(), std::vector<std::string>{ie::kCannotWriteNeverWritten}) << shown;
        EXPECT_EQ(fake.prompts.shown.back().icon, PromptIcon::Error);
        EXPECT_EQ(sent(), "") << shown;
        EXPECT_EQ(fileBytes(file), unit) << shown;
        fake.prompts.answers.clear();
    }

    // A table the user empties from a text file of no lines is written as an empty one.
    const fs::path none = root / "none.txt";
    // A file of zero bytes loads as an empty table, unlike a file of blank lines, which is refused
    // in an earlier test.
    std::ofstream(none, std::ios::binary).flush();
    fake.fileDialogs.openAnswer = none.string();
    errors().btnInstrumentalErrorTableLoadFromTXTClick();
    fake.prompts.answers = {true};
    errors().btnInstrumentalErrorTableWriteToBOClick();
    // The data are the count byte 00 alone. The table now has a valid count, so the write that was
    // refused above goes out.
    EXPECT_EQ(sent(), frameWithLrc("013E0100"));
}

TEST_F(TableWindowsTest, InstrumentalErrorGridEditingAndTextFiles) {
    openSensor(0);
    EXPECT_FALSE(errors().IstrumentalErrorTableRowCountKeyPress('5'));
    EXPECT_TRUE(errors().tblInstrumentalErrorKeyPress(','));
    EXPECT_TRUE(errors().tblInstrumentalErrorKeyPress('-'));
    EXPECT_FALSE(errors().tblInstrumentalErrorKeyPress('e'));
    errors().IstrumentalErrorTableRowCountChange(3);
    for (int row = 1; row <= 3; ++row) {
        errors().tblInstrumentalError.setText(1, row, std::to_string(row * 10));
        errors().tblInstrumentalError.setText(2, row, std::to_string(row));
    }
    // Row 3 moves to the top and the others shift down, so 10, 20, 30 becomes 30, 10, 20. The
    // numbers in column 0 stay in order, as they belong to the position and not to the row's data.
    errors().tblInstrumentalErrorRowMoved(3, 1);
    EXPECT_EQ(errors().tblInstrumentalError.text(1, 1), "30");
    EXPECT_EQ(errors().tblInstrumentalError.text(1, 2), "10");
    EXPECT_EQ(errors().tblInstrumentalError.text(0, 3), "3");
    EXPECT_EQ(errors().proposedFileName(), "instrumental_error_table_krt_1_channel_1.txt");

    // The upper-case ending does not count as the .txt extension, so a second one is added.
    fake.fileDialogs.saveAnswer = (root / "table.TXT").string();
    errors().btnInstrumentalErrorTableSaveToTXTClick();
    const fs::path written = root / "table.TXT.txt";
    std::ifstream in(written, std::ios::binary);
    // Error tables are written without a heading line and without the closing dash that ends the
    // extended table files.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "30\t3\r\n10\t1\r\n20\t2\r\n");

    std::string many;
    for (int line = 0; line < 50; ++line) {
        many += "25\t1,5\r\n";
    }
    std::ofstream(root / "many.txt", std::ios::binary) << many;
    fake.fileDialogs.openAnswer = (root / "many.txt").string();
    errors().btnInstrumentalErrorTableLoadFromTXTClick();
    // Of the 50 lines the first 42 are kept and the message names the 8 left out. Too many rows
    // shorten the table, whereas a bad line refuses the file.
    EXPECT_EQ(errors().rowCount(), 42);
    EXPECT_EQ(errors().IstrumentalErrorTableRowCount, 42);
    EXPECT_EQ(errors().tblInstrumentalError.text(2, 42), "1,50");
    EXPECT_NE(lastText().find("последние 8 не загружены"), std::string::npos) << lastText();
    EXPECT_EQ(sent(), "");
}

TEST_F(TableWindowsTest, TheRelayWindowShowsWritesAndReadsItsCodes) {
    app->MainForm->menu().click("MMRelaySettings");
    EXPECT_TRUE(relays().visible());
    for (int row = 1; row <= 8; ++row) {
        EXPECT_EQ(relays().RelaySettingsGrid().text(2, row), "Не используется.");
        EXPECT_EQ(relays().RelaySettingsGrid().text(3, row), "Лог 1");
    }
    EXPECT_EQ(relays().RelaySettingsGridGetEditorType(2, 1).size(), 29u);
    EXPECT_EQ(relays().RelaySettingsGridGetEditorType(3, 8),
              (std::vector<std::string>{"Лог 0", "Лог 1"}));
    EXPECT_TRUE(relays().RelaySettingsGridGetEditorType(1, 1).empty());
    // A text that is not among the cell's choices is refused.
    EXPECT_FALSE(relays().setCellText(2, 1, "Канал 9 \"Минимум\""));
    EXPECT_TRUE(relays().setCellText(2, 1, "Канал 5 \"Авар. максимум\""));
    EXPECT_TRUE(relays().setCellText(3, 2, "Лог 0"));
    // Edit marks belong to single cells: row 2 is marked in the changed column, while row 1 of
    // that column is not, although its neighbour was edited.
    EXPECT_TRUE(relays().RelaySettingsGrid().edited(3, 2));
    EXPECT_FALSE(relays().RelaySettingsGrid().edited(3, 1));

    int focusResets = 0;
    relays().focusReset.connect([&] { ++focusResets; });
    fake.prompts.answers = {true};
    relays().btnWriteRelaySettingsClick();
    EXPECT_EQ(focusResets, 1);
    EXPECT_EQ(texts(), std::vector<std::string>{"Записать настройки РЕЛЕ в БО?"});
    // A relay is one byte whose high bit is the logic level. The unused default is 0x80, row 2
    // with level 0 becomes 0x00, and channel 5 with level 1 gives 0x95.
    EXPECT_EQ(sent(), frameWithLrc("0144"
                                   "9500808080808080"));
    Bytes block = relay_codes::Region(test::bytesFromHex("9500808080808080"));
    EXPECT_EQ(fileBytes(file), imageWith(kRelaysAt, block));
    unitSays("0144");
    // The write does not end with its acknowledgement: the signature is asked for next, and the
    // edit marks go when it matches.
    EXPECT_EQ(sent(), frameWithLrc("0146"));
    const std::uint16_t written = CalcCrc16(test::bytesFromHex("9500808080808080"));
    unitSays("0146" + byteHex(written >> 8) + byteHex(written & 0xFF));
    EXPECT_EQ(lastText(), "Настройки выходов РЕЛЕ записаны в БО, сигнатура совпадает");
    EXPECT_FALSE(relays().hasUnwrittenEdits()) << "a confirmed write clears the marks";

    // Codes no entry gives exactly (0x47, 0x05, 0x99) are shown as their values and stay.
    forgetPrompts();
    // Two answers in the order of the questions: read from the unit, then save to the file.
    fake.prompts.answers = {true, true};
    relays().btnReadRelaySettingsClick();
    EXPECT_EQ(sent(), frameWithLrc("0145"));
    unitSays("0145"
             "9533470580992211");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Прочитать настройки РЕЛЕ из БО?",
                                                 "Настройки выходов РЕЛЕ прочитаны из БО",
                                                 "Сохранить настройки в файле?"}));
    EXPECT_EQ(relays().RelaySettingsGrid().text(2, 2), "Канал 3 \"Минимум\"");
    EXPECT_EQ(relays().RelaySettingsGrid().text(3, 2), "Лог 0");
    EXPECT_EQ(relays().RelaySettingsGrid().text(2, 3), "0x47");
    EXPECT_EQ(relays().RelaySettingsGrid().text(2, 4), "0x05");
    // 0x99 has the high bit set, which the level column shows, so the function cell holds the
    // remaining 0x19. Encoding joins the two again, and the byte comes back as 0x99.
    EXPECT_EQ(relays().RelaySettingsGrid().text(2, 6), "0x19");
    EXPECT_EQ(hexOf(relays().EncodeRelaySettings()), "9533470580992211");
    EXPECT_EQ(fileBytes(file),
              imageWith(kRelaysAt, relay_codes::Region(test::bytesFromHex("9533470580992211"))))
        << "saved as it came, so the file signs as the unit does";

    // A short answer fills the relays it carries.
    fake.prompts.answers = {true, false};
    relays().btnReadRelaySettingsClick();
    sent();
    fake.prompts.holdAsks = true;
    unitSays("0145"
             "112131");
    // Three codes replace the first three relays, and the other five keep 05 80 99 22 11 from the
    // previous read. Answering No then brings back the eight codes of the file.
    EXPECT_EQ(hexOf(relays().EncodeRelaySettings()), "1121310580992211");
    fake.prompts.answerHeld(false);
    EXPECT_EQ(hexOf(relays().EncodeRelaySettings()), "9533470580992211");

    relays().btnReadSignaturesRelaySettingsClick();
    EXPECT_EQ(sent(), frameWithLrc("0146"));
    const std::uint16_t crc = CalcCrc16(test::bytesFromHex("9533470580992211"));
    EXPECT_EQ(relays().RelaySignature(), crc);
    unitSays("0146" + byteHex(crc >> 8) + byteHex(crc & 0xFF));
    EXPECT_EQ(lastText(), "Сигнатура совпадает");

    relays().btnCancelClick();
    EXPECT_FALSE(relays().visible());
    // Closing empties the cells but leaves the row labels, so encoding afterwards gives zeros and
    // not the codes that were on show.
    EXPECT_EQ(relays().RelaySettingsGrid().text(2, 1), "");
    EXPECT_EQ(relays().RelaySettingsGrid().text(0, 1), "#1");
    EXPECT_EQ(hexOf(relays().EncodeRelaySettings()), "0000000000000000")
        << "empty cells encode 0x00";
}

} // namespace
} // namespace tl7r
