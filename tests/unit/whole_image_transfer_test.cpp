#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"
#include "core/settings/whole_image_transfer.h"
#include "core/shell/main_form.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tl7r {
namespace {

namespace fs = std::filesystem;
using test::frameWithLrc;

constexpr int kPageSize = static_cast<int>(layout::kPageSize);
constexpr int kLastPage = 219;
const char* const kReadQuestion = "Прочитать все настройки КРТ?";
const char* const kWriteQuestion = "Записать все настройки в КРТ?";

std::string hexByte(int value) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0x0F], digits[value & 0x0F]};
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += hexByte(bytes[i]);
    }
    return text;
}

// An image in which every page differs from its neighbours.
SettingsImage patternImage(int seed) {
    SettingsImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(
            (i * 7 + i / layout::kPageSize + static_cast<std::size_t>(seed)) & 0xFF);
    }
    return image;
}

const std::uint8_t* pageOf(const SettingsImage& image, int page) {
    return image.data() + page * kPageSize;
}

std::string readRequest(int page) {
    return frameWithLrc("0157" + hexByte(page));
}
std::string writeRequest(const SettingsImage& image, int page) {
    return frameWithLrc("0156" + hexByte(page) + hexBytes(pageOf(image, page), layout::kPageSize));
}
std::string readAnswer(const SettingsImage& image, int page) {
    return frameWithLrc("0157" + hexByte(page) + hexBytes(pageOf(image, page), layout::kPageSize));
}
std::string writeAnswer(int page) {
    return frameWithLrc("0156" + hexByte(page));
}
std::string signatureAnswer(std::uint16_t signature) {
    return frameWithLrc("0158" + hexByte(signature >> 8) + hexByte(signature & 0xFF));
}

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WholeImageTransferTest : public ::testing::Test {
protected:
    WholeImageTransferTest() {
        root = fs::temp_directory_path() /
               ("tl7r_whole_image_" + std::to_string(std::random_device{}()));
        folder = root / "Settings";
        fs::create_directories(folder);
        fake.store.values["SettingsPath"] = folder.string();
        form = std::make_unique<TMainForm>(fake.platform, StartupEnvironment{root.string()});
        EXPECT_TRUE(form->OpenPort("/dev/ttyUSB0", "19200"));
        form->StartReceiving();
        file = folder / "KRT1_SETTINGS.BIN";
    }
    ~WholeImageTransferTest() override {
        form.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void receive(const std::string& text) {
        fake.port.feed(text);
        fake.timers.runPending();
    }
    void click(const char* item, bool answerYes = true) {
        fake.prompts.answers = {answerYes};
        form->menu().click(item);
    }
    void storeFile(const SettingsImage& image) {
        ASSERT_TRUE(WriteWholeSettingsFile(fake.prompts, folder, 1, image));
    }
    // A read answered page by page up to and including last.
    void readUpTo(const SettingsImage& image, int last) {
        click("mmReadAllSettings");
        for (int page = 0; page <= last; ++page) {
            receive(readAnswer(image, page));
        }
        fake.port.takeWritten();
    }
    TfrmProgressBar& window() { return form->frmProgressBar(); }
    WholeImageTransfer& transfer() { return form->wholeImageTransfer(); }
    std::vector<std::string> texts() const { return fake.prompts.texts(); }

    test::FakePlatform fake;
    fs::path root;
    fs::path folder;
    fs::path file;
    std::unique_ptr<TMainForm> form;
};

TEST_F(WholeImageTransferTest, ReadAsksEveryPageInOrderAndStoresTheFileOnceAtTheEnd) {
    const SettingsImage unit = patternImage(3);
    click("mmReadAllSettings");
    EXPECT_EQ(texts(), std::vector<std::string>{kReadQuestion});
    EXPECT_EQ(fake.port.takeWritten(), readRequest(0));
    EXPECT_TRUE(window().visible());
    EXPECT_EQ(window().caption(), "Чтение настроек КРТ");
    EXPECT_EQ(window().max(), 220);
    EXPECT_TRUE(window().cancelOffered());
    EXPECT_TRUE(fake.waitCursor.shown);

    for (int page = 0; page < kLastPage; ++page) {
        receive(readAnswer(unit, page));
        ASSERT_EQ(fake.port.takeWritten(), readRequest(page + 1)) << page;
        EXPECT_EQ(window().position(), page);
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fake.waitCursor.shown);

    fake.prompts.shown.clear();
    receive(readAnswer(unit, kLastPage));
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(unit.begin(), unit.end()));
    EXPECT_EQ(texts(), std::vector<std::string>{"Настройки считаны и сохранены в файл."});
    EXPECT_FALSE(window().visible());
    EXPECT_FALSE(window().cancelOffered());
    EXPECT_FALSE(fake.waitCursor.shown);

    // Neither side changed: the unit's signature over its image matches the file.
    fake.prompts.shown.clear();
    form->menu().click("mmSignaturesAllSettings");
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("0158"));
    EXPECT_TRUE(fake.waitCursor.shown);
    receive(signatureAnswer(CalcCrc16(unit)));
    EXPECT_EQ(texts(), std::vector<std::string>{"Сигнатура совпадает"});
    EXPECT_FALSE(fake.waitCursor.shown);
}

TEST_F(WholeImageTransferTest, WriteSendsEveryPageOfTheFileWithItsNumber) {
    const SettingsImage pc = patternImage(11);
    storeFile(pc);
    click("mmWriteAllSettings");
    EXPECT_EQ(texts(), std::vector<std::string>{kWriteQuestion});
    EXPECT_EQ(fake.port.takeWritten(), writeRequest(pc, 0));
    EXPECT_EQ(window().caption(), "Запись всех настроек в КРТ");
    EXPECT_EQ(window().max(), 220);
    EXPECT_TRUE(window().visible());
    EXPECT_TRUE(fake.waitCursor.shown);

    for (int page = 0; page < kLastPage; ++page) {
        receive(writeAnswer(page));
        ASSERT_EQ(fake.port.takeWritten(), writeRequest(pc, page + 1)) << page;
        EXPECT_EQ(window().position(), page);
        EXPECT_FALSE(fake.waitCursor.shown); // only until the unit first answers
    }
    // Page 5 is 05 and then bytes 640..767 of the file.
    EXPECT_EQ(writeRequest(pc, 5), frameWithLrc("015605" + hexBytes(pc.data() + 640, 128)));

    fake.prompts.shown.clear();
    receive(writeAnswer(kLastPage));
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_EQ(texts(), std::vector<std::string>{"Все настройки записаны в КРТ."});
    EXPECT_FALSE(window().visible());
    EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(pc.begin(), pc.end()));
}

TEST_F(WholeImageTransferTest, AnAnswerForAnotherPageMovesOnAfterItAndALateOneIsDropped) {
    const SettingsImage unit = patternImage(5);
    readUpTo(unit, 0);
    receive(readAnswer(unit, 3)); // page 1 was asked
    EXPECT_EQ(fake.port.takeWritten(), readRequest(4));
    EXPECT_EQ(transfer().transferPage(), 4);
    EXPECT_EQ(window().position(), 3);
    receive(readAnswer(patternImage(99), 3)); // already done: neither stored nor followed
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_TRUE(std::equal(unit.begin() + 3 * kPageSize, unit.begin() + 4 * kPageSize,
                           transfer().settingsImage().begin() + 3 * kPageSize));
    // A skipped page answering late moves on past the pages already done.
    receive(readAnswer(unit, 2));
    EXPECT_EQ(fake.port.takeWritten(), readRequest(4));
    receive(readAnswer(unit, 4));
    EXPECT_EQ(fake.port.takeWritten(), readRequest(5));
}

TEST_F(WholeImageTransferTest, ARetriedPageIsAskedAgainAndItsSecondAnswerDropped) {
    const SettingsImage unit = patternImage(8);
    readUpTo(unit, 0);
    const int timeout = transfer().pageTimeoutMs();
    const int purgedBefore = fake.port.purgeCount;
    fake.timers.advance(timeout - 1);
    EXPECT_EQ(fake.port.takeWritten(), "");
    fake.timers.advance(1);
    EXPECT_EQ(fake.port.takeWritten(), readRequest(1));
    EXPECT_GT(fake.port.purgeCount, purgedBefore);
    // Both the first and the repeated request get answered.
    receive(readAnswer(unit, 1));
    EXPECT_EQ(fake.port.takeWritten(), readRequest(2));
    receive(readAnswer(unit, 1));
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_EQ(transfer().transferPage(), 2);
    // Each answer gives the next page its full wait again.
    fake.timers.advance(timeout - 1);
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_EQ(texts(), std::vector<std::string>{kReadQuestion});
}

TEST_F(WholeImageTransferTest, PageTimeoutFollowsTheLineSpeed) {
    const std::pair<int, int> cases[] = {{115200, 1000}, {19200, 1000}, {9600, 1000},
                                         {2400, 1659},   {1200, 2817},  {0, 2817}};
    for (const auto& [baud, timeout] : cases) {
        EXPECT_EQ(WholeImageTransfer::PageTimeoutMs(baud), timeout) << baud;
    }
    fake.store.values["BaudRate"] = "2400";
    EXPECT_EQ(transfer().pageTimeoutMs(), 1659);
}

TEST_F(WholeImageTransferTest, AStoppedTransferClosesTheWindowAndSaysWhereItStopped) {
    enum class Stop { Silent, ErrorAnswer, Cancel, PageOutOfRange };
    struct Case {
        const char* item;
        Stop how;
        std::string message;
    };
    const std::string read = "Чтение настроек КРТ остановлено на странице 3. ";
    const std::string readState = " Файл с настройками не изменен.";
    const std::string write = "Запись настроек в КРТ остановлена на странице 3. ";
    const std::string writeState = " В КРТ записана только часть настроек.";
    const Case cases[] = {
        {"mmReadAllSettings", Stop::Silent, read + "КРТ не отвечает." + readState},
        {"mmReadAllSettings", Stop::ErrorAnswer, read + "КРТ ответил ошибкой." + readState},
        {"mmReadAllSettings", Stop::Cancel, read + "Отменено пользователем." + readState},
        {"mmReadAllSettings", Stop::PageOutOfRange,
         read + "КРТ ответил неверным номером страницы." + readState},
        {"mmWriteAllSettings", Stop::Silent, write + "КРТ не отвечает." + writeState},
        {"mmWriteAllSettings", Stop::ErrorAnswer, write + "КРТ ответил ошибкой." + writeState},
        {"mmWriteAllSettings", Stop::Cancel, write + "Отменено пользователем." + writeState},
        {"mmWriteAllSettings", Stop::PageOutOfRange,
         write + "КРТ ответил неверным номером страницы." + writeState},
    };
    const SettingsImage pc = patternImage(1);
    const SettingsImage unit = patternImage(2);
    storeFile(pc);
    for (const auto& c : cases) {
        const bool reading = std::string(c.item) == "mmReadAllSettings";
        click(c.item);
        for (int page = 0; page < 3; ++page) {
            receive(reading ? readAnswer(unit, page) : writeAnswer(page));
        }
        fake.port.takeWritten();
        fake.prompts.shown.clear();
        switch (c.how) {
        case Stop::Silent:
            // Asked twice more, with the full wait each time, then given up.
            for (int retry = 0; retry < 2; ++retry) {
                fake.timers.advance(transfer().pageTimeoutMs());
                EXPECT_EQ(fake.port.takeWritten(), reading ? readRequest(3) : writeRequest(pc, 3))
                    << c.message;
                EXPECT_TRUE(window().visible()) << c.message;
            }
            fake.timers.advance(transfer().pageTimeoutMs());
            break;
        case Stop::ErrorAnswer:
            receive(frameWithLrc(reading ? "01D7" : "01D6"));
            break;
        case Stop::Cancel:
            window().Cancel();
            break;
        case Stop::PageOutOfRange:
            receive(reading ? frameWithLrc("0157DC" + hexBytes(pageOf(unit, 0), layout::kPageSize))
                            : writeAnswer(220));
            break;
        }
        ASSERT_EQ(fake.prompts.shown.size(), 1u) << c.message;
        EXPECT_EQ(fake.prompts.shown[0].text, c.message);
        EXPECT_EQ(fake.prompts.shown[0].caption, "ТЛ7Р");
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
        EXPECT_FALSE(window().visible()) << c.message;
        EXPECT_FALSE(window().cancelOffered()) << c.message;
        EXPECT_FALSE(fake.waitCursor.shown) << c.message;
        EXPECT_EQ(transfer().running(), WholeImageTransfer::Direction::None) << c.message;
        // Nothing more happens: no request, no late effect of a stray answer or time-out.
        receive(reading ? readAnswer(unit, 3) : writeAnswer(3));
        fake.timers.advance(10000);
        EXPECT_EQ(fake.port.takeWritten(), "") << c.message;
        EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(pc.begin(), pc.end())) << c.message;
        fake.prompts.shown.clear();
    }
}

TEST_F(WholeImageTransferTest, ASecondTransferIsRefusedWhileOtherCommandsGoOn) {
    const SettingsImage unit = patternImage(4);
    readUpTo(unit, 1);
    fake.prompts.shown.clear();
    for (const char* item :
         {"mmReadAllSettings", "mmWriteAllSettings", "mmSignaturesAllSettings"}) {
        click(item);
    }
    EXPECT_EQ(fake.port.takeWritten(), "");
    const std::string refusal = "Обмен всеми настройками с КРТ уже идет. Дождитесь его окончания.";
    EXPECT_EQ(texts(), std::vector<std::string>(3, refusal));
    for (const auto& prompt : fake.prompts.shown) {
        EXPECT_FALSE(prompt.question);
        EXPECT_EQ(prompt.icon, PromptIcon::Information);
    }
    form->menu().click("mmCMD50GetStatusBO");
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("0132"));
    receive(readAnswer(unit, 2));
    EXPECT_EQ(fake.port.takeWritten(), readRequest(3));
}

TEST_F(WholeImageTransferTest, DecliningTheQuestionChangesNothing) {
    for (const char* item : {"mmReadAllSettings", "mmWriteAllSettings"}) {
        click(item, false);
        EXPECT_EQ(fake.port.takeWritten(), "") << item;
        EXPECT_FALSE(window().visible()) << item;
        EXPECT_FALSE(fake.waitCursor.shown) << item;
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(WholeImageTransferTest, SignatureComparesTheUnitWithTheFileOfTheAnsweringAddress) {
    struct Case {
        const char* name;
        bool withFile;
        int offset; // added to the file's CRC in the answer
        std::vector<std::string> texts;
        PromptIcon lastIcon;
    };
    const SettingsImage pc = patternImage(6);
    const std::string missing = MissingSettingsFileText(file);
    const Case cases[] = {
        {"match", true, 0, {"Сигнатура совпадает"}, PromptIcon::Information},
        {"mismatch", true, 1, {"Сигнатура не совпадает"}, PromptIcon::Error},
        {"no file: the default image",
         false,
         0,
         {missing, "Сигнатура совпадает"},
         PromptIcon::Information},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        fs::remove(file, ignored);
        if (c.withFile) {
            storeFile(pc);
        }
        const SettingsImage expected = c.withFile ? pc : DefaultSettingsImage();
        fake.prompts.shown.clear();
        form->menu().click("mmSignaturesAllSettings");
        receive(signatureAnswer(static_cast<std::uint16_t>(CalcCrc16(expected) + c.offset)));
        EXPECT_EQ(texts(), c.texts) << c.name;
        EXPECT_EQ(fake.prompts.shown.back().icon, c.lastIcon) << c.name;
        EXPECT_EQ(transfer().settingsImage(), expected) << c.name;
        EXPECT_FALSE(fake.waitCursor.shown) << c.name;
    }
}

TEST_F(WholeImageTransferTest, AnUnansweredOrRefusedSignatureRestoresTheCursor) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "КРТ не ответил на запрос сигнатуры всех настроек."},
        {"01D8", "КРТ отказался вычислить сигнатуру всех настроек."},
    };
    for (const auto& [answer, text] : cases) {
        fake.prompts.shown.clear();
        form->menu().click("mmSignaturesAllSettings");
        EXPECT_TRUE(fake.waitCursor.shown);
        if (*answer != 0) {
            receive(frameWithLrc(answer));
        }
        fake.timers.advance(60000);
        EXPECT_EQ(texts(), std::vector<std::string>{text});
        EXPECT_FALSE(fake.waitCursor.shown);
    }
}

TEST_F(WholeImageTransferTest, AShortFileFromABlockWriteStopsWriteAndComparison) {
    const std::vector<std::uint8_t> common(layout::kCommonSettingsSize, 0x00);
    ASSERT_TRUE(WriteSettingsBlock(fake.prompts, folder, 1, layout::kCommonSettingsOffset, common));
    ASSERT_EQ(fs::file_size(file), layout::kCommonSettingsOffset + layout::kCommonSettingsSize);

    click("mmWriteAllSettings");
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_FALSE(window().visible());
    EXPECT_FALSE(fake.waitCursor.shown);
    EXPECT_EQ(texts(), std::vector<std::string>{kWriteQuestion});

    fake.prompts.shown.clear();
    form->menu().click("mmSignaturesAllSettings");
    receive(signatureAnswer(0));
    EXPECT_EQ(texts(), std::vector<std::string>{"Не удается прочитать файл с настройками."});
    EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
    // No default image replaced the short file.
    EXPECT_EQ(fs::file_size(file), layout::kCommonSettingsOffset + layout::kCommonSettingsSize);
}

} // namespace
} // namespace tl7r
