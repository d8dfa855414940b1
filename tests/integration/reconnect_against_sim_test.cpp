#include "core/link/frame_codec.h"
#include "core/shell/main_form.h"
#include "real_port_platform.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace tl7r {
namespace {

// The simulator's cable pulled and plugged in again under the real Qt port: the link path
// stays, the pty behind it changes, as a USB adapter's device does.
class ReconnectAgainstSimTest : public ::testing::Test {
protected:
    ReconnectAgainstSimTest()
        : linkPath((std::filesystem::temp_directory_path() /
                    ("tl7r-reconnect-" + std::to_string(::getpid())))
                       .string()) {}

    void SetUp() override {
        sim = std::make_unique<test::SimProcess>(
            QStringList{QStringLiteral("--link"), QString::fromStdString(linkPath)});
        ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
        form = std::make_unique<TMainForm>(real.platform, line, StartupEnvironment{"/tmp/tl7r-it"},
                                           progressWindow);
        line.subscribeUnasked(0x32, [this](const Answer&) { ++statusAnswers; });
        ASSERT_TRUE(form->OpenPort(linkPath, "115200"));
        ASSERT_TRUE(answered());
    }

    // A status request and its answer, through whatever port is open now.
    bool answered() {
        const int before = statusAnswers;
        line.send(50);
        return test::waitFor([&] { return statusAnswers > before; });
    }

    bool lossTold() {
        return test::waitFor([&] { return !fake.prompts.shown.empty(); });
    }

    test::RealPortPlatform real;
    test::FakePlatform& fake = real.fake;
    std::string linkPath;
    UnitLine line{real.lineParts()};
    std::unique_ptr<test::SimProcess> sim;
    TfrmProgressBar progressWindow;
    std::unique_ptr<TMainForm> form;
    int statusAnswers = 0;
};

TEST_F(ReconnectAgainstSimTest, TheLinkComesBackOnANewPtyAfterOneBoxAndQuietRetries) {
    const QString firstPty = sim->portPath();
    ASSERT_TRUE(sim->unplug());
    ASSERT_TRUE(lossTold()) << "the Qt port did not report the hang-up";
    EXPECT_NE(fake.prompts.shown[0].text.find(linkPath), std::string::npos);
    // A hung-up pty is what a pulled adapter looks like to QSerialPort: a resource error.
    EXPECT_NE(fake.prompts.shown[0].text.find("устройство отключено"), std::string::npos)
        << fake.prompts.shown[0].text;
    EXPECT_NE(fake.prompts.shown[0].text.find("восстановит связь сама"), std::string::npos);
    EXPECT_FALSE(line.isOpen());
    EXPECT_TRUE(form->Reconnecting());
    // Long enough for a retry to find nothing at the link path.
    test::waitFor([] { return false; }, PortKeeper::kRetryIntervalMs + 500);

    ASSERT_TRUE(sim->replug());
    EXPECT_NE(sim->portPath(), firstPty);
    ASSERT_TRUE(
        test::waitFor([&] { return line.isOpen(); }, 2 * PortKeeper::kRetryIntervalMs + 1000));
    EXPECT_TRUE(answered());
    EXPECT_EQ(form->statusBar().text(panel::kPortName), linkPath);
    EXPECT_EQ(fake.store.values["CurrCOMM"], linkPath);
    EXPECT_EQ(fake.prompts.shown.size(), 1u) << "one box for one loss, none per retry";
}

TEST_F(ReconnectAgainstSimTest, ClosingThePortByHandStopsTheRetries) {
    ASSERT_TRUE(sim->unplug());
    ASSERT_TRUE(lossTold());
    form->ClosePort();
    EXPECT_FALSE(form->Reconnecting());
    ASSERT_TRUE(sim->replug());
    EXPECT_FALSE(test::waitFor([&] { return line.isOpen(); }, PortKeeper::kRetryIntervalMs + 1000));
    EXPECT_EQ(fake.prompts.shown.size(), 1u);
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
