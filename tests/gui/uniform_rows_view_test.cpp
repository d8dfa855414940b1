#include "app/views/line_monitor_window.h"
#include "app/views/uniform_rows_view.h"
#include "wait_for.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace tl7r::app {
namespace {

// Counts the cells drawn.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++painted;
        QStyledItemDelegate::paint(painter, option, index);
    }
    mutable int painted = 0;
};

// A list that grows at its end and lets its oldest entries go, as the line monitor's do.
class UniformRowsViewTest : public ::testing::Test {
protected:
    UniformRowsViewTest()
        : entries([this] { return kept.size(); }, [this] { return dropped; },
                  [this](std::size_t i) { return kept.at(i); }, nullptr) {
        view.setItemDelegate(&delegate);
        view.setModel(&entries);
        view.setRowHeight(kRowHeight);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view.resize(300, kRowHeight * 10 + 2 * view.frameWidth());
        // Away from the pointer, whose row would be repainted as it scrolls under it.
        view.move(200, 200);
        add(100);
        entries.refresh();
        view.show();
        EXPECT_TRUE(waitFor([&] { return delegate.painted > 0; }));
    }

    void add(int count) {
        for (int i = 0; i < count; ++i) {
            kept.push_back("entry " + std::to_string(next++));
        }
    }
    void dropOldest(std::size_t count) {
        kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(count));
        dropped += count;
    }
    QString textAt(int y) const { return view.indexAt(QPoint(5, y)).data().toString(); }
    // Lets every pending paint happen and tells how many cells it drew.
    int paintedAfterEvents() {
        delegate.painted = 0;
        QTimer idle;
        idle.setSingleShot(true);
        idle.start(50);
        waitFor([&] { return !idle.isActive(); });
        return delegate.painted;
    }

    static constexpr int kRowHeight = 20;
    std::deque<std::string> kept;
    std::size_t dropped = 0;
    int next = 0;
    MonitorEntries entries;
    CountingDelegate delegate;
    UniformRowsView view;
};

TEST_F(UniformRowsViewTest, AtTheBottomItFollowsTheNewestAndDrawsOnlyTheRowsThatCame) {
    view.scrollToBottom();
    paintedAfterEvents();
    ASSERT_TRUE(view.atBottom());

    add(1);
    entries.refresh();
    const QRect newest = view.visualRect(entries.index(100, 0));
    EXPECT_TRUE(view.viewport()->rect().contains(newest)) << "the newest row is in sight";
    EXPECT_EQ(textAt(view.viewport()->height() - kRowHeight / 2), QStringLiteral("entry 100"));
    // What was in sight moved up; drawing it all again would cost the whole sight per row.
    const int painted = paintedAfterEvents();
    EXPECT_GE(painted, 1);
    EXPECT_LE(painted, 2);

    // The oldest go while it follows: it still shows the newest.
    add(3);
    dropOldest(50);
    entries.refresh();
    EXPECT_TRUE(view.atBottom());
    EXPECT_EQ(textAt(view.viewport()->height() - kRowHeight / 2), QStringLiteral("entry 103"));
}

TEST_F(UniformRowsViewTest, ScrolledUpItKeepsItsRowsWhileRowsComeAndTheOldestGo) {
    view.scrollTo(entries.index(60, 0), QAbstractItemView::PositionAtTop);
    paintedAfterEvents();
    const QString top = textAt(kRowHeight / 2);
    ASSERT_EQ(top, QStringLiteral("entry 60"));

    add(30);
    dropOldest(40);
    entries.refresh();
    EXPECT_EQ(textAt(kRowHeight / 2), top) << "the rows in sight stay where the reader left them";
    EXPECT_FALSE(view.atBottom());
    EXPECT_EQ(paintedAfterEvents(), 0) << "nothing in sight changed";

    // Rows in sight went: the first that stays is at the top.
    dropOldest(30);
    entries.refresh();
    EXPECT_EQ(textAt(kRowHeight / 2), QStringLiteral("entry 70"));
    EXPECT_GT(paintedAfterEvents(), 0);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++painted;
        }
        return QObject::eventFilter(watched, event);
    }
    int painted = 0;
};

TEST_F(UniformRowsViewTest, ItsScrollBarIsRepaintedWhenItsHandleMovesAndOnlyThen) {
    QScrollBar* bar = view.verticalScrollBar();
    PaintCounter counter;
    bar->installEventFilter(&counter);
    view.scrollToBottom();
    paintedAfterEvents();
    ASSERT_TRUE(view.atBottom());

    // Followed, a long list keeps its handle at the end and of the smallest size.
    add(2000);
    entries.refresh();
    paintedAfterEvents();
    counter.painted = 0;
    for (int i = 0; i < 3; ++i) {
        add(1);
        entries.refresh();
        paintedAfterEvents();
    }
    EXPECT_TRUE(view.atBottom());
    EXPECT_EQ(counter.painted, 0) << "the handle stayed where it was drawn";

    // The handle goes to the top: the bar shows it there.
    bar->setValue(bar->minimum());
    EXPECT_TRUE(waitFor([&] { return counter.painted > 0; }));
    counter.painted = 0;

    // Half the list goes: the handle grows and moves, the value stays at the top.
    dropOldest(kept.size() - 15);
    entries.refresh();
    EXPECT_TRUE(waitFor([&] { return counter.painted > 0; }));
}

TEST_F(UniformRowsViewTest, WithBothBarsShownRowsThatComeRepaintNeitherBar) {
    // A row wider than the view brings the horizontal bar, as in a narrow frame list.
    ASSERT_FALSE(view.horizontalScrollBar()->isVisible());
    kept.push_back(std::string(200, 'x'));
    entries.refresh();
    EXPECT_TRUE(waitFor([&] { return view.horizontalScrollBar()->isVisible(); }));
    view.scrollToBottom();
    add(2000);
    entries.refresh();
    paintedAfterEvents();
    PaintCounter vertical;
    PaintCounter horizontal;
    view.verticalScrollBar()->installEventFilter(&vertical);
    view.horizontalScrollBar()->installEventFilter(&horizontal);
    for (int i = 0; i < 3; ++i) {
        add(1);
        entries.refresh();
        paintedAfterEvents();
    }
    EXPECT_TRUE(view.atBottom());
    EXPECT_EQ(vertical.painted, 0);
    EXPECT_EQ(horizontal.painted, 0);
}

TEST_F(UniformRowsViewTest, AClickSelectsTheRowUnderThePointer) {
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.scrollTo(entries.index(20, 0), QAbstractItemView::PositionAtTop);
    const QPoint third(5, 2 * kRowHeight + kRowHeight / 2);
    QMouseEvent press(QEvent::MouseButtonPress, third, view.viewport()->mapToGlobal(third),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, third, view.viewport()->mapToGlobal(third),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 22);
}

} // namespace
} // namespace tl7r::app
