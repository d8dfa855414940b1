// tl7r-cli scan against the simulated unit on a pseudo-terminal.
#include "cli_run.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tl7r {
namespace {

// One simulated unit per test, at address 33 and 115200 baud, the speed the scan helper opens the
// port with.
class ScanCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        settingsFile = settingsDir.filePath(QStringLiteral("settings.ini"));
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n");
        sim =
            std::make_unique<test::SimProcess>(QStringList{"--address", "33", "--baud", "115200"});
        ASSERT_FALSE(sim->portPath().isEmpty()) << "simulator did not start";
    }

    // Options placed before "scan" describe the connection; what a test passes comes after it and
    // belongs to the scan.
    test::CliRun scan(const QStringList& arguments) const {
        return test::RunCli(settingsFile,
                            QStringList{"--port", sim->portPath(), "--baud", "115200", "scan"} +
                                arguments);
    }

    QTemporaryDir settingsDir;
    QString settingsFile;
    std::unique_ptr<test::SimProcess> sim;
};

TEST_F(ScanCliTest, PrintsEachUnitFoundAndExitsThreeWhenNoneAnswers) {
    // The list mixes a range with a single address, seven in all, and only 33 has a unit behind
    // it.
    const test::CliRun found = scan({"--addresses", "30-35,1", "--wait", "250"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "address 33, baud 115200: identifier TL7-RBO-SIM-000-V07, version 7, "
                         "firmware date 14.03.24\n");
    EXPECT_EQ(found.err, "") << "progress goes to a terminal only";

    // The range leaves out 33, so the wait can be very short without missing an answer.
    const test::CliRun none = scan({"--addresses", "1-5", "--wait", "5"});
    EXPECT_EQ(none.status, 3) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no unit answered"), std::string::npos) << none.err;
}

// A bus: units at 1 and 17, two units sharing address 5, all at 115200; a scan that also tries
// 9600 finds nobody there, since the units take frames at another speed for noise. The wait is
// generous: a simulator slowed by a loaded machine must not answer into the next address's.
TEST(ScanBusCliTest, FindsEveryUnitOfABusAtItsSpeedAndTellsASharedAddress) {
    // Not built on the fixture, whose simulator carries a single unit at another address.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\n");
    // Closed by hand because the file object is still alive when the tool starts, and unwritten
    // text could otherwise be missing from the settings.
    file.close();
    test::SimProcess bus(QStringList{"--units", "1,5,5,17", "--baud", "115200"});
    ASSERT_FALSE(bus.portPath().isEmpty()) << "simulator did not start";
    // Nine addresses at two speeds make 18 questions. Each address in use has silent neighbours on
    // both sides, so an answer that came late would show up under the wrong address.
    const test::CliRun run =
        test::RunCli(settingsFile, QStringList{"--port", bus.portPath(), "--baud", "115200", "scan",
                                               "--addresses", "0-2,4-6,16-18", "--bauds",
                                               "9600,115200", "--wait", "250"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string unit =
        ": identifier TL7-RBO-SIM-000-V07, version 7, firmware date 14.03.24\n";
    // Three lines for four units: the two that share address 5 give one line with a warning in
    // place of an identifier. Nothing is printed for 9600 or for the silent addresses.
    EXPECT_EQ(run.out, "address 1, baud 115200" + unit +
                           "address 5, baud 115200: возможно, два КРТ с одним адресом или помехи\n"
                           "address 17, baud 115200" +
                           unit);
}

TEST_F(ScanCliTest, RefusesListsItCannotUseBeforeTouchingThePort) {
    // Each list breaks one rule: an address above the range, a range that runs backwards, a speed
    // that is not accepted, a wait that is no number, a wait without its value, and a stray
    // argument.
    for (const QStringList& arguments :
         {QStringList{"--addresses", "1-256"}, QStringList{"--addresses", "5-1"},
          QStringList{"--bauds", "9600,1234"}, QStringList{"--wait", "x"}, QStringList{"--wait"},
          QStringList{"extra"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const test::CliRun run = scan(arguments);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
} // namespace tl7r

// Kept alive until the last test has run, since the tests drive child processes.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
