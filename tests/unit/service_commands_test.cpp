/*
 * Runs service menu commands end to end on a fake port, timers and prompts: the sensor search,
 * entering and leaving the loader, and handing the port to an external programmer. A click becomes
 * a frame on the port, fed text comes back as an answer, and the result shows in the progress
 * window, the prompts and the loader mode. The unit's 'Y' travels through the form's
 * programmerRequested signal to the launcher, which closes the port, waits, starts the program
 * and, on success, asks the form to quit.
 */
#include "core/platform/process_launcher.h"
#include "core/protocol/service_commands.h"
#include "core/shell/main_form.h"
#include "fake_platform.h"
#include "frame_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tl7r {
namespace {

using test::frameWithLrc;

using FakeLauncher = test::FakeProcessLauncher;

// Members are built in the order declared, and that order matters: the form is given the line and
// the progress window, and the programmer is given the launcher and parts of the form, so each
// must come after what it uses.
class ServiceCommandsTest : public ::testing::Test {
protected:
    // The signals are connected in the body, when the programmer already exists. Its quit callback
    // goes back through the form's quitRequested and so ends in the quit flag.
    ServiceCommandsTest() {
        EXPECT_TRUE(form.OpenPort("/dev/ttyUSB0", "19200"));
        form.programmerRequested.connect([this] { programmer.LaunchProgrammer(); });
        form.quitRequested.connect([this] { quit = true; });
    }

    void receive(const std::string& text) {
        fake.port.feed(text);
        fake.timers.runPending();
    }
    TfrmProgressBar& window() { return form.frmProgressBar(); }

    test::FakePlatform fake;
    UnitLine formLine{fake.lineParts()};
    TfrmProgressBar progressWindow;
    TMainForm form{fake.platform, formLine,
                   StartupEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"}, progressWindow};
    FakeLauncher launcher;
    // The hand-over as the application wires it.
    ProgrammerLauncher programmer{
        ProgrammerLauncher::Parts{launcher, formLine, fake.prompts, form.settings(), fake.timers,
                                  form.guard(), [this] { form.quitRequested.notify(); }}};
    bool quit = false;
};

TEST_F(ServiceCommandsTest, SensorSearchFollowsTheProgressAndReportsAtTheEnd) {
    window().setPosition(77);
    form.menu().click("MMSensorSearch");
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("014F"));
    EXPECT_TRUE(window().visible());
    EXPECT_EQ(window().caption(), "Поиск датчиков");
    EXPECT_EQ(window().position(), 0);
    EXPECT_EQ(window().max(), 100);

    // Still inside the 15 s limit for a first answer; the data byte 28 hex moves the bar to 40.
    fake.timers.advance(14000);
    receive(frameWithLrc("014F28"));
    EXPECT_EQ(window().position(), 40);
    EXPECT_TRUE(fake.prompts.shown.empty());
    // Once the unit has answered, only its last answer ends the search.
    fake.timers.advance(30000);
    EXPECT_TRUE(window().visible());

    // 64 hex is 100, the end of the search. Then come a count of 01 and the record 03 02 05:
    // address 3, speed code 2 shown as 9600, and group bits 05 = 1 + 4, which name groups 1 and 3.
    receive(frameWithLrc("014F6401030205"));
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].text, "Количество подключенных датчиков 1 шт\n\r"
                                          "Адрес\tСкорость\t\tГруппа питания\n\r"
                                          "3\t9600\t\t1 3 \n\r");
    EXPECT_EQ(fake.prompts.shown[0].caption, kMessageCaption);
    EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Information);
    EXPECT_FALSE(window().visible());
}

TEST_F(ServiceCommandsTest, SensorReportLines) {
    struct Case {
        const char* data; // progress 100, count, records
        std::string report;
    };
    const std::string head = "Количество подключенных датчиков ";
    const std::string columns = "Адрес\tСкорость\t\tГруппа питания\n\r";
    // Each sensor takes three bytes: 0C 01 08 reads as address 12, speed code 1 shown as 4800, and
    // bit 3 for group 4. A count of 0 leaves out the column heading too. In the last case code 07
    // prints as 7, while F0 has none of the four low bits set, so the group column stays empty.
    const Case cases[] = {
        {"6400", head + "0 шт\n\r"},
        {"640201000F0C0108",
         head + "2 шт\n\r" + columns + "1\t2400\t\t1 2 3 4 \n\r" + "12\t4800\t\t4 \n\r"},
        // upper group bits and unknown speed codes are shown as they came
        {"6401FF07F0", head + "1 шт\n\r" + columns + "255\t7\t\t\n\r"},
    };
    for (const auto& c : cases) {
        fake.prompts.shown.clear();
        form.menu().click("MMSensorSearch");
        receive(frameWithLrc(std::string("014F") + c.data));
        EXPECT_EQ(fake.prompts.texts(), std::vector<std::string>{c.report}) << c.data;
    }
}

TEST_F(ServiceCommandsTest, ALongSensorListIsReportedWhole) {
    // 64 marks the end of the search and FF announces 255 records, the largest count one byte can
    // hold.
    std::string data = "64FF";
    static const char* digits = "0123456789ABCDEF";
    for (int address = 1; address <= 255; ++address) {
        data += digits[address >> 4];
        data += digits[address & 0x0F];
        data += "0001";
    }
    form.menu().click("MMSensorSearch");
    receive(frameWithLrc("014F" + data));
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    const std::string& report = fake.prompts.shown[0].text;
    // The size, a middle record and the last one are checked, so a report cut off at 2048 bytes
    // would fail.
    EXPECT_GT(report.size(), 2048u);
    EXPECT_NE(report.find("\n\r128\t2400\t\t1 \n\r"), std::string::npos);
    EXPECT_TRUE(report.ends_with("\n\r255\t2400\t\t1 \n\r"));
}

TEST_F(ServiceCommandsTest, AnUnansweredSearchHidesItsWindowAfter15sAndSaysSo) {
    form.menu().click("MMSensorSearch");
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("014F"));
    fake.timers.advance(14999);
    EXPECT_TRUE(window().visible());
    EXPECT_TRUE(fake.prompts.shown.empty());
    fake.timers.advance(1);
    EXPECT_FALSE(window().visible());
    EXPECT_EQ(window().caption(), "");
    EXPECT_EQ(fake.prompts.texts(),
              std::vector<std::string>{"КРТ не отвечает: Поиск датчиков (CMD79)."});
    // The search is not asked again: the unit may still be busy scanning its bus.
    EXPECT_EQ(fake.port.takeWritten(), "");
}

TEST_F(ServiceCommandsTest, ASearchKeptInTheLoaderClosesItsWindowAtOnce) {
    form.loaderMode().set(true);
    // After No the request never goes out, so there is no answer to wait for and the window must
    // not stay up until the 15 s limit.
    fake.prompts.answers = {false};
    form.menu().click("MMSensorSearch");
    EXPECT_EQ(fake.port.takeWritten(), "");
    EXPECT_FALSE(window().visible());
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_TRUE(fake.prompts.shown[0].question);
}

TEST_F(ServiceCommandsTest, TheWindowLaterUsedElsewhereIsNotTakenDownByTheSearch) {
    // In both passes the search has already timed out; the second adds a final answer that arrives
    // late.
    for (const char* end : {"", "014F6400"}) {
        form.menu().click("MMSensorSearch");
        fake.timers.advance(15000);
        if (*end != 0) {
            receive(frameWithLrc(end));
        }
        window().setCaption("image transfer");
        window().Show();
        // Long enough for a leftover search timer to fire; it must not hide a window that now
        // shows something else.
        fake.timers.advance(60000);
        EXPECT_TRUE(window().visible()) << end;
        window().Hide();
    }
}

TEST_F(ServiceCommandsTest, TheSearchDrivesTheAttachedApplicationWindow) {
    // Looks at the object given to the form's constructor instead of window(), to prove that the
    // form drives that very window and not one of its own.
    TfrmProgressBar& appWindow = progressWindow;
    form.menu().click("MMSensorSearch");
    receive(frameWithLrc("014F32"));
    EXPECT_TRUE(appWindow.visible());
    EXPECT_EQ(appWindow.caption(), "Поиск датчиков");
    EXPECT_EQ(appWindow.position(), 50);
}

TEST_F(ServiceCommandsTest, ASearchWithoutAValidAddressOpensNothing) {
    form.unitAddress().set("");
    form.menu().click("MMSensorSearch");
    EXPECT_FALSE(window().visible());
    // Goes past the 15 s limit to show that no report of a missing answer joins the single box.
    fake.timers.advance(20000);
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].caption, kApplicationTitle);
}

TEST_F(ServiceCommandsTest, LoaderCycle) {
    // A click made straight on the menu raises no stop question: the prompt count below is one,
    // from the status request alone.
    form.menu().click("MMBootLoader");
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("0147"));
    receive(frameWithLrc("0147"));
    ASSERT_TRUE(form.loaderMode().isOn());

    // A request in loader mode asks first; No sends nothing.
    fake.prompts.answers = {false};
    form.menu().click("mmCMD50GetStatusBO");
    EXPECT_EQ(fake.port.takeWritten(), "");
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_TRUE(fake.prompts.shown[0].question);

    // The refused request lit TX as well. Leaving the loader is expected to write its byte without
    // a flash, so the old one has to expire first.
    fake.timers.advance(200); // TX light out
    form.menu().click("MMExitBootLoader");
    EXPECT_EQ(fake.port.takeWritten(), "E");
    EXPECT_FALSE(form.lights().TXBar.isLit());
    EXPECT_FALSE(form.loaderMode().isOn());
    EXPECT_TRUE(form.menu().item("MMBootLoader").visible);
    EXPECT_FALSE(form.menu().item("MMExitBootLoader").visible);
    EXPECT_EQ(fake.prompts.shown.size(), 1u);
}

// The user's click on a command that stops the unit: a question first, unless turned off.
TEST_F(ServiceCommandsTest, AStoppingCommandGoesOutOnlyAfterYes) {
    struct Case {
        const char* item;
        std::string frame;
    };
    const Case cases[] = {{"N721", frameWithLrc("0148")}, {"MMBootLoader", frameWithLrc("0147")}};
    for (const Case& c : cases) {
        fake.prompts.shown.clear();
        fake.prompts.answers = {false};
        form.MenuClick(c.item);
        EXPECT_EQ(fake.port.takeWritten(), "") << c.item;
        ASSERT_EQ(fake.prompts.shown.size(), 1u) << c.item;
        EXPECT_TRUE(fake.prompts.shown[0].question);

        fake.prompts.shown.clear();
        fake.prompts.answers = {true};
        form.MenuClick(c.item);
        EXPECT_EQ(fake.port.takeWritten(), c.frame) << c.item;
        EXPECT_EQ(fake.prompts.shown.size(), 1u) << c.item;
        receive(c.frame);
        // Only the loader command gets here; leaving again keeps the loader guard from asking
        // about the status request that follows the loop.
        if (form.loaderMode().isOn()) {
            form.MenuClick("MMExitBootLoader");
            EXPECT_EQ(fake.port.takeWritten(), "E");
        }
    }

    // Other commands are not asked about.
    fake.prompts.shown.clear();
    form.MenuClick("mmCMD50GetStatusBO");
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("0132"));
    EXPECT_TRUE(fake.prompts.shown.empty());
    receive(frameWithLrc("0132FF"));

    // Turned off: kept in the settings and sent without a word.
    form.MenuClick("MMAskBeforeStop");
    EXPECT_FALSE(form.menu().item("MMAskBeforeStop").checked);
    EXPECT_EQ(form.settings().ReadAppSetting("AskBeforeStopCommands"), "0");
    fake.prompts.shown.clear();
    // The empty prompt list is the proof here, since the frame alone would also follow from a yes.
    form.MenuClick("N721");
    EXPECT_EQ(fake.port.takeWritten(), frameWithLrc("0148"));
    EXPECT_TRUE(fake.prompts.shown.empty());
}

TEST_F(ServiceCommandsTest, TheUnitsLoaderSignalHandsTheLineToTheProgrammer) {
    form.loaderMode().set(true);
    fake.prompts.answers = {true};
    // The yes closes the port at once but starts nothing yet; the program is started 500 ms later,
    // when the port is already free for it.
    receive("Y");
    EXPECT_EQ(fake.port.takeWritten(), "\x40");
    EXPECT_FALSE(fake.port.isOpen());
    EXPECT_TRUE(launcher.started.empty());

    fake.timers.advance(499);
    EXPECT_TRUE(launcher.started.empty());
    fake.timers.advance(1);
    EXPECT_EQ(launcher.started, std::vector<std::string>{"AVRprog.exe"});
    ASSERT_EQ(fake.prompts.shown.size(), 2u);
    EXPECT_EQ(fake.prompts.shown[0].text, "Запустить загрузчик?");
    EXPECT_EQ(fake.prompts.shown[1].caption, "Информация");
    EXPECT_EQ(fake.prompts.shown[1].text, "Запуск AVRProg");
    EXPECT_EQ(fake.prompts.shown[1].icon, PromptIcon::None);
    EXPECT_TRUE(quit);
}

TEST_F(ServiceCommandsTest, AFailedProgrammerStartNamesTheProgramAndGivesThePortBack) {
    const std::string setting =
        "\nПрограмму выбирает параметр ProgrammerPath в настройках конфигуратора."
        "\nПорт /dev/ttyUSB0 снова открыт.";
    const std::string notStarted = "Программа /opt/avr/avrprog не запущена (Text file busy).";
    // The text opens with the error's symbolic name on its own line, except for Other, which has
    // none. NotFound has its own sentence and leaves out the system's message.
    const std::pair<LaunchErrorKind, std::string> cases[] = {
        {LaunchErrorKind::NotFound, "ENOENT\nПрограмма /opt/avr/avrprog не найдена."},
        {LaunchErrorKind::TooManyFiles, "EMFILE\n" + notStarted},
        {LaunchErrorKind::AccessDenied, "EACCES\n" + notStarted},
        {LaunchErrorKind::NoMemory, "ENOMEM\n" + notStarted},
        {LaunchErrorKind::NotExecutable, "ENOEXEC\n" + notStarted},
        {LaunchErrorKind::Other, notStarted},
    };
    fake.store.values["ProgrammerPath"] = "/opt/avr/avrprog";
    for (const auto& [kind, text] : cases) {
        SCOPED_TRACE(text);
        fake.prompts.shown.clear();
        launcher.failure = LaunchFailure{kind, "Text file busy"};
        // Called directly, without the unit's 'Y', so no start question is shown: two boxes here,
        // against three when the signal comes first.
        programmer.LaunchProgrammer();
        EXPECT_FALSE(fake.port.isOpen()) << "the programmer gets the port";
        fake.timers.advance(500);
        ASSERT_EQ(fake.prompts.shown.size(), 2u);
        EXPECT_EQ(fake.prompts.shown[1].caption, "Ошибка загрузчика");
        EXPECT_EQ(fake.prompts.shown[1].text, text + setting);
        EXPECT_EQ(fake.prompts.shown[1].icon, PromptIcon::None);
        EXPECT_TRUE(fake.port.isOpen());
        EXPECT_EQ(form.statusBar().text(panel::kPortName), "/dev/ttyUSB0");
        fake.timers.advance(5000);
        EXPECT_EQ(fake.prompts.shown.size(), 2u);
    }
    EXPECT_EQ(launcher.started.back(), "/opt/avr/avrprog");
    EXPECT_FALSE(quit);
}

// The unit waits in its loader for a programmer that never came: the configurator must be
// able to take it out again, or say plainly that it cannot.
TEST_F(ServiceCommandsTest, AfterAFailedProgrammerStartTheLoaderCanBeLeft) {
    for (const bool portComesBack : {true, false}) {
        SCOPED_TRACE(portComesBack);
        ASSERT_TRUE(form.OpenPort("/dev/ttyUSB0", "19200"));
        form.loaderMode().set(true);
        fake.prompts.shown.clear();
        fake.prompts.answers = {true};
        launcher.failure = LaunchFailure{LaunchErrorKind::NotFound, "No such file or directory"};
        receive("Y");
        EXPECT_EQ(fake.port.takeWritten(), "@");
        // Refusal is switched on after the hand-over has closed the port and before the 500 ms run
        // out, so it hits just the reopening. It is lifted afterwards, so the later silence comes
        // from a closed port.
        fake.port.refuseOpen = !portComesBack;
        fake.timers.advance(500);
        fake.port.refuseOpen = false;
        // The start question, the launch notice and the failure: a refused reopening adds no box
        // of its own but changes the last line of the failure text.
        ASSERT_EQ(fake.prompts.shown.size(), 3u);
        const std::string& failure = fake.prompts.shown[2].text;
        EXPECT_EQ(failure.substr(failure.rfind('\n') + 1),
                  portComesBack ? "Порт /dev/ttyUSB0 снова открыт."
                                : "Порт /dev/ttyUSB0 закрыт. Выберите порт: Настройка - Терминал.");
        EXPECT_EQ(form.statusBar().text(panel::kPortName), portComesBack ? "/dev/ttyUSB0" : "n/a");

        fake.prompts.shown.clear();
        form.menu().click("MMExitBootLoader");
        EXPECT_EQ(fake.port.takeWritten(), portComesBack ? "E" : "");
        // Loader mode goes off when 'E' was really written; with the port closed it stays on and a
        // box appears instead.
        EXPECT_EQ(form.loaderMode().isOn(), !portComesBack) << "the menu tells the unit's state";
        EXPECT_EQ(fake.prompts.shown.empty(), portComesBack);
        if (!portComesBack) {
            // Nor does a request pretend to have taken the unit out.
            fake.prompts.answers = {true};
            form.menu().click("mmCMD50GetStatusBO");
            EXPECT_TRUE(form.loaderMode().isOn());
        }
    }
}

} // namespace
} // namespace tl7r
