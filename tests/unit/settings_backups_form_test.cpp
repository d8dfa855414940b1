/*
 * Checks the backups of a unit's settings file in a real temporary folder: first the functions
 * that list the copies and put one back, then the window built on them, driven through the
 * configurator with a fake port, clock, timers, store and prompts. A window test opens the window
 * from the menu, picks a row if it needs one, clicks, and reads the outcome from the rows,
 * prompts, port and files; where the unit takes part, the test feeds its answer frames. The images
 * carry different byte patterns, so a mix-up of two files shows as a byte difference.
 */
#include "core/protocol/commands.h"
#include "core/settings/crc16.h"
#include "core/settings/settings_backup.h"
#include "core/settings/settings_file.h"
#include "core/shell/configurator_app.h"
#include "core/shell/settings_backups_form.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace tl7r {
namespace {

namespace fs = std::filesystem;
using test::byteHex;
using test::frameWithLrc;
using test::hexOf;

// Reads through stream buffer iterators, so no byte is skipped as white space. A file that cannot
// be opened gives an empty vector, which never equals an image.
std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held, and the stream closes on return, so the next reader finds all
// the bytes. The folder must already exist, since a stream creates files but no folders.
void writeBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Every page unlike its neighbours, and every seed unlike the others.
SettingsImage patternImage(int seed) {
    // Byte 0 is 31 for seed 1, 62 for seed 2 and 93 for seed 3. The i / kPageSize term adds one
    // more on each further page, so a page stored or sent in its neighbour's place changes the
    // bytes.
    SettingsImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(
            (i * 7 + i / layout::kPageSize + static_cast<std::size_t>(seed) * 31) & 0xFF);
    }
    return image;
}

std::vector<std::uint8_t> bytesOf(const SettingsImage& image) {
    return {image.begin(), image.end()};
}

// Gives each test its own tree, root/Settings/backup, with unit 5 as the owner of the file. Only
// the name of the settings file is set here; a test that needs the file writes it itself.
class TempSettingsFolder : public ::testing::Test {
protected:
    TempSettingsFolder() {
        root = fs::temp_directory_path() /
               ("tl7r_backups_form_" + std::to_string(std::random_device{}()));
        folder = root / "Settings";
        fs::create_directories(folder / "backup");
        file = SettingsFileName(folder, 5);
    }
    // The error_code overload reports through its argument; an exception from the throwing one
    // would end the process inside a destructor.
    ~TempSettingsFolder() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path copy(const std::string& name) const { return folder / "backup" / name; }

    fs::path root;
    fs::path folder;
    fs::path file;
};

using SettingsBackupListTest = TempSettingsFolder;

// The copies of this file only, by the time in their names and newest first, whatever the
// folder holds beside them.
TEST_F(SettingsBackupListTest, ListsOnlyCopiesOfTheFileNewestFirstWithTimeAndSize) {
    // The settings file itself is not written in this test, so the listing has to work from its
    // name alone. The copies are written in an order other than the expected one.
    const std::vector<std::uint8_t> image(layout::kImageSize, 0x11);
    const std::vector<std::uint8_t> shortFile(1000, 0x22);
    writeBytes(copy("KRT5_SETTINGS.20261215-141900.BIN"), image);
    writeBytes(copy("KRT5_SETTINGS.20261215-141900-2.BIN"), shortFile);
    writeBytes(copy("KRT5_SETTINGS.20251231-235959.BIN"), image);
    writeBytes(copy("KRT5_SETTINGS.20270101-000000.BIN"), image);
    for (const char* stray : {
             "KRT6_SETTINGS.20261215-141900.BIN",   // another unit's
             "KRT55_SETTINGS.20261215-141900.BIN",  // another unit's, same beginning
             "KRT5_SETTINGS.20261315-141900.BIN",   // month 13
             "KRT5_SETTINGS.20260230-141900.BIN",   // 30 February
             "KRT5_SETTINGS.20261215-246000.BIN",   // no such hour
             "KRT5_SETTINGS.20261215-141900-1.BIN", // the first of a second has no suffix
             "KRT5_SETTINGS.20261215-141900-x.BIN",
             "KRT5_SETTINGS.20261215-1419.BIN",
             "KRT5_SETTINGS.20261215-141900.bak",
             "KRT5_SETTINGS.BIN",
             "notes.txt",
         }) {
        writeBytes(copy(stray), image);
        EXPECT_FALSE(SettingsBackupTime(file, copy(stray))) << stray;
    }
    fs::create_directories(copy("KRT5_SETTINGS.20280101-000000.BIN")); // a folder, not a copy

    const std::vector<SettingsBackupCopy> listed = ListSettingsBackups(file);
    std::vector<std::string> names;
    for (const SettingsBackupCopy& found : listed) {
        names.push_back(found.path.filename().string());
    }
    // Time decides first, then the number within a second. A descending sort of the plain names
    // would not do: '.' sorts above '-', so the copy without a suffix would come before -2.
    EXPECT_EQ(names, (std::vector<std::string>{"KRT5_SETTINGS.20270101-000000.BIN",
                                               "KRT5_SETTINGS.20261215-141900-2.BIN",
                                               "KRT5_SETTINGS.20261215-141900.BIN",
                                               "KRT5_SETTINGS.20251231-235959.BIN"}));
    ASSERT_EQ(listed.size(), 4U);
    EXPECT_EQ(listed[1].sequence, 2);
    EXPECT_EQ(listed[1].size, std::optional<std::uintmax_t>(1000));
    EXPECT_EQ(listed[2].size, std::optional<std::uintmax_t>(layout::kImageSize));
    const LocalDateTime time = listed[2].time;
    EXPECT_EQ(
        (std::vector<int>{time.year, time.month, time.day, time.hour, time.minute, time.second}),
        (std::vector<int>{2026, 12, 15, 14, 19, 0}));
    // The number within the second shows only when it is given: 2 adds (2), and the call without
    // one adds nothing.
    EXPECT_EQ(BackupTimeText(listed[1].time, listed[1].sequence), "15.12.2026 14:19:00 (2)");
    EXPECT_EQ(BackupTimeText(listed[3].time), "31.12.2025 23:59:59");
    // A leap year has its 29 February.
    EXPECT_TRUE(SettingsBackupTime(file, copy("KRT5_SETTINGS.20280229-120000.BIN")));
}

using RestoreSettingsFileTest = TempSettingsFolder;

TEST_F(RestoreSettingsFileTest, PutsTheCopyInByteForByteAfterKeepingTheFile) {
    const SettingsImage before = patternImage(1);
    const SettingsImage chosen = patternImage(2);
    ASSERT_TRUE(WriteWholeSettingsFile(file, before).ok());
    const fs::path old = copy("KRT5_SETTINGS.20261201-090000.BIN");
    writeBytes(old, chosen);

    // The time is passed in, so the name of the backup made on the way is known: 14:19:00 on 15
    // December 2026 becomes 20261215-141900.
    const SettingsFileResult restored =
        RestoreSettingsFile(file, old, LocalDateTime{2026, 12, 15, 14, 19, 0, 0});
    ASSERT_TRUE(restored.ok()) << SettingsFileMessage(restored);
    EXPECT_EQ(fileBytes(file), bytesOf(chosen));
    EXPECT_EQ(restored.backup, copy("KRT5_SETTINGS.20261215-141900.BIN"));
    EXPECT_EQ(fileBytes(restored.backup), bytesOf(before)) << "the file before it is kept";
    EXPECT_EQ(fileBytes(old), bytesOf(chosen)) << "the copy itself stays";
}

TEST_F(RestoreSettingsFileTest, RefusesACopyThatIsNotOneWholeImageAndTouchesNothing) {
    const SettingsImage before = patternImage(1);
    ASSERT_TRUE(WriteWholeSettingsFile(file, before).ok());
    struct Case {
        const char* name;
        std::size_t size;
        SettingsFileFailure failure;
    };
    // One copy is far too short, one a single byte too long and one not there at all. A check for
    // too few bytes alone would let the second through.
    for (const Case& bad :
         {Case{"KRT5_SETTINGS.20261201-090000.BIN", 1000, SettingsFileFailure::WrongSize},
          Case{"KRT5_SETTINGS.20261201-090001.BIN", layout::kImageSize + 1,
               SettingsFileFailure::WrongSize},
          Case{"KRT5_SETTINGS.20261201-090002.BIN", 0, SettingsFileFailure::Missing}}) {
        SCOPED_TRACE(bad.name);
        if (bad.failure != SettingsFileFailure::Missing) {
            writeBytes(copy(bad.name), std::vector<std::uint8_t>(bad.size, 0x33));
        }
        const SettingsFileResult restored =
            RestoreSettingsFile(file, copy(bad.name), LocalDateTime{2026, 12, 15, 14, 19, 0, 0});
        EXPECT_EQ(restored.failure, bad.failure);
        EXPECT_EQ(restored.file, copy(bad.name)) << "the refusal names the copy";
        EXPECT_EQ(fileBytes(file), bytesOf(before));
        EXPECT_FALSE(fs::exists(copy("KRT5_SETTINGS.20261215-141900.BIN")))
            << "no backup for a restore that did not happen";
    }
}

// The window on the configurator's core on fakes, for unit 5 with its settings file and
// three copies: two whole images and one cut short.
class SettingsBackupsFormTest : public TempSettingsFolder {
protected:
    // The base class has set the folder and file names, and the images below have their values,
    // before this body runs. Failures are reported with EXPECT, since googletest's fatal ASSERT
    // cannot be used in a constructor.
    SettingsBackupsFormTest() {
        // The path is in the store before the configurator is built, so its first read finds the
        // test folder.
        fake.store.values["SettingsPath"] = folder.string();
        app = std::make_unique<ConfiguratorApp>(fake.platform, StartupEnvironment{root.string()});
        EXPECT_TRUE(app->MainForm->OpenPort("/dev/ttyUSB0", "19200"));
        // Address 5 ties the window to KRT5_SETTINGS.BIN and gives the frames below their leading
        // 05.
        app->MainForm->unitAddress().set("5");
        EXPECT_TRUE(WriteWholeSettingsFile(file, current).ok());
        writeBytes(copy("KRT5_SETTINGS.20261201-090000.BIN"), older);
        writeBytes(copy("KRT5_SETTINGS.20261210-120000.BIN"), newer);
        writeBytes(copy("KRT5_SETTINGS.20261212-080000.BIN"), std::vector<std::uint8_t>(1000, 7));
        // A restore names its backup by this clock. The time is later than that of all three
        // copies, so a new copy must come out as row 1.
        fake.clock.time = LocalDateTime{2026, 12, 15, 14, 19, 0, 0};
    }
    // The configurator goes first, while the fakes it was built on and the folder still exist; the
    // base class deletes the folder after this.
    ~SettingsBackupsFormTest() override { app.reset(); }

    TfrmSettingsBackups& form() { return *app->frmSettingsBackups; }
    // Plays the unit's answer: the text arrives at the fake port and the pending timers run at
    // once, so a test can check the outcome on its next line.
    void receive(const std::string& text) {
        fake.port.feed(text);
        fake.timers.runPending();
    }
    // Finds a row by file name, because indexes shift when a restore adds a copy. -1 means the
    // name is not listed.
    int rowOf(const std::string& name) {
        for (std::size_t i = 0; i < form().rows().size(); ++i) {
            if (form().rows()[i].file == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    std::vector<std::string> column(std::string TfrmSettingsBackups::Row::*field) {
        std::vector<std::string> values;
        for (const auto& row : form().rows()) {
            values.push_back(row.*field);
        }
        return values;
    }

    SettingsImage current = patternImage(1);
    SettingsImage older = patternImage(2);
    SettingsImage newer = patternImage(3);
    test::FakePlatform fake;
    std::unique_ptr<ConfiguratorApp> app;
};

TEST_F(SettingsBackupsFormTest, MenuItemShowsTheFileAndItsCopiesNewestFirst) {
    app->MainForm->menu().click("MMSettingsBackups");
    ASSERT_TRUE(form().visible());
    EXPECT_EQ(form().caption(), "Резервные копии настроек");
    // Row 0 is the settings file itself and the copies follow from row 1; the row numbers used in
    // this test count on that.
    EXPECT_EQ(column(&TfrmSettingsBackups::Row::file),
              (std::vector<std::string>{"KRT5_SETTINGS.BIN", "KRT5_SETTINGS.20261212-080000.BIN",
                                        "KRT5_SETTINGS.20261210-120000.BIN",
                                        "KRT5_SETTINGS.20261201-090000.BIN"}));
    EXPECT_EQ(column(&TfrmSettingsBackups::Row::time),
              (std::vector<std::string>{"Текущий файл настроек", "12.12.2026 08:00:00",
                                        "10.12.2026 12:00:00", "01.12.2026 09:00:00"}));
    EXPECT_EQ(column(&TfrmSettingsBackups::Row::size),
              (std::vector<std::string>{"28160 байт", "1000 байт", "28160 байт", "28160 байт"}));
    EXPECT_TRUE(form().rows()[0].current);
    EXPECT_EQ(form().selectedRow(), -1);
    EXPECT_FALSE(form().canRestore());

    // The file itself can be compared, but is neither put back nor sent from here.
    form().selectRow(0);
    EXPECT_TRUE(form().canCompare());
    EXPECT_FALSE(form().canRestore());
    EXPECT_FALSE(form().canWriteToUnit());
    form().selectRow(2);
    EXPECT_TRUE(form().canRestore());

    // Another unit in the status bar: its files, its (missing) copies.
    app->MainForm->unitAddress().set("6");
    // Changing the address is enough to relist the open window. Unit 6 has no file, yet its row
    // stays, with words in place of a size.
    EXPECT_EQ(column(&TfrmSettingsBackups::Row::file),
              std::vector<std::string>{"KRT6_SETTINGS.BIN"});
    EXPECT_EQ(column(&TfrmSettingsBackups::Row::size), std::vector<std::string>{"файла нет"});
    EXPECT_TRUE(fake.prompts.shown.empty());
}

// One CMD88 to the listed unit; the copy whose CRC is the unit's is marked, the short one can
// match nothing.
TEST_F(SettingsBackupsFormTest, SignatureCheckMarksTheMatchingCopy) {
    app->MainForm->menu().click("MMSettingsBackups");
    form().btnCheckClick();
    EXPECT_TRUE(form().checking());
    // 05 is the unit and 58 is hexadecimal for 88, the command number. takeWritten also empties
    // the record, so the next call sees only what was sent since.
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("0558"));
    form().btnCheckClick();
    EXPECT_EQ(fake.port.takeWritten(), "") << "one request at a time";

    // The answer carries the CRC of the copy of 1 December, high byte first, so that row alone may
    // match.
    const std::uint16_t signature = CalcCrc16(older);
    receive(frameWithLrc("0558" + byteHex(signature >> 8) + byteHex(signature & 0xFF)));
    EXPECT_FALSE(form().checking());
    // In list order: the current file, the short copy, the copy of 10 December and that of 1
    // December. The short one gets its own word, as it is unreadable rather than different.
    EXPECT_EQ(column(&TfrmSettingsBackups::Row::matchText),
              (std::vector<std::string>{"не совпадает", "не читается", "не совпадает",
                                        "совпадает с КРТ"}));
    EXPECT_NE(form().summary().find("совпадает копия от 01.12.2026 09:00:00."), std::string::npos)
        << form().summary();
    EXPECT_TRUE(fake.prompts.shown.empty()) << "the marks are the answer";

    // Still true of the disk as it is when the list is read again.
    writeBytes(copy("KRT5_SETTINGS.20261201-090000.BIN"), newer);
    // The copy now holds another image while the signature kept from the unit is still the old
    // one, so reading the list again must turn the match into a difference.
    form().Refresh();
    EXPECT_EQ(form().rows()[3].match, BackupMatch::Differs);

    // Opened again, the window does not pass off the old answer as what the unit holds now.
    app->MainForm->menu().click("MMSettingsBackups");
    EXPECT_EQ(form().rows()[3].match, BackupMatch::NotChecked);
}

TEST_F(SettingsBackupsFormTest, SilentUnitIsToldAndMarksNothing) {
    app->MainForm->menu().click("MMSettingsBackups");
    form().btnCheckClick();
    // Time passes in steps until the check gives up. takeWritten clears anything sent again, and
    // the limit of 20 rounds makes a check that never ends fail below instead of hanging the test.
    for (int i = 0; i < 20 && form().checking(); ++i) {
        fake.port.takeWritten();
        fake.timers.advance(10000);
    }
    EXPECT_FALSE(form().checking());
    ASSERT_EQ(fake.prompts.shown.size(), 1U);
    EXPECT_NE(fake.prompts.shown[0].text.find("Сверка резервных копий с КРТ"), std::string::npos)
        << fake.prompts.shown[0].text;
    EXPECT_EQ(form().rows()[0].match, BackupMatch::NotChecked);
}

TEST_F(SettingsBackupsFormTest, RestoreAsksByTimeKeepsTheFileAndPutsTheCopyIn) {
    app->MainForm->menu().click("MMSettingsBackups");
    form().selectRow(rowOf("KRT5_SETTINGS.20261210-120000.BIN"));

    fake.prompts.answers = {false};
    form().btnRestoreClick();
    EXPECT_EQ(fileBytes(file), bytesOf(current)) << "No leaves the file";

    // Drops the question already shown, so the count of two below covers one click: the question
    // and the report.
    fake.prompts.shown.clear();
    fake.prompts.answers = {true};
    form().btnRestoreClick();
    EXPECT_EQ(fileBytes(file), bytesOf(newer));
    const fs::path kept = copy("KRT5_SETTINGS.20261215-141900.BIN");
    EXPECT_EQ(fileBytes(kept), bytesOf(current));
    ASSERT_EQ(fake.prompts.shown.size(), 2U);
    EXPECT_EQ(fake.prompts.shown[0].text,
              "Восстановить файл настроек KRT5_SETTINGS.BIN из резервной копии от 10.12.2026 "
              "12:00:00?\nНынешний файл будет сохранён в резервную копию.");
    EXPECT_EQ(fake.prompts.shown[1].text,
              "Файл настроек " + file.string() +
                  " восстановлен из резервной копии от 10.12.2026 12:00:00.\nПрежний файл "
                  "сохранён: " +
                  kept.string());
    // The list shows the new copy, and the choice stays on the copy chosen.
    EXPECT_EQ(form().rows()[1].file, "KRT5_SETTINGS.20261215-141900.BIN");
    // The new copy pushes the chosen one down from row 2 to row 3, so the selection has to follow
    // the file and not the index.
    EXPECT_EQ(form().selectedRow(), rowOf("KRT5_SETTINGS.20261210-120000.BIN"));
}

TEST_F(SettingsBackupsFormTest, ShortCopyIsRefusedWithAnErrorAndNothingIsAskedOrReplaced) {
    app->MainForm->menu().click("MMSettingsBackups");
    form().selectRow(rowOf("KRT5_SETTINGS.20261212-080000.BIN"));
    // A question would be answered Yes, so a button that asked first would go ahead, and the
    // checks at the end would catch what it did.
    fake.prompts.defaultAnswer = true;
    const std::string refusal = "Файл с настройками " +
                                copy("KRT5_SETTINGS.20261212-080000.BIN").string() +
                                " имеет размер 1000 байт, а должен иметь 28160 байт. Файл не "
                                "использован.";
    for (auto click :
         {&TfrmSettingsBackups::btnRestoreClick, &TfrmSettingsBackups::btnWriteToUnitClick,
          &TfrmSettingsBackups::btnCompareClick}) {
        fake.prompts.shown.clear();
        (form().*click)();
        ASSERT_EQ(fake.prompts.shown.size(), 1U);
        EXPECT_EQ(fake.prompts.shown[0].text, refusal);
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
    }
    EXPECT_EQ(fileBytes(file), bytesOf(current));
    EXPECT_EQ(ListSettingsBackups(file).size(), 3U);
    EXPECT_EQ(fake.port.takeWritten(), "");
}

TEST_F(SettingsBackupsFormTest, WriteToUnitSendsEveryPageOfTheCopyAndEndsAsTheWholeWrite) {
    app->MainForm->menu().click("MMSettingsBackups");
    form().selectRow(rowOf("KRT5_SETTINGS.20261201-090000.BIN"));
    fake.prompts.answers = {true};
    form().btnWriteToUnitClick();
    ASSERT_FALSE(fake.prompts.shown.empty());
    EXPECT_EQ(fake.prompts.shown[0].text, "Записать все настройки в КРТ?");
    EXPECT_TRUE(app->frmProgressBar->visible());
    // Each round is one exchange: command 56 with the page number and the bytes of that page goes
    // out (page 1 starts with 055601), and the unit echoes the number. The frame is checked before
    // the answer is fed, because the answer brings the next page.
    for (std::size_t page = 0; page < layout::kPageCount; ++page) {
        ASSERT_EQ(fake.port.takeWritten(),
                  frameWithLrc("0556" + byteHex(static_cast<int>(page)) +
                               hexOf(std::span<const std::uint8_t>(older).subspan(
                                   page * layout::kPageSize, layout::kPageSize))))
            << page;
        receive(frameWithLrc("0556" + byteHex(static_cast<int>(page))));
    }
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_FALSE(app->frmProgressBar->visible());
    EXPECT_EQ(fake.prompts.texts(), (std::vector<std::string>{"Записать все настройки в КРТ?",
                                                              "Все настройки записаны в КРТ."}));
    EXPECT_EQ(fileBytes(file), bytesOf(current)) << "the settings file is not the copy";
}

TEST_F(SettingsBackupsFormTest, CompareNamesTheUnitAndTheChosenFile) {
    std::vector<std::pair<int, std::string>> asked;
    // Connected before the click, so the signal is caught. asked is held by reference and must be
    // alive whenever the signal fires.
    form().compareRequested.connect([&asked](std::uint8_t address, const std::string& path) {
        asked.emplace_back(address, path);
    });
    app->MainForm->menu().click("MMSettingsBackups");
    form().selectRow(rowOf("KRT5_SETTINGS.20261210-120000.BIN"));
    form().btnCompareClick();
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].first, 5);
    EXPECT_EQ(asked[0].second, copy("KRT5_SETTINGS.20261210-120000.BIN").string());
    // The differences window takes it from there, against that copy.
    EXPECT_EQ(app->imageDiffForm->file(), copy("KRT5_SETTINGS.20261210-120000.BIN"));
    EXPECT_NE(fake.port.takeWritten(), "") << "the unit is asked";
}

} // namespace
} // namespace tl7r
