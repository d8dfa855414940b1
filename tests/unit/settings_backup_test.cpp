#include "core/blocks/block_store.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_backup.h"
#include "core/settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace tl7r {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SettingsImage imageOf(std::uint8_t fill) {
    SettingsImage image{};
    image.fill(fill);
    return image;
}

std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> result;
    for (const auto& path : paths) {
        result.push_back(path.filename().string());
    }
    return result;
}

class SettingsBackupTest : public ::testing::Test {
protected:
    SettingsBackupTest() {
        folder =
            fs::temp_directory_path() / ("tl7r_backup_" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        file = SettingsFileName(folder, 5);
    }
    ~SettingsBackupTest() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
    fs::path file;
    LocalDateTime time{2026, 12, 15, 14, 19, 0, 0};
};

// Each replacement keeps the file it replaced; the oldest go once there are more than 20,
// and two in one second do not overwrite each other.
TEST_F(SettingsBackupTest, WholeReplacementsKeepTheNewestTwentyPreviousFiles) {
    const SettingsFileResult first = WriteWholeSettingsFile(file, imageOf(0), time);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first.backup.empty()) << "nothing to keep before the first file";
    EXPECT_FALSE(fs::exists(folder / "backup"));

    for (int i = 1; i <= 24; ++i) {
        time.second = i / 2; // two replacements in each second
        const SettingsFileResult replaced =
            WriteWholeSettingsFile(file, imageOf(static_cast<std::uint8_t>(i)), time);
        ASSERT_TRUE(replaced.ok()) << i;
        // The copy holds what the file held before this replacement.
        EXPECT_EQ(fileBytes(replaced.backup),
                  std::vector<std::uint8_t>(layout::kImageSize, static_cast<std::uint8_t>(i - 1)))
            << i;
    }
    EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(layout::kImageSize, 24));

    const std::vector<fs::path> kept = SettingsBackups(file);
    ASSERT_EQ(kept.size(), kKeptSettingsBackups);
    // Copies 1..4 (of the images 0..3) went; the oldest left is that of image 4.
    EXPECT_EQ(names(kept).front(), "KRT5_SETTINGS.20261215-141902-2.BIN");
    EXPECT_EQ(fileBytes(kept.front()), std::vector<std::uint8_t>(layout::kImageSize, 4));
    EXPECT_EQ(names(kept)[1], "KRT5_SETTINGS.20261215-141903.BIN");
    EXPECT_EQ(names(kept).back(), "KRT5_SETTINGS.20261215-141912.BIN");
    EXPECT_EQ(fileBytes(kept.back()), std::vector<std::uint8_t>(layout::kImageSize, 23));
}

// Pruning counts and removes only this file's copies: another unit's, and anything else put
// in the folder by hand, stay.
TEST_F(SettingsBackupTest, PruningLeavesOtherFilesInTheBackupFolderAlone) {
    const fs::path other = SettingsFileName(folder, 55);
    ASSERT_TRUE(WriteWholeSettingsFile(other, imageOf(1)).ok());
    ASSERT_TRUE(WriteWholeSettingsFile(other, imageOf(2), time).ok());
    ASSERT_TRUE(WriteWholeSettingsFile(file, imageOf(0)).ok());
    fs::create_directories(folder / "backup");
    const std::vector<fs::path> strangers{folder / "backup" / "notes.txt",
                                          folder / "backup" / "KRT5_SETTINGS.old.BIN"};
    for (const auto& stranger : strangers) {
        std::ofstream(stranger) << "keep me";
    }
    for (int i = 0; i < 25; ++i) {
        time.minute = i;
        ASSERT_TRUE(WriteWholeSettingsFile(file, imageOf(1), time).ok());
    }
    EXPECT_EQ(SettingsBackups(file).size(), kKeptSettingsBackups);
    EXPECT_EQ(SettingsBackups(other).size(), 1U);
    for (const auto& stranger : strangers) {
        EXPECT_TRUE(fs::exists(stranger)) << stranger;
    }
}

// A block write keeps the file as the day found it: one copy a day, however many writes.
TEST_F(SettingsBackupTest, BlockWritesKeepOneCopyADay) {
    std::vector<std::uint8_t> region(layout::kChannelConstantsSize, 0x11);
    ASSERT_TRUE(SaveBlock(file, BlockId::Sensor(1), region, time).ok());
    EXPECT_TRUE(SettingsBackups(file).empty()) << "the file was new";

    const SettingsImage morning(DefaultSettingsImage());
    ASSERT_TRUE(WriteWholeSettingsFile(file, morning).ok());
    for (int write = 0; write < 3; ++write) {
        region.assign(region.size(), static_cast<std::uint8_t>(0x20 + write));
        time.hour = 15 + write;
        ASSERT_TRUE(SaveBlock(file, BlockId::Sensor(2), region, time).ok());
    }
    ASSERT_EQ(names(SettingsBackups(file)),
              std::vector<std::string>{"KRT5_SETTINGS.20261215-151900.BIN"});
    EXPECT_EQ(fileBytes(SettingsBackups(file)[0]),
              std::vector<std::uint8_t>(morning.begin(), morning.end()));

    time.day = 16;
    ASSERT_TRUE(SaveBlock(file, BlockId::Sensor(2), region, time).ok());
    EXPECT_EQ(SettingsBackups(file).size(), 2U);
}

// Without a copy the file is not replaced, and the engineer hears where the copy failed.
// A link in place of the backup folder counts as a failure: copies are never made, nor old
// ones removed, wherever it points.
TEST_F(SettingsBackupTest, NoCopyNoReplacement) {
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        const char* name;
        std::error_code (*spoil)(const fs::path& backup, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"a file named backup",
         [](const fs::path& backup, const fs::path&) {
             std::ofstream(backup) << "x";
             return std::error_code{};
         }},
        // Last, for without the right to make links (Windows, Wine) the test ends here.
        {"a link named backup",
         [](const fs::path& backup, const fs::path& target) {
             std::error_code linked;
             fs::create_directory_symlink(target, backup, linked);
             return linked;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path backup = folder / "backup";
        fs::remove_all(backup);
        ASSERT_TRUE(WriteWholeSettingsFile(file, imageOf(7)).ok());
        if (const std::error_code spoilt = c.spoil(backup, elsewhere)) {
            GTEST_SKIP() << c.name << ": no symbolic link can be made here: " << spoilt.message();
        }

        const SettingsFileResult whole = WriteWholeSettingsFile(file, imageOf(8), time);
        EXPECT_EQ(whole.failure, SettingsFileFailure::CannotBackUp);
        EXPECT_EQ(SettingsFileMessage(whole),
                  "Не удается сохранить резервную копию файла с настройками " + file.string() +
                      " в каталоге " + backup.string() +
                      ": часть пути не является каталогом. Файл не изменен.");
        const std::vector<std::uint8_t> region(layout::kCommonSettingsSize, 0x33);
        EXPECT_EQ(SaveBlock(file, BlockId::Common(), region, time).failure,
                  SettingsFileFailure::CannotBackUp);

        EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(layout::kImageSize, 7));
        EXPECT_TRUE(fs::is_empty(elsewhere));
        fs::remove(backup);
    }
}

} // namespace
} // namespace tl7r
