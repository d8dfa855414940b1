// The main window closed while the whole image travels to or from the simulator over a
// pty: the real window, progress window, serial port and timers, the boxes scripted. Run
// under the sanitizers, the end of each test is the check that nothing touches a window
// after it is gone.
#include "app/views/main_window.h"
#include "app/views/progress_window.h"
#include "core/settings/default_settings_image.h"
#include "core/settings/settings_file.h"
#include "core/shell/configurator_app.h"
#include "real_port_platform.h"
#include "sim_process.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tl7r {
namespace {

class CloseDuringTransferAgainstSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        fake.store.values["SettingsPath"] = settingsDir.path().toStdString();
        // Each page answered a little late, so the transfer is still on its way when the
        // window is closed. A test that crashes must not leave the simulator behind.
        sim = std::make_unique<test::SimProcess>(
            QStringList{"--fault", "late:86:30", "--fault", "late:87:30", "--exit-on-stdin-eof"});
        ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
        configurator =
            std::make_unique<ConfiguratorApp>(real.platform, StartupEnvironment{"/tmp/tl7r-it"});
        window = std::make_unique<app::MainWindow>(*configurator->MainForm);
        new app::ProgressWindow(*configurator->frmProgressBar, window.get());
        window->show();
        ASSERT_TRUE(configurator->MainForm->OpenPort(sim->portPath().toStdString(), "115200"));
    }

    // As the program ends: the views first, then the windows' models with the line.
    void TearDown() override {
        window.reset();
        configurator.reset();
    }

    WholeImageTransfer& transfer() { return configurator->MainForm->wholeImageTransfer(); }
    int page() { return transfer().transferPage(); }
    bool progressShown() const {
        return window->findChild<QWidget*>(QStringLiteral("frmProgressBar"))->isVisible();
    }
    // Starts the transfer of the menu item and waits until a few pages have gone.
    void startAndRunTo(const char* item, int pages) {
        fake.prompts.answers = {true};
        window->findChild<QAction*>(QString::fromUtf8(item))->trigger();
        ASSERT_TRUE(test::waitFor([&] { return page() >= pages; }, 10000))
            << ::testing::PrintToString(fake.prompts.texts());
        fake.prompts.shown.clear();
    }

    QTemporaryDir settingsDir;
    test::RealPortPlatform real;
    test::FakePlatform& fake = real.fake;
    std::unique_ptr<test::SimProcess> sim;
    std::unique_ptr<ConfiguratorApp> configurator;
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(CloseDuringTransferAgainstSimTest,
       NoKeepsTheTransferGoingAndYesStopsItAndTellsWhatReachedTheUnit) {
    struct Case {
        const char* item;
        WholeImageTransfer::Direction direction;
        std::string question;
    };
    const Case cases[] = {
        {"mmReadAllSettings", WholeImageTransfer::Direction::Read,
         "Идёт чтение настроек из КРТ. Прервать?"},
        {"mmWriteAllSettings", WholeImageTransfer::Direction::Write,
         "Идёт запись настроек в КРТ. Прервать?"},
    };
    const auto file = SettingsFileName(settingsDir.path().toStdString(), 1);
    ASSERT_TRUE(
        WriteWholeSettingsFile(settingsDir.path().toStdString(), 1, DefaultSettingsImage()));
    const auto fileTime = std::filesystem::last_write_time(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        startAndRunTo(c.item, 5);

        // The unit keeps answering while the question is open.
        fake.prompts.answers = {false};
        fake.prompts.whileOpen = [&] {
            const int asked = page();
            EXPECT_TRUE(test::waitFor([&] { return page() >= asked + 2; }, 5000));
        };
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(fake.prompts.texts(), std::vector<std::string>{c.question});
        EXPECT_EQ(transfer().running(), c.direction);
        EXPECT_TRUE(progressShown());
        const int before = page();
        ASSERT_TRUE(test::waitFor([&] { return page() > before; }, 5000));

        fake.prompts.whileOpen = nullptr;
        fake.prompts.shown.clear();
        fake.prompts.answers = {true};
        const std::string onLine = std::to_string(page());
        const std::string lastConfirmed = std::to_string(page() - 1);
        EXPECT_TRUE(window->close());
        EXPECT_EQ(transfer().running(), WholeImageTransfer::Direction::None);
        EXPECT_FALSE(progressShown());
        const auto texts = fake.prompts.texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], c.question);
        if (c.direction == WholeImageTransfer::Direction::Write) {
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[1].rfind("Запись настроек в КРТ прервана. КРТ подтвердил запись "
                                     "страниц 0–" +
                                         lastConfirmed + " (",
                                     0),
                      0u)
                << texts[1];
            EXPECT_NE(texts[1].find("Страница " + onLine + " отправлена, но не подтверждена"),
                      std::string::npos)
                << texts[1];
        } else {
            EXPECT_EQ(texts.size(), 1u);
        }
        // The late answer of the page that was on the line changes nothing.
        fake.prompts.shown.clear();
        test::waitFor([] { return false; }, 300);
        EXPECT_TRUE(fake.prompts.shown.empty());
        EXPECT_EQ(std::filesystem::last_write_time(file), fileTime);
        window->show();
    }
}

// Quitting without the window's question (the programmer taking the line, the session
// ending): everything is torn down as the program does, mid-transfer, and nothing is said.
TEST_F(CloseDuringTransferAgainstSimTest, TheProgramEndingMidReadEndsClean) {
    startAndRunTo("mmReadAllSettings", 3);
    TearDown();
    EXPECT_TRUE(fake.prompts.shown.empty()) << ::testing::PrintToString(fake.prompts.texts());
}

TEST_F(CloseDuringTransferAgainstSimTest, TheProgramEndingMidWriteEndsClean) {
    startAndRunTo("mmWriteAllSettings", 3);
    TearDown();
    EXPECT_TRUE(fake.prompts.shown.empty()) << ::testing::PrintToString(fake.prompts.texts());
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
