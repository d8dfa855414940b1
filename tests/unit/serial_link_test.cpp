/*
 * Drives the serial line through a scripted port, hand-moved timers and scripted prompts, covering
 * sending, receiving, opening and losing the port. Outgoing requests pass the loader guard before
 * they reach the port; incoming text is decoded into dispatched answers or, in loader mode,
 * watched for the unit's 'Y'. State carries over inside a test, so taking the written bytes and
 * clearing the shown prompts separate one step from the next.
 */
#include "link_fixture.h"

#include <gtest/gtest.h>

namespace tl7r {
namespace {

using test::frameText;

class SerialLinkTest : public test::LinkFixture {
protected:
    // A request to the unit at address 1, as the fixture's settings give it.
    void send(std::uint8_t command, std::vector<std::uint8_t> data = {}) {
        formLine.send(command, data);
    }
};

TEST_F(SerialLinkTest, SendFrameWritesTheEncodedRequestAndFlashesTx) {
    // The last byte before CR LF brings the sum to zero modulo 256: 01 + 33 + FF is 133 hex, whose
    // low byte 33 needs CD.
    send(0x33, {0xFF});
    EXPECT_EQ(fake.port.takeWritten(), ":0133FFCD\r\n");
    EXPECT_TRUE(form.lights().TXBar.isLit());
    fake.timers.advance(100);
    EXPECT_FALSE(form.lights().TXBar.isLit());
}

TEST_F(SerialLinkTest, LoaderGuardAsksAndSendsExitByteFirstOnYes) {
    for (bool yes : {false, true}) {
        form.loaderMode().set(true);
        // Puts out the light left burning by the previous pass, so the check below sees this
        // send's own flash.
        form.lights().TXBarTimerTimer();
        fake.prompts.answers = {yes};
        send(0x32);
        EXPECT_TRUE(form.lights().TXBar.isLit()) << "TX flashes even when nothing is sent";
        ASSERT_EQ(fake.prompts.shown.size(), 1u);
        EXPECT_EQ(fake.prompts.shown[0].text,
                  "Блок КРТ находится в режиме загрузчика программ.\nПерейте в рабочий режим?");
        // On yes, 'E' goes ahead of the frame and the user need not repeat the request; on no,
        // neither is written and loader mode stays on.
        EXPECT_EQ(fake.port.takeWritten(), yes ? "E:0132CD\r\n" : "");
        EXPECT_EQ(form.loaderMode().isOn(), !yes);
        EXPECT_EQ(form.menu().item("MMBootLoader").visible, yes);
        fake.prompts.shown.clear();
    }
}

TEST_F(SerialLinkTest, LoaderSignalIsAcknowledgedAndTheRestOfTheReadDiscarded) {
    int launches = 0;
    form.programmerRequested.connect([&] { ++launches; });
    receive("Y:0133FFCD\r\n");
    EXPECT_TRUE(dispatched.size() == 1 && fake.port.takeWritten().empty())
        << "a 'Y' outside loader mode is an ordinary byte";

    form.loaderMode().set(true);
    fake.prompts.answers = {true};
    // The same text as before, now in loader mode: 'Y' draws '@' and the frame behind it is
    // dropped, so the dispatched count stays at the one from the first read.
    receive("Y:0133FFCD\r\n");
    EXPECT_EQ(fake.port.takeWritten(), "@");
    EXPECT_EQ(fake.port.purgeCount, 1);
    EXPECT_EQ(fake.prompts.texts(), (std::vector<std::string>{"Запустить загрузчик?"}));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(dispatched.size(), 1u);
    EXPECT_TRUE(form.loaderMode().isOn());
}

// Each failure asks the user for something else, so each has its own words; only a device
// that is merely missing (an adapter not plugged in yet) keeps its place in the settings.
TEST_F(SerialLinkTest, AFailedOpenSaysWhyAndForgetsThePortOnlyWhenItIsNotJustMissing) {
    struct Case {
        PortOpenFailure failure;
        const char* text;
        const char* saved;
    };
    const Case cases[] = {
        {PortOpenFailure::Busy, "Порт занят", "n/a"},
        {PortOpenFailure::NotFound, "Порт не найден", "/dev/ttyUSB0"},
        {PortOpenFailure::NoAccess,
#ifdef _WIN32
         "Нет доступа к порту",
#else
         "Нет доступа к порту\nПользователь должен входить в группу dialout: sudo usermod -aG "
         "dialout <имя пользователя>, затем выйти из системы и войти снова.",
#endif
         "n/a"},
        {PortOpenFailure::Unreachable, "Нет связи с сервером порта (scripted)", "/dev/ttyUSB0"},
        {PortOpenFailure::Other, "Не удалось открыть порт (scripted)", "n/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The stored port differs from the one being opened, so a kept entry shows that the old
        // choice survived and the refused one was not saved.
        fake.store.values["CurrCOMM"] = "/dev/ttyUSB0";
        fake.prompts.shown.clear();
        fake.port.refuseOpen = true;
        fake.port.openFailure = c.failure;
        EXPECT_FALSE(form.OpenPort("/dev/ttyUSB1", "115200"));
        EXPECT_EQ(fake.prompts.texts(), (std::vector<std::string>{c.text}));
        EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
        EXPECT_EQ(form.statusBar().text(panel::kPortName), "n/a");
        EXPECT_EQ(fake.store.values["CurrCOMM"], c.saved);
    }

    fake.port.refuseOpen = false;
    EXPECT_TRUE(form.OpenPort("/dev/ttyUSB1", "115200"));
    EXPECT_EQ(fake.store.values["CurrCOMM"], "/dev/ttyUSB1");
    EXPECT_EQ(fake.store.values["BaudRate"], "115200");
    EXPECT_EQ(form.statusBar().text(panel::kPortName), "/dev/ttyUSB1");
}

TEST_F(SerialLinkTest, ALostAdapterClosesThePortWithOneBoxAndCanBeReopened) {
    fake.port.unplug("device removed");
    fake.port.unplug("device removed");
    // Three signs of one loss, two unplug notices and a failing write, must end in a single box.
    fake.port.failWrites = true;
    send(0x32);
    EXPECT_FALSE(fake.port.isOpen());
    EXPECT_FALSE(formLine.receiving());
    EXPECT_EQ(form.statusBar().text(panel::kPortName), "n/a");
    ASSERT_EQ(fake.prompts.shown.size(), 1u);
    EXPECT_EQ(fake.prompts.shown[0].icon, PromptIcon::Error);
    EXPECT_NE(fake.prompts.shown[0].text.find("/dev/ttyUSB0"), std::string::npos);
    EXPECT_NE(fake.prompts.shown[0].text.find("device removed"), std::string::npos);

    fake.port.failWrites = false;
    // Reopening restores reception and also rearms the loss report, so the unplug further down
    // brings a second box.
    ASSERT_TRUE(form.OpenPort("/dev/ttyUSB0", "19200"));
    receive(frameText("0133FFCD"));
    EXPECT_EQ(answerBytes(), (std::vector<int>{0x33}));
    fake.port.unplug("device removed");
    EXPECT_EQ(fake.prompts.shown.size(), 2u) << "a new connection reports its own loss";
}

} // namespace
} // namespace tl7r
