#include "core/foundation/handler_error.h"
#include "core/shell/configurator_app.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

namespace tl7r {
namespace {

const StartupEnvironment kEnvironment{"/home/engineer/.local/share/ConfigTL7R_VL"};

TEST(StartUp, AFreshInstallGetsItsDefaultsAndStarts) {
    test::FakePlatform fake;
    fake.store.values.clear();
    AppSettings(fake.store).WriteMissingDefaults(kEnvironment.userDataFolder);
    const std::map<std::string, std::string> expected = {
        {"AdrBO", "1"},
        {"BaudRate", "19200"},
        {"CurrCOMM", "n/a"},
        {"DataPath", "/home/engineer/.local/share/ConfigTL7R_VL/Data"},
        {"MainTableClearTimeOut", "60"},
        {"SettingsPath", "/home/engineer/.local/share/ConfigTL7R_VL/Settings"},
        {"WaitAnsewer", "60"},
    };
    EXPECT_EQ(fake.store.values, expected);
    ConfiguratorApp app(fake.platform, kEnvironment);
    EXPECT_EQ(app.MainForm->statusBar().text(panel::kUnitAddress), "1");
}

TEST(StartUp, DefaultsNeverOverwriteWhatIsStoredWhateverItsCase) {
    test::FakePlatform fake;
    fake.store.values = {{"waitansewer", "abc"}, {"CURRCOMM", "/dev/ttyS0"}};
    AppSettings(fake.store).WriteMissingDefaults(kEnvironment.userDataFolder);
    EXPECT_EQ(fake.store.values["waitansewer"], "abc");
    EXPECT_EQ(fake.store.values["CURRCOMM"], "/dev/ttyS0");
    EXPECT_EQ(fake.store.values.count("WaitAnsewer"), 0u);
    AppSettings settings(fake.store);
    EXPECT_EQ(settings.ReadAppSetting("CurrComm"), "/dev/ttyS0");
}

struct BadSettingCase {
    const char* name;
    const char* value;
};

TEST(StartUp, ANonIntegerTimeoutEndsStartUpWithTheConversionError) {
    const BadSettingCase cases[] = {
        {"MainTableClearTimeOut", ""},
        {"MainTableClearTimeOut", "6O"},
        {"WaitAnsewer", "1.5"},
        {"WaitAnsewer", " 60"},
    };
    for (const auto& c : cases) {
        test::FakePlatform fake;
        fake.store.values[c.name] = c.value;
        try {
            ConfiguratorApp app(fake.platform, kEnvironment);
            ADD_FAILURE() << c.name << "=" << c.value << " started";
        } catch (const ConversionError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("'") + c.value + "' is not a valid integer value");
        }
    }
}

TEST(StartUp, ReadsItsSettingsIntoTheWindow) {
    test::FakePlatform fake;
    fake.store.values["MainTableClearTimeOut"] = "060";
    fake.store.values["AdrBO"] = "abc";
    fake.store.values["SettingsPath"] = "";
    fake.store.values.erase("DataPath");
    fake.locale.separator = ',';
    ConfiguratorApp app(fake.platform, kEnvironment);
    const TMainForm& form = *app.MainForm;
    EXPECT_EQ(fake.store.values["MainTableClearTimeOut"], "60");
    EXPECT_EQ(form.clearTimeoutSeconds(), 60);
    EXPECT_EQ(app.MainForm->statusBar().text(panel::kUnitAddress), "abc");
    EXPECT_EQ(app.SetAdrBOForm->AdrBOText, "abc");
    EXPECT_EQ(form.settingsFolder(), "/home/engineer/.local/share/ConfigTL7R_VL/Settings");
    EXPECT_EQ(form.dataFolder(), "/home/engineer/.local/share/ConfigTL7R_VL/Data");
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
    fake.timers.advance(499);
    EXPECT_FALSE(form.maximized());
    fake.timers.advance(1);
    EXPECT_TRUE(form.maximized());
    fake.timers.advance(499);
    EXPECT_TRUE(fake.port.openCalls.empty());
    fake.timers.advance(1);
    EXPECT_EQ(fake.port.openCalls, (std::vector<std::string>{"/dev/ttyUSB0@19200"}));
    EXPECT_TRUE(form.receiveLoop().isReceiving());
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
        EXPECT_EQ(app.MainForm->statusBar().text(panel::kPortName), yes ? "" : "n/a");
        EXPECT_TRUE(fake.port.openCalls.empty());
    }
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
    fake.store.readOnly = true;
    EXPECT_THROW(app.MainForm->settings().WriteAppSetting("AdrBO", "2"), SettingsWriteError);
}

} // namespace
} // namespace tl7r
