/*
 * Passes frames to a line log and checks what the monitor window shows of them. Rows reach the
 * table in batches, so the tests wait for a row count before they read cells. The first test
 * covers cell texts and the two filters, the second the pause, the clipboard and the saved file. A
 * fixed fake clock makes the time column predictable.
 */
#include "app/views/line_log_view.h"
#include "app/views/line_monitor_window.h"
#include "fake_platform.h"
#include "frame_text.h"
#include "wait_for.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tl7r::app {
namespace {

class LineLogWindow : public ::testing::Test {
protected:
    LineLogWindow() {
        // The last number is milliseconds and is padded to three digits in the table: 42 shows as
        // 07.042.
        fake.clock.time = {2026, 12, 15, 11, 5, 7, 42};
        model.Show();
        table = window.findChild<QAbstractItemView*>(QStringLiteral("LineLog"));
    }
    void add(LineDirection direction, const std::string& frame) {
        log.addFrame(direction, reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    }
    QString cell(int row, int column) const {
        return table->model()->index(row, column).data().toString();
    }
    template <typename T> T* child(const char* name) {
        return window.findChild<T*>(QString::fromUtf8(name));
    }

    // Order matters here: the log takes the clock from fake, the pane takes the log, and the
    // window takes the model and the pane. Destruction runs the other way, so the window goes
    // before what it refers to.
    test::FakePlatform fake;
    LineLog log{fake.clock};
    LineLogPane pane{LineLogPane::Parts{log, fake.fileDialogs, fake.prompts, {}}};
    QWidget parent;
    TDataRSForm model;
    LineMonitorWindow window{model, &parent, &pane};
    QAbstractItemView* table = nullptr;
};

TEST_F(LineLogWindow, ShowsFramesOfBothWaysInBatchesAndFiltersThem) {
    ASSERT_NE(table, nullptr);
    add(LineDirection::Sent, test::frameWithLrc("0132"));
    // The check is wrong on purpose: 01 + 33 + FF is 133 in hex, its low byte is 33, and the LRC
    // that brings the sum to zero is CD, not CE. FF is the one byte counted in the length column.
    add(LineDirection::Received, ":0133FFCE\r\n");
    ASSERT_TRUE(waitFor([&] { return table->model()->rowCount() == 2; }));
    using C = LineLogTableModel;
    EXPECT_EQ(cell(0, C::Time), QStringLiteral("11:05:07.042"));
    EXPECT_EQ(cell(0, C::Direction), QStringLiteral("→"));
    EXPECT_EQ(cell(0, C::Command), QStringLiteral("CMD50 состояние БО"));
    EXPECT_EQ(cell(0, C::Frame), QStringLiteral(":0132CD"));
    EXPECT_EQ(cell(1, C::Direction), QStringLiteral("←"));
    EXPECT_EQ(cell(1, C::Length), QStringLiteral("1"));
    EXPECT_EQ(cell(1, C::Status), QStringLiteral("ошибка LRC"));

    child<QComboBox>("LogDirection")->setCurrentIndex(2); // received
    EXPECT_EQ(table->model()->rowCount(), 1);
    auto* command = child<QComboBox>("LogCommand");
    // The two filters combine: the one received frame has command 33 in hex, while CMD50 is 32 in
    // hex, so no row passes both. Index 0 in each box lifts its filter.
    command->setCurrentIndex(command->findText(QStringLiteral("CMD50 состояние БО")));
    EXPECT_EQ(table->model()->rowCount(), 0);
    command->setCurrentIndex(0);
    child<QComboBox>("LogDirection")->setCurrentIndex(0);
    EXPECT_EQ(table->model()->rowCount(), 2);
}

TEST_F(LineLogWindow, PauseHoldsTheTableAndCopyAndSaveTakeTheRows) {
    add(LineDirection::Sent, test::frameWithLrc("0132"));
    ASSERT_TRUE(waitFor([&] { return table->model()->rowCount() == 1; }));

    auto* pause = child<QPushButton>("LogPause");
    pause->click();
    // A frame that comes during the pause is still logged and counted in the label, while the
    // table keeps its one row. The second click brings the row in at once, with no wait for a
    // batch.
    add(LineDirection::Received, test::frameWithLrc("013205"));
    ASSERT_TRUE(waitFor([&] { return child<QLabel>("LogWaiting")->text() == "новых: 1"; }));
    EXPECT_EQ(table->model()->rowCount(), 1);
    pause->click();
    EXPECT_EQ(table->model()->rowCount(), 2);

    table->selectAll();
    child<QPushButton>("LogCopy")->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), pane.copyText({0, 1}));

    const auto file = std::filesystem::temp_directory_path() / "tl7r-line-log-window-test.txt";
    fake.fileDialogs.saveAnswer = file.string();
    child<QPushButton>("LogSave")->click();
    // Binary mode keeps line ends as they were written, so the comparison with logText() is exact.
    // Two line feeds mean one line for each frame and no heading.
    std::ifstream in(file, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(file);
    EXPECT_EQ(saved, pane.logText());
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2);
}

} // namespace
} // namespace tl7r::app
