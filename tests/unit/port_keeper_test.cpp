/*
 * Takes the open port away and checks how the program gets it back. A loss stops receiving, shows
 * one box and starts a retry every kRetryMs; a retry opens the port at the same speed and resumes
 * receiving, or fails without a word. The retries end when the port is open again or when the user
 * closes it or chooses another. fake.port.openCalls shows which name was tried and how often.
 */
#include "shell_windows_fixture.h"

namespace tl7r {
namespace {

using test::frameText;

constexpr int kRetryMs = PortKeeper::kRetryIntervalMs;

// The port opened from the fixture is lost; the adapter is missing until the test plugs
// it in again.
class PortKeeperTest : public test::ShellWindowsFixture {
protected:
    // The refusal is set up before unplug(), so that the port is already missing when the loss is
    // handled. Clearing openCalls first leaves only the tries made from the loss on.
    void loseThePort() {
        fake.port.refuseOpen = true;
        fake.port.openFailure = PortOpenFailure::NotFound;
        fake.port.openCalls.clear();
        fake.port.unplug("устройство отключено");
    }
    void plugBackIn() { fake.port.refuseOpen = false; }
    std::size_t boxes() const { return fake.prompts.shown.size(); }
    std::string stored(const std::string& name) { return fake.store.values[name]; }
    const std::string& connection() { return main().statusBar().text(panel::kConnection); }
};

// The loss itself opens nothing; the first try comes one interval later. Three failed tries and
// the successful fourth make four calls, and ten more intervals add none.
TEST_F(PortKeeperTest, ALossIsToldOnceRetriedQuietlyAndReceivingResumes) {
    loseThePort();
    fake.port.unplug("устройство отключено"); // the dead port complains again
    // Asserted, since the next check reads the first box.
    ASSERT_EQ(boxes(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].text,
              "Связь с портом /dev/ttyUSB0 потеряна: устройство отключено.\n"
              "Программа восстановит связь сама, когда порт появится.");
    EXPECT_FALSE(app.line->receiving());
    EXPECT_EQ(panel(panel::kPortName), "n/a");
    EXPECT_TRUE(main().statusBar().panel(panel::kConnection).warning);

    fake.timers.advance(3 * kRetryMs);
    EXPECT_EQ(fake.port.openCalls, (std::vector<std::string>(3, "/dev/ttyUSB0@19200")));
    EXPECT_EQ(boxes(), 1u) << "no box per failed try";

    plugBackIn();
    fake.timers.advance(kRetryMs);
    EXPECT_TRUE(fake.port.isOpen());
    EXPECT_FALSE(main().Reconnecting());
    EXPECT_TRUE(app.line->receiving());
    EXPECT_EQ(panel(panel::kPortName), "/dev/ttyUSB0");
    // An open port is not yet a unit that answers: the panel changes only after a good frame has
    // arrived.
    EXPECT_EQ(connection(), "нет ответа");
    receive(frameText("0133FFCD"));
    EXPECT_EQ(connection(), "ответ 0 с назад");
    fake.timers.advance(10 * kRetryMs);
    EXPECT_EQ(fake.port.openCalls.size(), 4u) << "retries end with the reopen";

    // The successful reopen has ended the first loss, so this one gets its own box.
    fake.port.unplug("устройство отключено");
    EXPECT_EQ(boxes(), 2u) << "a new loss is told again";
}

// No machine lists a gateway among its ports: a dropped connection is tried again by its name,
// and the saved port stays the gateway while it is unreachable.
TEST_F(PortKeeperTest, AGatewayNobodyListsIsReconnectedByItsName) {
    // The ports list is left without this name, so a retry that waited for it to be listed would
    // make no call here.
    const std::string gateway = "rfc2217://10.0.0.7:4001";
    ASSERT_TRUE(main().OpenPort(gateway, "19200"));
    fake.port.refuseOpen = true;
    fake.port.openFailure = PortOpenFailure::Unreachable;
    fake.port.openCalls.clear();
    fake.port.unplug("сервер порта закрыл соединение");
    ASSERT_EQ(boxes(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].text,
              PortKeeper::LossText(gateway, "сервер порта закрыл соединение"));
    fake.timers.advance(2 * kRetryMs);
    EXPECT_EQ(fake.port.openCalls, (std::vector<std::string>(2, gateway + "@19200")));
    plugBackIn();
    fake.timers.advance(kRetryMs);
    EXPECT_TRUE(fake.port.isOpen());
    EXPECT_EQ(panel(panel::kPortName), gateway);
    EXPECT_EQ(stored("CurrCOMM"), gateway);
    EXPECT_EQ(boxes(), 1u);
}

// Each case loses the port again and then acts as the user would. The port is still refused while
// the action runs, so the choice of another port fails too, and even that failed choice ends the
// retries.
TEST_F(PortKeeperTest, TheUsersOwnCloseOrChoiceEndsTheRetries) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"closed by hand", [this] { main().ClosePort(); }},
        {"programmer's close", [this] { app.line->close(); }},
        {"another port chosen",
         [this] {
             click("MMTerminal");
             app.COMMPortForm->COMMText = "/dev/ttyS1";
             app.COMMPortForm->BtnOkClick();
         }},
    };
    for (const auto& [what, act] : cases) {
        main().OpenPort("/dev/ttyUSB0", "19200");
        loseThePort();
        act();
        // Cleared after the action, because choosing another port makes an open call of its own.
        fake.port.openCalls.clear();
        // With the port available again, a retry still running would reopen it and be noticed.
        plugBackIn();
        fake.timers.advance(5 * kRetryMs);
        EXPECT_FALSE(main().Reconnecting()) << what;
        EXPECT_TRUE(fake.port.openCalls.empty()) << what;
    }
}

// The serial number seen when the port was opened identifies the adapter, and the device name does
// not. A listed /dev/ttyUSB0 with another serial number is left alone; the right number under
// /dev/ttyUSB1 is opened, and that name is saved.
TEST_F(PortKeeperTest, AnAdapterWithASerialNumberIsFoundUnderItsNewName) {
    ports.ports = {{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI", ""}};
    ASSERT_TRUE(main().OpenPort("/dev/ttyUSB0", "19200"));
    loseThePort();
    plugBackIn();
    // Another adapter has taken the old name; ours is not back yet: nothing is opened.
    ports.ports = {{"/dev/ttyUSB0", "CP2102", "Silicon Labs", "0001", ""}};
    fake.timers.advance(2 * kRetryMs);
    EXPECT_TRUE(fake.port.openCalls.empty());

    ports.ports.push_back({"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "A50285BI", ""});
    fake.timers.advance(kRetryMs);
    EXPECT_EQ(fake.port.openCalls, (std::vector<std::string>{"/dev/ttyUSB1@19200"}));
    EXPECT_EQ(panel(panel::kPortName), "/dev/ttyUSB1");
    EXPECT_EQ(stored("CurrCOMM"), "/dev/ttyUSB1") << "the next start finds it at once";
    EXPECT_TRUE(app.line->receiving());
}

// The port was opened by its stable name, which still leads to the adapter. Retry and saved
// setting therefore keep that name and do not switch to /dev/ttyUSB1.
TEST_F(PortKeeperTest, AStableNameIsKeptWhenTheDeviceBehindItChanges) {
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    ports.ports = {{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI", byId}};
    ASSERT_TRUE(main().OpenPort(byId, "19200"));
    loseThePort();
    plugBackIn();
    ports.ports = {{"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "A50285BI", byId}};
    fake.timers.advance(kRetryMs);
    EXPECT_EQ(fake.port.openCalls, (std::vector<std::string>{byId + "@19200"}));
    EXPECT_EQ(stored("CurrCOMM"), byId);
}

// Three requests are unanswered when the port goes. Both with an onStop are told PortLost at once,
// and the one without a callback ends silently.
TEST_F(PortKeeperTest, WhatWaitsOnTheLineEndsWithTheLossNotWithTimeOuts) {
    std::vector<StopReason> stops;
    for (const std::uint8_t command : {std::uint8_t{50}, std::uint8_t{81}}) {
        ExchangeRequest request;
        request.command = command;
        request.onStop = [&stops](const ExchangeStop& stop) { stops.push_back(stop.reason); };
        app.line->submit(std::move(request));
    }
    ExchangeRequest unheard;
    unheard.command = 53;
    unheard.what = "Константы БО";
    app.line->submit(std::move(unheard));

    loseThePort();
    EXPECT_EQ(stops, (std::vector<StopReason>{StopReason::PortLost, StopReason::PortLost}));
    EXPECT_FALSE(app.line->busy());
    // Half an interval stays short of the first retry, so a second box could come only from a
    // request that outlived the loss.
    fake.timers.advance(kRetryMs / 2);
    EXPECT_EQ(boxes(), 1u) << "the loss box tells it; no 'КРТ не отвечает' follows";
}

// The full device name, the full stable name and the last part of the device name all match. The
// last part of a stable name does not, and an empty name finds nothing; both give null.
TEST(FindPort, ANameMeansADeviceItsStableNameOrItsBareDeviceName) {
    const std::vector<PortDescription> ports{
        {"/dev/ttyUSB0", "", "", "A1", "/dev/serial/by-id/usb-A1"},
        {"/dev/ttyS0", "", "", "", ""},
        {"COM3", "", "", "", ""}};
    const std::pair<std::string, const char*> cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-A1", "/dev/ttyUSB0"},
        {"ttyS0", "/dev/ttyS0"},
        {"COM3", "COM3"},
        {"usb-A1", nullptr},
        {"/dev/ttyUSB1", nullptr},
        {"", nullptr}};
    for (const auto& [name, expected] : cases) {
        const PortDescription* found = FindPort(ports, name);
        if (expected == nullptr) {
            EXPECT_EQ(found, nullptr) << name;
        } else {
            // Asserted because the next line dereferences the result.
            ASSERT_NE(found, nullptr) << name;
            EXPECT_EQ(found->name, expected) << name;
        }
    }
}

} // namespace
} // namespace tl7r
