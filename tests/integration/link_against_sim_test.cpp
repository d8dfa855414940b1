/*
 * Runs requests and unasked records between the core and a simulated unit, with real Qt serial
 * code carrying the bytes. Each test calls start() first, which launches the simulator with that
 * test's mode or fault arguments and opens its pty. The test then waits through test::waitFor,
 * whose event loop lets the port and timers work. Status answers gather in statusAnswers, while
 * lights, status bar and settings show the rest.
 */
#include "core/link/frame_codec.h"
#include "core/shell/main_form.h"
#include "real_port_platform.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tl7r {
namespace {

// The real Qt serial code and the core against the simulated unit on a pty.
class LinkAgainstSimTest : public ::testing::Test {
protected:
    void start(const QStringList& simArguments) {
        sim = std::make_unique<test::SimProcess>(simArguments);
        ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
        form = std::make_unique<TMainForm>(platform, line, StartupEnvironment{"/tmp/tl7r-it"},
                                           progressWindow);
        // 0x32 is the 50 that sendStatusRequest() sends. Subscribing before OpenPort() means no
        // early answer is missed.
        line.subscribeUnasked(
            0x32, [this](const Answer& answer) { statusAnswers.push_back(answer.data[0]); });
        ASSERT_TRUE(form->OpenPort(sim->portPath().toStdString(), "115200"));
    }

    void sendStatusRequest(std::uint8_t address) {
        line.unitAddress().set(std::to_string(address));
        line.send(50);
    }

    // Members are destroyed in reverse order: the form goes first, then the simulator, then the
    // line, and last the port and timers that the line was built on.
    test::RealPortPlatform real;
    test::FakePlatform& fake = real.fake;
    Platform& platform = real.platform;
    UnitLine line{real.lineParts()};
    std::unique_ptr<test::SimProcess> sim;
    TfrmProgressBar progressWindow;
    std::unique_ptr<TMainForm> form;
    std::vector<int> statusAnswers;
};

TEST_F(LinkAgainstSimTest, ARequestGetsItsAnswerThroughTheRealPort) {
    start({});
    sendStatusRequest(1);
    ASSERT_TRUE(test::waitFor([&] { return !statusAnswers.empty(); }));
    EXPECT_EQ(statusAnswers[0], 0xFF);
    EXPECT_TRUE(fake.prompts.shown.empty());
}

TEST_F(LinkAgainstSimTest, ACorruptedAnswerLightsTheCrcIndicatorAndIsDropped) {
    start({"--fault", "bad-lrc"});
    sendStatusRequest(1);
    ASSERT_TRUE(test::waitFor([&] { return form->lights().CRCFailedInicator.isLit(); }));
    EXPECT_TRUE(statusAnswers.empty());
}

TEST_F(LinkAgainstSimTest, ActiveModeRecordsSetTheAddressOfTheUnit) {
    start({"--address", "5", "--active"});
    // No request is sent here; the 5 can only come from the simulator's own records.
    ASSERT_TRUE(test::waitFor([&] { return form->statusBar().text(panel::kUnitAddress) == "5"; }));
    EXPECT_EQ(fake.store.values["AdrBO"], "5");
}

TEST_F(LinkAgainstSimTest, AnEchoedRequestIsDroppedAndItsAnswerTaken) {
    start({"--echo"});
    sendStatusRequest(1);
    ASSERT_TRUE(test::waitFor([&] { return !statusAnswers.empty(); }));
    EXPECT_EQ(statusAnswers, std::vector<int>{0xFF}) << "the copy is no status answer";
    EXPECT_EQ(line.lineEchoes(), EchoFilter::LineEchoes::Yes);
    EXPECT_FALSE(form->lights().CRCFailedInicator.isLit());
    EXPECT_TRUE(fake.prompts.shown.empty());
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    // Must exist before the tests run: the event loop in test::waitFor depends on it.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
