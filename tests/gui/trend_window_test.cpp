/*
 * Checks the trend window against its TTrendForm model, both for archived days and for live
 * measurements. The archive tests write day files into a temporary folder, choose a channel and a
 * day, and compare the table and the curves with the rows written. The live tests pass received
 * records through the measurementShown signal to the model and look at what the chart holds.
 * Channel numbers given to the model and to the file names count from zero, so 1 stands for "Канал
 * 2" in the rows.
 */
#include "app/views/trend_window.h"
#include "core/measure/live_measurements.h"
#include "fake_platform.h"
#include "measure_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tl7r::app {
namespace {

class TrendWindowTest : public ::testing::Test {
protected:
    // The window keeps to the model, the guard and the parent widget, so all three are declared
    // above it and outlive it.
    TrendWindowTest()
        : model(std::make_unique<TTrendForm>(TTrendForm::Parts{
              fake.clock, fake.prompts, fake.fileDialogs, dir.path().toStdString()})),
          window_(std::make_unique<TrendWindow>(*model, guard, &parent)) {}

    // The setup is here and not in the constructor because ASSERT_ macros return from the
    // function, which a constructor does not allow.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A day of channel 2 with a gap in its density.
        const auto file = ArchiveDayFile(dir.path().toStdString(), {2026, 12, 14}, 1);
        std::filesystem::create_directories(file.parent_path());
        // The stream is closed when SetUp returns, so the whole file is on disk before a test has
        // the model read it.
        std::ofstream out(file, std::ios::binary);
        out << ArchiveLine(MeasurementHeaders());
        for (int minute = 0; minute < 60; ++minute) {
            const std::string time =
                "10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00";
            // Humidity rises by one a minute from "10,5" at 10:00 to "69,5" at 10:59, so a row can
            // be told by its value. Minute 30 has "-" for density, the only gap of the day.
            out << ArchiveLine({"Канал 2", time, std::to_string(10 + minute) + ",5",
                                minute == 30 ? "-" : "800", "20", "19", "1", "1", "1", "-", "3"});
        }
    }

    // Matches only the start of the name, so whatever follows the quantity does not matter. Gives
    // null when no curve matches or the match is not a line series.
    QLineSeries* series(const QString& prefix) const {
        for (auto* s : window.chartView()->chart()->series()) {
            if (s->name().startsWith(prefix)) {
                return qobject_cast<QLineSeries*>(s);
            }
        }
        return nullptr;
    }

    QTemporaryDir dir;
    test::FakePlatform fake;
    HandlerGuard guard{fake.prompts};
    std::unique_ptr<TTrendForm> model;
    QWidget parent;
    // The parent would delete a child window too, but window_ is declared after it and so
    // destroyed first, which takes the window off the parent's list. The reference below needs
    // window_ already set.
    std::unique_ptr<TrendWindow> window_;
    TrendWindow& window = *window_;
};

TEST(TrendWindowScale, WallTimeSurvivesTheTripThroughTheTimeAxis) {
    WallClockScale scale;
    const std::int64_t noon = WallSeconds({2026, 12, 15}, 12, 34, 56);
    EXPECT_DOUBLE_EQ(scale.wallOf(scale.msOf(noon)), static_cast<double>(noon));
    // Only the distance is checked, one day being 86400 s or 86,400,000 ms; the absolute axis
    // value is left open because it may depend on the time zone.
    EXPECT_DOUBLE_EQ(scale.msOf(noon + 86400) - scale.msOf(noon), 86400e3);
}

TEST_F(TrendWindowTest, DayOfTheArchiveFillsPlotAndTableAndTheControlsDriveIt) {
    model->MMTrendClick();
    EXPECT_TRUE(window.isVisible());
    auto* channel = window.findChild<QComboBox*>(QStringLiteral("cbChannel"));
    auto* days = window.findChild<QComboBox*>(QStringLiteral("cbDay"));
    auto* table = window.findChild<QTableView*>(QStringLiteral("ArchiveTable"));
    auto* densityBox = window.findChild<QCheckBox*>(QStringLiteral("cbCurveDensity"));
    auto* values = window.findChild<QLabel*>(QStringLiteral("lblValues"));
    ASSERT_TRUE(channel && days && table && densityBox && values);

    channel->setCurrentIndex(1);
    // Changing the index from code does not emit activated, so the user's choice is completed by
    // hand. Only one day file exists for this channel, hence the single entry below.
    Q_EMIT channel->activated(1);
    ASSERT_EQ(days->count(), 1);
    EXPECT_EQ(days->itemText(0), QStringLiteral("14.12.2026"));
    Q_EMIT days->activated(0);
    EXPECT_TRUE(window.findChild<QRadioButton*>(QStringLiteral("rbDay"))->isChecked());
    EXPECT_EQ(table->model()->rowCount(), 60);
    // Row 5 is 10:05 and column 2 is humidity: 10 + 5 with ",5" after it.
    EXPECT_EQ(table->model()->index(5, 2).data().toString(), QStringLiteral("15,5"));

    QLineSeries* humidity = series(QStringLiteral("Влажность"));
    QLineSeries* density = series(QStringLiteral("Плотность"));
    ASSERT_TRUE(humidity && density);
    EXPECT_EQ(humidity->count(), 60);
    // The missing density is a gap, not a zero.
    EXPECT_EQ(density->count(), 59);
    densityBox->click();
    EXPECT_FALSE(model->curveVisible(TrendCurve::Density));
    // Today's CSV form stays the default; the one for Russian settings is a click away.
    auto* russianCsv = window.findChild<QCheckBox*>(QStringLiteral("cbCsvRussian"));
    ASSERT_TRUE(russianCsv);
    EXPECT_EQ(model->csvForm(), CsvForm::Plain);
    russianCsv->click();
    EXPECT_EQ(model->csvForm(), CsvForm::Russian);
    EXPECT_FALSE(density->isVisible());

    // The value under the cursor: the middle of the plot is about half past ten.
    window.resize(900, 600);
    // Grabbing the view forces layout and drawing at the new size; without it the plot area could
    // still be that of the old one.
    window.chartView()->grab();
    const QPointF middle = window.chartView()->chart()->plotArea().center();
    QMouseEvent move(QEvent::MouseMove, middle, window.chartView()->mapToGlobal(middle),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // A scroll area receives its mouse events through the viewport, so the event goes there and
    // not to the view.
    QCoreApplication::sendEvent(window.chartView()->viewport(), &move);
    // The rows run from 10:00 to 10:59, so the middle is 10:29:30, equally far from two rows.
    // Pixel rounding decides which is nearer, and both are accepted.
    EXPECT_TRUE(values->text().startsWith(QStringLiteral("14.12.2026 10:29:00")) ||
                values->text().startsWith(QStringLiteral("14.12.2026 10:30:00")))
        << values->text().toStdString();

    // The picture is the plot as shown.
    const QString png = dir.filePath(QStringLiteral("trend.png"));
    // The fake dialog answers with this path at once, so the click saves without waiting for
    // anyone.
    fake.fileDialogs.saveAnswer = png.toStdString();
    window.findChild<QPushButton*>(QStringLiteral("btnSavePicture"))->click();
    // QImage is null for a file that is absent or cannot be decoded, so this proves a readable
    // picture was written.
    EXPECT_FALSE(QImage(png).isNull());
    EXPECT_TRUE(fake.prompts.shown.empty());

    window.close();
    EXPECT_FALSE(model->visible());
}

TEST_F(TrendWindowTest, ALongDayIsDrawnFromFewerPointsThatKeepEveryPeak) {
    const CalendarDate day{2026, 12, 13};
    const auto file = ArchiveDayFile(dir.path().toStdString(), day, 2);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    constexpr int kRows = 20'000;
    for (int second = 0; second < kRows; ++second) {
        // Two single-row spikes, 99 at 03:25:45 and 1 at 00:12:57, stand on a flat 50. Thinning
        // that took every n-th row would most likely lose them.
        const char* humidity = second == 12'345 ? "99" : (second == 777 ? "1" : "50");
        out << ArchiveLine({"Канал 3", TimeText(second / 3600, second / 60 % 60, second % 60),
                            humidity, "800", "20", "19", "1", "1", "1", "-", "3"});
    }
    // Closed by hand because the model reads the file within this same function; buffered rows
    // would otherwise be missing.
    out.close();
    model->cbChannelChange(2);
    model->cbDayChange(0);
    // The model keeps all the rows; only the points given to the curve are reduced.
    ASSERT_EQ(model->rows().size(), static_cast<std::size_t>(kRows));
    QLineSeries* humidity = series(QStringLiteral("Влажность"));
    ASSERT_TRUE(humidity);
    const QList<QPointF> points = humidity->points();
    EXPECT_LT(points.size(), kRows / 2);
    const auto [lowest, highest] =
        std::minmax_element(points.begin(), points.end(),
                            [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    EXPECT_EQ(lowest->y(), 1.0);
    EXPECT_EQ(highest->y(), 99.0);
    // Keeping the lowest and highest of a stretch must not swap them in time, or the line would
    // run backwards.
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
}

// Live rows reach a hidden plot when it is shown: it does not follow them unseen, and a
// window shown again has them all.
class TrendWindowLiveTest : public test::MeasureFixture {
protected:
    TrendWindowLiveTest() {
        // The trend member is already built when the constructor body runs, so the handler can use
        // it from the first record on.
        live().measurementShown.connect([this](int channel, const MeasurementRecord& record,
                                               const std::vector<std::string>& cells) {
            trend.TakeMeasurement(channel, record, cells);
        });
    }
    QList<QPointF> humidity() const {
        for (auto* s : window.chartView()->chart()->series()) {
            if (s->name().startsWith(QStringLiteral("Влажность"))) {
                return qobject_cast<QLineSeries*>(s)->points();
            }
        }
        // ASSERT_ cannot be used in a function that returns a value, so the failure is recorded
        // and an empty list goes back to the caller.
        ADD_FAILURE() << "no humidity curve";
        return {};
    }
    qsizetype humidityPoints() const { return humidity().size(); }
    void receiveAt(std::uint8_t second) {
        test::Cmd52 record;
        // The first stamp byte holds the seconds; the rest keep their defaults, so calls with
        // rising seconds give rows in time order.
        record.stamp[0] = second;
        receive(record);
    }

    HandlerGuard guard{fake.prompts};
    TTrendForm trend{
        TTrendForm::Parts{fake.clock, fake.prompts, fake.fileDialogs, dataFolder.string()}};
    QWidget parent;
    TrendWindow window{trend, guard, &parent};
};

TEST_F(TrendWindowLiveTest, RowsThatCameWhileHiddenAreDrawnWhenItIsShownAgain) {
    trend.MMTrendClick();
    trend.cbChannelChange(2);
    ASSERT_TRUE(window.isVisible());
    receiveAt(9);
    EXPECT_EQ(humidityPoints(), 1);

    window.close();
    receiveAt(10);
    receiveAt(11);
    // The closed window does not stop the model, which has collected all three rows.
    ASSERT_EQ(trend.rows().size(), 3U);
    trend.Show();
    EXPECT_EQ(humidityPoints(), 3);
    receiveAt(12);
    // One more row gives one more point, so following goes on after the catch-up without repeating
    // rows.
    EXPECT_EQ(humidityPoints(), 4);
}

TEST_F(TrendWindowLiveTest, AFollowingPlotShowsItsFirstRowsWhateverTheUnitsClock) {
    trend.MMTrendClick();
    trend.cbChannelChange(2);
    // Stamped by the unit in 2012, years behind this machine's clock.
    receiveAt(9);
    receiveAt(10);
    const auto axes = window.chartView()->chart()->axes(Qt::Horizontal);
    ASSERT_FALSE(axes.isEmpty());
    const auto* time = qobject_cast<QDateTimeAxis*>(axes.first());
    ASSERT_NE(time, nullptr);
    const QList<QPointF> points = humidity();
    ASSERT_EQ(points.size(), 2);
    for (const QPointF& point : points) {
        // An axis range taken from this machine's clock would leave both points far to the left of
        // the plot.
        EXPECT_GE(point.x(), static_cast<double>(time->min().toMSecsSinceEpoch()));
        EXPECT_LE(point.x(), static_cast<double>(time->max().toMSecsSinceEpoch()));
    }
}

// A live curve never holds more points than a reduced one would, two a pixel column: the
// chart lays out every point of it for each row that comes.
TEST_F(TrendWindowLiveTest, ALiveCurveHoldsAtMostTwoPointsAColumn) {
    trend.MMTrendClick();
    trend.cbChannelChange(2);
    window.chartView()->grab();
    // More rows than two a column of the plot, as the window opens (about 600 columns).
    const int count =
        static_cast<int>(2.3 * std::max(200.0, window.chartView()->chart()->plotArea().width()));
    for (int i = 0; i < count; ++i) {
        test::Cmd52 record;
        record.humidity = static_cast<std::uint16_t>(1000 + i % 7 * 10);
        // Seconds come first, then minutes, so row 75 is stamped 08:01:15. The minutes stay below
        // 60 up to 3600 rows, which is a plot of about 1565 columns.
        record.stamp = {
            static_cast<std::uint8_t>(i % 60), static_cast<std::uint8_t>(i / 60), 8, 5, 3, 12};
        receive(record);
    }
    ASSERT_EQ(trend.rows().size(), static_cast<std::size_t>(count));
    // Measured again because the plot area can change while rows come, for instance with the width
    // of the axis labels.
    const double columns = std::max(200.0, window.chartView()->chart()->plotArea().width());
    // With 600 columns, 1380 rows were sent and at most 1204 points may remain, so a curve that
    // kept every row would fail.
    EXPECT_LE(static_cast<double>(humidityPoints()), 2 * columns + 4);
    // An empty curve would meet the upper limit too, so it is ruled out here.
    EXPECT_GT(humidityPoints(), 0);
}

} // namespace
} // namespace tl7r::app
