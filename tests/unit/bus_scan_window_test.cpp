/*
 * Runs the bus scan window on fake timers, port, prompts and store, with the constructor's
 * frameSent handler playing the units on the line. The handler only leaves an answer in pending;
 * runScan moves the clock and hands that answer in between steps, not from inside the send. The
 * tests then look at the window's fields, the main panel, the stored settings and the port
 * openings. A scan and the choice of a unit are checked apart, because only the choice may change
 * the address and speed in use.
 */
#include "core/foundation/status_bar_model.h"
#include "core/protocol/commands.h"
#include "shell_windows_fixture.h"

#include <tuple>
#include <utility>

#include <string>
#include <vector>

namespace tl7r {
namespace {

// The scan window in the configurator on fakes: one unit, address 5 at 9600, on the line.
class BusScanWindow : public test::ShellWindowsFixture {
protected:
    BusScanWindow() {
        fake.store.values["AdrBO"] = "1";
        main().unitAddress().set("1");
        app.line->frameSent.connect([this](const LineFrame& frame) {
            // The last opening tells the speed the scan is trying now, so the same address stays
            // silent at 19200 and answers at 9600.
            const std::string& open = fake.port.openCalls.back();
            if ((frame.address == 5 || frame.address == secondUnit) && open.ends_with("@9600")) {
                // Whatever is not address 5 answers as "06", so 6 is the value secondUnit can take
                // and still get a matching answer.
                const std::string from = frame.address == 5 ? "05" : "06";
                const std::string answer = from + (frame.command == cmd::CMD50 ? "32FF" : "5101");
                pending = test::frameWithLrc(answer);
            }
        });
    }
    TfrmBusScan& window() { return *app.frmBusScan; }

    void runScan() {
        // The bound of 100000 simulated milliseconds turns a scan that does not end into a failed
        // check instead of a hang.
        for (int ms = 0; ms < 100000 && window().scanning(); ++ms) {
            fake.timers.advance(1);
            if (!pending.empty()) {
                // pending is emptied before receive runs: taking the answer may send the next
                // request, whose own answer then lands in pending and must survive.
                receive(std::exchange(pending, {}));
            }
        }
        ASSERT_FALSE(window().scanning());
    }

    std::string pending;
    // Another unit on the same line, when a test puts one there.
    int secondUnit = -1;
};

TEST_F(BusScanWindow, TheMenuItemOffersEveryAddressAtTheLineSpeed) {
    // A value left in the field beforehand shows that opening the window fills it afresh.
    window().edAddresses = "3";
    click("MMBusScan");
    EXPECT_TRUE(window().visible());
    EXPECT_EQ(window().caption(), "Поиск КРТ на линии");
    EXPECT_EQ(window().edAddresses, "0-255");
    EXPECT_EQ(window().edBauds, "19200");
    EXPECT_EQ(window().edWait, "15");
}

TEST_F(BusScanWindow, AChosenUnitBecomesTheCurrentOneAsTheDialogsWouldMakeIt) {
    click("MMBusScan");
    window().edAddresses = "4-6";
    // 19200 comes first and finds nothing, so unit 5 turns up only in the second pass, at 9600.
    window().edBauds = "19200,9600";
    window().btnStartClick();
    EXPECT_TRUE(window().scanning());
    // Only the start of the text is compared; the estimate of the time left follows it.
    EXPECT_NE(window().lblProgress.find("Адрес 4, 19200 бит/с; найдено КРТ: 0; осталось около"),
              std::string::npos)
        << window().lblProgress;
    runScan();
    EXPECT_EQ(window().lblProgress, "Поиск завершён, найдено КРТ: 1");
    ASSERT_EQ(window().units().size(), 1U);
    EXPECT_EQ(window().units()[0].address, 5);
    EXPECT_EQ(window().units()[0].baud, 9600);
    // Unit 5 answered, yet requests still go to the address the user had, at the old speed.
    EXPECT_EQ(panel(panel::kUnitAddress), "1");
    EXPECT_EQ(fake.store.values["AdrBO"], "1");
    // The scan had to open the port at 9600, so a last opening at 19200 shows that the old speed
    // was put back.
    EXPECT_EQ(fake.port.openCalls.back(), "/dev/ttyUSB0@19200");
    EXPECT_EQ(fake.store.values["BaudRate"], "19200");

    window().selectUnit(0);
    window().btnChooseClick();
    EXPECT_FALSE(window().visible());
    EXPECT_EQ(fake.port.openCalls.back(), "/dev/ttyUSB0@9600");
    EXPECT_EQ(fake.store.values["BaudRate"], "9600");
    EXPECT_EQ(fake.store.values["CurrCOMM"], "/dev/ttyUSB0");
    EXPECT_EQ(app.COMMPortForm->cbBaudRate, "9600");
    EXPECT_EQ(panel(panel::kUnitAddress), "5");
    EXPECT_EQ(fake.store.values["AdrBO"], "5");
    EXPECT_EQ(app.SetAdrBOForm->AdrBOText, "5");
    // The address pick-up works again after the scan.
    receive(test::frameWithLrc("0732FF"));
    EXPECT_EQ(panel(panel::kUnitAddress), "7");
}

TEST_F(BusScanWindow, QueryModeWaitsWhileTheBusIsScannedAndGoesOnAfterIt) {
    std::vector<int> polls; // time of each measurement request
    app.line->frameSent.connect([this, &polls](const LineFrame& frame) {
        if (frame.command == cmd::CMD52) {
            polls.push_back(static_cast<int>(fake.timers.now()));
        }
    });
    click("MMBusScan");
    // The speed stays at 19200, where the fake units are silent, so the scan waits out all 100
    // addresses.
    window().edAddresses = "0-99";
    window().btnStartClick();
    click("MMQerryReg");
    runScan();
    // The scan of 100 addresses took seconds; the one poll goes out the moment it ended.
    const auto ended = static_cast<int>(fake.timers.now());
    ASSERT_GT(ended, 2000);
    // One element equal to the end time rules out a poll during the scan as well as a missing one.
    EXPECT_EQ(polls, std::vector<int>{ended});
}

// With two units on the line the pick-up would hand the address to the other one the next
// time it talks; choosing one turns it off and says so.
TEST_F(BusScanWindow, ChoosingOneOfSeveralUnitsTurnsTheAddressPickUpOff) {
    secondUnit = 6;
    click("MMBusScan");
    window().edAddresses = "4-7";
    window().edBauds = "9600";
    window().btnStartClick();
    runScan();
    ASSERT_EQ(window().units().size(), 2U);
    window().selectUnit(0);
    window().btnChooseClick();
    EXPECT_EQ(panel(panel::kUnitAddress), "5");
    EXPECT_FALSE(main().menu().item("MMAutoDefineAdrBO").checked);
    EXPECT_EQ(panel(panel::kMessage), kPickUpOffForBusText);
    receive(test::frameWithLrc("0632FF"));
    EXPECT_EQ(panel(panel::kUnitAddress), "5") << "the other unit's frame changes nothing";
}

TEST_F(BusScanWindow, ClosingTheWindowCancelsTheScan) {
    click("MMBusScan");
    window().btnStartClick();
    fake.timers.advance(100);
    ASSERT_TRUE(window().scanning());
    // Drops what the scan sent before the closing, so the last check sees later bytes only.
    fake.port.takeWritten();
    window().Hide();
    EXPECT_FALSE(window().scanning());
    EXPECT_EQ(window().lblProgress, "Поиск отменён, найдено КРТ: 0");
    fake.timers.advance(1000);
    EXPECT_EQ(fake.port.takeWritten(), "");
}

TEST_F(BusScanWindow, FieldsItCannotUseAreToldAndNothingIsSent) {
    click("MMBusScan");
    fake.port.takeWritten();
    // An address one past 255, a range where speeds are listed, and a wait that is no number.
    for (const auto& [addresses, bauds, wait] :
         {std::tuple{"0-256", "19200", "15"}, std::tuple{"1", "9600-19200", "15"},
          std::tuple{"1", "19200", "x"}}) {
        SCOPED_TRACE(std::string(addresses) + " " + bauds + " " + wait);
        fake.prompts.shown.clear();
        window().edAddresses = addresses;
        window().edBauds = bauds;
        window().edWait = wait;
        window().btnStartClick();
        EXPECT_FALSE(window().scanning());
        EXPECT_EQ(fake.prompts.shown.size(), 1U);
    }
    // The fields are valid from here on, which leaves the closed port as the one reason to refuse.
    main().ClosePort();
    window().edAddresses = "1";
    window().edBauds = "19200";
    window().edWait = "15";
    fake.prompts.shown.clear();
    window().btnStartClick();
    ASSERT_EQ(fake.prompts.shown.size(), 1U);
    EXPECT_EQ(fake.prompts.shown[0].text, "Порт не открыт: выберите порт в окне \"Терминал\".");
    EXPECT_EQ(fake.port.takeWritten(), "");
}

} // namespace
} // namespace tl7r
