/*
 * Runs the settings file reads and writes against a real temporary folder and checks both the
 * bytes on disk and the Russian text meant for the user. Reads and writes return a
 * SettingsFileResult, which the tests examine directly, word with SettingsFileMessage, or hand to
 * InformSettingsFileResult with fake prompts that record what would be shown. Calls given a folder
 * and a unit address make a missing file, while reads given a file path report it as missing. A
 * whole-file write that is given a time first copies the old file into a backup folder, so tests
 * that count the entries of the settings folder leave the time out.
 */
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_layout.h"
#include "fake_prompts.h"
#include "file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <vector>

namespace tl7r {
namespace {

namespace fs = std::filesystem;
using namespace layout;

// These texts are compared with the program's own wording byte for byte, the two longer ones as
// the start of a message, so a change of wording there has to be repeated here.
const char* const kCaption = "ТЛ7Р";
const char* const kCannotCreateFile = "Невозможно создать файл хранения настроек";
const char* const kCannotCreateFolder = "Невозможно создать каталог хранения настроек";

// A file that cannot be opened gives an empty vector, not an error, so a comparison with expected
// bytes fails in the normal way. Binary mode keeps Windows from translating line ends inside the
// image.
std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held, since an output stream opened this way truncates. The parent
// folder has to exist already.
void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Copies a slice of the default image, so the result outlives the local image. The offset and
// count together must not pass the image's end, as nothing checks them.
std::vector<std::uint8_t> defaultBytes(std::size_t offset, std::size_t count) {
    const SettingsImage image = DefaultSettingsImage();
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(offset);
    return {from, from + static_cast<std::ptrdiff_t>(count)};
}

// Gives each test its own folder tree and an empty prompt recorder. The settings folder sits one
// level below the root, so a test can put link targets or obstacles beside it without disturbing
// the settings folder's contents.
class SettingsFileTest : public ::testing::Test {
protected:
    // The random number keeps runs going on at the same time out of each other's folders. Making
    // the inner folder makes the root too.
    SettingsFileTest() {
        root =
            fs::temp_directory_path() / ("tl7r_settings_" + std::to_string(std::random_device{}()));
        folder = root / "Settings";
        fs::create_directories(folder);
    }
    // The error code overload is used because an exception leaving a destructor would end the
    // whole test program, and a folder that cannot be removed is no reason for that.
    ~SettingsFileTest() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    fs::path folder;
    test::FakePrompts prompts;
};

// One, two and three digit results show that the number is neither padded nor cut: address 5 gives
// KRT5 and 247 gives KRT247.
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
    // Reading one block is enough to make the whole default file: the buffer gets only the
    // constants at index 7, while the file is later compared with the full image.
    const SettingsFileResult first =
        ReadSettingsBlock(folder, 247, channelConstantsOffset(7), block);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first.fileWasMissing);
    EXPECT_EQ(first.file, file);
    // A missing file that could be made counts as success, so this returns true although it also
    // shows a message, with the information icon instead of the error one.
    EXPECT_TRUE(InformSettingsFileResult(prompts, first));

    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, kCaption);
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Information);
    EXPECT_EQ(prompts.shown[0].text, "Файл с настройками " + file.string() +
                                         " отсутствует. Сейчас будут загружены настройки по "
                                         "умолчанию.");
    EXPECT_EQ(block, defaultBytes(channelConstantsOffset(7), kChannelConstantsSize));
    const SettingsImage image = DefaultSettingsImage();
    EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(image.begin(), image.end()));

    // The same call without a missing file must not set the flag again, or the user would be told
    // on each read that defaults are being loaded.
    const SettingsFileResult second = ReadSettingsBlock(folder, 247, kCommonSettingsOffset, block);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second.fileWasMissing) << "the file is there now";
    EXPECT_EQ(fs::directory_iterator(folder)->path(), file) << "no temporary left behind";
}

// A fresh install has no settings folder yet: the first use of a unit's file makes it.
TEST_F(SettingsFileTest, WithTheFolderMissingTheFirstReadMakesItWithTheDefaultFile) {
    // Plain remove takes away only an empty folder, which the fixture has just made; further down
    // the folder holds a file and needs remove_all.
    fs::remove(folder);
    // The default common settings begin with zero bytes, so filling the buffer with 0x11 tells a
    // real read from a buffer that was left untouched.
    std::vector<std::uint8_t> block(kCommonSettingsDataSize, 0x11);
    const SettingsFileResult read = ReadSettingsBlock(folder, 1, kCommonSettingsOffset, block);
    EXPECT_TRUE(read.ok());
    EXPECT_TRUE(read.fileWasMissing);
    EXPECT_EQ(block, defaultBytes(kCommonSettingsOffset, kCommonSettingsDataSize));
    EXPECT_EQ(fs::file_size(folder / "KRT1_SETTINGS.BIN"), kImageSize);

    fs::remove_all(folder);
    // The write must make the folder as well, not only the read, since either may be the first use
    // of a unit's file.
    EXPECT_TRUE(WriteSettingsBlock(folder, 1, kCommonSettingsOffset, block));
    EXPECT_TRUE(fs::is_regular_file(folder / "KRT1_SETTINGS.BIN"));
}

// Unlike a read, a block write does not start from the default image. The file ends right after
// the written block and the gap in front of it is zeros: for index 7 that is 12416 zero bytes and
// then the constants.
TEST_F(SettingsFileTest, ABlockWriteIntoANewFileStopsAtTheBlockAndMakesNoDefault) {
    const std::vector<std::uint8_t> constants(kChannelConstantsSize, 0x5A);
    ASSERT_TRUE(WriteSettingsBlock(folder, 3, channelConstantsOffset(7), constants));

    const std::vector<std::uint8_t> bytes = fileBytes(folder / "KRT3_SETTINGS.BIN");
    ASSERT_EQ(bytes.size(), channelConstantsOffset(7) + kChannelConstantsSize);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end() - kChannelConstantsSize,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(
        std::equal(constants.begin(), constants.end(), bytes.end() - kChannelConstantsSize));

    // A whole-image read of such a file fails quietly and leaves it as it is.
    std::vector<std::uint8_t> whole(kImageSize);
    // The file exists, so the read does not fall back to the defaults: it asks for 28160 bytes
    // from offset 0, finds fewer and reports TooShort. The result is a failure, yet no prompt is
    // shown, which leaves the telling to the caller.
    const SettingsFileResult read = ReadSettingsBlock(folder, 3, 0, whole);
    EXPECT_EQ(read.failure, SettingsFileFailure::TooShort);
    EXPECT_FALSE(InformSettingsFileResult(prompts, read));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(fileBytes(folder / "KRT3_SETTINGS.BIN"), bytes);
    // What the file does hold reads back.
    std::vector<std::uint8_t> block(kChannelConstantsSize);
    EXPECT_TRUE(ReadSettingsBlock(folder, 3, channelConstantsOffset(7), block));
    EXPECT_EQ(block, constants);
}

TEST_F(SettingsFileTest, ABlockWriteIntoAnExistingFileChangesOnlyThatBlock) {
    ASSERT_TRUE(CreateDefaultSettingsFile(folder, 9));
    // The value 0x01 differs from the zeros at the start of the default common settings, so a
    // write that did nothing would be noticed in the comparison below.
    const std::vector<std::uint8_t> common(kCommonSettingsDataSize, 0x01);
    ASSERT_TRUE(WriteSettingsBlock(folder, 9, kCommonSettingsOffset, common));

    // The expected file is built in memory from the default image with the one block laid over it,
    // so a changed byte anywhere else, or a changed length, fails the test.
    std::vector<std::uint8_t> expected = defaultBytes(0, kImageSize);
    std::copy(common.begin(), common.end(),
              expected.begin() + static_cast<std::ptrdiff_t>(kCommonSettingsOffset));
    EXPECT_EQ(fileBytes(folder / "KRT9_SETTINGS.BIN"), expected);
}

TEST_F(SettingsFileTest, FailuresNameTheirCauseAndShowTheirError) {
    const std::vector<std::uint8_t> block(4, 0x22);
    // Permissions do not stop root, so the obstacles are things in the way.
    writeFile(root / "plain_file", {1});
    // A path that runs through a regular file can never become a folder, whoever runs the test.
    const fs::path folderUnderAFile = root / "plain_file" / "Settings";
    fs::create_directory(folder / "KRT2_SETTINGS.BIN"); // a directory where the file should be

    struct Case {
        const char* what;
        // The call is stored and run later inside the loop, so its prompts and result belong to
        // the case being checked. The lambdas hold references to locals of the test and must not
        // outlive it.
        std::function<SettingsFileResult()> call;
        SettingsFileFailure failure;
        const char* message;
    };
    // The same obstacle is told in two ways: with a directory standing at unit 2's name, making
    // the default file gives CannotCreateFile, while a block write gives NotAFile.
    const Case cases[] = {
        {"block write, folder cannot be made",
         [&] { return WriteSettingsBlock(folderUnderAFile, 1, 0, block); },
         SettingsFileFailure::CannotCreateFolder, kCannotCreateFolder},
        {"whole write, folder cannot be made",
         [&] { return WriteWholeSettingsFile(folderUnderAFile, 1, DefaultSettingsImage()); },
         SettingsFileFailure::CannotCreateFolder, kCannotCreateFolder},
        {"whole write by name, folder cannot be made",
         [&] { return WriteWholeSettingsFile(folderUnderAFile / "a.bin", DefaultSettingsImage()); },
         SettingsFileFailure::CannotCreateFolder, kCannotCreateFolder},
        {"default file, folder cannot be made",
         [&] { return CreateDefaultSettingsFile(folderUnderAFile, 1); },
         SettingsFileFailure::CannotCreateFolder, kCannotCreateFolder},
        {"default file, the name is taken by a directory",
         [&] { return CreateDefaultSettingsFile(folder, 2); },
         SettingsFileFailure::CannotCreateFile, kCannotCreateFile},
        {"block write, the name is taken by a directory",
         [&] { return WriteSettingsBlock(folder, 2, 0, block); }, SettingsFileFailure::NotAFile,
         "Файл с настройками"},
    };
    for (const auto& c : cases) {
        // The recorder keeps adding to its list, so it is emptied first; otherwise the check for
        // exactly one prompt would fail from the second case on.
        prompts.shown.clear();
        const SettingsFileResult result = c.call();
        EXPECT_EQ(result.failure, c.failure) << c.what;
        EXPECT_FALSE(InformSettingsFileResult(prompts, result)) << c.what;
        ASSERT_EQ(prompts.shown.size(), 1u) << c.what;
        EXPECT_EQ(prompts.shown[0].caption, kCaption) << c.what;
        // The fixed text, then the file and the system's reason.
        const std::string& text = prompts.shown[0].text;
        EXPECT_TRUE(text.starts_with(c.message)) << c.what << ": " << text;
        EXPECT_NE(text.find(result.file.string()), std::string::npos) << c.what << ": " << text;
        // NotAFile is left out because it is not expected to carry a system error. For the others
        // the message must hold the path, a colon and the wording of the cause, in that order.
        if (c.failure != SettingsFileFailure::NotAFile) {
            EXPECT_TRUE(result.cause) << c.what;
            EXPECT_NE(text.find(result.file.string() + ": " + FileCauseText(result.cause)),
                      std::string::npos)
                << c.what << ": " << text;
        }
        EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Error) << c.what;
    }
}

// A name the system will not take is told as such, in every writer and reader, and never as
// a backup that could not be kept.
TEST_F(SettingsFileTest, ANameTooLongIsToldAsSuch) {
#ifdef _WIN32
    // The skip macro returns from the test, so on Windows nothing below it is run.
    GTEST_SKIP() << "Windows tells a long name by a path limit of its own, not ENAMETOOLONG";
#endif
    // Passing a time turns on the backup step, which meets the long name too; the name must still
    // be reported as the writer's own failure.
    const LocalDateTime when{2026, 12, 15, 14, 19, 0, 0};
    // Common file systems limit one name to 255 bytes, so 300 characters are refused by the system
    // itself.
    const std::string tooLong(300, 'x');
    const std::vector<std::uint8_t> region(4, 0x22);
    struct Case {
        const char* what;
        std::function<SettingsFileResult()> call;
        SettingsFileFailure failure;
        const char* text;
    };
    // Where the long name stands decides the failure: as the file it is CannotCreateFile, as the
    // folder CannotCreateFolder, and in a read CannotRead. The cause below is the same for all of
    // them.
    const Case cases[] = {
        {"whole write over a file",
         [&] { return WriteWholeSettingsFile(folder / tooLong, DefaultSettingsImage(), when); },
         SettingsFileFailure::CannotCreateFile, kCannotCreateFile},
        {"whole write into a folder",
         [&] { return WriteWholeSettingsFile(folder / tooLong, 1, DefaultSettingsImage(), when); },
         SettingsFileFailure::CannotCreateFolder, kCannotCreateFolder},
        {"block write", [&] { return WriteSettingsBlock(folder / tooLong, 1, 0, region); },
         SettingsFileFailure::CannotCreateFolder, kCannotCreateFolder},
        {"whole read",
         [&] {
             SettingsImage image{};
             return ReadWholeSettingsFile(folder / tooLong, image);
         },
         SettingsFileFailure::CannotRead, "Не удается прочитать файл с настройками."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SettingsFileResult result = c.call();
        EXPECT_EQ(result.failure, c.failure);
        // Comparing with std::errc checks the portable meaning of the error, not the number the
        // platform gives it.
        EXPECT_EQ(result.cause, std::errc::filename_too_long);
        const std::string text = SettingsFileMessage(result);
        EXPECT_TRUE(text.starts_with(c.text)) << text;
        EXPECT_TRUE(text.ends_with(": слишком длинное имя файла или пути")) << text;
    }
    EXPECT_FALSE(fs::exists(folder / "backup"));
}

// A settings file kept elsewhere behind a link stays so: every writer puts the new file in
// place of the link's target, beside it, and says where it went.
TEST_F(SettingsFileTest, WritesThroughALinkReplaceItsTargetAndTheLinkStays) {
    const LocalDateTime when{2026, 12, 15, 14, 19, 0, 0};
    const fs::path kept = root / "kept";
    fs::create_directory(kept);
    // The canonical path is needed because the temporary folder may itself be reached through a
    // link, and the path reported as written is compared with this one exactly. The folder has to
    // exist before canonical is called.
    const fs::path target = fs::canonical(kept) / "unit.bin";
    writeFile(target, std::vector<std::uint8_t>(kImageSize, 0x11));
    const fs::path link = SettingsFileName(folder, 6);
    std::error_code linked;
    // A relative target is resolved from the folder holding the link, here Settings, so it leads
    // to the kept folder beside it. A writer that resolved it from the working directory would
    // miss the file.
    fs::create_symlink("../kept/unit.bin", link, linked);
    if (linked) {
        GTEST_SKIP() << "no symbolic link can be made here: " << linked.message();
    }

    SettingsImage image{};
    image.fill(0x22);
    const SettingsFileResult whole = WriteWholeSettingsFile(folder, 6, image, when);
    ASSERT_TRUE(whole) << SettingsFileMessage(whole);
    EXPECT_EQ(whole.written, target);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fileBytes(target), std::vector<std::uint8_t>(kImageSize, 0x22));
    // The temporary belongs beside the target, not beside the link, so this is the folder where a
    // leftover would show.
    EXPECT_EQ(std::distance(fs::directory_iterator(kept), fs::directory_iterator()), 1)
        << "no temporary left beside the target";
    // The copy kept is the target's old content, in the backup folder beside the link.
    ASSERT_EQ(fs::exists(folder / "backup"), true);
    EXPECT_EQ(fileBytes(fs::directory_iterator(folder / "backup")->path()),
              std::vector<std::uint8_t>(kImageSize, 0x11));
    // Success can still have something to tell: the result is true, but the user learns that the
    // data went to the link's target.
    ASSERT_TRUE(InformSettingsFileResult(prompts, whole));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Настройки записаны в файл " + target.string() +
                                         ", на который указывает ссылка " + link.string() + ".");
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Information);

    // A link to a file not there yet makes it where the link says, the folder being there.
    const fs::path fresh = kept / "fresh.bin";
    // The throwing overload will do here, as the link made above has shown that links are allowed.
    fs::create_symlink(fresh, SettingsFileName(folder, 7));
    std::vector<std::uint8_t> block(kCommonSettingsDataSize);
    const SettingsFileResult made = ReadSettingsBlock(folder, 7, kCommonSettingsOffset, block);
    EXPECT_TRUE(made.ok());
    EXPECT_EQ(fileBytes(fresh), defaultBytes(0, kImageSize));
    EXPECT_TRUE(fs::is_symlink(SettingsFileName(folder, 7)));

    // A link whose folder is missing (a disk not mounted, most likely) or that loops is
    // refused, naming the link, and nothing is made.
    fs::create_symlink(root / "not mounted" / "unit.bin", SettingsFileName(folder, 8));
    // The first link points at a name that does not exist yet, which is allowed; the second closes
    // the circle.
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    const std::pair<fs::path, const char*> refused[] = {
        {SettingsFileName(folder, 8), "нет такого каталога"},
        {folder / "loop-a", "слишком много символических ссылок"},
    };
    for (const auto& [file, cause] : refused) {
        SCOPED_TRACE(file.string());
        // Both writes have run before the first result is checked. One has a time and one has
        // none, so the refusal must read the same with and without the backup step.
        for (const SettingsFileResult& result :
             {WriteWholeSettingsFile(file, image, when), WriteWholeSettingsFile(file, image)}) {
            EXPECT_EQ(result.failure, SettingsFileFailure::CannotCreateFile);
            const std::string text = SettingsFileMessage(result);
            EXPECT_NE(text.find(file.string()), std::string::npos) << text;
            EXPECT_TRUE(text.ends_with(cause)) << text;
        }
        // A refused write must not have replaced the link by a regular file, which is what a
        // rename onto the link's own name would do.
        EXPECT_TRUE(fs::is_symlink(file));
    }
    EXPECT_FALSE(fs::exists(root / "not mounted"));
}

// A file the user names is read as it is: nothing is made up for it.
TEST_F(SettingsFileTest, AFileGivenByNameIsNeverReplacedByTheDefault) {
    fs::create_directory(folder / "a_directory.bin");
    // One byte less than the image is already too short for a read of the whole image.
    writeFile(folder / "short.bin", std::vector<std::uint8_t>(kImageSize - 1, 0x44));
    const std::pair<const char*, SettingsFileFailure> cases[] = {
        {"missing.bin", SettingsFileFailure::Missing},
        {"a_directory.bin", SettingsFileFailure::NotAFile},
        {"short.bin", SettingsFileFailure::TooShort},
    };
    for (const auto& [name, failure] : cases) {
        SettingsImage image{};
        const SettingsFileResult read = ReadSettingsBlock(folder / name, 0, image);
        EXPECT_EQ(read.failure, failure) << name;
        EXPECT_FALSE(read.fileWasMissing) << name;
        // This overload gets only the failure, without a path. An empty text means the caller has
        // to word these failures itself.
        EXPECT_EQ(SettingsFileMessage(read.failure), "") << name << ": worded by the caller";
    }
    EXPECT_FALSE(fs::exists(folder / "missing.bin"));
}

TEST_F(SettingsFileTest, AWholeWriteReplacesTheFileOrLeavesTheOldOneIntact) {
    const fs::path file = folder / "KRT4_SETTINGS.BIN";
    const std::vector<std::uint8_t> shortFile(100, 0x33);
    writeFile(file, shortFile);

    SettingsImage image;
    // Multiplying by 7 runs through all 256 byte values before repeating, so a shifted or swapped
    // piece shows up. Byte 37, for instance, is 259 cut to eight bits, which is 3.
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7);
    }
    // The write goes through a neighbour of this writer's own: the name an earlier version
    // used for every writer is no obstacle.
    fs::path sharedName = file;
    // The operator appends to the name without a separator, giving KRT4_SETTINGS.BIN.tmp. A
    // directory with a file in it stands there, so it can be neither opened for writing nor
    // replaced by a rename.
    sharedName += ".tmp";
    fs::create_directory(sharedName);
    writeFile(sharedName / "keep", {1});
    if (test::kFileSizeLimits) {
        // A disk that fills up half-way through leaves the old file as it was.
        const test::FileSizeLimit full(kImageSize / 2);
        // The limit is 14080 bytes, half of the image, so the write starts well and fails on the
        // way.
        const SettingsFileResult refused = WriteWholeSettingsFile(folder, 4, image);
        EXPECT_EQ(refused.failure, SettingsFileFailure::CannotCreateFile);
        EXPECT_TRUE(SettingsFileMessage(refused).ends_with(": нет места на диске"))
            << SettingsFileMessage(refused);
    }
    EXPECT_EQ(fileBytes(file), shortFile);

    // No time is passed, so no backup folder appears; the count of one entry below depends on
    // that.
    ASSERT_TRUE(WriteWholeSettingsFile(folder, 4, image));
    EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(image.begin(), image.end()));
    // The obstacle has to go before the count, or it would be counted as a leftover.
    fs::remove_all(sharedName);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "no temporary left behind";

    std::vector<std::uint8_t> whole(kImageSize);
    EXPECT_TRUE(ReadSettingsBlock(folder, 4, 0, whole));
    EXPECT_EQ(whole, std::vector<std::uint8_t>(image.begin(), image.end()));

    // By name, into a folder that does not exist yet.
    const fs::path named = root / "new folder" / "copy.bin";
    ASSERT_TRUE(WriteWholeSettingsFile(named, image));
    SettingsImage back{};
    ASSERT_TRUE(ReadSettingsBlock(named, 0, back));
    EXPECT_EQ(back, image);
}

// A whole image goes to the unit only from a file that is one: a stray file, a longer or
// shorter one, or a pipe that would wait for ever is refused unread, naming file and size.
TEST_F(SettingsFileTest, AWholeImageIsReadOnlyFromARegularFileOfExactlyItsSize) {
    writeFile(folder / "exact.bin", std::vector<std::uint8_t>(kImageSize, 0x5A));
    writeFile(folder / "long.bin", std::vector<std::uint8_t>(kImageSize + 1, 0x5A));
    writeFile(folder / "short.bin", std::vector<std::uint8_t>(100, 0x5A));
    writeFile(folder / "huge.bin", std::vector<std::uint8_t>(10'000'000, 0x5A));
    fs::create_directory(folder / "folder.bin");
#ifndef _WIN32
    // Opening a pipe for reading waits until someone writes to it, so code that opened the file
    // before checking its kind would hang here instead of failing.
    ASSERT_EQ(::mkfifo((folder / "pipe.bin").c_str(), 0600), 0);
#endif
    struct Case {
        const char* name;
        SettingsFileFailure failure;
        std::string message;
    };
    // The required size is written out as 28160, not taken from the constant, so a change of the
    // image size also fails here.
    const auto sizeText = [&](const char* name, std::size_t size) {
        return "Файл с настройками " + (folder / name).string() + " имеет размер " +
               std::to_string(size) + " байт, а должен иметь 28160 байт. Файл не использован.";
    };
    const auto notAFile = [&](const char* name) {
        return "Файл с настройками " + (folder / name).string() +
               " не является обычным файлом. Файл не использован.";
    };
    // The sizes one byte above and far above the image are both refused, so a longer file is not
    // read up to the image's length. A missing file has an empty text, unlike the other failures.
    const Case cases[] = {
        {"exact.bin", SettingsFileFailure::None, ""},
        {"long.bin", SettingsFileFailure::WrongSize, sizeText("long.bin", kImageSize + 1)},
        {"short.bin", SettingsFileFailure::WrongSize, sizeText("short.bin", 100)},
        {"huge.bin", SettingsFileFailure::WrongSize, sizeText("huge.bin", 10'000'000)},
        {"folder.bin", SettingsFileFailure::NotAFile, notAFile("folder.bin")},
#ifndef _WIN32
        {"pipe.bin", SettingsFileFailure::NotAFile, notAFile("pipe.bin")},
#endif
        {"missing.bin", SettingsFileFailure::Missing, ""},
    };
    SettingsImage filled;
    filled.fill(0x5A);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsImage image{};
        const SettingsFileResult read = ReadWholeSettingsFile(folder / c.name, image);
        EXPECT_EQ(read.failure, c.failure);
        EXPECT_EQ(SettingsFileMessage(read), c.message);
        // The buffer is compared only after a successful read; what it holds after a failure is
        // not checked.
        if (read) {
            EXPECT_EQ(image, filled);
        }
    }

    // The unit's own file is made with the default image when it is missing.
    SettingsImage image{};
    // The overload with a folder and an address makes the file, in contrast to the missing.bin
    // case above.
    const SettingsFileResult made = ReadWholeSettingsFile(folder, 7, image);
    EXPECT_TRUE(made.ok());
    EXPECT_TRUE(made.fileWasMissing);
    EXPECT_EQ(image, DefaultSettingsImage());
}

} // namespace
} // namespace tl7r
