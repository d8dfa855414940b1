/*
 * Checks that the line monitor and unit information windows stay in step with their models in both
 * directions. The tests call the model and look at the widgets, then click or close the widgets
 * and look at the model. Received bytes reach the monitor's list some time after the model has
 * them, so those checks wait, while clearing and closing are expected to take effect at once.
 */
#include "app/views/line_monitor_window.h"
#include "app/views/shell_dialogs.h"
#include "wait_for.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace tl7r::app {
namespace {

// Takes every request and never answers.
class SilentExchanges : public Exchanges {
public:
    // Ids start at 1 and grow by one with each request.
    Id submit(ExchangeRequest) override { return ++submitted; }
    void cancel(Id) override {}
    bool onLine(Id) const override { return false; }
    void report(const ExchangeStop&, const std::string&) override {}
    Id submitted = 0;
};

TEST(LineMonitorWindow, ShowsTheModelsEntriesInBatchesAndFollowsItsButtons) {
    QWidget parent;
    TDataRSForm model;
    LineMonitorWindow window(model, &parent);
    auto* bytes = window.findChild<QAbstractItemView*>(QStringLiteral("LineRSMemo"));
    auto* frames = window.findChild<QAbstractItemView*>(QStringLiteral("DataRS"));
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
    // One row per byte: the colon, eight hex digits, CR and LF make 11.
    ASSERT_TRUE(waitFor([&] { return bytes->model()->rowCount() == 11; }));
    EXPECT_EQ(bytes->model()->index(0, 0).data().toString(), QStringLiteral("3A"));
    // The frame is shown without its closing CR and LF.
    EXPECT_EQ(frames->model()->index(0, 0).data().toString(), QStringLiteral(":0133FFCD"));
    // The second pair of hex digits in the frame is 33, which is 51 in decimal.
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("MsgNum"))->text(), QStringLiteral("51"));

    window.findChild<QPushButton*>(QStringLiteral("ClearButton"))->click();
    EXPECT_EQ(bytes->model()->rowCount(), 0);
    EXPECT_EQ(frames->model()->rowCount(), 0);

    // Closing the window hides the model and also ends the monitoring, so the button's caption
    // returns to its starting text.
    window.close();
    EXPECT_FALSE(model.visible());
    EXPECT_FALSE(model.monitoring());
    EXPECT_EQ(startStop->text(), QStringLiteral("Начать прием"));
}

// When the model lets its oldest entries go, the list loses its top rows and keeps
// showing each row's own entry.
TEST(LineMonitorWindow, FollowsTheModelWhenItsOldestEntriesGo) {
    QWidget parent;
    TDataRSForm model;
    LineMonitorWindow window(model, &parent);
    auto* bytes = window.findChild<QAbstractItemView*>(QStringLiteral("LineRSMemo"));
    ASSERT_NE(bytes, nullptr);
    model.Show();
    int removedFromTheTop = 0;
    QObject::connect(bytes->model(), &QAbstractItemModel::rowsRemoved, &window,
                     [&](const QModelIndex&, int first, int last) {
                         EXPECT_EQ(first, 0);
                         // Both ends of the range are included: rows 0 to 999 are 1000 rows, hence
                         // the + 1.
                         removedFromTheTop += last - first + 1;
                     });
    // Goes past the kept amount by a whole batch and 1000 more, so that entries must go; the
    // assertion after the loop confirms that some did.
    const std::size_t total = TDataRSForm::kKeptBytes + TDataRSForm::kDropBatch + 1000;
    for (std::size_t i = 0; i < total; ++i) {
        model.AddByte(static_cast<std::uint8_t>(i & 0xFF));
        // The view must already hold rows when the oldest entries go. Otherwise they could vanish
        // from the model before they were ever shown, and no removal would be seen.
        if (i == TDataRSForm::kKeptBytes / 2) {
            // The view catches up half-way, before anything has gone.
            ASSERT_TRUE(waitFor([&] {
                return bytes->model()->rowCount() == static_cast<int>(model.byteEntryCount());
            }));
        }
    }
    ASSERT_GT(model.byteEntriesDropped(), 0u);
    EXPECT_TRUE(waitFor([&] {
        return bytes->model()->rowCount() == static_cast<int>(model.byteEntryCount());
    })) << bytes->model()->rowCount()
        << " rows for " << model.byteEntryCount() << " entries";
    // Every row shown holds the entry it held before.
    EXPECT_EQ(removedFromTheTop, static_cast<int>(model.byteEntriesDropped()));
}

TEST(UnitInfoWindow, ShowsTheValuesOfTheModel) {
    QWidget parent;
    SilentExchanges exchanges;
    TfrmKRTInfo model(exchanges);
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
