/*
 * Lets the simulator send records unasked and follows them through a real port into the main form,
 * its system table and the archive files. The data folder has to be in the settings store before
 * the form is built, and the port is opened after that. The test then runs the event loop until
 * the expected cells are filled, and reads the files while the form is still alive.
 */
#include "core/measure/live_measurements.h"
#include "core/shell/main_form.h"
#include "real_port_platform.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tl7r {
namespace {

// Unasked records from the simulated unit, through the real Qt serial code, into the system
// table and the archive files on disk.
class ActiveRecordsToArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataDir.isValid());
        fake.store.values["DataPath"] = dataDir.path().toStdString();
    }

    test::RealPortPlatform real;
    test::FakePlatform& fake = real.fake;
    Platform& platform = real.platform;
    QTemporaryDir dataDir;
};

// Searches subfolders too, so the test does not depend on how the archive arranges its folders.
std::vector<std::filesystem::path> archiveFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".mes") {
            files.push_back(entry.path());
        }
    }
    return files;
}

TEST_F(ActiveRecordsToArchiveTest, SystemTableFillsAndArchiveGrows) {
    test::SimProcess sim({"--active", "--record-mix"});
    ASSERT_FALSE(sim.portPath().isEmpty()) << "simulator did not start";
    UnitLine line(real.lineParts());
    TfrmProgressBar progressWindow;
    TMainForm form(platform, line, StartupEnvironment{"/tmp/tl7r-it"}, progressWindow);
    ASSERT_EQ(form.dataFolder(), dataDir.path().toStdString());
    ASSERT_TRUE(form.OpenPort(sim.portPath().toStdString(), "115200"));
    StringGrid& table = form.liveMeasurements().systemTable();

    // Channel 1 always measures, channel 7 is unplugged, channel 3 raises an alarm every third
    // record.
    const auto row = [&](int channel, int column) { return table.text(column, channel); };
    // Records arrive while waitFor runs the event loop. On a timeout the three cells are printed,
    // which shows which channel was late.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return !row(1, 2).empty() && row(7, 10) == kNotConnectedText && !row(3, 9).empty() &&
                   row(3, 9) != "-";
        },
        10000))
        << row(1, 2) << " / " << row(7, 10) << " / " << row(3, 9);
    EXPECT_EQ(row(1, 0), "Канал 1");
    EXPECT_EQ(row(1, 10), "1");

    const auto files = archiveFiles(dataDir.path().toStdString());
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // The last line must be complete, ending in a tab and a line break, although the form is
        // still running.
        ASSERT_TRUE(text.ends_with("\t\r\n")) << file;
        std::size_t lines = 0;
        // Stepping by 2 passes the break just found, so each is counted once.
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) {
            ++lines;
        }
        EXPECT_GE(lines, 2U) << file << ": header and at least one measurement";
    }
    EXPECT_TRUE(fake.prompts.shown.empty());
}

} // namespace
} // namespace tl7r

int main(int argc, char** argv) {
    // Has to exist before the tests run, as Qt's event loop needs it.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
