#include "app/views/line_monitor_window.h"
#include "app/views/shell_dialogs.h"
#include "wait_for.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace tl7r::app {
namespace {

TEST(LineMonitorWindow, ShowsTheModelsEntriesInBatchesAndFollowsItsButtons) {
    QWidget parent;
    TDataRSForm model;
    LineMonitorWindow window(model, &parent);
    auto* bytes = window.findChild<QListView*>(QStringLiteral("LineRSMemo"));
    auto* frames = window.findChild<QListView*>(QStringLiteral("DataRS"));
    auto* startStop = window.findChild<QPushButton*>(QStringLiteral("RSDataReciv"));
    ASSERT_TRUE(bytes && frames && startStop);

    model.Show();
    EXPECT_TRUE(window.isVisible());
    startStop->click();
    EXPECT_EQ(startStop->text(), QStringLiteral("Остановить прием"));
    const std::string frame = ":0133FFCD\r\n";
    for (const char c : frame) {
        model.AddByte(static_cast<std::uint8_t>(c));
    }
    model.AddFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    ASSERT_TRUE(waitFor([&] { return bytes->model()->rowCount() == 11; }));
    EXPECT_EQ(bytes->model()->index(0, 0).data().toString(), QStringLiteral("3A"));
    EXPECT_EQ(frames->model()->index(0, 0).data().toString(), QStringLiteral(":0133FFCD"));
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("MsgNum"))->text(), QStringLiteral("51"));

    window.findChild<QPushButton*>(QStringLiteral("ClearButton"))->click();
    EXPECT_EQ(bytes->model()->rowCount(), 0);
    EXPECT_EQ(frames->model()->rowCount(), 0);

    window.close();
    EXPECT_FALSE(model.visible());
    EXPECT_FALSE(model.monitoring());
    EXPECT_EQ(startStop->text(), QStringLiteral("Начать прием"));
}

TEST(UnitInfoWindow, ShowsTheValuesOfTheModel) {
    QWidget parent;
    TfrmKRTInfo model;
    UnitInfoWindow window(model, &parent);
    model.lblIDPOKRT = "ABC-DEF";
    model.MMBOInfoClick();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("lblIDPOKRT"))->text(),
              QStringLiteral("???"));
    window.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    EXPECT_FALSE(model.visible());
}

} // namespace
} // namespace tl7r::app
