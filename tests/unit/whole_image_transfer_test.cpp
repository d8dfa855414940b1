/*
 * Runs whole-image reads, writes and signature checks through the main form's menu, with a fake
 * port and fake timers in place of the unit. A test clicks an item, takes the request from the
 * port, feeds the matching answer and so moves the transfer on by one page; advancing the timers
 * stands for silence. The settings file lives in a temporary folder of its own, and prompts,
 * progress window and wait cursor are read back as state. Since written bytes and shown prompts
 * pile up, tests take or clear them before the step they want to judge.
 */
#include "core/protocol/exchange_engine.h"
#include "core/settings/crc16.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"
#include "core/settings/whole_image_transfer.h"
#include "core/shell/main_form.h"
#include "core/shell/port_keeper.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// Pages run from 0 to 219, so 220 pages of 128 bytes make the 28160 bytes of an image.
constexpr int kLastPage = 219;
// The first sending plus the retries: how often one page goes out before the transfer gives up.
constexpr int kTries = 1 + ExchangeEngine::kDefaultRetries;
const char* const kReadQuestion = "Прочитать все настройки КРТ?";
const char* const kWriteQuestion = "Записать все настройки в КРТ?";
const char* const kReadDone = "Настройки считаны и сохранены в файл.";
const char* const kWriteDone = "Все настройки записаны в КРТ.";

std::string hexByte(int value) {
    // Upper case, since requests are compared with the written text character by character. The
    // masks below keep the low eight bits of value.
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
    // Seven steps per byte plus one per page: with seed 3, page 0 starts with 3 and page 1 with
    // 128 * 7 + 1 + 3 = 900, which is 132 in a byte. Two seeds less than 256 apart give images
    // that differ in every byte, so a page taken from the wrong image shows.
    SettingsImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(
            (i * 7 + i / layout::kPageSize + static_cast<std::size_t>(seed)) & 0xFF);
    }
    return image;
}

// Points into the image, which must outlive the pointer. The page is not range-checked: callers
// keep to 0..219.
const std::uint8_t* pageOf(const SettingsImage& image, int page) {
    return image.data() + page * kPageSize;
}

// Command 0x57 with the page number as one byte, so page 219 is asked for as 0157DB.
std::string readRequest(int page) {
    return frameWithLrc("0157" + hexByte(page));
}
// Command 0x56, the page number, then the 128 bytes of that page.
std::string writeRequest(const SettingsImage& image, int page) {
    return frameWithLrc("0156" + hexByte(page) + hexBytes(pageOf(image, page), layout::kPageSize));
}
// The answer repeats the page number ahead of the bytes, which is what lets a transfer tell a
// wrong page from the right one. Another address makes it the answer of a different unit.
std::string readAnswer(const SettingsImage& image, int page, int address = 1) {
    return frameWithLrc(hexByte(address) + "57" + hexByte(page) +
                        hexBytes(pageOf(image, page), layout::kPageSize));
}
// An acknowledgement names the page and carries no settings bytes.
std::string writeAnswer(int page) {
    return frameWithLrc("0156" + hexByte(page));
}
// The unit's answer to "page" for the direction being run.
std::string pageAnswer(bool reading, const SettingsImage& image, int page) {
    // The image matters for reading alone; a write is answered with the page number.
    return reading ? readAnswer(image, page) : writeAnswer(page);
}
// The signature travels high byte first.
std::string signatureAnswer(std::uint16_t signature) {
    return frameWithLrc("0158" + hexByte(signature >> 8) + hexByte(signature & 0xFF));
}

// A file that cannot be opened gives an empty vector, so a comparison with an image fails instead
// of throwing.
std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds a form with an open port and a settings folder of its own. The line and the progress
// window are declared before the form, which is given both, so they are built first and destroyed
// after it.
class WholeImageTransferTest : public ::testing::Test {
protected:
    WholeImageTransferTest() {
        // The random number keeps test processes running side by side out of each other's folders.
        root = fs::temp_directory_path() /
               ("tl7r_whole_image_" + std::to_string(std::random_device{}()));
        folder = root / "Settings";
        fs::create_directories(folder);
        // Set before the form is built, so the form has this folder from its start.
        fake.store.values["SettingsPath"] = folder.string();
        form = std::make_unique<TMainForm>(fake.platform, line, StartupEnvironment{root.string()},
                                           progressWindow);
        EXPECT_TRUE(form->OpenPort("/dev/ttyUSB0", "19200"));
        // The file of address 1, the address that the request and answer helpers put into their
        // frames by default.
        file = folder / "KRT1_SETTINGS.BIN";
    }
    ~WholeImageTransferTest() override {
        // The form goes before its folder is removed. The error code form of remove_all keeps a
        // failed clean-up from throwing out of a destructor.
        form.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Feeding just hands the bytes to the port; running the pending timers gives the line its turn
    // to handle them, so the effects can be checked right after the call.
    void receive(const std::string& text) {
        fake.port.feed(text);
        fake.timers.runPending();
    }
    void click(const char* item, bool answerYes = true) {
        // Replaces the whole list of answers, so one left over from an earlier click cannot answer
        // this question.
        fake.prompts.answers = {answerYes};
        form->menu().click(item);
    }
    void storeFile(const SettingsImage& image) {
        // A failed assertion here leaves this helper, not the test that called it, which runs on
        // with the failure recorded.
        ASSERT_TRUE(WriteWholeSettingsFile(folder, 1, image));
    }
    // A read answered page by page up to and including last.
    void readUpTo(const SettingsImage& image, int last) {
        // Leaves the transfer with page last + 1 on the line and its request already taken from
        // the port, so what a test takes next was written after this call.
        click("mmReadAllSettings");
        for (int page = 0; page <= last; ++page) {
            receive(readAnswer(image, page));
        }
        fake.port.takeWritten();
    }
    // How long a page waits for its answer on the fixture's 19200-baud line.
    static int pageWaitMs(bool reading) {
        // A read request carries one data byte, the page number; a write carries 1 + 128 = 129 and
        // so takes longer to send. The answer is allowed the longest length in both directions.
        return ExchangeEngine::TimeoutMs(19200, reading ? 1 : 1 + layout::kPageSize,
                                         ExchangeEngine::kLongestAnswerData);
    }
    // The wait, then the quiet gap before the page goes out again.
    static int resendMs(bool reading) {
        // Advancing by one millisecond less must leave the port silent, as the retry test checks,
        // so this sum has to match the engine's own to the millisecond.
        return pageWaitMs(reading) +
               ExchangeEngine::QuietGapMs(19200, ExchangeEngine::kLongestAnswerData);
    }
    SettingsImage fileImage() const {
        const auto bytes = fileBytes(file);
        SettingsImage image{};
        EXPECT_EQ(bytes.size(), image.size());
        // Copies no more than both sides hold. A file of the wrong size fails the check above, and
        // the bytes it lacks stay zero instead of being read past the end.
        std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
        return image;
    }
    TfrmProgressBar& window() { return form->frmProgressBar(); }
    WholeImageTransfer& transfer() { return form->wholeImageTransfer(); }
    std::vector<std::string> texts() const { return fake.prompts.texts(); }

    test::FakePlatform fake;
    fs::path root;
    fs::path folder;
    fs::path file;
    UnitLine line{fake.lineParts()};
    TfrmProgressBar progressWindow;
    std::unique_ptr<TMainForm> form;
};

// Follows one read from the question to the final box: a page is asked for once the one before it
// is answered, and the file appears after the last page, not along the way.
TEST_F(WholeImageTransferTest, ReadAsksEveryPageInOrderAndStoresTheFileOnceAtTheEnd) {
    const SettingsImage unit = patternImage(3);
    click("mmReadAllSettings");
    EXPECT_EQ(texts(), std::vector<std::string>{kReadQuestion});
    EXPECT_EQ(fake.port.takeWritten(), readRequest(0));
    EXPECT_TRUE(window().visible());
    EXPECT_EQ(window().caption(), "Чтение настроек КРТ");
    EXPECT_EQ(window().max(), 220);
    EXPECT_TRUE(window().cancelOffered());
    EXPECT_TRUE(window().countShown()) << "the bar reads \"N из 220\"";
    EXPECT_TRUE(fake.waitCursor.shown);

    for (int page = 0; page < kLastPage; ++page) {
        receive(readAnswer(unit, page));
        ASSERT_EQ(fake.port.takeWritten(), readRequest(page + 1)) << page;
        // The position counts pages done, not the page being asked for: after the answer to page 0
        // it is 1.
        EXPECT_EQ(window().position(), page + 1);
    }
    // With 219 of 220 pages in, nothing is on disk yet, so a read that stops this late still has
    // no half-filled file to leave behind.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fake.waitCursor.shown);

    // Clears the opening question, so that the closing box is compared alone.
    fake.prompts.shown.clear();
    receive(readAnswer(unit, kLastPage));
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(unit.begin(), unit.end()));
    EXPECT_EQ(texts(),
              std::vector<std::string>{"Настройки считаны и сохранены в файл.\n" + file.string()});
    EXPECT_FALSE(window().visible());
    EXPECT_FALSE(window().cancelOffered());
    EXPECT_FALSE(window().countShown()) << "the next user, a sensor search, shows percent";
    EXPECT_FALSE(fake.waitCursor.shown);

    // Neither side changed: the unit's signature over its image matches the file.
    fake.prompts.shown.clear();
    form->menu().click("mmSignaturesAllSettings");
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("0158"));
    EXPECT_TRUE(fake.waitCursor.shown);
    // The unit's signature is taken over the image it sent. A match shows that the stored file
    // holds the same bytes, by way of the menu item and not just by the comparison above.
    receive(signatureAnswer(CalcCrc16(unit)));
    EXPECT_EQ(texts(), std::vector<std::string>{"Сигнатура совпадает"});
    EXPECT_FALSE(fake.waitCursor.shown);
}

// The line's speed and the unit's pace are measured, not assumed: the bar says how long the
// rest takes at the pace so far.
TEST_F(WholeImageTransferTest, TheBarSaysHowLongTheRestTakesAtThePaceSoFar) {
    const SettingsImage unit = patternImage(5);
    // Turns milliseconds since the start into a clock time from 10:30:00 on; 20000 gives 10:30:20.
    // The clock is set by hand because the estimate comes from clock times, while receive runs
    // timers without moving the clock.
    const auto at = [&](int ms) {
        fake.clock.time = {2026, 12, 15, 10, 30 + ms / 60000, ms / 1000 % 60, ms % 1000};
    };
    at(0);
    click("mmReadAllSettings");
    EXPECT_EQ(window().countText(), "0 из 220");
    for (int page = 0; page < 20; ++page) {
        // The clock is moved before the answer arrives, so the page counts as done at that time.
        // Twenty pages at 250 ms take 5 s, and the 200 left need 200 * 250 ms = 50 s.
        at((page + 1) * 250);
        receive(readAnswer(unit, page));
    }
    EXPECT_EQ(window().countText(), "20 из 220, осталось около 50 с");
    // The unit slows down: the estimate follows the whole run's pace.
    at(20 * 250 + 15000);
    // Page 20 arrives at 20 s, so 21 pages took 20000 ms. The 199 left need 199 * 20000 / 21,
    // about 189524 ms, which is rounded up to 190 s. The last page's own pace of 15 s would give
    // 2985 s instead.
    receive(readAnswer(unit, 20));
    EXPECT_EQ(window().countText(), "21 из 220, осталось около 190 с");
    for (int page = 21; page <= kLastPage; ++page) {
        receive(readAnswer(unit, page));
    }
    EXPECT_FALSE(window().visible());
    EXPECT_EQ(window().countText(), "") << "the next user shows its own";
}

// Checks the text on its own, without a transfer. The estimate is elapsed time divided by steps
// done, times steps left, rounded up to whole seconds; it is left out when no step is done, none
// is left or the elapsed time is negative.
TEST(TimeLeft, RoundsUpAndSaysNothingItCannotKnow) {
    struct Case {
        int done;
        int total;
        int elapsedMs;
        const char* text;
    };
    const Case cases[] = {
        {0, 11, 5000, "0 из 11"},                      // no step timed yet
        {1, 11, 300, "1 из 11, осталось около 3 с"},   // 10 x 300 ms
        {1, 11, 301, "1 из 11, осталось около 4 с"},   // 3.01 s is said as 4
        {10, 11, 100, "10 из 11, осталось около 1 с"}, // never "0 с" while a page is left
        {11, 11, 5000, "11 из 11"},
        {3, 11, -2000, "3 из 11"}, // the clock was set back
    };
    const LocalDateTime start{2026, 12, 15, 10, 30, 10, 0};
    for (const auto& c : cases) {
        TimeLeft left;
        left.start(start);
        // Counted from second 10 of the minute, so the case with -2000 becomes 10:30:08, a valid
        // time that lies before the start.
        const int ms = 10000 + c.elapsedMs;
        const LocalDateTime now{2026, 12, 15, 10, 30, ms / 1000, ms % 1000};
        EXPECT_EQ(left.text(c.done, c.total, now), c.text);
    }
    // A transfer that runs over midnight at the year's end.
    TimeLeft left;
    // One step took the 2 s across midnight, so the two left take 4 s. Subtracting the times of
    // day without their dates would give a negative span and no estimate.
    left.start({2026, 12, 31, 23, 59, 59, 0});
    EXPECT_EQ(left.text(1, 3, {2027, 1, 1, 0, 0, 1, 0}), "1 из 3, осталось около 4 с");
}

// The settings file is a link here. The read must go through it to the target and leave the link a
// link, and the notice about that joins the closing text in the same box.
TEST_F(WholeImageTransferTest, AReadThroughALinkChangesItsTargetAndSaysSoInOneBox) {
    const fs::path target = root / "elsewhere.bin";
    storeFile(patternImage(4));
    // The stored file becomes the target and its old name is given to the link, so the form meets
    // a link where it looks for its file.
    fs::rename(file, target);
    std::error_code noLinks;
    fs::create_symlink(target, file, noLinks);
    // Creating a link can fail, for want of rights or of support in the file system. That says
    // nothing about the transfer, so the test is skipped.
    if (noLinks) {
        GTEST_SKIP() << "no symbolic links here: " << noLinks.message();
    }
    const SettingsImage unit = patternImage(5);
    readUpTo(unit, kLastPage - 1);
    fake.prompts.shown.clear();
    receive(readAnswer(unit, kLastPage));
    // Renaming a new file over this name would replace the link itself and leave the target with
    // its old bytes; this check and the next tell the two apart.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fileBytes(target), std::vector<std::uint8_t>(unit.begin(), unit.end()));
    EXPECT_EQ(texts(),
              std::vector<std::string>{"Настройки считаны и сохранены в файл.\n" + file.string() +
                                       "\nНастройки записаны в файл " + target.string() +
                                       ", на который указывает ссылка " + file.string() + "."});
}

// Pages go out in order, the next one once the unit has acknowledged the one before. The file is
// the source and must come out of the write unchanged.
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
        EXPECT_EQ(window().position(), page + 1);
        EXPECT_FALSE(fake.waitCursor.shown); // only until the unit first answers
    }
    // Page 5 is 05 and then bytes 640..767 of the file.
    EXPECT_EQ(writeRequest(pc, 5), frameWithLrc("015605" + hexBytes(pc.data() + 640, 128)));

    fake.prompts.shown.clear();
    // The last acknowledgement ends the write: no page 220 may follow it.
    receive(writeAnswer(kLastPage));
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_EQ(texts(), std::vector<std::string>{"Все настройки записаны в КРТ."});
    EXPECT_FALSE(window().visible());
    EXPECT_EQ(fileBytes(file), std::vector<std::uint8_t>(pc.begin(), pc.end()));
}

// The unit answers the page asked with the next page's number: taken neither as the page
// asked nor as the next one, whichever way the pages go.
TEST_F(WholeImageTransferTest, AnAnswerNamingTheNextPageIsNeverTakenForThePageAsked) {
    struct Case {
        const char* item;
        bool rightAnswerOnRetry;
    };
    const Case cases[] = {
        {"mmReadAllSettings", false},
        {"mmReadAllSettings", true},
        {"mmWriteAllSettings", false},
        {"mmWriteAllSettings", true},
    };
    const SettingsImage pc = patternImage(21);
    const SettingsImage unit = patternImage(22);
    storeFile(pc);
    for (const auto& c : cases) {
        // The direction picks the request, the answer and the messages expected, so one body
        // serves both menu items.
        const bool reading = std::string(c.item) == "mmReadAllSettings";
        SCOPED_TRACE(std::string(c.item) + (c.rightAnswerOnRetry ? ", then right" : ""));
        const auto request = [&](int page) {
            return reading ? readRequest(page) : writeRequest(pc, page);
        };
        click(c.item);
        for (int page = 0; page < 5; ++page) {
            receive(pageAnswer(reading, unit, page));
        }
        // Nothing was taken during the loop, so the port holds all six requests: five answered
        // pages and page 5, now waiting.
        ASSERT_EQ(fake.port.takeWritten(),
                  request(0) + request(1) + request(2) + request(3) + request(4) + request(5));
        fake.prompts.shown.clear();

        // Right address, right command, wrong page. It must not move the transfer on, and it must
        // not bring the request forward either: page 5 goes out again when its wait and the gap
        // are over.
        receive(pageAnswer(reading, unit, 6));
        EXPECT_EQ(fake.port.takeWritten(), "") << "page 6 asked for";
        EXPECT_EQ(transfer().transferPage(), 5);
        EXPECT_EQ(window().position(), 5);
        if (!reading) {
            // Every later acknowledgement too: none of them answers page 5.
            for (int page = 7; page <= kLastPage; ++page) {
                receive(writeAnswer(page));
            }
            EXPECT_EQ(fake.port.takeWritten(), "");
        }
        fake.timers.advance(resendMs(reading));
        EXPECT_EQ(fake.port.takeWritten(), request(5)) << "page 5 asked again";

        if (c.rightAnswerOnRetry) {
            // Starts again at page 5, the page repeated, and runs to the end. The earlier answer
            // naming page 6 must not count, so page 6 is answered here in its turn.
            for (int page = 5; page <= kLastPage; ++page) {
                receive(pageAnswer(reading, unit, page));
            }
            EXPECT_EQ(texts(), std::vector<std::string>{reading ? kReadDone + ("\n" + file.string())
                                                                : kWriteDone});
            // A finished read has put the unit's image into the file, while a write leaves the
            // PC's image there.
            EXPECT_EQ(fileImage(), reading ? unit : pc);
            // The next case starts from the PC's image again.
            storeFile(pc);
        } else {
            // Page 5 has gone out twice by now. With three tries, the first round here brings the
            // third request and the second ends the transfer, which is why a single request is
            // found below.
            for (int retry = 1; retry < kTries; ++retry) {
                receive(pageAnswer(reading, unit, 6));
                fake.timers.advance(resendMs(reading));
            }
            EXPECT_EQ(fake.port.takeWritten(), request(5));
            EXPECT_EQ(texts(),
                      std::vector<std::string>{
                          reading ? "Чтение настроек КРТ остановлено на странице 5. КРТ ответил не "
                                    "на тот запрос. Файл с настройками не изменен."
                                  : "Запись настроек в КРТ остановлена на странице 5. КРТ ответил "
                                    "не на тот запрос. В КРТ записана только часть настроек."});
            EXPECT_EQ(fileImage(), pc);
        }
        // A completed transfer has written the requests for the later pages too; they are dropped
        // so that the next case compares its own from page 0.
        fake.port.takeWritten();
        EXPECT_EQ(transfer().running(), WholeImageTransfer::Direction::None);
        EXPECT_FALSE(window().visible());
    }
}

// A slow unit may answer both the first request and its repeat. The first answer completes the
// page; the second names a page already done and must neither fill page 2 nor overwrite page 1.
TEST_F(WholeImageTransferTest, ARetriedPageIsAskedAgainAndItsSecondAnswerDropped) {
    const SettingsImage unit = patternImage(8);
    readUpTo(unit, 0);
    const int wait = resendMs(true);
    const int purgedBefore = fake.port.purgeCount;
    // One millisecond short of the full time nothing is sent, and the next one brings the repeat,
    // which pins the moment exactly.
    fake.timers.advance(wait - 1);
    EXPECT_EQ(fake.port.takeWritten(), "");
    fake.timers.advance(1);
    EXPECT_EQ(fake.port.takeWritten(), readRequest(1));
    // The input is purged around the repeat, so bytes left from the first try cannot run into the
    // new answer.
    EXPECT_GT(fake.port.purgeCount, purgedBefore);
    // Both the first and the repeated request get answered.
    receive(readAnswer(unit, 1));
    EXPECT_EQ(fake.port.takeWritten(), readRequest(2));
    // The same page with different bytes, so that taking it would show in the image checked below.
    receive(readAnswer(patternImage(99), 1));
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_EQ(transfer().transferPage(), 2);
    EXPECT_TRUE(std::equal(unit.begin() + kPageSize, unit.begin() + 2 * kPageSize,
                           transfer().settingsImage().begin() + kPageSize));
    // Each answer gives the next page its full wait and gap again.
    fake.timers.advance(wait - 1);
    EXPECT_EQ(fake.port.takeWritten(), "");
    fake.timers.advance(1);
    EXPECT_EQ(fake.port.takeWritten(), readRequest(2));
    EXPECT_EQ(texts(), std::vector<std::string>{kReadQuestion});
}

// Goes through the ways a transfer can stop, in both directions, after three answered pages. The
// reason changes the middle sentence of the message; the last one tells what became of the file or
// of the unit.
TEST_F(WholeImageTransferTest, AStoppedTransferClosesTheWindowAndSaysWhereItStopped) {
    enum class Stop { Silent, ErrorAnswer, Cancel, NextPage, Short };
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
        {"mmReadAllSettings", Stop::NextPage, read + "КРТ ответил не на тот запрос." + readState},
        {"mmReadAllSettings", Stop::Short, read + "КРТ прислал неполный ответ." + readState},
        {"mmWriteAllSettings", Stop::Silent, write + "КРТ не отвечает." + writeState},
        {"mmWriteAllSettings", Stop::ErrorAnswer, write + "КРТ ответил ошибкой." + writeState},
        {"mmWriteAllSettings", Stop::Cancel, write + "Отменено пользователем." + writeState},
        {"mmWriteAllSettings", Stop::NextPage,
         write + "КРТ ответил не на тот запрос." + writeState},
        {"mmWriteAllSettings", Stop::Short, write + "КРТ прислал неполный ответ." + writeState},
    };
    const SettingsImage pc = patternImage(1);
    const SettingsImage unit = patternImage(2);
    storeFile(pc);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const bool reading = std::string(c.item) == "mmReadAllSettings";
        click(c.item);
        // Pages 0 to 2 are answered, so page 3 is on the line when the case begins and is the page
        // the message names.
        for (int page = 0; page < 3; ++page) {
            receive(pageAnswer(reading, unit, page));
        }
        fake.port.takeWritten();
        fake.prompts.shown.clear();
        // What comes back on every try; nothing for silence.
        std::string answer;
        switch (c.how) {
        case Stop::ErrorAnswer:
            // The commands 0x57 and 0x56 with the error bit 0x80 set.
            answer = frameWithLrc(reading ? "01D7" : "01D6");
            break;
        case Stop::NextPage:
            answer = pageAnswer(reading, unit, 4);
            break;
        case Stop::Short:
            // The page number alone, or an acknowledgement without it.
            answer = frameWithLrc(reading ? "015703" : "0156");
            break;
        case Stop::Silent:
        case Stop::Cancel:
            break;
        }
        if (c.how == Stop::Cancel) {
            // Takes effect at once, with page 3 still unanswered: no wait is run down before the
            // box is checked.
            window().Cancel();
        } else if (c.how == Stop::ErrorAnswer) {
            receive(answer); // a refusal is not asked again
        } else {
            // Asked twice more, with the full wait each time, then given up.
            for (int retry = 0; retry < kTries; ++retry) {
                if (!answer.empty()) {
                    receive(answer);
                }
                if (c.how == Stop::Short) {
                    // An answer too short for its command counts as a failed check on the lamp,
                    // although its frame is well formed.
                    EXPECT_TRUE(form->lights().CRCFailedInicator.isLit());
                }
                EXPECT_TRUE(window().visible());
                fake.timers.advance(resendMs(reading));
                EXPECT_EQ(fake.port.takeWritten(),
                          retry + 1 < kTries ? (reading ? readRequest(3) : writeRequest(pc, 3))
                                             : "");
            }
        }
        // Asserted, not just expected, because the lines below index the first prompt.
        ASSERT_EQ(fake.prompts.shown.size(), 1u);
        EXPECT_EQ(fake.prompts.shown[0].text, c.message);
        EXPECT_EQ(fake.prompts.shown[0].caption, "ТЛ7Р");
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
        EXPECT_FALSE(window().visible());
        EXPECT_FALSE(window().cancelOffered());
        EXPECT_FALSE(fake.waitCursor.shown);
        EXPECT_EQ(transfer().running(), WholeImageTransfer::Direction::None);
        // Nothing more happens: no request, no late effect of a stray answer or time-out.
        receive(pageAnswer(reading, unit, 3));
        // Far enough ahead for a timer left running by the stopped transfer to fire and give
        // itself away.
        fake.timers.advance(10000);
        EXPECT_EQ(fake.port.takeWritten(), "");
        EXPECT_EQ(fake.prompts.shown.size(), 1u);
        // The three pages already read must not have reached the file. For a write it is the
        // source and stays as it was anyway.
        EXPECT_EQ(fileImage(), pc);
        fake.prompts.shown.clear();
    }
}

// A gateway's connection dropped half-way is a lost port like an unplugged adapter: one box
// about the loss, then the transfer's own, and the file as it was.
TEST_F(WholeImageTransferTest, AConnectionDroppedMidTransferStopsItAndLeavesTheFile) {
    const SettingsImage pc = patternImage(1);
    const SettingsImage unit = patternImage(2);
    storeFile(pc);
    const std::string gateway = "tcp://10.0.0.7:4001";
    for (const char* item : {"mmReadAllSettings", "mmWriteAllSettings"}) {
        SCOPED_TRACE(item);
        const bool reading = std::string(item) == "mmReadAllSettings";
        // Opened anew on each pass, since the pass before ended with its port lost.
        ASSERT_TRUE(form->OpenPort(gateway, "19200"));
        click(item);
        for (int page = 0; page < 3; ++page) {
            receive(pageAnswer(reading, unit, page));
        }
        fake.port.takeWritten();
        fake.prompts.shown.clear();
        // Page 3 is waiting for its answer when the connection goes. No retry follows: both boxes
        // are up without advancing the timers by any wait.
        fake.port.unplug("сервер порта закрыл соединение");
        fake.timers.runPending();
        // The order counts as well as the number: the loss is told first, then the transfer it
        // stopped.
        ASSERT_EQ(fake.prompts.texts().size(), 2u);
        EXPECT_EQ(fake.prompts.texts()[0],
                  PortKeeper::LossText(gateway, "сервер порта закрыл соединение"));
        EXPECT_EQ(fake.prompts.texts()[1],
                  std::string(reading ? "Чтение настроек КРТ остановлено на странице 3. "
                                      : "Запись настроек в КРТ остановлена на странице 3. ") +
                      "Связь с портом потеряна." +
                      (reading ? " Файл с настройками не изменен."
                               : " В КРТ записана только часть настроек."));
        EXPECT_FALSE(window().visible());
        EXPECT_EQ(transfer().running(), WholeImageTransfer::Direction::None);
        // A late answer through the next connection changes nothing either.
        receive(pageAnswer(reading, unit, 3));
        EXPECT_EQ(fileImage(), pc);
        fake.prompts.shown.clear();
    }
}

// The form keeps one image between transfers, so a second read has to clear what a stopped one
// left in it.
TEST_F(WholeImageTransferTest, EachReadStartsFromAZeroedImage) {
    const SettingsImage earlier = patternImage(12);
    readUpTo(earlier, 9);
    window().Cancel();
    const SettingsImage unit = patternImage(13);
    click("mmReadAllSettings");
    // Checked before any answer: the image is cleared when the read starts, not when the first
    // page comes in.
    EXPECT_EQ(transfer().settingsImage(), SettingsImage{});
    receive(readAnswer(unit, 0));
    SettingsImage expected{};
    // Page 0 from the new read and zeros behind it, not pages 1 to 9 of the earlier one.
    std::copy_n(pageOf(unit, 0), kPageSize, expected.begin());
    EXPECT_EQ(transfer().settingsImage(), expected)
        << "pages 1..9 of the stopped read must not linger";
}

// The last page comes from address 2, right in command, page number and contents. The address
// alone must keep it out, or one unit's file would end with another's page.
TEST_F(WholeImageTransferTest, APageFromAnotherUnitIsNotTakenAndNoFileIsWritten) {
    const SettingsImage unit = patternImage(14);
    readUpTo(unit, kLastPage - 1);
    fake.prompts.shown.clear();
    for (int attempt = 0; attempt < kTries; ++attempt) {
        receive(readAnswer(unit, kLastPage, 2));
        fake.timers.advance(resendMs(true));
    }
    EXPECT_EQ(texts(), std::vector<std::string>{
                           "Чтение настроек КРТ остановлено на странице 219. КРТ ответил не на "
                           "тот запрос. Файл с настройками не изменен."});
    // The whole folder is looked at, so a temporary file left behind would fail this as well.
    EXPECT_TRUE(fs::is_empty(folder)) << "neither unit 1's nor unit 2's file";
}

// Covers two kinds of click during a transfer. Another whole-image item is refused at once with a
// box, while an ordinary request is queued and sent between two pages.
TEST_F(WholeImageTransferTest, OtherRequestsWaitTheirTurnBetweenPagesAndASecondTransferIsRefused) {
    const SettingsImage unit = patternImage(4);
    readUpTo(unit, 1);
    fake.prompts.shown.clear();
    for (const char* item :
         {"mmReadAllSettings", "mmWriteAllSettings", "mmSignaturesAllSettings"}) {
        click(item);
    }
    EXPECT_EQ(fake.port.takeWritten(), "");
    const std::string refusal = "Обмен всеми настройками с КРТ уже идет. Дождитесь его окончания.";
    // Three refusals and no question: the running transfer is noticed before the user is asked
    // anything, though click has a yes ready.
    EXPECT_EQ(texts(), std::vector<std::string>(3, refusal));
    for (const auto& prompt : fake.prompts.shown) {
        EXPECT_FALSE(prompt.question);
        EXPECT_EQ(prompt.icon, PromptIcon::Information);
    }
    // Page 2 is on the line: the status request goes out once it is answered, and page 3
    // once the status is.
    form->menu().click("mmCMD50GetStatusBO");
    EXPECT_EQ(fake.port.takeWritten(), "");
    receive(readAnswer(unit, 2));
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("0132"));
    receive(frameWithLrc("013200"));
    // The status answer lets the transfer carry on with page 3, so the request in between has cost
    // it no page.
    EXPECT_EQ(fake.port.takeWritten(), readRequest(3));
    EXPECT_EQ(transfer().running(), WholeImageTransfer::Direction::Read);
}

// Both directions stop at the question. There is no file here, and the write must not create one
// or send anything after a no.
TEST_F(WholeImageTransferTest, DecliningTheQuestionChangesNothing) {
    for (const char* item : {"mmReadAllSettings", "mmWriteAllSettings"}) {
        click(item, false);
        EXPECT_EQ(fake.port.takeWritten(), "") << item;
        EXPECT_FALSE(window().visible()) << item;
        EXPECT_FALSE(fake.waitCursor.shown) << item;
    }
    EXPECT_FALSE(fs::exists(file));
}

// The file is compared when the unit answers. Without one, the user is told so and the default
// image takes its place, which is then compared like a file's.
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
        // Every case starts without a file, so the last one cannot find what an earlier case
        // stored.
        fs::remove(file, ignored);
        if (c.withFile) {
            storeFile(pc);
        }
        const SettingsImage expected = c.withFile ? pc : DefaultSettingsImage();
        fake.prompts.shown.clear();
        form->menu().click("mmSignaturesAllSettings");
        // The answer is made from the image expected, plus the offset. The cast keeps 16 bits, so
        // a CRC of 0xFFFF plus 1 wraps to 0 and is still a mismatch.
        receive(signatureAnswer(static_cast<std::uint16_t>(CalcCrc16(expected) + c.offset)));
        EXPECT_EQ(texts(), c.texts) << c.name;
        EXPECT_EQ(fake.prompts.shown.back().icon, c.lastIcon) << c.name;
        // The image compared also stays behind as the form's current one.
        EXPECT_EQ(transfer().settingsImage(), expected) << c.name;
        EXPECT_FALSE(fake.waitCursor.shown) << c.name;
    }
}

// Both ways of getting no signature must end with one box and the cursor back to normal.
TEST_F(WholeImageTransferTest, AnUnansweredOrRefusedSignatureRestoresTheCursor) {
    const SettingsImage pc = patternImage(7);
    storeFile(pc);
    const std::pair<const char*, const char*> cases[] = {
        {"", "КРТ не отвечает: Сигнатура всех настроек КРТ (CMD88)."},
        {"01D8", "КРТ ответил ошибкой: Сигнатура всех настроек КРТ (CMD88)."},
    };
    for (const auto& [answer, text] : cases) {
        fake.prompts.shown.clear();
        form->menu().click("mmSignaturesAllSettings");
        EXPECT_TRUE(fake.waitCursor.shown);
        // A case without text feeds nothing and leaves the request to run out of tries.
        if (*answer != 0) {
            receive(frameWithLrc(answer));
        }
        // Long enough for all tries to run out. After a refusal, which is final at once, it shows
        // that no time-out adds a second box.
        fake.timers.advance(60000);
        EXPECT_EQ(texts(), std::vector<std::string>{text});
        EXPECT_FALSE(fake.waitCursor.shown);
        // The unit's answer after the wait was given up: too late to compare anything.
        receive(signatureAnswer(CalcCrc16(pc)));
        EXPECT_EQ(texts(), std::vector<std::string>{text});
    }
}

// Only a file of exactly one image goes to the unit or into a comparison; any other is
// refused with its name and size, and nothing is sent for it.
TEST_F(WholeImageTransferTest, AFileOfAnyOtherSizeStopsWriteAndComparison) {
    const auto sizeText = [&](std::uintmax_t size) {
        return "Файл с настройками " + file.string() + " имеет размер " + std::to_string(size) +
               " байт, а должен иметь 28160 байт. Файл не использован.";
    };
    // A block write into a new file leaves one that ends with its block.
    const std::vector<std::uint8_t> common(layout::kCommonSettingsSize, 0x00);
    // Used to get a short file the way the program itself can make one, by writing a block and no
    // more.
    ASSERT_TRUE(WriteSettingsBlock(folder, 1, layout::kCommonSettingsOffset, common));
    const std::uintmax_t shortSize = layout::kCommonSettingsOffset + layout::kCommonSettingsSize;
    ASSERT_EQ(fs::file_size(file), shortSize);
    for (const std::uintmax_t size : {shortSize, std::uintmax_t{layout::kImageSize + 1}}) {
        SCOPED_TRACE(size);
        fs::resize_file(file, size);
        // Drops what the signature check of the previous pass wrote, so the empty port below
        // speaks for this write.
        fake.port.takeWritten();
        fake.prompts.shown.clear();
        click("mmWriteAllSettings");
        EXPECT_EQ(fake.port.takeWritten(), "");
        EXPECT_FALSE(window().visible());
        EXPECT_FALSE(fake.waitCursor.shown);
        // The question comes before the size is looked at: the user agrees first and then learns
        // that the file is refused.
        EXPECT_EQ(texts(), (std::vector<std::string>{kWriteQuestion, sizeText(size)}));
        EXPECT_EQ(fake.prompts.shown.back().icon, PromptIcon::Error);

        fake.prompts.shown.clear();
        form->menu().click("mmSignaturesAllSettings");
        // The value does not matter: the size stops the comparison, so neither a match nor a
        // mismatch is told.
        receive(signatureAnswer(0));
        EXPECT_EQ(texts(), std::vector<std::string>{sizeText(size)});
        // No default image replaced the file.
        EXPECT_EQ(fs::file_size(file), size);
    }
}

} // namespace
} // namespace tl7r
