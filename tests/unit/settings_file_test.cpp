#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_layout.h"
#include "fake_prompts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

namespace tl7r {
namespace {

namespace fs = std::filesystem;
using namespace layout;

const char* const kCaption = "ТЛ7Р";
const char* const kCannotCreateFile = "Невозможно создать файл хранения настроек";
const char* const kCannotCreateFolder = "Невозможно создать каталог хранения настроек";

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> defaultBytes(std::size_t offset, std::size_t count) {
    const SettingsImage image = DefaultSettingsImage();
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(offset);
    return {from, from + static_cast<std::ptrdiff_t>(count)};
}

class SettingsFileTest : public ::testing::Test {
protected:
    SettingsFileTest() {
        root =
            fs::temp_directory_path() / ("tl7r_settings_" + std::to_string(std::random_device{}()));
        folder = root / "Settings";
        fs::create_directories(folder);
    }
    ~SettingsFileTest() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    fs::path folder;
    test::FakePrompts prompts;
};

TEST_F(SettingsFileTest, FileNameCarriesTheAddressInDecimal) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {1, "KRT1_SETTINGS.BIN"}, {5, "KRT5_SETTINGS.BIN"}, {247, "KRT247_SETTINGS.BIN"}};
    for (const auto& [address, name] : cases) {
        EXPECT_EQ(SettingsFileName(folder, address), folder / name);
    }
}

TEST_F(SettingsFileTest, FirstReadCreatesTheDefaultFileOnceAndReturnsItsBytes) {
    const fs::path file = folder / "KRT247_SETTINGS.BIN";
    std::vector<std::uint8_t> block(kChannelConstantsSize);
    ASSERT_TRUE(ReadSettingsBlock(prompts, folder, 247, channelConstantsOffset(7), block));

    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, kCaption);
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Information);
    EXPECT_EQ(prompts.shown[0].text, "Файл с настройками " + file.string() +
                                         " отсутствует. Сейчас будут загружены настройки по "
                                         "умолчанию.");
    EXPECT_EQ(block, defaultBytes(channelConstantsOffset(7), kChannelConstantsSize));
    const SettingsImage image = DefaultSettingsImage();
    EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(image.begin(), image.end()));

    ASSERT_TRUE(ReadSettingsBlock(prompts, folder, 247, kCommonSettingsOffset, block));
    EXPECT_EQ(prompts.shown.size(), 1u) << "the file is there now";
    EXPECT_EQ(fs::directory_iterator(folder)->path(), file) << "no temporary left behind";
}

TEST_F(SettingsFileTest, WithTheFolderMissingAReadFailsButAWriteCreatesIt) {
    fs::remove(folder);
    std::vector<std::uint8_t> block(kCommonSettingsDataSize, 0x11);

    EXPECT_FALSE(ReadSettingsBlock(prompts, folder, 1, kCommonSettingsOffset, block));
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Information);
    EXPECT_EQ(prompts.shown[1].caption, kCaption);
    EXPECT_EQ(prompts.shown[1].text, kCannotCreateFile);
    EXPECT_EQ(prompts.shown[1].icon, PromptIcon::Error);
    EXPECT_EQ(block, std::vector<std::uint8_t>(kCommonSettingsDataSize, 0x11));
    EXPECT_FALSE(fs::exists(folder)) << "only a write makes the folder";

    prompts.shown.clear();
    EXPECT_TRUE(WriteSettingsBlock(prompts, folder, 1, kCommonSettingsOffset, block));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(fs::is_regular_file(folder / "KRT1_SETTINGS.BIN"));
}

TEST_F(SettingsFileTest, ABlockWriteIntoANewFileStopsAtTheBlockAndMakesNoDefault) {
    const std::vector<std::uint8_t> constants(kChannelConstantsSize, 0x5A);
    ASSERT_TRUE(WriteSettingsBlock(prompts, folder, 3, channelConstantsOffset(7), constants));

    const std::vector<std::uint8_t> bytes = fileBytes(folder / "KRT3_SETTINGS.BIN");
    ASSERT_EQ(bytes.size(), channelConstantsOffset(7) + kChannelConstantsSize);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end() - kChannelConstantsSize,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(
        std::equal(constants.begin(), constants.end(), bytes.end() - kChannelConstantsSize));

    // A whole-image read of such a file fails quietly and leaves it as it is.
    std::vector<std::uint8_t> whole(kImageSize);
    EXPECT_FALSE(ReadSettingsBlock(prompts, folder, 3, 0, whole));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(fileBytes(folder / "KRT3_SETTINGS.BIN"), bytes);
    // What the file does hold reads back.
    std::vector<std::uint8_t> block(kChannelConstantsSize);
    EXPECT_TRUE(ReadSettingsBlock(prompts, folder, 3, channelConstantsOffset(7), block));
    EXPECT_EQ(block, constants);
}

TEST_F(SettingsFileTest, ABlockWriteIntoAnExistingFileChangesOnlyThatBlock) {
    ASSERT_TRUE(CreateDefaultSettingsFile(prompts, folder, 9));
    const std::vector<std::uint8_t> common(kCommonSettingsDataSize, 0x01);
    ASSERT_TRUE(WriteSettingsBlock(prompts, folder, 9, kCommonSettingsOffset, common));

    std::vector<std::uint8_t> expected = defaultBytes(0, kImageSize);
    std::copy(common.begin(), common.end(),
              expected.begin() + static_cast<std::ptrdiff_t>(kCommonSettingsOffset));
    EXPECT_EQ(fileBytes(folder / "KRT9_SETTINGS.BIN"), expected);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SettingsFileTest, FailuresToCreateShowTheirErrorAndReturnFalse) {
    const std::vector<std::uint8_t> block(4, 0x22);
    // Permissions do not stop root, so the obstacles are things in the way.
    writeFile(root / "plain_file", {1});
    const fs::path folderUnderAFile = root / "plain_file" / "Settings";
    fs::create_directory(folder / "KRT2_SETTINGS.BIN"); // a directory where the file should be

    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* message;
    };
    const Case cases[] = {
        {"block write, folder cannot be made",
         [&] { return WriteSettingsBlock(prompts, folderUnderAFile, 1, 0, block); },
         kCannotCreateFolder},
        {"whole write, folder cannot be made",
         [&] {
             return WriteWholeSettingsFile(prompts, folderUnderAFile, 1, DefaultSettingsImage());
         },
         kCannotCreateFolder},
        {"default file, folder missing",
         [&] { return CreateDefaultSettingsFile(prompts, root / "missing", 1); },
         kCannotCreateFile},
        {"block write, the name is taken by a directory",
         [&] { return WriteSettingsBlock(prompts, folder, 2, 0, block); },
         "Невозможно записать файл хранения настроек"},
    };
    for (const auto& c : cases) {
        prompts.shown.clear();
        EXPECT_FALSE(c.call()) << c.what;
        ASSERT_EQ(prompts.shown.size(), 1u) << c.what;
        EXPECT_EQ(prompts.shown[0].caption, kCaption) << c.what;
        EXPECT_EQ(prompts.shown[0].text, c.message) << c.what;
        EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Error) << c.what;
    }
}

TEST_F(SettingsFileTest, AWholeWriteReplacesTheFileOrLeavesTheOldOneIntact) {
    const fs::path file = folder / "KRT4_SETTINGS.BIN";
    const std::vector<std::uint8_t> shortFile(100, 0x33);
    writeFile(file, shortFile);

    SettingsImage image;
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7);
    }
    // The write goes through a neighbour; when that cannot be made, nothing changes.
    fs::path temporary = file;
    temporary += ".tmp";
    fs::create_directory(temporary);
    writeFile(temporary / "keep", {1});
    EXPECT_FALSE(WriteWholeSettingsFile(prompts, folder, 4, image));
    ASSERT_EQ(prompts.texts(), std::vector<std::string>{kCannotCreateFile});
    EXPECT_EQ(fileBytes(file), shortFile);

    fs::remove_all(temporary);
    prompts.shown.clear();
    ASSERT_TRUE(WriteWholeSettingsFile(prompts, folder, 4, image));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(image.begin(), image.end()));
    EXPECT_FALSE(fs::exists(temporary));

    std::vector<std::uint8_t> whole(kImageSize);
    EXPECT_TRUE(ReadSettingsBlock(prompts, folder, 4, 0, whole));
    EXPECT_EQ(whole, std::vector<std::uint8_t>(image.begin(), image.end()));
}

} // namespace
} // namespace tl7r
