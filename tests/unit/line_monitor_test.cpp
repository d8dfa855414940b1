/*
 * Feeds bytes in as if received from the line and reads back what the monitor window holds: a list
 * of single bytes in hex, a list of whole frames, and the address and command number of a frame in
 * decimal. Recording needs the window opened and then RSDataRecivClick, which startMonitoring does
 * in that order. The memory test leaves the application out and hands bytes and frames straight to
 * a lone form, to measure how much it keeps.
 */
#include "shell_windows_fixture.h"

#include <vector>

namespace tl7r {
namespace {

class LineMonitor : public test::ShellWindowsFixture {
protected:
    TDataRSForm& monitor() { return *app.DataRSForm; }
    std::vector<std::string> byteEntries() {
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < monitor().byteEntryCount(); ++i) {
            entries.push_back(monitor().byteEntry(i));
        }
        return entries;
    }
    std::vector<std::string> frameEntries() {
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < monitor().frameEntryCount(); ++i) {
            entries.push_back(monitor().frameEntry(i));
        }
        return entries;
    }
    void startMonitoring() {
        click("MMRSMonitor");
        monitor().RSDataRecivClick();
    }
};

TEST_F(LineMonitor, ShowsEveryByteTheFrameAndItsAddressAndCommand) {
    startMonitoring();
    receive(":0133FFCD\r\n");
    EXPECT_EQ(byteEntries(), (std::vector<std::string>{"3A", "30", "31", "33", "33", "46", "46",
                                                       "43", "44", "0D", "0A"}));
    EXPECT_EQ(frameEntries(), std::vector<std::string>{":0133FFCD\r\n"});
    EXPECT_EQ(monitor().AdrBO(), "1");
    EXPECT_EQ(monitor().MsgNum(), "51");
}

TEST_F(LineMonitor, KeepsBytesOutsideFramesAndFramesThatFailTheirCheck) {
    startMonitoring();
    // The check byte should be CD: in hex 01 + 33 + FF is 133, whose low byte 33 needs CD to reach
    // zero. The frame is recorded all the same and still sets the command field to 51. The stray
    // A5 makes twelve byte entries out of eleven.
    receive(std::string("\xA5", 1) + ":0133FFCE\r\n");
    EXPECT_EQ(byteEntries().front(), "A5");
    EXPECT_EQ(byteEntries().size(), 12u);
    EXPECT_EQ(frameEntries(), std::vector<std::string>{":0133FFCE\r\n"});
    EXPECT_EQ(monitor().MsgNum(), "51");
}

TEST_F(LineMonitor, AFrameFromAddress16LeavesTheLastFrameFieldsAlone) {
    startMonitoring();
    receive(test::frameWithLrc("0533"));
    // Hex 10 is address 16. The frame and its bytes join the lists, 9 + 9 = 18, but neither field
    // moves, so MsgNum stays 51 and does not become 52.
    receive(test::frameWithLrc("1034"));
    EXPECT_EQ(frameEntries().size(), 2u);
    EXPECT_EQ(byteEntries().size(), 18u);
    EXPECT_EQ(monitor().AdrBO(), "5");
    EXPECT_EQ(monitor().MsgNum(), "51");
}

TEST_F(LineMonitor, TheButtonTogglesMonitoringAndItsCaption) {
    click("MMRSMonitor");
    EXPECT_TRUE(monitor().visible());
    struct Step {
        bool monitoring;
        const char* caption;
    };
    const Step steps[] = {
        {false, "Начать прием"}, {true, "Остановить прием"}, {false, "Начать прием"}};
    // Each step is checked before its click, so the first one covers the window as opened, with
    // the button not yet used.
    for (const auto& step : steps) {
        EXPECT_EQ(monitor().monitoring(), step.monitoring);
        EXPECT_EQ(app.line->monitoring(), step.monitoring);
        EXPECT_EQ(monitor().RSDataRecivCaption(), step.caption);
        monitor().RSDataRecivClick();
    }
}

TEST_F(LineMonitor, NothingIsRecordedWhileStopped) {
    click("MMRSMonitor");
    receive(":0133FFCD\r\n");
    EXPECT_TRUE(byteEntries().empty());
    EXPECT_TRUE(frameEntries().empty());
    EXPECT_EQ(monitor().AdrBO(), "");
}

TEST_F(LineMonitor, ClosingStopsMonitoringAndKeepsTheEntries) {
    startMonitoring();
    receive(":0133FFCD\r\n");
    monitor().Hide();
    EXPECT_FALSE(app.line->monitoring());
    receive(":0133FFCD\r\n");
    // Opening the window again does not resume monitoring, and the counts of 11 and 1 show that
    // the frame received while it was hidden was not taken.
    click("MMRSMonitor");
    EXPECT_EQ(monitor().RSDataRecivCaption(), "Начать прием");
    EXPECT_EQ(byteEntries().size(), 11u);
    EXPECT_EQ(frameEntries().size(), 1u);
}

TEST_F(LineMonitor, ClearEmptiesTheListsAndTheFieldsButGoesOnMonitoring) {
    startMonitoring();
    receive(":0133FFCD\r\n");
    monitor().ClearButtonClick();
    EXPECT_TRUE(byteEntries().empty());
    EXPECT_TRUE(frameEntries().empty());
    EXPECT_EQ(monitor().AdrBO(), "");
    EXPECT_EQ(monitor().MsgNum(), "");
    receive(test::frameWithLrc("0233"));
    EXPECT_EQ(frameEntries(), std::vector<std::string>{test::frameWithLrc("0233")});
    EXPECT_EQ(monitor().AdrBO(), "2");
}

// A shift of monitoring must not end with the machine out of memory: the newest million
// bytes stay, and the frames among them, whatever came before.
TEST(LineMonitorMemory, KeepsOnlyTheNewestBytesAndTheFramesAmongThem) {
    TDataRSForm monitor;
    static const char* digits = "0123456789ABCDEF";
    // Frames of 11 characters, told apart by their address.
    const auto frameNumber = [](std::size_t n) {
        // n = 18 gives address "12". The address wraps after 256 frames, so frames are compared
        // modulo 256.
        return test::frameWithLrc(std::string{digits[(n >> 4) & 15], digits[n & 15]} + "33FF");
    };
    const std::size_t frameSize = frameNumber(0).size();
    constexpr std::size_t kept = TDataRSForm::kKeptBytes;
    // At most kept and one batch may remain, so at least two batches' worth of bytes must have
    // gone by the end.
    const std::size_t total = kept + 3 * TDataRSForm::kDropBatch + 5;
    std::size_t frames = 0;
    for (std::size_t i = 0; i < total; ++i) {
        monitor.AddByte(static_cast<std::uint8_t>(i % 251));
        // One frame goes in for every eleven bytes, so the frames amount to about as many
        // characters as there are bytes and have to be dropped along with them.
        if (i % frameSize == 0) {
            const std::string frame = frameNumber(frames++);
            monitor.AddFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
        }
        ASSERT_LE(monitor.byteEntryCount(), kept + TDataRSForm::kDropBatch);
        ASSERT_LE(monitor.frameEntryCount() * frameSize, kept + TDataRSForm::kDropBatch);
    }
    const std::size_t count = monitor.byteEntryCount();
    EXPECT_GE(count, kept);
    EXPECT_EQ(monitor.byteEntriesDropped() + count, total);
    // Entry i is the byte received as number i + dropped.
    for (const std::size_t i : {std::size_t{0}, count / 2, count - 1}) {
        // With 1000 bytes dropped, entry 10 would be byte 1010, and 1010 % 251 = 6 is shown as
        // "06".
        const auto received = (i + monitor.byteEntriesDropped()) % 251;
        EXPECT_EQ(monitor.byteEntry(i),
                  (std::string{digits[received >> 4], digits[received & 15]}));
    }
    EXPECT_EQ(monitor.frameEntriesDropped() + monitor.frameEntryCount(), frames);
    // One frame of slack, since the cut through the bytes can fall inside a frame.
    EXPECT_GE(monitor.frameEntryCount() * frameSize, kept - frameSize);
    EXPECT_EQ(monitor.frameEntry(0), frameNumber(monitor.frameEntriesDropped()));
    EXPECT_EQ(monitor.frameEntry(monitor.frameEntryCount() - 1), frameNumber(frames - 1));

    monitor.ClearButtonClick();
    EXPECT_EQ(monitor.byteEntryCount(), 0u);
    EXPECT_EQ(monitor.byteEntriesDropped(), 0u);
    EXPECT_EQ(monitor.frameEntriesDropped(), 0u);
}

} // namespace
} // namespace tl7r
