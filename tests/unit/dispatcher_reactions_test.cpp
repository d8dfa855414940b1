/*
 * Feeds raw frames from the fake port into a complete main form and checks what the operator gets
 * to see: message boxes, the status bar, the live table, the menu and the progress window. A menu
 * click sends a request, receive() plays the unit's reply and runs the pending timers, and the
 * fake prompts record the boxes. Prompts and written bytes pile up in the fake, so tests that
 * repeat a command clear them before each round.
 */
#include "core/shell/main_form.h"
#include "fake_platform.h"
#include "frame_text.h"
#include "measure_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tl7r {
namespace {

using test::frameWithLrc;

// Long enough for every try of a request at 19200 baud to run out.
constexpr int kAllTriesMs = 5000;

class DispatcherReactionsTest : public ::testing::Test {
protected:
    // ASSERT_TRUE cannot be used in a constructor, so a port that fails to open is recorded as a
    // failure here and the test body still runs. Unit 1 is the address with which the expected
    // answers below begin.
    DispatcherReactionsTest() {
        EXPECT_TRUE(form.OpenPort("/dev/ttyUSB0", "19200"));
        form.unitAddress().set("1");
        // Another unit's answer must not move the requests over to it.
        form.menu().setChecked("MMAutoDefineAdrBO", false);
    }

    void receive(const std::string& text) {
        fake.port.feed(text);
        fake.timers.runPending();
    }

    // Members are built in this order and destroyed in reverse: the line takes its parts from
    // fake, and the form is given fake, the line and the progress window, so these have to be
    // declared before it.
    test::FakePlatform fake;
    UnitLine formLine{fake.lineParts()};
    TfrmProgressBar progressWindow;
    TMainForm form{fake.platform, formLine,
                   StartupEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"}, progressWindow};
};

// A record of channel index 2 as the unit sends it in active mode.
std::string recordFrame() {
    static const char* digits = "0123456789ABCDEF";
    auto buffers = std::make_unique<test::DecodedFrame>();
    test::layOut(*buffers, test::Cmd52{});
    std::string hex = "0134";
    // The address and answer byte are already written as 0134 and frameWithLrc adds the LRC, so
    // three of the decoded bytes are left out and just the data is spelled out, high digit first:
    // 0x5A becomes "5A".
    for (int k = 0; k < buffers->decodedLength - 3; ++k) {
        const std::uint8_t byte = buffers->receive[kAnswerDataIndex + static_cast<std::size_t>(k)];
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return frameWithLrc(hex);
}

// The boxes that answer the unit are not modal for the program: while "Команда выполнена"
// waits for its OK, records keep reaching the tables.
TEST_F(DispatcherReactionsTest, AnInformationBoxDoesNotStopTheLiveTables) {
    // Counts the boxes that hold the program up while they are open; it has to stay at zero
    // although each command shows one box.
    int modalBoxes = 0;
    fake.prompts.whileOpen = [&] { ++modalBoxes; };
    StringGrid& table = form.liveMeasurements().systemTable();
    const std::pair<const char*, const char*> commands[] = {
        {"MMActiveRegOn", "014CFF"}, {"N721", "0148"}, {"mmCMD50GetStatusBO", "0132FF"}};
    for (const auto& [item, answer] : commands) {
        SCOPED_TRACE(item);
        // Emptied in each round, since the record carries the same time every round and the text
        // left by the previous one would let the check pass.
        table.setText(1, 3, "");
        fake.prompts.shown.clear();
        form.menu().click(item);
        // Answer and record arrive in one piece, so the record is handled right after the box
        // appears, with nobody having closed it.
        receive(frameWithLrc(answer) + recordFrame());
        EXPECT_EQ(fake.prompts.shown.size(), 1u);
        EXPECT_EQ(table.text(1, 3), "08:05:09") << "the record after the box was shown";
    }
    EXPECT_EQ(modalBoxes, 0);
}

// The box about an archive that cannot be written comes once; the status bar says it for as
// long as it lasts.
TEST(ArchiveNotice, TheStatusBarTellsWhileTheArchiveIsNotWritten) {
    const std::filesystem::path blocked = std::filesystem::temp_directory_path() /
                                          ("tl7r_blocked_archive_" + std::to_string(::getpid()));
    // A plain file under the name of the data folder makes creating that folder fail. The
    // temporary stream closes at the end of the statement, and the process id keeps test runs side
    // by side from sharing the name.
    std::ofstream(blocked) << "a file where the data folder should be";
    test::FakePlatform fake;
    fake.store.values["DataPath"] = blocked.string();
    UnitLine formLine{fake.lineParts()};
    TfrmProgressBar progressWindow;
    TMainForm form{fake.platform, formLine,
                   StartupEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"}, progressWindow};
    ASSERT_TRUE(form.OpenPort("/dev/ttyUSB0", "19200"));
    const auto receive = [&](const std::string& text) {
        fake.port.feed(text);
        fake.timers.runPending();
    };
    // Two records fail in a row, yet one box is expected: the second failure is told by the status
    // bar alone.
    receive(recordFrame() + recordFrame());
    EXPECT_EQ(form.statusBar().text(panel::kMessage), "Архив не записывается");
    EXPECT_EQ(fake.prompts.texts(),
              std::vector<std::string>{"Невозможно создать каталог хранения архива"});

    // Emptied by the port dialog meanwhile, the note comes back with the next record.
    form.statusBar().setText(panel::kMessage, "");
    receive(recordFrame());
    EXPECT_EQ(form.statusBar().text(panel::kMessage), "Архив не записывается");

    // With the file gone the next record can create the folder, so the note clears and the number
    // of boxes stays at one. The path is a directory by then, hence remove_all at the end.
    std::filesystem::remove(blocked);
    receive(recordFrame());
    EXPECT_EQ(form.statusBar().text(panel::kMessage), "");
    EXPECT_EQ(fake.prompts.shown.size(), 1u);
    std::filesystem::remove_all(blocked);
}

TEST_F(DispatcherReactionsTest, AnswersToTheUsersCommandsShowTheirMessage) {
    struct Case {
        const char* item;
        const char* frame; // address, answer byte, data
        std::vector<std::string> texts;
    };
    // The status data byte is a bit mask with channel 1 in the lowest bit: 05 is 00000101,
    // channels 1 and 3; 80 is channel 8; 7F is 1 to 7. 00 and FF have sentences of their own. The
    // start and stop answers tell FF from 00; 01 is neither and gives no box.
    const Case cases[] = {
        {"mmCMD50GetStatusBO", "013205", {"В КРТ разрешен опрос измерительного канала 1 3 "}},
        {"mmCMD50GetStatusBO", "013280", {"В КРТ разрешен опрос измерительного канала 8 "}},
        {"mmCMD50GetStatusBO",
         "01327F",
         {"В КРТ разрешен опрос измерительного канала 1 2 3 4 5 6 7 "}},
        {"mmCMD50GetStatusBO", "013200", {"КРТ не опрашивает измерительные каналы"}},
        {"mmCMD50GetStatusBO", "0132FF", {"В КРТ разрешен опрос всех измерительных каналов"}},
        {"MMStartMes", "0133FF", {"Команда выполнена. Разрешен опрос всех каналов."}},
        {"MMStopMes", "013300", {"Команда выполнена. Запрещен опрос всех каналов."}},
        {"MMStartMes", "013301", {}},
        {"N721", "0148", {"Выполнен программный сброс контроллера"}},
        {"MMActiveRegOn", "014CFF", {"Команда выполнена"}},
        {"MMActiveRegOff", "014C5A", {"Команда выполнена"}},
    };
    for (const auto& c : cases) {
        fake.prompts.shown.clear();
        form.menu().click(c.item);
        receive(frameWithLrc(c.frame));
        EXPECT_EQ(fake.prompts.texts(), c.texts) << c.frame;
        for (const auto& prompt : fake.prompts.shown) {
            EXPECT_EQ(prompt.caption, kMessageCaption);
            EXPECT_EQ(prompt.icon, PromptIcon::Information);
            EXPECT_FALSE(prompt.question);
        }
        // An answer that shows no message has to free the line as well, or the next command would
        // wait behind it.
        EXPECT_FALSE(formLine.busy()) << c.frame;
    }
}

TEST_F(DispatcherReactionsTest, TheLoaderAnswerSwitchesTheMenuIntoLoaderMode) {
    form.menu().click("MMBootLoader");
    receive(frameWithLrc("0147"));
    EXPECT_TRUE(form.menu().item("MMExitBootLoader").visible);
    EXPECT_FALSE(form.menu().item("MMBootLoader").visible);
    EXPECT_TRUE(form.loaderMode().isOn());
    EXPECT_TRUE(fake.prompts.shown.empty());
}

TEST_F(DispatcherReactionsTest, AnswersNobodyAskedForShowNothing) {
    // No menu item was clicked, so no exchange is waiting. The frames are well formed, some with
    // the top bit of the answer byte set (B5, 99), and each has to pass without a box.
    receive(frameWithLrc("013205") + frameWithLrc("0148") + frameWithLrc("013601") +
            frameWithLrc("01B5") + frameWithLrc("0199"));
    EXPECT_TRUE(fake.prompts.shown.empty());
}

TEST_F(DispatcherReactionsTest, OnlyAnswersNoExchangeWaitsForAreRouted) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never reach 256.
    // 34 hex is command 52, the records, and 4F is 79, the sensor search.
    for (int answer = 0; answer < 256; ++answer) {
        EXPECT_EQ(formLine.subscribed(static_cast<std::uint8_t>(answer)),
                  answer == 0x34 || answer == 0x4F)
            << std::hex << answer;
    }
}

// What a request of the user's that does not get its answer ends with: one box naming it,
// never a message built from what an earlier frame left in the receive buffer.
TEST_F(DispatcherReactionsTest, AFailedRequestEndsWithOneBoxNamingIt) {
    struct Case {
        const char* name;
        const char* item;
        std::string line; // what the unit sends after the request
        std::string text;
    };
    // Unit 1 is asked throughout, so 07 in front marks another unit's answer. C8 is 48 hex, the
    // reset command, with the top bit set, which makes it a refusal.
    const Case cases[] = {
        {"silent", "mmCMD50GetStatusBO", "", "КРТ не отвечает: Запрос состояния БО (CMD50)."},
        {"status without its data byte", "mmCMD50GetStatusBO", frameWithLrc("0132"),
         "КРТ прислал неполный ответ: Запрос состояния БО (CMD50)."},
        {"another unit answers", "mmCMD50GetStatusBO", frameWithLrc("073202"),
         "КРТ ответил не на тот запрос: Запрос состояния БО (CMD50)."},
        {"refused", "N721", frameWithLrc("01C8"),
         "КРТ ответил ошибкой: Сброс контроллера (CMD72)."},
    };
    for (const auto& c : cases) {
        fake.prompts.shown.clear();
        // The receive buffer holds a full status answer from before.
        form.menu().click("mmCMD50GetStatusBO");
        receive(frameWithLrc("0132FF"));
        fake.prompts.shown.clear();
        fake.port.takeWritten();

        form.menu().click(c.item);
        receive(c.line);
        // The failure is reported after the last try, so the time has to cover the retries as
        // well.
        fake.timers.advance(kAllTriesMs);
        EXPECT_EQ(fake.prompts.texts(), std::vector<std::string>{c.text}) << c.name;
        ASSERT_FALSE(fake.prompts.shown.empty());
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error) << c.name;
        // A late answer to the abandoned request is not taken for anything.
        receive(frameWithLrc("013205"));
        EXPECT_EQ(fake.prompts.shown.size(), 1u) << c.name;
    }
}

TEST_F(DispatcherReactionsTest, SilenceIsAskedAgainBeforeItIsReported) {
    form.menu().click("mmCMD50GetStatusBO");
    fake.timers.advance(kAllTriesMs);
    const std::string request = frameWithLrc("0132");
    std::string expected;
    // The written bytes come back as one string, so the request is expected once for the first try
    // and once more for each retry.
    for (int attempt = 0; attempt <= ExchangeEngine::kDefaultRetries; ++attempt) {
        expected += request;
    }
    EXPECT_EQ(fake.port.takeWritten(), expected);
}

TEST_F(DispatcherReactionsTest, ASensorSearchReportsOnlyTheRecordsThatArrived) {
    struct Case {
        const char* name;
        std::vector<std::string> frames;
        std::string text;
    };
    // 28 hex reports progress and 64 hex brings the result: 01 sensor, address 03, speed code 02
    // shown as 9600, and power mask 05, which gives groups 1 and 3. In the second case 03
    // announces three sensors but no entry follows, so the answer counts as incomplete.
    const Case cases[] = {
        {"one sensor after progress",
         {frameWithLrc("014F28"), frameWithLrc("014F6401030205")},
         "Количество подключенных датчиков 1 шт\n\rАдрес\tСкорость\t\tГруппа питания\n\r"
         "3\t9600\t\t1 3 \n\r"},
        {"three announced, none sent",
         {frameWithLrc("014F6403")},
         "КРТ прислал неполный ответ: Поиск датчиков (CMD79)."},
        {"no answer at all", {}, "КРТ не отвечает: Поиск датчиков (CMD79)."},
    };
    for (const auto& c : cases) {
        fake.prompts.shown.clear();
        form.menu().click("MMSensorSearch");
        EXPECT_TRUE(form.frmProgressBar().visible()) << c.name;
        for (const auto& frame : c.frames) {
            receive(frame);
        }
        // Goes past the search's own time-out so that the cases without a result end too; the
        // progress window has to close whichever way the search ended.
        fake.timers.advance(ServiceCommands::kSensorSearchTimeoutMs + 1000);
        EXPECT_EQ(fake.prompts.texts(), std::vector<std::string>{c.text}) << c.name;
        EXPECT_FALSE(form.frmProgressBar().visible()) << c.name;
    }
}

} // namespace
} // namespace tl7r
