/*
 * Drives the port settings dialog in the running shell, with a fake port, settings store and
 * prompts behind it. Showing the dialog loads its fields. OK opens the port first, then converts
 * and passes on the two time-outs one after the other, and stores them only when both are good; a
 * failure on the way leaves the dialog open with a box. Cancel stores nothing.
 */
#include "core/foundation/handler_error.h"
#include "shell_windows_fixture.h"

namespace tl7r {
namespace {

// The constructor opens the dialog through the menu, so each test starts with it shown and with
// the port that the shell opened at start.
class PortDialog : public test::ShellWindowsFixture {
protected:
    PortDialog() { click("MMTerminal"); }

    TCOMMPortForm& dialog() { return *app.COMMPortForm; }
    std::string stored(const std::string& name) { return fake.store.values[name]; }
};

// The store is changed behind the dialog's back and a speed is picked without OK. Showing it again
// must take the three saved settings but the speed of the open port, 19200, and drop both the
// picked 115200 and the saved 9600.
TEST_F(PortDialog, ShowingReloadsPortTimeoutsAndTheBaudRateInUse) {
    fake.store.values["CurrCOMM"] = "/dev/ttyS3";
    fake.store.values["WaitAnsewer"] = "30";
    fake.store.values["MainTableClearTimeOut"] = "45";
    fake.store.values["BaudRate"] = "9600";
    dialog().cbBaudRate = "115200";
    dialog().Hide();
    click("MMTerminal");
    EXPECT_TRUE(dialog().visible());
    EXPECT_EQ(dialog().COMMText, "/dev/ttyS3");
    EXPECT_EQ(dialog().txtWaitAnsewer, "30");
    EXPECT_EQ(dialog().TimeOutMesData, "45");
    // OK reopens at the speed shown: it is the open port's, not the last one picked here.
    EXPECT_EQ(dialog().cbBaudRate, "19200");

    dialog().Hide();
    // With the port closed there is no speed in use, so the saved one is shown.
    main().ClosePort();
    click("MMTerminal");
    EXPECT_EQ(dialog().cbBaudRate, "9600") << "without an open port, the saved speed";
}

TEST_F(PortDialog, OkWithAFreePortOpensItAndSavesTheSettings) {
    main().ClosePort();
    main().statusBar().setText(panel::kMessage, "old message");
    dialog().COMMText = "COM4";
    dialog().cbBaudRate = "9600";
    dialog().BtnOkClick();
    // The fake port records each attempt as name@speed.
    EXPECT_EQ(fake.port.openCalls.back(), "COM4@9600");
    EXPECT_TRUE(app.line->receiving());
    EXPECT_EQ(panel(panel::kPortName), "COM4");
    EXPECT_EQ(panel(panel::kMessage), "");
    EXPECT_EQ(stored("CurrCOMM"), "COM4");
    EXPECT_EQ(stored("BaudRate"), "9600");
    EXPECT_FALSE(dialog().visible());
    EXPECT_TRUE(fake.prompts.shown.empty());
}

// A refused open ends OK before the time-outs are looked at: the typed 15 is neither stored nor
// passed on. The name becomes "n/a" and receiving stops, although a port was open before.
TEST_F(PortDialog, OkWithABusyPortKeepsTheDialogOpenAndStopsReceiving) {
    fake.port.refuseOpen = true;
    dialog().COMMText = "COM4";
    dialog().txtWaitAnsewer = "15";
    dialog().BtnOkClick();
    EXPECT_EQ(fake.prompts.texts(), std::vector<std::string>{"Порт занят"});
    EXPECT_EQ(dialog().COMMText, "n/a");
    EXPECT_FALSE(app.line->receiving());
    EXPECT_TRUE(dialog().visible());
    EXPECT_EQ(stored("WaitAnsewer"), "60");
    EXPECT_FALSE(answerWaitLimit.has_value());
}

// Unlike a busy port, a missing one leaves the typed name in the field, so the user can plug the
// adapter in and press OK again. The saved port stays the old one.
TEST_F(PortDialog, OkWithAMissingDeviceKeepsItsNameForAnotherTry) {
    fake.port.refuseOpen = true;
    fake.port.openFailure = PortOpenFailure::NotFound;
    dialog().COMMText = "/dev/ttyUSB1";
    dialog().BtnOkClick();
    EXPECT_EQ(fake.prompts.texts(), std::vector<std::string>{"Порт не найден"});
    EXPECT_EQ(dialog().COMMText, "/dev/ttyUSB1");
    EXPECT_EQ(stored("CurrCOMM"), "/dev/ttyUSB0");
    EXPECT_TRUE(dialog().visible());
}

// The data time-out is converted and passed on before the answer time-out is read. With "30" and
// "1.5" the first therefore takes effect while the second does not, and neither is stored. Good
// values are stored as typed, so "060" stays "060" although 60 is passed on.
TEST_F(PortDialog, TimeoutsAreSavedAsTypedAndPassedOnAsNumbers) {
    struct Case {
        const char* dataTimeout;
        const char* answerTimeout;
        // An empty optional means that the value was not passed on at all.
        std::optional<int> clearTimeout;
        std::optional<int> waitLimit;
        const char* storedWait;
        const char* storedClear;
        bool closed;
        // Null leaves the wording of the box unchecked; that a box appears is checked for every
        // case that keeps the dialog open.
        const char* message = nullptr;
    };
    const char* const clearRange =
        "Таймаут ожидания данных по каналам должен быть от 10 до 86400 сек.";
    const char* const waitRange = "Таймаут ожидания ответа на CMD должен быть от 1 до 3600 сек.";
    const Case cases[] = {
        {"30", "060", 30, 60, "060", "30", true},
        {"abc", "15", std::nullopt, std::nullopt, "60", "60", false,
         "'abc' не является допустимым целым числом"},
        {"30", "1.5", 30, std::nullopt, "60", "60", false},
        {"10", "1", 10, 1, "1", "10", true},
        {"86400", "3600", 86400, 3600, "3600", "86400", true},
        {"0", "15", std::nullopt, std::nullopt, "60", "60", false, clearRange},
        {"86401", "15", std::nullopt, std::nullopt, "60", "60", false, clearRange},
        {"30", "0", 30, std::nullopt, "60", "60", false, waitRange},
        {"30", "-1", 30, std::nullopt, "60", "60", false, waitRange},
        {"30", "2147484", 30, std::nullopt, "60", "60", false, waitRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dataTimeout) + " / " + c.answerTimeout);
        // Store, limits, prompts and open calls all carry over between cases, so each one starts
        // from known values. The stored 60 differs from the good values typed, or is typed in
        // another form, which makes a write visible.
        fake.store.values["WaitAnsewer"] = "60";
        fake.store.values["MainTableClearTimeOut"] = "60";
        clearTimeout.reset();
        answerWaitLimit.reset();
        fake.prompts.shown.clear();
        fake.port.openCalls.clear();
        dialog().Show();
        // Typed after Show(), which fills these fields from the store and would overwrite them.
        dialog().TimeOutMesData = c.dataTimeout;
        dialog().txtWaitAnsewer = c.answerTimeout;
        dialog().BtnOkClick();
        EXPECT_EQ(fake.port.openCalls.size(), 1u) << "the port opens before any conversion";
        EXPECT_EQ(clearTimeout, c.clearTimeout);
        EXPECT_EQ(answerWaitLimit, c.waitLimit);
        EXPECT_EQ(stored("WaitAnsewer"), c.storedWait);
        EXPECT_EQ(stored("MainTableClearTimeOut"), c.storedClear);
        EXPECT_EQ(dialog().visible(), !c.closed);
        EXPECT_EQ(fake.prompts.shown.empty(), c.closed);
        if (c.message != nullptr) {
            EXPECT_EQ(fake.prompts.texts(), std::vector<std::string>{c.message});
        }
    }
}

TEST_F(PortDialog, CancelClosesAndChangesNothing) {
    dialog().COMMText = "COM9";
    const auto before = fake.store.values;
    dialog().BtnCancelClick();
    EXPECT_FALSE(dialog().visible());
    EXPECT_EQ(fake.store.values, before);
    // The one call is the shell's own opening at start.
    EXPECT_EQ(fake.port.openCalls.size(), 1u);
}

// The second argument adds COM1 to COM15 after the reported ports and skips those already
// reported. Here COM3 appears once, giving 2 + 14 = 16 names.
TEST_F(PortDialog, ListsTheReportedPortsAndOnWindowsTheComNames) {
    const std::vector<PortDescription> reported{{"/dev/ttyUSB0", "FT232R USB UART", "", "", ""},
                                                {"COM3", "USB Serial Port", "", "", ""}};
    const auto plain = TCOMMPortForm::PortChoices(reported, false);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].label, "/dev/ttyUSB0 — FT232R USB UART");
    EXPECT_EQ(plain[0].value, "/dev/ttyUSB0");

    // A saved port the system does not list is absent only when it is not the open one.
    EXPECT_EQ(TCOMMPortForm::PortChoices(reported, false, "/tmp/unit-port", false).back().label,
              "/tmp/unit-port (нет)");
    EXPECT_EQ(TCOMMPortForm::PortChoices(reported, false, "/tmp/unit-port", true).back().label,
              "/tmp/unit-port");

    const auto windows = TCOMMPortForm::PortChoices(reported, true);
    std::vector<std::string> names;
    for (const auto& port : windows) {
        names.push_back(port.value);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"/dev/ttyUSB0", "COM3", "COM1", "COM2", "COM4",
                                               "COM5", "COM6", "COM7", "COM8", "COM9", "COM10",
                                               "COM11", "COM12", "COM13", "COM14", "COM15"}));
}

// A choice takes the stable name as its value when there is one, otherwise the device name. Its
// label adds the description, or the manufacturer if that is empty, or nothing if both are.
TEST_F(PortDialog, AnAdapterIsChosenByItsStableNameAndTheSavedPortIsListedWhenAbsent) {
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    ports.ports = {{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI", byId},
                   {"/dev/ttyACM0", "", "Arduino (www.arduino.cc)", "", ""},
                   {"/dev/ttyS0", "", "", "", ""}};
    struct Case {
        const char* saved;
        std::vector<std::pair<std::string, std::string>> choices; // value, label
    };
    const std::vector<std::pair<std::string, std::string>> listed{
        {byId, "/dev/ttyUSB0 — FT232R USB UART (" + byId + ")"},
        {"/dev/ttyACM0", "/dev/ttyACM0 — Arduino (www.arduino.cc)"},
        {"/dev/ttyS0", "/dev/ttyS0"}};
    // Only a saved port that matches no reported one adds an entry. A device name whose choice
    // carries the stable name still matches, and "n/a" adds nothing.
    auto withAbsent = listed;
    withAbsent.emplace_back("/dev/ttyUSB3", "/dev/ttyUSB3 (нет)");
    // On Windows the dialog offers the classic COM names after these (the test above).
    const auto onThisSystem = [](std::vector<std::pair<std::string, std::string>> choices) {
#ifdef _WIN32
        for (int number = 1; number <= 15; ++number) {
            const std::string com = "COM" + std::to_string(number);
            choices.emplace_back(com, com);
        }
#endif
        return choices;
    };
    const Case cases[] = {
        {"/dev/ttyUSB3", onThisSystem(withAbsent)},
        {"/dev/ttyUSB0", onThisSystem(listed)}, // reported, though saved by its device name
        {byId.c_str(), onThisSystem(listed)},
        {"n/a", onThisSystem(listed)},
    };
    for (const auto& c : cases) {
        fake.store.values["CurrCOMM"] = c.saved;
        // The list is built when the dialog is shown, so it has to be hidden and opened again for
        // each saved name.
        dialog().Hide();
        click("MMTerminal");
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto& choice : dialog().COMMChoices()) {
            shown.emplace_back(choice.value, choice.label);
        }
        EXPECT_EQ(shown, c.choices) << c.saved;
        EXPECT_EQ(dialog().COMMText, c.saved) << "free text stays what was saved";
    }
}

} // namespace
} // namespace tl7r
