/*
 * Starts the application on a fake port, timers, prompts and settings store, and checks what it
 * makes of the stored settings. Building ConfiguratorApp reads and repairs them; Started() sets
 * the timed steps going, and advancing the fake timers then maximizes the window and opens the
 * saved port or asks for one. So a test fills the store before it builds the app, and queues an
 * answer before the time at which the question comes. Further tests cover the hand-over of the
 * line, the menu and a failed settings write.
 */
#include "core/foundation/handler_error.h"
#include "core/shell/configurator_app.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace tl7r {
namespace {

const StartupEnvironment kEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"};

// A user data folder of the test's own, for start-ups that make their default folders.
class TemporaryUserData {
public:
    // The process id and the test's name keep runs side by side apart, and leftovers under the
    // same name are removed first. current_test_info() is null while no test runs, so an object
    // has to be made inside a test body.
    TemporaryUserData()
        : root_(std::filesystem::temp_directory_path() /
                ("tl7r_startup_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(root_);
    }
    ~TemporaryUserData() {
        // Takes the error_code form because an exception leaving a destructor would end the whole
        // test program.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // The class does not create this folder, so if it is found on disk later, the code under test
    // made it.
    std::string folder() const { return (root_ / "ConfigTL7R_VL").string(); }
    StartupEnvironment environment() const { return StartupEnvironment{folder()}; }

private:
    std::filesystem::path root_;
};

TEST(StartUp, AFreshInstallGetsItsDefaultsAndItsFoldersAndStarts) {
    const TemporaryUserData userData;
    test::FakePlatform fake;
    // The fake store comes with values of its own, which would keep some of the defaults from
    // being written.
    fake.store.values.clear();
    AppSettings(fake.store).WriteMissingDefaults(userData.folder());
    const std::map<std::string, std::string> expected = {
        {"AdrBO", "1"},
        {"BaudRate", "19200"},
        {"CurrCOMM", "n/a"},
        {"DataPath", userData.folder() + "/Data"},
        {"MainTableClearTimeOut", "60"},
        {"SettingsPath", userData.folder() + "/Settings"},
        {"WaitAnsewer", "60"},
    };
    // Compares the whole map, so a key too many fails as well as a missing one.
    EXPECT_EQ(fake.store.values, expected);
    ConfiguratorApp app(fake.platform, userData.environment());
    EXPECT_EQ(app.MainForm->statusBar().text(panel::kUnitAddress), "1");
    // The first save into them must not fail for a folder nobody made.
    EXPECT_TRUE(std::filesystem::is_directory(userData.folder() + "/Settings"));
    EXPECT_TRUE(std::filesystem::is_directory(userData.folder() + "/Data"));
}

TEST(StartUp, AFolderTheUserChoseIsNotMadeAtStart) {
    const TemporaryUserData userData;
    test::FakePlatform fake;
    // Lies inside userData.folder(), so the one check at the end catches the making of either the
    // chosen folder or a default one.
    const std::string chosen = userData.folder() + "/on a drive not mounted now";
    fake.store.values["SettingsPath"] = chosen;
    fake.store.values["DataPath"] = chosen;
    ConfiguratorApp app(fake.platform, userData.environment());
    EXPECT_FALSE(std::filesystem::exists(userData.folder()));
}

TEST(StartUp, DefaultsNeverOverwriteWhatIsStoredWhateverItsCase) {
    test::FakePlatform fake;
    fake.store.values = {{"waitansewer", "abc"}, {"CURRCOMM", "/dev/ttyS0"}};
    AppSettings(fake.store).WriteMissingDefaults(kEnvironment.userDataFolder);
    EXPECT_EQ(fake.store.values["waitansewer"], "abc");
    EXPECT_EQ(fake.store.values["CURRCOMM"], "/dev/ttyS0");
    // Names are matched without regard to case. A second entry under the usual spelling would
    // leave two values for one setting.
    EXPECT_EQ(fake.store.values.count("WaitAnsewer"), 0u);
    AppSettings settings(fake.store);
    EXPECT_EQ(settings.ReadAppSetting("CurrComm"), "/dev/ttyS0");
}

struct TimeoutCase {
    const char* name;
    const char* value;
    int seconds;
    // What the settings hold afterwards.
    const char* stored;
    // True when a box tells the user, which happens for a text that cannot be read as a number. A
    // number out of range is replaced without a message.
    bool named;
};

// No stored value can keep the program from starting: a text that is no number is named in
// the conversion box, and it and a value out of range are replaced by the default.
TEST(StartUp, ATimeoutThatIsNoNumberOrOutOfRangeStartsWithItsDefault) {
    // The cases sit on the edges of the ranges: for the clear time 86400 is taken and 86401 is
    // not, for the answer wait 1 is taken and 0 is not. "6O" ends in a letter, and " 60" fails for
    // its leading blank.
    const TimeoutCase cases[] = {
        {"MainTableClearTimeOut", "", 60, "60", true},
        {"MainTableClearTimeOut", "6O", 60, "60", true},
        {"WaitAnsewer", "1.5", 60, "60", true},
        {"WaitAnsewer", " 60", 60, "60", true},
        {"WaitAnsewer", "abc", 60, "60", true},
        {"MainTableClearTimeOut", "0", 60, "60", false},
        {"WaitAnsewer", "0", 60, "60", false},
        {"WaitAnsewer", "-5", 60, "60", false},
        {"WaitAnsewer", "3000000", 60, "60", false},
        {"MainTableClearTimeOut", "86401", 60, "60", false},
        {"MainTableClearTimeOut", "10", 10, "10", false},
        {"MainTableClearTimeOut", "86400", 86400, "86400", false},
        {"WaitAnsewer", "1", 1, "1", false},
        {"WaitAnsewer", "3600", 3600, "3600", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        test::FakePlatform fake;
        fake.store.values[c.name] = c.value;
        ConfiguratorApp app(fake.platform, kEnvironment);
        TMainForm& form = *app.MainForm;
        const bool clear = std::string(c.name) == "MainTableClearTimeOut";
        EXPECT_EQ(clear ? form.clearTimeoutSeconds() : form.answerWaitLimit(), c.seconds);
        EXPECT_EQ(fake.store.values[c.name], c.stored);
        if (c.named) {
            // An ASSERT, because the lines below index shown[0] and must not run on an empty list.
            ASSERT_EQ(fake.prompts.shown.size(), 1u);
            EXPECT_EQ(fake.prompts.shown[0].caption, "Конфигуратор ТЛ7Р::Влагомеры");
            EXPECT_EQ(fake.prompts.shown[0].text,
                      std::string("'") + c.value + "' не является допустимым целым числом\n" +
                          "Параметр " + c.name + ": взято значение по умолчанию 60.");
        } else {
            EXPECT_TRUE(fake.prompts.shown.empty());
        }
    }
}

// After one run under sudo the settings file belongs to root: start-up only reads what it
// does not change, so it still starts, and a repair it cannot store costs nothing but the store.
TEST(StartUp, AReadOnlySettingsStoreDoesNotStopStartUp) {
    // "060" reads as 60 but is not the text that 60 is stored as, so it is repaired just as "0"
    // is. "60" needs no write.
    for (const char* clearTimeout : {"60", "060", "0"}) {
        SCOPED_TRACE(clearTimeout);
        test::FakePlatform fake;
        fake.store.values["MainTableClearTimeOut"] = clearTimeout;
        fake.store.readOnly = true;
        ConfiguratorApp app(fake.platform, kEnvironment);
        TMainForm& form = *app.MainForm;
        form.Started();
        fake.timers.advance(1000);
        EXPECT_EQ(form.clearTimeoutSeconds(), 60);
        EXPECT_TRUE(app.line->receiving());
        EXPECT_EQ(form.statusBar().text(panel::kPortName), "/dev/ttyUSB0");
        EXPECT_TRUE(fake.prompts.shown.empty()) << fake.prompts.texts().front();
        const bool repaired = std::string(clearTimeout) != "60";
        // writes counts attempts, including those the read-only store refuses, so 1 means that
        // start-up tried once and went on.
        EXPECT_EQ(fake.store.writes["MainTableClearTimeOut"], repaired ? 1 : 0);
        EXPECT_EQ(fake.store.writes.count("CurrCOMM"), 0u) << "the port opened is the one saved";
        EXPECT_EQ(fake.store.writes.count("BaudRate"), 0u);
    }
}

TEST(StartUp, ReadsItsSettingsIntoTheWindow) {
    const TemporaryUserData userData;
    test::FakePlatform fake;
    fake.store.values["MainTableClearTimeOut"] = "060";
    // Unlike a timeout, an address that is no number is not replaced: it is shown as stored.
    fake.store.values["AdrBO"] = "abc";
    // An empty path and a missing one, as for DataPath below, both lead to the default folder
    // under the user data.
    fake.store.values["SettingsPath"] = "";
    fake.store.values.erase("DataPath");
    fake.locale.separator = ',';
    ConfiguratorApp app(fake.platform, userData.environment());
    const TMainForm& form = *app.MainForm;
    EXPECT_EQ(fake.store.values["MainTableClearTimeOut"], "60");
    EXPECT_EQ(form.clearTimeoutSeconds(), 60);
    EXPECT_EQ(app.MainForm->statusBar().text(panel::kUnitAddress), "abc");
    EXPECT_EQ(app.SetAdrBOForm->AdrBOText, "abc");
    EXPECT_EQ(form.settingsFolder(), userData.folder() + "/Settings");
    EXPECT_EQ(form.dataFolder(), userData.folder() + "/Data");
    EXPECT_EQ(form.decimalSeparator(), ',');
    EXPECT_EQ(form.caption(), "Настройка и отладка системы ТЛ-7Р::Влагомер");
    EXPECT_EQ(app.creationOrder(),
              (std::vector<std::string>{
                  "TMainForm", "TSetAdrBOForm", "TChangeAdrBOForm", "TCOMMPortForm", "TConstBOForm",
                  "TfrmProgressBar", "TRelaySettingsForm", "TDataRSForm", "TSetDateTimeForm",
                  "TTarTabForm", "TSensorConstForm", "TfrmKRTInfo", "TfrmMinimunAutoSet"}));
}

TEST(StartUp, MaximizesAfterHalfASecondAndOpensTheSavedPortAfterOne) {
    test::FakePlatform fake;
    ConfiguratorApp app(fake.platform, kEnvironment);
    TMainForm& form = *app.MainForm;
    form.Started();
    // 499 + 1 reaches the 500 ms of maximizing, and another 499 + 1 the 1000 ms of opening the
    // port, so a step that came a millisecond early would be caught.
    fake.timers.advance(499);
    EXPECT_FALSE(form.maximized());
    fake.timers.advance(1);
    EXPECT_TRUE(form.maximized());
    fake.timers.advance(499);
    EXPECT_TRUE(fake.port.openCalls.empty());
    fake.timers.advance(1);
    EXPECT_EQ(fake.port.openCalls, (std::vector<std::string>{"/dev/ttyUSB0@19200"}));
    EXPECT_TRUE(app.line->receiving());
    fake.timers.advance(5000);
    EXPECT_EQ(fake.port.openCalls.size(), 1u) << "the saved port is opened once";
}

TEST(StartUp, WithoutASavedPortAsksForOne) {
    for (bool yes : {true, false}) {
        test::FakePlatform fake;
        fake.store.values["CurrCOMM"] = "n/a";
        ConfiguratorApp app(fake.platform, kEnvironment);
        app.MainForm->Started();
        fake.prompts.answers = {yes};
        fake.timers.advance(1000);
        EXPECT_EQ(fake.prompts.texts(), (std::vector<std::string>{"СОМ порт не выбран. Выбрать?"}));
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Information);
        EXPECT_EQ(app.COMMPortForm->visible(), yes);
        // Yes opens the port window and blanks the name; No leaves the stored "n/a" in place.
        // Neither answer opens a port by itself.
        EXPECT_EQ(app.MainForm->statusBar().text(panel::kPortName), yes ? "" : "n/a");
        EXPECT_TRUE(fake.port.openCalls.empty());
    }
}

// The unit's loader asks for the programmer: Yes gives the line to the program the machine
// starts, after the port has had its moment to close, and the configurator ends.
TEST(StartUp, TheLoadersSignalHandsTheLineToTheProgrammer) {
    test::FakePlatform fake;
    ConfiguratorApp app(fake.platform, kEnvironment);
    bool quit = false;
    app.MainForm->quitRequested.connect([&] { quit = true; });
    ASSERT_TRUE(app.MainForm->OpenPort("/dev/ttyUSB0", "19200"));
    app.MainForm->loaderMode().set(true);
    fake.prompts.answers = {true};
    // With loader mode set, the received "Y" is the signal that brings up the question, and the
    // queued Yes answers it.
    fake.port.feed("Y");
    fake.timers.runPending();
    EXPECT_EQ(fake.prompts.texts(), (std::vector<std::string>{"Запустить загрузчик?"}));
    // The port has to be closed already here, before the delay starts to run, because the program
    // launched after it takes over the same line.
    EXPECT_FALSE(fake.port.isOpen());
    fake.timers.advance(ProgrammerLauncher::kPortReleaseDelayMs);
    EXPECT_EQ(fake.launcher.started, std::vector<std::string>{"AVRprog.exe"});
    EXPECT_TRUE(quit);
}

TEST(MainMenu, StartsWithTheDesignedChecksAndHiddenItems) {
    test::FakePlatform fake;
    ConfiguratorApp app(fake.platform, kEnvironment);
    MenuModel& menu = app.MainForm->menu();
    for (const char* name : {"MMShortTableVisible", "MMBOActive", "MMAutoDefineAdrBO"}) {
        EXPECT_TRUE(menu.item(name).checked) << name;
    }
    for (const char* name : {"MMTarTab", "MMExitBootLoader"}) {
        EXPECT_FALSE(menu.item(name).visible) << name;
    }
    // The two items answer a click differently: MMAutoDefineAdrBO loses its check, while
    // MMShortTableVisible stays checked.
    menu.click("MMAutoDefineAdrBO");
    EXPECT_FALSE(menu.item("MMAutoDefineAdrBO").checked);
    menu.click("MMShortTableVisible");
    EXPECT_TRUE(menu.item("MMShortTableVisible").checked);
    bool quit = false;
    app.MainForm->quitRequested.connect([&] { quit = true; });
    menu.click("MMExit");
    EXPECT_TRUE(quit);
}

TEST(AppSettingsStore, AFailedWriteAbandonsTheHandlerWithAMessage) {
    test::FakePlatform fake;
    ConfiguratorApp app(fake.platform, kEnvironment);
    // Set after the app is built, so that the failure comes from this one write and not from
    // start-up.
    fake.store.readOnly = true;
    EXPECT_THROW(app.MainForm->settings().WriteAppSetting("AdrBO", "2"), SettingsWriteError);
    // What is there already is not written again, so confirming it cannot fail.
    fake.store.writes.clear();
    // The name differs from the stored one in case alone and the value is the same, so the store
    // is not asked to write and its refusal never comes into play.
    EXPECT_NO_THROW(app.MainForm->settings().WriteAppSetting("adrbo", "1"));
    EXPECT_TRUE(fake.store.writes.empty());
}

} // namespace
} // namespace tl7r
