/*
 * Checks which cells the system and channel table models report as changed when records arrive,
 * fonts change or rows grow old. The records go in through the measuring fixture, and a spy
 * connected to the model's signals gathers the ranges it announced. Each test clears the spy
 * between steps, so that every check sees the signals of one step alone. Time comes from the fake
 * clock, so ageing is stepped by hand.
 */
#include "app/views/channel_table_model.h"
#include "app/views/system_table_model.h"
#include "measure_fixture.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include <set>
#include <utility>

namespace tl7r::test {
namespace {

using app::ChannelTableModel;
using app::SystemTableModel;

// What a model told its views: the ranges of dataChanged and of headerDataChanged.
struct ModelSpy {
    // Both lambdas hold the address of this spy, so it must stay where it is while the model sends
    // signals.
    explicit ModelSpy(const QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             data.emplace_back(from, to);
                         });
        QObject::connect(
            &model, &QAbstractItemModel::headerDataChanged,
            [this](Qt::Orientation, int first, int last) { header.emplace_back(first, last); });
    }

    // The rows and columns the dataChanged signals covered.
    std::set<std::pair<int, int>> cellsTold() const {
        // A set counts a cell once even if several ranges cover it. It is ordered by row and then
        // column, so begin() gives the lowest row told and rbegin() the highest.
        std::set<std::pair<int, int>> cells;
        for (const auto& [from, to] : data) {
            for (int row = from.row(); row <= to.row(); ++row) {
                for (int column = from.column(); column <= to.column(); ++column) {
                    cells.emplace(row, column);
                }
            }
        }
        return cells;
    }
    void clear() {
        data.clear();
        header.clear();
    }

    std::vector<std::pair<QModelIndex, QModelIndex>> data;
    std::vector<std::pair<int, int>> header;
};

using SystemTableModelTest = MeasureFixture;

TEST_F(SystemTableModelTest, ARecordTellsOnlyTheCellsItChangedAndNeverTheHeader) {
    // Both records are in before the model and the spy exist, so the spy sees only what comes
    // later.
    receive(Cmd52{}.on(2));
    receive(Cmd52{}.on(5));
    SystemTableModel model(live(), nullptr);
    ModelSpy spy(model);

    Cmd52 next;
    // on() hands back the record itself, so the humidity is set in the very record that is sent.
    next.on(5).humidity = 0x04D3;
    receive(next);
    EXPECT_EQ(spy.cellsTold(), (std::set<std::pair<int, int>>{{5, 2}}));
    EXPECT_TRUE(spy.header.empty());

    spy.clear();
    receive(next);
    EXPECT_TRUE(spy.data.empty()) << "the same record again changes nothing";

    next.stamp[0] = 10;
    next.cs2 = 51;
    receive(next);
    // One range per row: from the time to CS2, nothing of the name, alarm or address.
    const auto told = spy.cellsTold();
    EXPECT_EQ(told.begin()->first, 5);
    EXPECT_EQ(told.rbegin()->first, 5);
    // Column 1 is the lowest and column 8 the highest, as all cells told are in row 5. Humidity in
    // column 2 did not change but lies within the range, so it is told too.
    EXPECT_EQ(told.begin()->second, 1);
    EXPECT_EQ(told.rbegin()->second, 8);
    EXPECT_TRUE(spy.header.empty());
}

TEST_F(SystemTableModelTest, ANewFontSizeTellsEveryCellAndAHeaderTextItsColumn) {
    receive(Cmd52{}.on(2));
    SystemTableModel model(live(), nullptr);
    ModelSpy spy(model);

    StringGrid& grid = live().systemTable();
    grid.setFontSize(grid.fontSize() + 1);
    grid.setHeaderFontSize(grid.fontSize());
    // The arguments are column, then row, and row 0 of the grid is the header. The setters by
    // themselves tell the model nothing; notify does, so the changes made before it arrive as one.
    grid.setText(4, 0, "T1");
    grid.changed.notify();
    // Eight rows with all their columns: a font size touches every cell, whether its text changed
    // or not.
    EXPECT_EQ(spy.cellsTold().size(), static_cast<std::size_t>(8 * kTableColumns));
    ASSERT_EQ(spy.header.size(), 1U);

    spy.clear();
    grid.setText(4, 0, "T1, C");
    grid.changed.notify();
    ASSERT_EQ(spy.header.size(), 1U);
    // Only the text of column 4 is different this time, so the header range is that one column.
    EXPECT_EQ(spy.header.front(), std::make_pair(4, 4));
}

TEST_F(SystemTableModelTest, AnOldRowTurnsGreyWithTheTimeItArrivedAndOnlyItIsRepainted) {
    fake.clock.time = {2012, 3, 5, 9, 0, 0, 0};
    receive(Cmd52{}.on(2));
    SystemTableModel model(live(), nullptr);
    ModelSpy spy(model);
    const QModelIndex humidity = model.index(2, 2);
    const QColor fresh = model.data(humidity, Qt::ForegroundRole).value<QColor>();
    EXPECT_EQ(model.data(humidity, Qt::ToolTipRole).toString(),
              QStringLiteral("получено 09:00:00"));
    // A row that has received no record has no arrival time to show.
    EXPECT_FALSE(model.data(model.index(3, 2), Qt::ToolTipRole).isValid());

    fake.clock.time.second = 2;
    model.refreshStaleRows();
    EXPECT_TRUE(spy.data.empty()) << "still fresh";

    // The limit lies between these steps: at 2 seconds after arrival the row is still fresh, at 3
    // it is old. All its columns are then told, since the whole row changes colour.
    fake.clock.time.second = 3;
    model.refreshStaleRows();
    EXPECT_EQ(spy.cellsTold().size(), static_cast<std::size_t>(kTableColumns));
    EXPECT_EQ(spy.cellsTold().begin()->first, 2);
    const QColor grey = model.data(humidity, Qt::ForegroundRole).value<QColor>();
    EXPECT_EQ(grey, QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    EXPECT_NE(grey, fresh);

    spy.clear();
    model.refreshStaleRows();
    EXPECT_TRUE(spy.data.empty()) << "told once, when it grew old";
    // The new record arrives at 09:00:03 by the fake clock, so its age is zero again and the row
    // gets its first colour back.
    receive(Cmd52{}.on(2));
    model.refreshStaleRows();
    EXPECT_EQ(model.data(humidity, Qt::ForegroundRole).value<QColor>(), fresh);
}

TEST_F(SystemTableModelTest, AChannelRecordTellsOfItsOwnRowAloneHoweverLongTheDay) {
    fake.clock.time = {2012, 3, 5, 9, 0, 0, 0};
    live().Start();
    fake.timers.advance(1000); // the day watch learns today
    live().cbChannelSwitchChange(2);
    ChannelTableModel model(live(), nullptr);
    ModelSpy spy(model);
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&inserted](const QModelIndex&, int first, int last) {
                         inserted.emplace_back(first, last);
                     });

    Cmd52 record;
    receive(record);
    // The first record fills the empty row the table starts with.
    EXPECT_TRUE(inserted.empty());
    ASSERT_FALSE(spy.cellsTold().empty());
    // Row 0 is the highest row told, hence the only one.
    EXPECT_EQ(spy.cellsTold().rbegin()->first, 0);
    constexpr int kRows = 40;
    for (int second = 1; second < kRows; ++second) {
        // stamp[0] holds the seconds: the last pass sets 10 + 39 = 49, which appears as 08:05:49
        // in row 39.
        record.stamp[0] = static_cast<std::uint8_t>(10 + second);
        receive(record);
    }
    ASSERT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(model.data(model.index(kRows - 1, 1), Qt::DisplayRole).toString(),
              QStringLiteral("08:05:49"));

    // A text of an old row that changed untold: a record does not look at that row.
    StringGrid& grid = live().channelTable();
    // Grid row 5 is row 4 of the model, because the grid counts its header as row 0. The cell is
    // therefore expected as {4, 2} at the end.
    grid.setText(2, 5, "0");
    spy.clear();
    inserted.clear();
    record.stamp[0] = 59;
    receive(record);
    // Rows 0 to 39 were there already, so the new record comes in as row 40.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{kRows, kRows}}));
    EXPECT_TRUE(spy.data.empty()) << "a new row is told by its insertion alone";
    EXPECT_TRUE(spy.header.empty());

    // A whole change of the table still finds every cell that changed.
    grid.changed.notify();
    EXPECT_EQ(spy.cellsTold(), (std::set<std::pair<int, int>>{{4, 2}}));
}

} // namespace
} // namespace tl7r::test
