/*
 * Runs a bus scan through its window against a simulated unit and checks what reaches the widgets,
 * the settings store and the port speed. The fixture listens to outgoing frames and prepares a
 * reply only for address 5 while the port was last opened at 9600. The reply waits in a shared
 * string until the scan loop has moved the fake clock and hands it in, so the answer comes as a
 * separate step after the request. The second test closes the window halfway and expects the old
 * speed back.
 */
#include "app/views/bus_scan_window.h"
#include "core/foundation/status_bar_model.h"
#include "core/protocol/commands.h"
#include "shell_windows_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tl7r::app {
namespace {

// The window on the configurator's core on fakes; unit 5 answers at 9600.
class BusScanWindowTest : public test::ShellWindowsFixture {
protected:
    BusScanWindowTest() {
        // The start address differs from the unit's 5, so the 5 expected later shows that choosing
        // changed it.
        main().unitAddress().set("1");
        app.line->frameSent.connect([this](const LineFrame& frame) {
            if (frame.address == 5 && fake.port.openCalls.back().ends_with("@9600")) {
                pending = test::frameWithLrc(
                    frame.command == cmd::CMD50 ? "0532FF" : "055105030C02414243004445462D474849");
            }
        });
    }
    template <typename T> T* child(const char* name) {
        return window.findChild<T*>(QString::fromUtf8(name));
    }
    void type(const char* name, const QString& text) {
        auto* edit = child<QLineEdit>(name);
        edit->clear();
        edit->insert(text); // as typed, so the model hears it
    }
    void runScan() {
        // The bound ends the loop if the scan never finishes.
        for (int ms = 0; ms < 100000 && app.frmBusScan->scanning(); ++ms) {
            fake.timers.advance(1);
            if (!pending.empty()) {
                // The exchange empties pending before the reply is handled, so a reply prepared by
                // a frame sent meanwhile is not wiped.
                receive(std::exchange(pending, {}));
            }
        }
    }

    // Declared before the window, so it is destroyed after it and never deletes a child that is a
    // member here.
    QWidget parent;
    BusScanWindow window{*app.frmBusScan, &parent};
    std::string pending;
};

TEST_F(BusScanWindowTest, ScansShowsTheUnitFoundAndChoosesIt) {
    click("MMBusScan");
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(child<QLineEdit>("edAddresses")->text(), QStringLiteral("0-255"));
    EXPECT_EQ(child<QLineEdit>("edBauds")->text(), QStringLiteral("19200"));
    type("edAddresses", QStringLiteral("3-6"));
    type("edBauds", QStringLiteral("19200,9600"));

    child<QPushButton>("btnStart")->click();
    EXPECT_FALSE(child<QPushButton>("btnStart")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btnCancel")->isEnabled());
    EXPECT_TRUE(child<QLabel>("lblProgress")->text().startsWith(QStringLiteral("Адрес 3, 19200")));
    runScan();

    auto* units = child<QTableWidget>("FoundUnits");
    ASSERT_EQ(units->rowCount(), 1);
    EXPECT_EQ(units->item(0, 0)->text(), QStringLiteral("5"));
    EXPECT_EQ(units->item(0, 1)->text(), QStringLiteral("9600"));
    EXPECT_EQ(units->item(0, 2)->text(), QStringLiteral("прошивка ABC, версия 2 от 05.03.12"));
    EXPECT_EQ(child<QLabel>("lblProgress")->text(),
              QStringLiteral("Поиск завершён, найдено КРТ: 1"));
    // Four addresses (3 to 6) at two speeds make 8 steps.
    EXPECT_EQ(child<QProgressBar>("ScanProgress")->value(), 8);
    EXPECT_FALSE(child<QPushButton>("btnChoose")->isEnabled()) << "nothing selected yet";

    units->selectRow(0);
    ASSERT_TRUE(child<QPushButton>("btnChoose")->isEnabled());
    child<QPushButton>("btnChoose")->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(panel(panel::kUnitAddress), "5");
    EXPECT_EQ(fake.store.values["AdrBO"], "5");
    EXPECT_EQ(fake.store.values["BaudRate"], "9600");
    EXPECT_EQ(main().portBaudRate(), 9600);
}

TEST_F(BusScanWindowTest, ClosingTheWindowCancelsTheScan) {
    click("MMBusScan");
    child<QPushButton>("btnStart")->click();
    fake.timers.advance(50);
    ASSERT_TRUE(app.frmBusScan->scanning());
    window.close();
    EXPECT_FALSE(app.frmBusScan->scanning());
    EXPECT_EQ(main().portBaudRate(), 19200);
}

} // namespace
} // namespace tl7r::app
