#include "core/settings/block_kinds.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"
#include "core/shell/image_diff_form.h"
#include "core/shell/main_form.h"
#include "core/shell/settings_backups_form.h"
#include "core/shell/settings_file_menu.h"
#include "real_port_platform.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tl7r {
namespace {

// An image in which every page differs from its neighbours, so a page stored in the
// wrong place shows.
SettingsImage patternImage(int seed) {
    SettingsImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(
            (i * 7 + i / layout::kPageSize + static_cast<std::size_t>(seed)) & 0xFF);
    }
    return image;
}

void writeImage(const std::filesystem::path& path, const SettingsImage& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unit's whole configuration copied through the real Qt serial code into the settings
// file, and the signatures compared afterwards.
class WholeImageAgainstSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        fake.store.values["SettingsPath"] = settingsDir.path().toStdString();
        fake.prompts.defaultAnswer = true; // "Прочитать все настройки КРТ?" and the like
    }

    void start(const QStringList& simArguments) {
        // The window goes first: it holds the port of the simulator it replaces.
        form.reset();
        line.reset();
        sim.reset();
        sim = std::make_unique<test::SimProcess>(simArguments);
        ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
        line = std::make_unique<UnitLine>(real.lineParts());
        form = std::make_unique<TMainForm>(platform, *line, StartupEnvironment{"/tmp/tl7r-it"},
                                           progressWindow);
        ASSERT_TRUE(form->OpenPort(sim->portPath().toStdString(), "115200"));
    }

    bool shown(const std::string& text) {
        const auto texts = fake.prompts.texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    bool runUntilShown(const char* menuItem, const std::string& text) {
        fake.prompts.shown.clear();
        form->menu().click(menuItem);
        return test::waitFor([&] { return shown(text); }, 10000);
    }

    std::filesystem::path path(const char* name) const {
        return std::filesystem::path(settingsDir.path().toStdString()) / name;
    }

    QTemporaryDir settingsDir;
    test::RealPortPlatform real;
    test::FakePlatform& fake = real.fake;
    Platform& platform = real.platform;
    std::unique_ptr<test::SimProcess> sim;
    std::unique_ptr<UnitLine> line;
    TfrmProgressBar progressWindow;
    std::unique_ptr<TMainForm> form;
};

TEST_F(WholeImageAgainstSimTest, ReadThenCompareMatchesAndOneChangedByteDoesNot) {
    start({});
    const auto file = SettingsFileName(settingsDir.path().toStdString(), 1);
    ASSERT_TRUE(runUntilShown("mmReadAllSettings",
                              "Настройки считаны и сохранены в файл.\n" + file.string()))
        << ::testing::PrintToString(fake.prompts.texts());
    ASSERT_EQ(std::filesystem::file_size(file), 28160u);

    ASSERT_TRUE(runUntilShown("mmSignaturesAllSettings", "Сигнатура совпадает"))
        << ::testing::PrintToString(fake.prompts.texts());

    {
        std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
        bytes.seekp(1000);
        bytes.put('\x5A');
    }
    ASSERT_TRUE(runUntilShown("mmSignaturesAllSettings", "Сигнатура не совпадает"))
        << ::testing::PrintToString(fake.prompts.texts());
}

TEST_F(WholeImageAgainstSimTest, WrittenImageBecomesTheUnitsImage) {
    start({});
    const auto file = SettingsFileName(settingsDir.path().toStdString(), 1);
    ASSERT_TRUE(runUntilShown("mmReadAllSettings",
                              "Настройки считаны и сохранены в файл.\n" + file.string()));
    {
        std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
        bytes.seekp(28159);
        bytes.put('\x11');
    }
    ASSERT_TRUE(runUntilShown("mmWriteAllSettings", "Все настройки записаны в КРТ."))
        << ::testing::PrintToString(fake.prompts.texts());
    ASSERT_TRUE(runUntilShown("mmSignaturesAllSettings", "Сигнатура совпадает"))
        << ::testing::PrintToString(fake.prompts.texts());
}

// Two reads of the unit keep two copies: the file from before, and the unit's image from the
// first read. One signature request tells which of them, and the file itself, the unit holds.
TEST_F(WholeImageAgainstSimTest, BackupsWindowMarksTheCopiesThatHoldTheUnitsImage) {
    const auto unitImage = path("unit.bin");
    writeImage(unitImage, patternImage(3));
    const auto file = SettingsFileName(settingsDir.path().toStdString(), 1);
    writeImage(file, patternImage(40));
    start({"--image", QString::fromStdString(unitImage.string())});
    const std::string done = "Настройки считаны и сохранены в файл.\n" + file.string();
    ASSERT_TRUE(runUntilShown("mmReadAllSettings", done));
    ASSERT_TRUE(runUntilShown("mmReadAllSettings", done));

    TfrmSettingsBackups backups({form->wholeImageTransfer(), form->unitAddress(), fake.prompts,
                                 form->settingsFolder(), fake.clock, form->guard()});
    backups.MMSettingsBackupsClick();
    fake.prompts.shown.clear();
    backups.btnCheckClick();
    ASSERT_TRUE(test::waitFor([&] { return !backups.checking(); }, 10000));
    EXPECT_TRUE(fake.prompts.shown.empty()) << ::testing::PrintToString(fake.prompts.texts());
    std::vector<BackupMatch> marks;
    for (const auto& row : backups.rows()) {
        marks.push_back(row.match);
    }
    EXPECT_EQ(marks, (std::vector<BackupMatch>{BackupMatch::Matches, BackupMatch::Matches,
                                               BackupMatch::Differs}));
}

// A converter that hands every request back: 440 copies come and none is taken for a page.
TEST_F(WholeImageAgainstSimTest, AnEchoingLineCarriesTheWholeImageBothWays) {
    start({"--echo"});
    const auto file = SettingsFileName(settingsDir.path().toStdString(), 1);
    ASSERT_TRUE(runUntilShown("mmReadAllSettings",
                              "Настройки считаны и сохранены в файл.\n" + file.string()))
        << ::testing::PrintToString(fake.prompts.texts());
    ASSERT_TRUE(runUntilShown("mmWriteAllSettings", "Все настройки записаны в КРТ."))
        << ::testing::PrintToString(fake.prompts.texts());
    ASSERT_TRUE(runUntilShown("mmSignaturesAllSettings", "Сигнатура совпадает"))
        << ::testing::PrintToString(fake.prompts.texts());
    EXPECT_FALSE(form->lights().CRCFailedInicator.isLit());
}

// A damaged page either heals on its retry and the file is the unit's image byte for byte,
// or the read stops with a box naming the page and leaves the file as it was.
TEST_F(WholeImageAgainstSimTest, AReadWithADamagedPageEndsWithTheWholeImageOrAnUntouchedFile) {
    struct Case {
        const char* fault;
        bool completes;
        std::string stopText; // when it does not
        // A page number alone is the very bytes of the request, which on a line not yet
        // known to echo reads as the converter's copy; this line has no echo.
        const char* dropEcho;
    };
    const std::string stopped = "Чтение настроек КРТ остановлено на странице ";
    const std::string untouched = " Файл с настройками не изменен.";
    const Case cases[] = {
        {"drop-page:7", true, "", "1"},
        {"wrong-page:7", false, stopped + "7. КРТ ответил не на тот запрос." + untouched, "1"},
        {"short-answer:87", false, stopped + "0. КРТ прислал неполный ответ." + untouched, "0"},
    };
    const SettingsImage unit = patternImage(3);
    const SettingsImage before = patternImage(40);
    const auto unitImage = path("unit.bin");
    writeImage(unitImage, unit);
    const auto file = SettingsFileName(settingsDir.path().toStdString(), 1);
    const std::string done = "Настройки считаны и сохранены в файл.\n" + file.string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        writeImage(file, before);
        fake.store.values["DropEcho"] = c.dropEcho;
        start({"--image", QString::fromStdString(unitImage.string()), "--fault", c.fault});
        fake.prompts.shown.clear();
        form->menu().click("mmReadAllSettings");
        const std::string& expected = c.completes ? done : c.stopText;
        ASSERT_TRUE(
            test::waitFor([&] { return shown(done) || fake.prompts.shown.size() > 1; }, 10000))
            << ::testing::PrintToString(fake.prompts.texts());
        EXPECT_EQ(fake.prompts.texts(),
                  (std::vector<std::string>{"Прочитать все настройки КРТ?", expected}));
        const SettingsImage& result = c.completes ? unit : before;
        EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(result.begin(), result.end()));
        EXPECT_FALSE(form->frmProgressBar().visible());
    }
}

// The settings-file items on the real line: the comparison window and the menu over the
// main window's transfer, each request counted by its command as it leaves.
class SettingsFileItemsAgainstSimTest : public WholeImageAgainstSimTest {
protected:
    void startWith(const SettingsImage& unit, QStringList more = {}) {
        writeImage(unitImage, unit);
        start(QStringList{"--image", QString::fromStdString(unitImage.string())} + more);
        diff = std::make_unique<TImageDiffForm>(
            TImageDiffForm::Parts{form->wholeImageTransfer(), fake.prompts, form->settingsFolder(),
                                  fake.clock, form->guard()});
        items = std::make_unique<SettingsFileMenu>(SettingsFileMenu::Parts{
            fake.fileDialogs, fake.prompts, form->settings(), form->wholeImageTransfer(), *diff,
            form->unitAddress(), form->settingsFolder()});
        line->frameSent.connect([this](const LineFrame& frame) { ++sent[frame.command]; });
    }
    void TearDown() override {
        items.reset();
        diff.reset();
    }
    // Requests sent of every command one member of the block descriptors names.
    std::size_t sentOf(std::uint8_t BlockDescriptor::*command) {
        std::set<std::uint8_t> commands;
        for (const BlockDescriptor& kind : kBlockDescriptors) {
            commands.insert(kind.*command);
        }
        std::size_t count = 0;
        for (const std::uint8_t each : commands) {
            count += sent[each];
        }
        return count;
    }

    std::filesystem::path unitImage = path("unit.bin");
    std::unique_ptr<TImageDiffForm> diff;
    std::unique_ptr<SettingsFileMenu> items;
    std::map<std::uint8_t, std::size_t> sent;
};

// One byte of channel 3's constants changed in the file chosen: 34 signatures, one block read,
// not one page, and the window lists that block against that file.
TEST_F(SettingsFileItemsAgainstSimTest, CompareWithFileReadsOnlyTheDifferingBlock) {
    const SettingsImage unit = DefaultSettingsImage();
    startWith(unit);
    SettingsImage chosen = unit;
    chosen[layout::channelConstantsOffset(2) + 5] ^= 0x01;
    const auto file = path("other unit.BIN");
    writeImage(file, chosen);
    fake.fileDialogs.openAnswer = file.string();
    items->mmCompareWithFileClick();
    ASSERT_TRUE(test::waitFor([&] { return diff->visible(); }, 10000))
        << ::testing::PrintToString(fake.prompts.texts());
    EXPECT_EQ(sentOf(&BlockDescriptor::signatureCommand), 34U);
    EXPECT_EQ(sentOf(&BlockDescriptor::readCommand), 1U);
    EXPECT_EQ(sent[54], 1U) << "the constants' read";
    EXPECT_EQ(sent[87], 0U) << "no page of the image";
    ASSERT_EQ(diff->rows().size(), 1U);
    EXPECT_EQ(diff->rows()[0].text.rfind("Константы канала 3: ", 0), 0U) << diff->rows()[0].text;
    EXPECT_EQ(diff->file(), file);
    EXPECT_TRUE(fake.prompts.texts().empty()) << ::testing::PrintToString(fake.prompts.texts());

    // The same file with the unit's bytes again: nothing to list, and the box says which file.
    writeImage(file, unit);
    diff->Hide();
    items->mmCompareWithFileClick();
    const std::string same =
        "Настройки КРТ и файла с настройками совпадают: отличий не найдено.\n" + file.string();
    ASSERT_TRUE(test::waitFor([&] { return shown(same); }, 10000))
        << ::testing::PrintToString(fake.prompts.texts());
    EXPECT_FALSE(diff->visible());
}

// The simulator's image saved under a name of the user's, byte for byte; then another file
// written into the unit, which holds exactly that file afterwards.
TEST_F(SettingsFileItemsAgainstSimTest, SaveAsCopiesTheUnitAndWriteFromFileReplacesIt) {
    const SettingsImage unit = patternImage(7);
    startWith(unit, {"--save-image"});
    const auto saved = path("copy of unit.BIN");
    fake.fileDialogs.saveAnswer = saved.string();
    items->mmSaveSettingsAsClick();
    ASSERT_TRUE(test::waitFor(
        [&] { return shown("Настройки считаны и сохранены в файл.\n" + saved.string()); }, 10000))
        << ::testing::PrintToString(fake.prompts.texts());
    EXPECT_EQ(fileBytes(saved), std::vector<std::uint8_t>(unit.begin(), unit.end()));

    const SettingsImage other = patternImage(11);
    const auto chosen = path("other.BIN");
    writeImage(chosen, other);
    fake.prompts.shown.clear();
    fake.fileDialogs.openAnswer = chosen.string();
    items->mmWriteFromFileClick();
    ASSERT_TRUE(test::waitFor([&] { return shown("Все настройки записаны в КРТ."); }, 10000))
        << ::testing::PrintToString(fake.prompts.texts());
    EXPECT_EQ(sent[86], layout::kPageCount);
    items.reset();
    diff.reset();
    form.reset();
    line.reset();
    sim.reset(); // the simulator writes its image back as it ends
    EXPECT_EQ(fileBytes(unitImage), std::vector<std::uint8_t>(other.begin(), other.end()));
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
